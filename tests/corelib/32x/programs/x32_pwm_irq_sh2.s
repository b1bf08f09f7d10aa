! A PWM tone fed by the PWM interrupt. The master sets the cycle register to 1023, both
! outputs on and an interrupt every period, and enables the interrupt; its handler
! (vector 67, level 6) clears it and writes the next sample to the mono register:
! 8 samples of 800, then 8 of 200. Loaded at 0x06000000: master entry 0, VBR 0x06000400.
	.include "x32_entries.inc"
	.include "x32_pwm_tone.inc"

s_start:
	bra	s_start
	nop

m_start:
	pwm_tone_start
m_halt:
	bra	m_halt
	nop

	pwm_tone_handler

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
