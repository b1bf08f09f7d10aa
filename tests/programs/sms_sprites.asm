; Two overlapping sprites whose pattern lies in the lower pattern half ($0000), drawn by a
; program that never writes register 6: the sprite pattern base is whatever the console
; left there at start-up. GG_CRAM nonzero writes the Game Gear's two-byte colours.
; Work RAM results:
;   $C010 byte  status bits of every frame interrupt, ORed (bit 5: sprite collision)
;   $C012 word  frame interrupts taken
HDR_SIZE: equ $c
	org 0
	di
	im 1
	ld sp,$dff0
	jp main

	ds $38-$,$ff
	jp isr

	ds $66-$,$ff
	retn

isr:	push af
	push hl
	in a,($bf)
	ld hl,$c010
	or (hl)
	ld (hl),a
	ld hl,($c012)
	inc hl
	ld ($c012),hl
	pop hl
	pop af
	ei
	reti

main:	xor a
	ld ($c010),a
	ld hl,0
	ld ($c012),hl
	ld c,$bf
	ld hl,vdp_setup
	ld b,vdp_setup_end-vdp_setup
	otir
	; Sprite colour 1 (CRAM entry 17): bright red.
	if GG_CRAM
	ld a,$22
	out (c),a
	ld a,$c0
	out (c),a
	ld a,$0f
	out ($be),a
	xor a
	out ($be),a
	else
	ld a,$11
	out (c),a
	ld a,$c0
	out (c),a
	ld a,$03
	out ($be),a
	endif
	; Pattern 1 at $0020: every pixel colour 1.
	ld a,$20
	out (c),a
	ld a,$40
	out (c),a
	ld b,8
pattern:
	ld a,$ff
	out ($be),a
	xor a
	out ($be),a
	out ($be),a
	out ($be),a
	djnz pattern
	; Sprite table at $3F00: Y of sprites 0 and 1, then the end marker.
	ld hl,sprite_y
	ld b,sprite_y_end-sprite_y
	ld a,$00
	out (c),a
	ld a,$7f
	out (c),a
	ld c,$be
	otir
	; X and pattern pairs at $3F80.
	ld c,$bf
	ld a,$80
	out (c),a
	ld a,$7f
	out (c),a
	ld c,$be
	ld hl,sprite_xn
	ld b,sprite_xn_end-sprite_xn
	otir
	; Display on.
	ld a,$e0
	out ($bf),a
	ld a,$81
	out ($bf),a
	in a,($bf)
	ei
idle:	halt
	jr idle

vdp_setup:
	db $04,$80		; Mode 4, no line interrupts
	db $a0,$81		; display off while VRAM is filled, frame interrupts on
	db $ff,$82		; name table at $3800
	db $ff,$85		; sprite table at $3F00
	db $00,$87		; backdrop colour 16
vdp_setup_end:

sprite_y:
	db $50,$52,$d0
sprite_y_end:
sprite_xn:
	db $60,$01,$62,$01
sprite_xn_end:

	ds $7ff0-$,$ff
	include "sms_header.inc"
