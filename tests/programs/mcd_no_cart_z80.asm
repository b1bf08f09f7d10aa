; Sound CPU side of the empty cartridge slot: the Z80's bank window onto $A10000 and a
; write of the cartridge's SRAM switch at $A130F1 through it.
; Z80 RAM results:
;   $1F00  $5A once the write is made
	org 0
	di
	ld sp,$1ff0
	ld hl,$6000		; the bank register takes address bits 15-23, one a write
	ld b,9
	ld de,$0142		; bits 15-23 of $A10000 in that order: 0 1 0 0 0 0 1 0 1
bank:	ld (hl),e
	srl d
	rr e
	djnz bank
	ld a,1
	ld ($b0f1),a		; $A130F1: $8000 + $30F1
	ld a,$5a
	ld ($1f00),a
idle:	jr idle
