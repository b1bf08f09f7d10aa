! CRC-32 (reflected, polynomial 0xEDB88320) of R5 bytes at R4, in R0. The bit loop has no
! data-dependent branch, so its cost is fixed: 70 cycles a byte, 3 for the last byte's
! missing branch and the call's entry and return.
	.text
	.long	crc32, halt

crc32:
	mov	#-1, r0		! 1
	mov.l	poly, r3	! 1
byte_loop:
	mov.b	@r4+, r1	! 1
	extu.b	r1, r1		! 1
	xor	r1, r0		! 1
	mov	#8, r2		! 1
bit_loop:
	shlr	r0		! 1: T = the bit shifted out
	subc	r6, r6		! 1: R6 = -T
	and	r3, r6		! 1
	xor	r6, r0		! 1
	dt	r2		! 1
	bf	bit_loop	! 3 taken, 1 at the eighth bit
	dt	r5		! 1
	bf	byte_loop	! 3 taken, 1 at the last byte
	rts			! 2
	not	r0, r0		! 1
	.balign	4
poly:	.long	0xEDB88320

halt:
	bra	halt
	nop
