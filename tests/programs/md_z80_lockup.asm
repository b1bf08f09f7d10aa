; Sound CPU reads the video chip through its window past the 32 ports: a lock-up.
; Z80 RAM results: $0100 progress (1 before the read, 2 after it), $0101 the value read.
	org 0
	di
	ld sp,$1ff0
	ld a,1
	ld ($0100),a
	ld a,($7f20)
	ld ($0101),a
	ld a,2
	ld ($0100),a
stop:	jr stop
