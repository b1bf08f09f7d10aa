; A 16 KB cartridge without a mapper: its ROM repeats through the whole cartridge area,
; $4000-$7FFF and $8000-$BFFF. The program reads the repeats, then calls code of its first
; 16 KB at its $8000 repeat, as a program that runs off the end of its code reaches it.
; Work RAM results:
;   $C100  $A5 when the code at the $8000 repeat ran, $EE when an RST $38 was taken instead
;   $C101  byte at $8000 ($F3, the first opcode)
;   $C102  byte at $A5A5 (the marker $5A at $25A5)
;   $C103  byte at $BFFF (the header's last byte)
;   $C104  byte at $65A5 (the marker again)
;   $C1FF  1 when done
HDR_SIZE: equ $b
	org 0
	di
	im 1
	ld sp,$dff0
	jp main

	ds $38-$,$ff
	ld a,$ee
	ld ($c100),a
	jr done

	ds $66-$,$ff
	retn

main:	ld a,($8000)
	ld ($c101),a
	ld a,($a5a5)
	ld ($c102),a
	ld a,($bfff)
	ld ($c103),a
	ld a,($65a5)
	ld ($c104),a
	call repeated+$8000
done:	ld a,1
	ld ($c1ff),a
halt:	jr halt

repeated:
	ld a,$a5
	ld ($c100),a
	ret

	ds $25a5-$,$ff
	db $5a
	ds $3ff0-$,$ff
	include "sms_header.inc"
