! Division by the programming manual's step sequences. Entry table at 0: unsigned and
! signed division of R1 by R0 (quotient in R1), and the stop loop the caller returns to.
	.text
	.long	udiv, sdiv, halt

! R1 / R0, unsigned: R2 holds the partial remainder.
udiv:
	mov	#0, r2
	div0u
	.rept	32
	rotcl	r1
	div1	r0, r2
	.endr
	rotcl	r1
	rts
	nop

! R1 / R0, signed: the dividend sign-extended to R2:R1 and taken as one's complement when
! negative; the quotient is made two's complement again at the end.
sdiv:
	mov	r1, r2
	rotcl	r2
	subc	r2, r2
	xor	r3, r3
	subc	r3, r1
	div0s	r0, r2
	.rept	32
	rotcl	r1
	div1	r0, r2
	.endr
	rotcl	r1
	addc	r3, r1
	rts
	nop

halt:
	bra	halt
	nop
