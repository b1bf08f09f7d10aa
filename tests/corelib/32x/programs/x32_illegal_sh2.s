! Both SH-2s over an undefined opcode, again and again: its exception's handler returns to
! it, so each CPU takes the illegal-instruction exception hundreds of thousands of times a
! second (a diagnostic for every one). Loaded at 0x06000000: master entry 0, slave 0x20,
! master VBR 0x06000400, slave VBR 0x06000500.
	.include "x32_entries.inc"

m_start:
s_start:
undefined:
	.word	0xFFFF			! no SH-2 instruction
	bra	undefined
	nop

! The exception saved the undefined opcode's address: straight back to it.
illegal:
	rte
	nop

	.org	0x410			! master VBR + 4 x 4: general illegal instruction
	.long	0x06000000 + illegal
	.org	0x418			! slot illegal instruction
	.long	0x06000000 + illegal
	.org	0x510			! the slave's
	.long	0x06000000 + illegal
	.org	0x518
	.long	0x06000000 + illegal
