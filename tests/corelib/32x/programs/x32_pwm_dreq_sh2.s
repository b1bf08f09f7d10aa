! A PWM tone fed by DREQ1. The master builds 4,096 sample pairs in SDRAM (8 of 700, then
! 8 of 300), points channel 1 at them (source up, long words, on request) with the PWM's
! left and right registers as destination, and sets the cycle register to 801 with DREQ1
! and an interrupt count of 1; the PWM interrupt is enabled but masked, so that the
! PWM event runs. Loaded at 0x06000000: master entry 0.
	.include "x32_entries.inc"

s_start:
	bra	s_start
	nop

m_start:
	mov.l	d_sr, r0
	ldc	r0, sr
	mov.l	d_table, r1
	mov.l	d_count, r2
	mov	#0, r3
fill:
	mov	r3, r0
	tst	#8, r0
	bt	f_low
	mov.l	d_high, r4
	bra	f_put
	nop
f_low:
	mov.l	d_low, r4
f_put:
	mov.l	r4, @r1
	add	#4, r1
	add	#1, r3
	dt	r2
	bf	fill
	mov.l	d_dma1, r1
	mov.l	d_table, r0
	mov.l	r0, @(0,r1)		! SAR1
	mov.l	d_pwm_lr, r0
	mov.l	r0, @(4,r1)		! DAR1
	mov.l	d_count, r0
	mov.l	r0, @(8,r1)		! TCR1
	mov.l	d_chcr, r0
	mov.l	r0, @(12,r1)		! CHCR1
	mov.l	d_dmaor, r2
	mov	#1, r0
	mov.l	r0, @r2			! DME
	mov.l	d_pwm, r1
	mov.l	d_cycle, r0
	mov.w	r0, @(2,r1)
	mov.l	d_ctl, r0
	mov.w	r0, @(0,r1)		! TM 1, DREQ1, left and right on
	mov.l	d_sys, r1
	mov	#1, r0
	mov.b	r0, @(1,r1)		! the PWM interrupt enabled (SR masks it)
m_halt:
	bra	m_halt
	nop

	.align	2
d_sr:	.long	0xF0
d_table: .long	0x26002000
d_count: .long	4096
d_high:	.long	(700 << 16) | 700
d_low:	.long	(300 << 16) | 300
d_dma1:	.long	0xFFFFFF90
d_pwm_lr: .long	0x20004034
d_chcr:	.long	0x00001801
d_dmaor: .long	0xFFFFFFB0
d_pwm:	.long	0x20004030
d_cycle: .long	801
d_ctl:	.long	0x0185
d_sys:	.long	0x20004000
