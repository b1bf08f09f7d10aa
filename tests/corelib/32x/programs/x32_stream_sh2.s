! Both SH-2s of the DREQ stream cartridge (x32_stream_cart.s). The master takes 256 records
! of 128 words from the DREQ FIFO, each by its own channel-0 transfer armed only after a
! while of work (so the 68000 finds the FIFO full and waits), into SDRAM 0x10000-0x1FFFF,
! and copies each record it got to 0x20000 by a memory-to-memory transfer on channel 1
! while the next one streams in. Then it says 0x600D in comm 2 and counts VBLANKs in
! comm 4. The slave plays a PWM tone through DMA channel 1 the whole time, the channel
! re-armed by its end-of-transfer interrupt, which also counts in comm 7. Loaded at
! 0x06000000: master entry 0, slave 0x20, slave VBR 0x06000500.
	.include "x32_entries.inc"

m_start:
	mov.l	m_dmaor, r2
	mov	#1, r0
	mov.l	r0, @r2			! DME
	mov.l	m_dma0, r1
	mov.l	m_fifo, r0
	mov.l	r0, @(0,r1)		! SAR0: the DREQ FIFO
	mov.l	m_dma1, r5
	mov.l	m_dst, r11
	mov.l	m_copy, r12
	mov.l	m_step, r6
	mov.l	m_records, r10
	mov	#0, r9			! no record to copy yet
	mov.l	m_comm, r3
	mov	#0x4D, r0
	mov.w	r0, @(0,r3)		! comm 0 = 'M': the 68000 may start
m_record:
	mov.l	m_work, r4
m_busy:
	dt	r4
	bf	m_busy			! work before the channel is armed
	mov.l	r11, @(4,r1)		! DAR0
	mov.l	m_len, r0
	mov.l	r0, @(8,r1)		! TCR0
	mov.l	m_chcr0, r0
	mov.l	r0, @(12,r1)		! CHCR0: destination up, words, on request
	tst	r9, r9
	bt	m_wait
	mov.l	r9, @(0,r5)		! SAR1: the record before
	mov.l	r12, @(4,r5)		! DAR1
	mov	#64, r0
	mov.l	r0, @(8,r5)		! TCR1: 64 long words
	mov.l	m_chcr1, r0
	mov.l	r0, @(12,r5)		! CHCR1: both up, long words, auto request
	add	r6, r12
m_wait:
	mov.l	@(12,r1), r0
	tst	#2, r0
	bt	m_wait			! until TE
	mov	r11, r9
	add	r6, r11
	dt	r10
	bf	m_record
	mov.l	r9, @(0,r5)		! the last record's copy
	mov.l	r12, @(4,r5)
	mov	#64, r0
	mov.l	r0, @(8,r5)
	mov.l	m_chcr1, r0
	mov.l	r0, @(12,r5)
	mov.l	m_good, r0
	mov.w	r0, @(4,r3)		! comm 2: the stream is in
	mov.l	m_vdp, r1
m_live:
	mov.w	@(10,r1), r0
	cmp/pz	r0
	bt	m_live			! until VBLK
	mov.w	@(8,r3), r0
	add	#1, r0
	mov.w	r0, @(8,r3)		! comm 4: one more VBLANK
m_vblank:
	mov.w	@(10,r1), r0
	cmp/pz	r0
	bf	m_vblank
	bra	m_live
	nop

s_start:
	mov.l	s_table, r1
	mov.l	s_units, r2
	mov	#0, r3
s_fill:
	mov	r3, r0
	tst	#8, r0
	bt	s_low
	mov.l	s_high, r4
	bra	s_put
	nop
s_low:
	mov.l	s_low_v, r4
s_put:
	mov.l	r4, @r1
	add	#4, r1
	add	#1, r3
	dt	r2
	bf	s_fill
	mov.l	s_ipra, r1
	mov.l	s_ipra_v, r0
	mov.w	r0, @r1			! DMAC priority 10
	mov.l	s_vcr1, r1
	mov	#72, r0
	mov.l	r0, @r1			! VCRDMA1: vector 72
	mov.l	m_dmaor, r1
	mov	#1, r0
	mov.l	r0, @r1			! DME
	mov.l	s_pwm, r1
	mov.l	s_cycle, r0
	mov.w	r0, @(2,r1)
	mov.l	s_ctl, r0
	mov.w	r0, @(0,r1)		! TM 1, DREQ1, left and right on
	mov.l	s_sys, r1
	mov	#1, r0
	mov.b	r0, @(1,r1)		! the PWM interrupt enabled (SR masks it)
	mov	#0x80, r0
	ldc	r0, sr			! mask 8: the DMA's end (10) comes through
	bsr	s_arm
	nop
s_idle:
	bra	s_idle
	nop

s_arm:
	mov.l	m_dma1, r1
	mov.l	s_table, r0
	mov.l	r0, @(0,r1)		! SAR1
	mov.l	s_pwm_lr, r0
	mov.l	r0, @(4,r1)		! DAR1: the PWM's left and right
	mov.l	s_units, r0
	mov.l	r0, @(8,r1)		! TCR1
	mov.l	s_chcr, r0
	mov.l	r0, @(12,r1)		! CHCR1: source up, long words, on request, IE
	rts
	nop

s_dma_end:
	mov.l	r0, @-r15
	mov.l	r1, @-r15
	sts.l	pr, @-r15
	bsr	s_arm
	nop
	mov.l	m_comm, r1
	mov.w	@(14,r1), r0
	add	#1, r0
	mov.w	r0, @(14,r1)		! comm 7: one more round
	lds.l	@r15+, pr
	mov.l	@r15+, r1
	mov.l	@r15+, r0
	rte
	nop

	.align	2
m_dmaor: .long	0xFFFFFFB0
m_dma0:	.long	0xFFFFFF80
m_dma1:	.long	0xFFFFFF90
m_fifo:	.long	0x20004012
m_dst:	.long	0x26010000
m_copy:	.long	0x26020000
m_step:	.long	256
m_records: .long 256
m_work:	.long	500
m_len:	.long	128
m_chcr0: .long	0x00004401
m_chcr1: .long	0x00005A01
m_comm:	.long	0x20004020
m_good:	.long	0x600D
m_vdp:	.long	0x20004100
s_table: .long	0x26003000
s_units: .long	256
s_high:	.long	(700 << 16) | 700
s_low_v: .long	(300 << 16) | 300
s_ipra:	.long	0xFFFFFEE2
s_ipra_v: .long	0x0A00
s_vcr1:	.long	0xFFFFFFA8
s_pwm:	.long	0x20004030
s_pwm_lr: .long	0x20004034
s_cycle: .long	801
s_ctl:	.long	0x0185
s_sys:	.long	0x20004000
s_chcr:	.long	0x00001805

	.org	0x620			! slave VBR + 72 x 4
	.long	0x06000000 + s_dma_end
