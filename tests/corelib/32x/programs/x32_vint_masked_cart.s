| A whole 32X cartridge around x32_vint_masked_sh2.bin (at 0x800, copied to SDRAM 0): the
| 68000 starts the 32X and copies comm 6 and 7 (0xA1512C-0xA1512F) into its work RAM at
| 0xFF0000 again and again.
	.include "x32_cart_header.inc"
	.org	0x200
start:
	move.w	#3, 0xA15100
copy:
	move.l	0xA1512C, 0xFF0000
	bra.s	copy

	.org	0x3D4
	.long	0x800, 0, 0x700
	.long	0x06000000, 0x06000020, 0x06000400, 0x06000500

	.org	0x800
	.incbin	"x32_vint_masked_sh2.bin"
	.org	0xFFFF
	.byte	0
