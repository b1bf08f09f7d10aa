; Game Gear Start button on port $00, sampled once a frame in the frame interrupt.
; Work RAM results: $C012 word frame interrupts, $C100 one byte of port $00 per frame.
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
	in a,($00)
	ld (ix+0),a
	inc ix
	ld hl,($c012)
	inc hl
	ld ($c012),hl
	pop hl
	pop af
	ei
	reti

main:	ld hl,0
	ld ($c012),hl
	ld ix,$c100
	ld hl,vdp_setup
	ld b,vdp_setup_end-vdp_setup
	ld c,$bf
	otir
	in a,($bf)
	ei
idle:	halt
	jr idle

vdp_setup:
	db $06,$80		; Mode 4, no line interrupts
	db $e0,$81		; display, frame interrupts on
vdp_setup_end:

	ds $7ff0-$,$ff
	include "sms_header.inc"
