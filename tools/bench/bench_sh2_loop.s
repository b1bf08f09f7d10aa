! SH-2 benchmark loop: block copy, multiply-accumulate, arithmetic, a table lookup, byte
! and word accesses and a subroutine, over and over. Assembled into bench_sh2.cpp with
!   sh-elf-as -big --isa=sh2 -o loop.o bench_sh2_loop.s
!   sh-elf-ld -EB -nostdlib -N --no-warn-rwx-segments -Ttext=0 -e 0 -o loop.elf loop.o
!   sh-elf-objcopy -O binary -j .text loop.elf loop.bin
	.text
start:
	mov.l	buf_a, r8
	mov.l	buf_b, r9
	mov	#0, r10
outer:
	mov	r8, r1
	mov	r9, r2
	mov	#64, r3
copy:				! 64 longs
	mov.l	@r1+, r0
	dt	r3
	mov.l	r0, @r2
	bf/s	copy
	add	#4, r2
	clrmac
	mov	r8, r4
	mov	r9, r5
	mov	#16, r3
mac:				! 16 word pairs
	mac.w	@r4+, @r5+
	dt	r3
	bf	mac
	sts	macl, r6
	mov	r6, r0
	and	#0x3c, r0
	mov.l	@(r0, r8), r7
	add	r7, r10
	xor	r6, r10
	shlr2	r10
	cmp/pz	r10
	bt	skip
	neg	r10, r10
skip:
	mov.w	@r8, r0
	extu.w	r0, r0
	mulu.w	r0, r10
	sts	macl, r11
	mov.b	r11, @r9
	bsr	sub
	nop
	bra	outer
	add	#1, r10
sub:
	mov	r10, r0
	rotl	r0
	tst	#1, r0
	movt	r12
	rts
	add	r12, r10
	.balign	4
buf_a:	.long	0x00004000
buf_b:	.long	0x00008000
