! A serial byte from the master to the slave. The slave sets its serial priority (5) and
! receive vector (0x50), enables RE and RIE and says 'S' in comm 0; the master then sends
! 0xA5. The slave's handler, reached only through vector 0x50, puts the byte in comm 1
! and 0x600D in comm 2. Loaded at 0x06000000: master entry 0, slave entry 0x20, slave VBR
! 0x06000500.
	.include "x32_entries.inc"

m_start:
	mov.l	c_comm, r3
m_wait:
	mov.w	@(0,r3), r0
	cmp/eq	#0x53, r0
	bf	m_wait
	mov.l	c_peri, r1
	mov	#0x20, r0
	mov.b	r0, @(2,r1)		! SCR: TE
	mov	#-91, r0
	mov.b	r0, @(3,r1)		! TDR = 0xA5
	mov.b	@(4,r1), r0
	and	#0x7F, r0
	mov.b	r0, @(4,r1)		! TDRE cleared: the byte goes
m_halt:
	bra	m_halt
	nop

s_start:
	mov.l	c_iprb, r2
	mov.l	c_prio, r0
	mov.w	r0, @r2			! IPRB: serial priority 5
	mov	#0x50, r0
	mov.w	r0, @(2,r2)		! VCRA: receive vector 0x50
	mov.l	c_peri, r1
	mov	#0x50, r0
	mov.b	r0, @(2,r1)		! SCR: RIE, RE
	mov	#0, r0
	ldc	r0, sr
	mov.l	c_comm, r3
	mov	#0x53, r0
	mov.w	r0, @(0,r3)		! comm 0 = 'S'
s_halt:
	bra	s_halt
	nop

receive:
	mov.l	r0, @-r15
	mov.l	r1, @-r15
	mov.l	c_peri, r1
	mov.b	@(5,r1), r0		! RDR
	extu.b	r0, r0
	mov.l	c_comm, r1
	mov.w	r0, @(2,r1)		! comm 1: the byte
	mov.l	c_good, r0
	mov.w	r0, @(4,r1)		! comm 2: the handler ran
	mov.l	c_peri, r1
	mov.b	@(4,r1), r0
	and	#0xBF, r0
	mov.b	r0, @(4,r1)		! RDRF cleared
	mov.l	@r15+, r1
	mov.l	@r15+, r0
	rte
	nop

	.align	2
c_comm:	.long	0x20004020
c_peri:	.long	0xFFFFFE00
c_iprb:	.long	0xFFFFFE60
c_prio:	.long	0x5000
c_good:	.long	0x600D

	.org	0x640			! slave VBR + 0x50 x 4
	.long	0x06000000 + receive
