! An exception push into the master's own DMA registers: R15 points just past channel 1,
! so each TRAPA writes SR (AR and DE set) over CHCR1 and so starts an auto-request transfer
! of TCR1 = 0xFFFFFF byte units, then writes the return PC over TCR1. The trap's handler
! counts in comm 0 and traps again. The slave counts in comm 7 meanwhile. Loaded at
! 0x06000000: master entry 0, slave 0x20, master VBR 0x06000400.
	.include "x32_entries.inc"

m_start:
	mov.l	c_dmaor, r1
	mov	#1, r0
	mov.l	r0, @r1			! DME
m_again:
	mov.l	c_dma1, r1
	mov.l	c_src, r0
	mov.l	r0, @(0,r1)		! SAR1
	mov.l	c_dst, r0
	mov.l	r0, @(4,r1)		! DAR1
	mov.l	c_count, r0
	mov.l	r0, @(8,r1)		! TCR1
	mov.l	c_sr, r0
	ldc	r0, sr			! M and T: AR and DE once pushed
	mov.l	c_stack, r15		! SR goes to CHCR1, PC to TCR1
	trapa	#0x20

m_trap:
	mov.l	c_comm, r1
	mov.w	@(0,r1), r0
	add	#1, r0
	mov.w	r0, @(0,r1)		! comm 0: one more trap
	bra	m_again
	nop

s_start:
	mov.l	c_comm, r1
s_loop:
	mov.w	@(14,r1), r0
	add	#1, r0
	bra	s_loop
	mov.w	r0, @(14,r1)		! comm 7

	.align	2
c_dmaor: .long	0xFFFFFFB0
c_dma1:	.long	0xFFFFFF90
c_src:	.long	0x26001000
c_dst:	.long	0x26002000
c_count: .long	0x00FFFFFF
c_sr:	.long	0x3F1
c_stack: .long	0xFFFFFFA0
c_comm:	.long	0x20004020

	.org	0x480			! master VBR + 0x20 x 4
	.long	0x06000000 + m_trap
