! Delayed branches. Entry table at 0: each test is called with PR at the stop loop and
! leaves its results in registers.
	.text
	.long	slot_loads, conditional, far_branches, nested, halt, t2_data

! PC-relative loads and MOVA in delay slots read from the branch target.
	.balign	4
slot_loads:
	bra	t1
	.word	0xD101		! MOV.L @(4,PC),R1: ((t1 + 2) & ~3) + 4 = t1 + 4
	nop
	.balign	4
t1:	bra	t2
	.word	0xC701		! MOVA @(4,PC),R0: ((t2 + 2) & ~3) + 4 = t2 + 4
	.long	0x11223344
	.balign	4
t2:	bra	t3
	.word	0x9201		! MOV.W @(2,PC),R2: t3 + 2 + 2 = t3 + 4
t2_data:
	.long	0
t3:	rts
	nop
	.word	0x5566

! BT/S and BF/S, taken and not taken; the slot always runs.
conditional:
	mov	#0, r3
	sett
	bt/s	c1
	add	#1, r3
	add	#64, r3		! skipped
c1:	clrt
	bt/s	c2
	add	#2, r3
	add	#4, r3		! runs: not taken
c2:	bf/s	c3
	add	#8, r3
	add	#64, r3		! skipped
c3:	sett
	bf/s	c4
	add	#16, r3
	add	#32, r3		! runs: not taken
c4:	rts
	nop

! BRAF and BSRF with offsets from the branch address + 4.
far_branches:
	mov	#0, r4
	mov.l	braf_off, r5
braf_at:
	braf	r5
	mov	#1, r4
	mov	#64, r4		! skipped
braf_to:
	add	#2, r4
	mov.l	bsrf_off, r5
	sts.l	pr, @-r15
bsrf_at:
	bsrf	r5
	add	#4, r4
	lds.l	@r15+, pr
	rts
	nop
bsrf_to:
	rts
	add	#8, r4
	.balign	4
braf_off:
	.long	braf_to - (braf_at + 4)
bsrf_off:
	.long	bsrf_to - (bsrf_at + 4)

! Nested JSR and RTS: R6 = R6 * 4 + k at each step records the order.
nested:
	sts.l	pr, @-r15
	mov	#0, r6
	mov.l	f1_addr, r7
	jsr	@r7
	add	#1, r6		! 1
	shll2	r6
	lds.l	@r15+, pr
	rts
	add	#3, r6
f1:	sts.l	pr, @-r15
	shll2	r6
	mov.l	f2_addr, r7
	jsr	@r7
	add	#2, r6
	shll2	r6
	lds.l	@r15+, pr
	rts
	add	#2, r6
f2:	shll2	r6
	rts
	add	#1, r6
	.balign	4
f1_addr:
	.long	f1
f2_addr:
	.long	f2

halt:
	bra	halt
	nop
