; A steady PSG tone: channel 0 at divider 254, the others silent.
; At 3,579,545 Hz the tone is 3579545 / (32 x 254) = 440.4 Hz.
; GG_STEREO nonzero: the Game Gear's stereo register ($06) gets that value first.
HDR_SIZE: equ $c
	org 0
	di
	im 1
	ld sp,$dff0
	jp main

	ds $66-$,$ff
	retn

main:
	if GG_STEREO
	ld a,GG_STEREO
	out ($06),a
	endif
	ld hl,psg_setup
	ld b,psg_setup_end-psg_setup
	ld c,$7f
	otir
idle:	jr idle

psg_setup:
	db $8e,$0f		; channel 0 divider $0FE
	db $90			; channel 0 loudest
	db $bf,$df,$ff		; channels 1, 2 and noise silent
psg_setup_end:

	ds $7ff0-$,$ff
	include "sms_header.inc"
