! Both SH-2s booted twice: the 68000 resets them again once the slave has said S_OK. The
! master's entry stores 0x600D600D in the SDRAM long `ready` (the image holds two
! instructions there, as code read as data would give); the slave's entry waits a short
! while, copies `ready` to comm 6-7 and counts its starts in comm 5. A slave may start only
! after this boot's master has written M_OK, so it always finds the master's value.
! Loaded at 0x06000000: master entry 0, slave 0x20.
	.include "x32_entries.inc"

m_start:
	mov.l	c_ready, r1
	mov.l	c_good, r0
	mov.l	r0, @r1
m_idle:
	bra	m_idle
	nop

s_start:
	mov.l	c_wait, r2
s_wait:
	dt	r2
	bf	s_wait
	mov.l	c_ready, r1
	mov.l	@r1, r0
	mov.l	c_comm, r1
	mov.l	r0, @(12,r1)		! comm 6-7: what the slave found
	mov.w	@(10,r1), r0
	add	#1, r0
	mov.w	r0, @(10,r1)		! comm 5: one more slave start
s_idle:
	bra	s_idle
	nop

	.align	2
c_ready: .long	0x06000000 + ready
c_good:	.long	0x600D600D
c_comm:	.long	0x20004020
c_wait:	.long	1000
ready:	bra	ready			! not yet written: the image's words
	nop
