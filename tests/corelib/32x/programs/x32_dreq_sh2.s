! Both SH-2s of the DREQ stream. The master's channel 0 takes 1,024 words from the DREQ
! FIFO into SDRAM and says so in comm 1; the slave then checks the words against the
! 68000's pattern (0x1234, adding 0x1357 each word) and reports the mismatches in comm 3
! and 0x600D in comm 2. Loaded at 0x06000000: master entry 0, slave entry 0x20.
	.include "x32_entries.inc"

m_start:
	mov.l	m_dma, r1
	mov.l	m_fifo, r0
	mov.l	r0, @(0,r1)		! SAR0: the DREQ FIFO
	mov.l	m_dst, r0
	mov.l	r0, @(4,r1)		! DAR0
	mov.l	m_count, r0
	mov.l	r0, @(8,r1)		! TCR0
	mov.l	m_chcr, r0
	mov.l	r0, @(12,r1)		! CHCR0: destination up, words, on request, DE
	mov.l	m_dmaor, r2
	mov	#1, r0
	mov.l	r0, @r2			! DME
	mov.l	m_comm, r3
	mov	#0x4D, r0
	mov.w	r0, @(0,r3)		! comm 0 = 'M': the 68000 may start
m_wait:
	mov.l	@(12,r1), r0
	tst	#2, r0
	bt	m_wait			! until TE
	mov	#0x44, r0
	mov.w	r0, @(2,r3)		! comm 1 = 'D'
m_halt:
	bra	m_halt
	nop

s_start:
	mov.l	m_comm, r3
s_wait:
	mov.w	@(2,r3), r0
	cmp/eq	#0x44, r0
	bf	s_wait
	mov.l	m_dst, r1
	mov.l	s_first, r2
	mov.l	s_step, r4
	mov.l	m_count, r5
	mov	#0, r6
s_check:
	mov.w	@r1+, r0
	extu.w	r0, r0
	extu.w	r2, r7
	cmp/eq	r0, r7
	bt	s_same
	add	#1, r6
s_same:
	add	r4, r2
	dt	r5
	bf	s_check
	mov	r6, r0
	mov.w	r0, @(6,r3)		! comm 3: mismatches
	mov.l	s_good, r0
	mov.w	r0, @(4,r3)		! comm 2: done
s_halt:
	bra	s_halt
	nop

	.align	2
m_dma:	.long	0xFFFFFF80
m_fifo:	.long	0x20004012
m_dst:	.long	0x26001000
m_count: .long	1024
m_chcr:	.long	0x00004401
m_dmaor: .long	0xFFFFFFB0
m_comm:	.long	0x20004020
s_first: .long	0x1234
s_step:	.long	0x1357
s_good:	.long	0x600D
