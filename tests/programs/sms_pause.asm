; The pause button: each press of Start raises one NMI on the Master System.
; Work RAM result: $C010 word, NMIs taken.
HDR_SIZE: equ $c
	org 0
	di
	im 1
	ld sp,$dff0
	jp main

	ds $66-$,$ff
nmi:	push hl
	ld hl,($c010)
	inc hl
	ld ($c010),hl
	pop hl
	retn

main:	ld hl,0
	ld ($c010),hl
idle:	jr idle

	ds $7ff0-$,$ff
	include "sms_header.inc"
