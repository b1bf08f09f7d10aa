! A 32X program that keeps both SH-2s busy without polling while the PWM plays: the master
! sets the palette, the line table, packed-pixel mode and a PWM tone fed by the PWM
! interrupt, then both redraw their 8 of 16 lines over and over, each pass with the next
! shade, the master asking for the buffer swap after each of its passes, so every frame's
! picture differs. Loaded at 0x06000000: master entry 0, slave 0x20, master VBR 0x06000400.
	.include "x32_entries.inc"
	.include "x32_pwm_tone.inc"

m_start:
	mov	#2, r11
m_setup:
	.include "x32_palette_table.inc"
	mov.l	c_vdp, r1
	mov	#1, r0
	mov.w	r0, @(0,r1)		! packed pixel
	dt	r11
	bt	m_ready
	mov.w	r0, @(10,r1)		! FS 1: the table's buffer is shown from the next VBLANK
m_swap:
	mov.w	@(10,r1), r0
	tst	#1, r0
	bt	m_swap
	bra	m_setup			! the same table in the buffer the SH-2s now see
	nop
m_ready:
	pwm_tone_start
	mov	#0, r10
m_loop:
	mov	#0, r8
	bsr	draw_lines
	add	#1, r10
	mov.l	c_vdp, r1
	mov.w	@(10,r1), r0
	xor	#1, r0
	mov.w	r0, @(10,r1)		! the drawn buffer shown from the next VBLANK
	bra	m_loop
	nop

s_start:
	mov	#0, r10
s_loop:
	mov	#8, r8
	bsr	draw_lines
	add	#3, r10
	bra	s_loop
	nop

! Lines r8 .. r8 + 7, byte x of line k = x + 16k + r10.
draw_lines:
	mov	#8, r9
d_line:
	mov.l	c_linebytes, r4
	mulu.w	r8, r4
	sts	macl, r1
	mov.l	c_data, r4
	add	r4, r1
	mov	r8, r2
	shll2	r2
	shll2	r2
	add	r10, r2
	mov.l	c_320, r3
d_pixel:
	mov.b	r2, @r1
	add	#1, r1
	add	#1, r2
	dt	r3
	bf	d_pixel
	add	#1, r8
	dt	r9
	bf	d_line
	rts
	nop

	pwm_tone_handler

	.align	2
c_pal:	.long	0x20004200
c_256:	.long	256
c_421:	.long	0x421
c_fb:	.long	0x24000000
c_linew: .long	160
c_linebytes: .long 320
c_first: .long	0x100
c_data:	.long	0x24000200
c_320:	.long	320
c_vdp:	.long	0x20004100
p_pwm:	.long	0x20004030
p_sys:	.long	0x20004000
p_cycle: .long	1023
p_ctl:	.long	0x0105
p_phase: .long	0x26003000
p_high:	.long	800
p_low:	.long	200

	.org	0x50C			! master VBR + 67 x 4
	.long	0x06000000 + pwm_irq
