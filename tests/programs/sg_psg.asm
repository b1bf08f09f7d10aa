; The SG-1000's PSG write wait: a loop of OUT ($7F),A (PSG) against the same loop writing
; an unused port, counted between two frame interrupts.
; Work RAM results: $C100 one word per frame interval: loop passes; the first six
; intervals run the PSG loop, the later ones the unused-port loop.
	org 0
	di
	im 1
	ld sp,$c3f0
	jp main

	ds $38-$,$ff
	jp isr

	ds $66-$,$ff
	retn

isr:	in a,($bf)		; acknowledge the frame interrupt
	ld (ix+0),e
	ld (ix+1),d
	inc ix
	inc ix
	ld de,0
	dec c
	jr nz,isr_end
	pop hl			; sixth interval done: return into the other loop
	ld hl,loop_plain
	push hl
isr_end:
	ld a,$9f		; channel 0 silent: the value the loops write
	ei
	reti

main:	ld hl,vdp_setup
	ld b,vdp_setup_end-vdp_setup
	ld c,$bf
	otir
	in a,($bf)
	ld ix,$c100
	ld c,6
	ld de,0
	ld a,$9f
	ei
loop_psg:
	out ($7f),a
	inc de
	jr loop_psg
loop_plain:
	out ($3f),a
	inc de
	jr loop_plain

vdp_setup:
	db $00,$80
	db $e0,$81		; 16 KB, display, frame interrupts on
vdp_setup_end:

	ds $2000-$,$ff
