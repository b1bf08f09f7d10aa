! A PWM tone fed by the PWM interrupt. The master sets the cycle register to 1023, both
! outputs on and an interrupt every period, and enables the interrupt; its handler
! (vector 67, level 6) clears it and writes the next sample to the mono register:
! 8 samples of 800, then 8 of 200. Loaded at 0x06000000: master entry 0, VBR 0x06000400.
	.include "x32_entries.inc"

s_start:
	bra	s_start
	nop

m_start:
	mov.l	p_pwm, r1
	mov.l	p_cycle, r0
	mov.w	r0, @(2,r1)		! cycle
	mov.l	p_ctl, r0
	mov.w	r0, @(0,r1)		! TM 1, left and right on
	mov.l	p_sys, r1
	mov	#1, r0
	mov.b	r0, @(1,r1)		! the PWM interrupt enabled
	mov	#0, r0
	ldc	r0, sr
m_halt:
	bra	m_halt
	nop

	.include "x32_pwm_tone.inc"

	.align	2
p_pwm:	.long	0x20004030
p_sys:	.long	0x20004000
p_cycle: .long	1023
p_ctl:	.long	0x0105
p_phase: .long	0x26003000
p_high:	.long	800
p_low:	.long	200

	.org	0x50C			! master VBR + 67 x 4
	.long	0x06000000 + pwm_irq
