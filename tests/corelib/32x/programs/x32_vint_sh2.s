! The 32X V interrupt on both SH-2s, each with its V interrupt enabled and SR open. The
! master's handler writes the interrupt's index (12 / 2 = 6) into the low byte of comm 6
! and clears the interrupt only while comm 1's low byte is not 0x5A ("no autoclear"):
! with the flag the V interrupt stays pending, so its handler comes again and again. The
! slave's handler writes 6 into the low byte of comm 7 and always clears. Loaded at
! 0x06000000: master entry 0, slave 0x20, master VBR 0x06000400, slave 0x06000500.
	.include "x32_entries.inc"

m_start:
s_start:
	mov.l	c_sys, r1
	mov	#8, r0
	mov.b	r0, @(1,r1)		! this CPU's V interrupt enabled
	mov	#0, r0
	ldc	r0, sr
idle:
	bra	idle
	nop

m_vint:
	mov.l	r0, @-r15
	mov.l	r1, @-r15
	mov.l	c_comm, r1
	mov	#6, r0
	mov.b	r0, @(13,r1)		! comm 6 low byte: the index
	mov.b	@(3,r1), r0
	extu.b	r0, r0
	cmp/eq	#0x5A, r0
	bt	m_keep			! no autoclear: the interrupt stays
	mov.l	c_sys, r1
	mov.w	r0, @(0x16,r1)		! V interrupt clear
m_keep:
	mov.l	@r15+, r1
	mov.l	@r15+, r0
	rte
	nop

s_vint:
	mov.l	r0, @-r15
	mov.l	r1, @-r15
	mov.l	c_comm, r1
	mov	#6, r0
	mov.b	r0, @(15,r1)		! comm 7 low byte
	mov.l	c_sys, r1
	mov.w	r0, @(0x16,r1)		! V interrupt clear
	mov.l	@r15+, r1
	mov.l	@r15+, r0
	rte
	nop

	.align	2
c_sys:	.long	0x20004000
c_comm:	.long	0x20004020

	.org	0x518			! master VBR + 70 x 4
	.long	0x06000000 + m_vint
	.org	0x618			! slave VBR + 70 x 4
	.long	0x06000000 + s_vint
