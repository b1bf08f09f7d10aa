| A whole 32X cartridge, for the library through its entry points: the 68000's vectors and
| the header with the SH-2 copy fields, the 68000 code at 0x200 and the SH-2 program
| (assembled apart: x32_bench_sh2.bin, x32_draw_pp_sh2.bin with DRAW set, or
| x32_illegal_sh2.bin with ILLEGAL set) at 0x800,
| copied to SDRAM 0. The 68000 starts the 32X,
| gives the SH-2s the 32X VDP, puts eight words into the DREQ FIFO with no transfer to take
| them (a ninth would hold the 68000 until one did), empties it and waits.
	.include "x32_cart_header.inc"
	.org	0x200
start:
	move.w	#3, 0xA15100
	move.w	#0x8003, 0xA15100
	move.w	#4, 0xA15106
	moveq	#7, %d1
fill:
	move.w	%d1, 0xA15112
	dbra	%d1, fill
	move.w	#0, 0xA15106
	move.w	#0x8C81, 0xC00004
done:
	bra.s	done

	.org	0x3D4
	.long	0x800, 0, 0x700
	.long	0x06000000, 0x06000020, 0x06000400, 0x06000500

	.org	0x800
.ifdef DRAW
	.incbin	"x32_draw_pp_sh2.bin"
.else
.ifdef ILLEGAL
	.incbin	"x32_illegal_sh2.bin"
.else
	.incbin	"x32_bench_sh2.bin"
.endif
.endif
	.org	0xFFFF
	.byte	0
