; Line and frame interrupts of the Master System video chip. LINE_RELOAD goes to
; register 10; the line interrupts between two frame interrupts are counted.
; Work RAM results:
;   $C010 word  line interrupts since the last frame interrupt (scratch)
;   $C012 word  frame interrupts taken
;   $C100 words per frame interval: line interrupts between two frame interrupts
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
	in a,($bf)		; the status read acknowledges the interrupt
	and $80
	jr nz,isr_frame
	ld hl,($c010)
	inc hl
	ld ($c010),hl
	pop hl
	pop af
	ei
	reti
isr_frame:
	ld hl,($c010)
	ld (ix+0),l
	ld (ix+1),h
	inc ix
	inc ix
	ld hl,0
	ld ($c010),hl
	ld hl,($c012)
	inc hl
	ld ($c012),hl
	pop hl
	pop af
	ei
	reti

main:	ld hl,0
	ld ($c010),hl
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
	db $36,$80		; Mode 4, line interrupts on
	db $e0,$81		; display, frame interrupts on
	db LINE_RELOAD,$8a
vdp_setup_end:

	ds $7ff0-$,$ff
	include "sms_header.inc"
