! A V interrupt that comes while both SH-2s mask it in their 32X interrupt masks, SR open
! on both. The slave waits through a whole VBLANK (VBLK set, then clear again), unmasks V
! and, four instructions later, closes SR to every level: the V interrupt held since the
! VBLANK is taken at once, so its handler writes 6 (12 / 2) into comm 6's low byte. With
! CLEAR set the slave writes the V interrupt clear register first: nothing is held then.
! Comm 6's high byte becomes 1 when the slave is done. The master keeps V masked: its
! handler, which would write 6 into comm 7's low byte, never runs. Loaded at 0x06000000:
! master entry 0, slave 0x20, master VBR 0x06000400, slave 0x06000500.
	.include "x32_entries.inc"

m_start:
	mov.l	c_sys, r1
	mov	#0, r0
	mov.b	r0, @(1,r1)		! every 32X interrupt masked
	ldc	r0, sr
m_idle:
	bra	m_idle
	nop

s_start:
	mov.l	c_sys, r1
	mov	#0, r0
	mov.b	r0, @(1,r1)
	ldc	r0, sr
	mov.l	c_fbcr, r2
s_before:
	mov.w	@r2, r0
	cmp/pz	r0
	bt	s_before		! until VBLK: the V interrupt has come
s_during:
	mov.w	@r2, r0
	cmp/pz	r0
	bf	s_during		! until VBLK clears again
.ifdef CLEAR
	mov.w	r0, @(0x16,r1)		! V interrupt clear
.endif
	mov	#8, r0
	mov.b	r0, @(1,r1)		! V unmasked
	nop
	nop
	nop
	nop
	mov	#0xF0, r0
	extu.b	r0, r0
	ldc	r0, sr			! no level taken from here on
	mov.l	c_comm, r1
	mov	#1, r0
	mov.b	r0, @(12,r1)		! comm 6 high byte: done
s_idle:
	bra	s_idle
	nop

m_vint:
	mov.l	r0, @-r15
	mov.l	r1, @-r15
	mov.l	c_comm, r1
	mov	#6, r0
	mov.b	r0, @(15,r1)		! comm 7 low byte
	mov.l	c_sys, r1
	mov.w	r0, @(0x16,r1)
	mov.l	@r15+, r1
	mov.l	@r15+, r0
	rte
	nop

s_vint:
	mov.l	r0, @-r15
	mov.l	r1, @-r15
	mov.l	c_comm, r1
	mov	#6, r0
	mov.b	r0, @(13,r1)		! comm 6 low byte
	mov.l	c_sys, r1
	mov.w	r0, @(0x16,r1)		! V interrupt clear
	mov.l	@r15+, r1
	mov.l	@r15+, r0
	rte
	nop

	.align	2
c_sys:	.long	0x20004000
c_comm:	.long	0x20004020
c_fbcr:	.long	0x2000410A

	.org	0x518			! master VBR + 70 x 4
	.long	0x06000000 + m_vint
	.org	0x618			! slave VBR + 70 x 4
	.long	0x06000000 + s_vint
