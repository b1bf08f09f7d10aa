; How long the Mega Drive's Z80 sees its frame interrupt: the handler re-enables
; interrupts at once, so it runs again for as long as the line stays asserted.
; Z80 RAM result: $1F00 word, handler entries so far.
	org 0
	di
	im 1
	ld sp,$1ff0
	ld de,0
	jp main

	ds $38-$,0
isr:	inc de			; 13 states to accept, 6, 4, 10: 33 in all
	ei
	ret

main:	ei
loop:	ld ($1f00),de
	jr loop
