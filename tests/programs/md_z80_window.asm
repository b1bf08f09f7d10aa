; Sound CPU side of the Z80 bus check: bank window onto 68000 work RAM and its cost.
; Z80 RAM results:
;   $1F00  byte read back through the window from $FF8000 (the window cannot read work RAM)
;   $1F01  1 once the program runs
;   $1E00  one word per frame: loop passes between two frame interrupts; the first
;          WINDOW_FRAMES frames read the window ($8000), the later ones Z80 RAM ($1000)
	org 0
	di
	im 1
	ld sp,$1ff0
	jp main

	ds $38-$,0
isr:	ld (ix+0),e
	ld (ix+1),d
	inc ix
	inc ix
	ld de,0
	dec c
	jr nz,isr_wait
	ld hl,$1000		; second phase: the loop reads Z80 RAM
isr_wait:
	ld b,16			; outlast the interrupt line, held to the end of its line
isr_delay:
	djnz isr_delay
	ei
	ret

main:	ld hl,$6000
	ld a,1
	ld b,9
bank:	ld (hl),a		; nine bits of 1: window at $FF8000
	djnz bank
	ld a,$a5
	ld ($8000),a		; lands in 68000 work RAM
	ld a,($8000)
	ld ($1f00),a
	ld a,1
	ld ($1f01),a
	ld ix,$1e00
	ld c,WINDOW_FRAMES
	ld de,0
	ld hl,$8000		; first phase: the loop reads the window
	ei
loop:	ld a,(hl)
	inc de
	jr loop
