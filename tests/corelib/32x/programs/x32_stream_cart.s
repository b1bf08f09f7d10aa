| The DREQ stream cartridge: the 68000 starts the 32X, waits for the master's 'M' in
| comm 0, then streams 256 records of 128 words through the DREQ FIFO (32,768 words, 64 KB),
| each record a DREQ transfer of its own: the length set, 68S, the words in blocks of four,
| FULL read before each block (NOPOLL: never, the FIFO's own wait holds the 68000 instead).
| The words start at 0x1234 and grow by 0x1357. When the master says 0x600D in comm 2, the
| 68000 shows comm 4 (the master's VBLANK count) as the backdrop colour at every VBLANK, so
| every frame's picture differs while all three CPUs run. The SH-2 program
| (x32_stream_sh2.bin) lies at 0x800 and is copied to SDRAM 0.
	.equ	FIFO, 0xA15112
	.include "x32_cart_header.inc"
	.org	0x200
	jmp	start
	.org	0x3D4
	.long	0x800, 0, 0x700
	.long	0x06000000, 0x06000020, 0x06000400, 0x06000500

	.org	0x400
start:
	move.w	#0x2700, %sr
	move.w	#3, 0xA15100
	move.w	#0x8144, 0xC00004		| display on: the backdrop
	lea	FIFO, %a4
wait_master:
	cmp.w	#0x4D, 0xA15120
	bne.s	wait_master
	move.w	#0x1234, %d0
	move.w	#255, %d2
record:
	btst	#2, 0xA15107
	bne.s	record				| the last record's length has not run out
	move.w	#128, 0xA15110
	move.w	#4, 0xA15106			| 68S
	moveq	#31, %d3
block:
.ifndef NOPOLL
	btst	#7, 0xA15107
	bne.s	block				| FULL: no room for a block
.endif
	move.w	%d0, (%a4)
	add.w	#0x1357, %d0
	move.w	%d0, (%a4)
	add.w	#0x1357, %d0
	move.w	%d0, (%a4)
	add.w	#0x1357, %d0
	move.w	%d0, (%a4)
	add.w	#0x1357, %d0
	dbra	%d3, block
	dbra	%d2, record
checked:
	cmp.w	#0x600D, 0xA15124
	bne.s	checked
live:
	btst	#3, 0xC00005
	beq.s	live				| until VBLANK
	move.l	#0xC0000000, 0xC00004		| CRAM 0
	move.w	0xA15128, %d1
	add.w	%d1, %d1
	move.w	%d1, 0xC00000
blank:
	btst	#3, 0xC00005
	bne.s	blank
	bra.s	live

	.org	0x800
	.incbin	"x32_stream_sh2.bin"
	.org	0xFFFF
	.byte	0
