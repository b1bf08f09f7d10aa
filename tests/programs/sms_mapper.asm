; Bank switching through the Sega mapper ($FFFC-$FFFF) on a 128 KB cartridge. Every
; 16 KB bank n holds $B0 + n at its offset $3F00. The code stays in the first kilobyte,
; which the mapper never banks.
; Work RAM results:
;   $C100-$C107  $8000 bank n (register $FFFF = n): byte at $BF00
;   $C108-$C10F  $4000 bank n ($FFFE = n): byte at $7F00
;   $C110-$C117  $0000 bank n ($FFFD = n): byte at $3F00
;   $C118        byte at $0000 with $FFFD = 3 (the first kilobyte stays bank 0)
;   $C119        $FFFF = 9 on 8 banks: byte at $BF00
;   $C11A        $FFFF = $0F: byte at $BF00
;   $C11B        byte read at $FFFF (the register write also lands in RAM)
;   $C11C        battery RAM at $8000 ($FFFC = $08): byte written and read back
;   $C11D        $FFFF = 2 while battery RAM is mapped: byte at $8000 (RAM stays)
;   $C11E        $FFFC = 0 again: byte at $BF00 (bank 2 comes in)
;   $C1FF        1 when done
HDR_SIZE: equ $f
	org 0
	di
	im 1
	ld sp,$dff0
	jp main

	ds $66-$,$ff
	retn

main:	ld ix,$c100
	xor a
slot2:	ld ($ffff),a
	ld e,a
	ld a,($bf00)
	ld (ix+0),a
	inc ix
	ld a,e
	inc a
	cp 8
	jr nz,slot2
	xor a
slot1:	ld ($fffe),a
	ld e,a
	ld a,($7f00)
	ld (ix+0),a
	inc ix
	ld a,e
	inc a
	cp 8
	jr nz,slot1
	xor a
slot0:	ld ($fffd),a
	ld e,a
	ld a,($3f00)
	ld (ix+0),a
	inc ix
	ld a,e
	inc a
	cp 8
	jr nz,slot0
	ld a,3
	ld ($fffd),a
	ld a,($0000)
	ld ($c118),a
	xor a
	ld ($fffd),a
	ld a,9
	ld ($ffff),a
	ld a,($bf00)
	ld ($c119),a
	ld a,$0f
	ld ($ffff),a
	ld a,($bf00)
	ld ($c11a),a
	ld a,($ffff)
	ld ($c11b),a
	ld a,$08
	ld ($fffc),a
	ld a,$77
	ld ($8000),a
	ld a,($8000)
	ld ($c11c),a
	ld a,2
	ld ($ffff),a
	ld a,($8000)
	ld ($c11d),a
	xor a
	ld ($fffc),a
	ld a,($bf00)
	ld ($c11e),a
	ld a,1
	ld ($c1ff),a
idle:	jr idle

code_end:
	ds $3f00-$,$ff
	db $b0
	ds $4000-$,$ff
	org $4000
	ds $7f00-$,$ff
	db $b1
	ds $7ff0-$,$ff
	include "sms_header.inc"
	org $8000
	ds $bf00-$,$ff
	db $b2
	ds $c000-$,$ff
	org $8000
	ds $bf00-$,$ff
	db $b3
	ds $c000-$,$ff
	org $8000
	ds $bf00-$,$ff
	db $b4
	ds $c000-$,$ff
	org $8000
	ds $bf00-$,$ff
	db $b5
	ds $c000-$,$ff
	org $8000
	ds $bf00-$,$ff
	db $b6
	ds $c000-$,$ff
	org $8000
	ds $bf00-$,$ff
	db $b7
	ds $c000-$,$ff
