; Master System program whose picture follows its input: every frame interrupt mixes
; player 1's buttons (port $DC) into a counter, counter = counter * 5 + buttons + 1,
; and shows the counter as the colour of palette entries 0 and 16.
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
	push bc
	in a,($bf)
	in a,($dc)
	cpl
	and $3f
	ld b,a
	ld a,($c000)
	ld c,a
	add a,a
	add a,a
	add a,c
	add a,b
	inc a
	ld ($c000),a
	ld c,a
	xor a
	out ($bf),a
	ld a,$c0
	out ($bf),a
	ld a,c
	out ($be),a
	ld a,$10
	out ($bf),a
	ld a,$c0
	out ($bf),a
	ld a,c
	out ($be),a
	pop bc
	pop af
	ei
	reti

main:	xor a
	ld ($c000),a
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
	db $ff,$82		; name table at $3800
	db $00,$87		; backdrop from palette entry 16
vdp_setup_end:

	ds $7ff0-$,$ff
	db "TMR SEGA"		; header: 32 KB, export Master System
	db 0,0
	dw 0
	db 0,0,0
	db $4c
