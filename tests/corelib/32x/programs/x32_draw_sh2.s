! Both SH-2s draw 16 distinct lines in the bitmap mode MODE (1 packed pixel, 2 direct
! colour, 3 run length); the line table repeats them down the screen. Line k, pixel or run
! x: packed byte (x + 16k) & 0xFF; direct colour (0x21x + 0x400k) & 0x7FFF; run word with
! length k + 1 and colour (x + k) & 0xFF. Palette entry i = i x 0x421. The master writes the
! palette, the line table and lines 0-7, the slave lines 8-15; then the master sets the
! mode, asks for the buffer swap and says 'M' in comm 0. With CD set the master first waits
! for the slave's start (a Mega CD disc's boot).
	.include "x32_entries.inc"

m_start:
.ifdef CD
	! Started from a Mega CD disc: the slave still reads its entry from the frame buffer,
	! which this program overwrites; it says S_OK in comm 2 once it has.
	mov.l	c_comm, r3
	mov.l	c_s_, r1
m_slave:
	mov.w	@(4,r3), r0
	cmp/eq	r1, r0
	bf	m_slave
.endif
	.include "x32_palette_table.inc"
	bsr	draw_lines
	mov	#0, r8
	mov.l	c_comm, r3
m_wait:
	mov.w	@(2,r3), r0
	cmp/eq	#0x53, r0
	bf	m_wait
	mov.l	c_vdp, r1
	mov	#MODE, r0
	mov.w	r0, @(0,r1)		! bitmap mode
	mov	#1, r0
	mov.w	r0, @(10,r1)		! FS: the drawn buffer is shown from the next frame
	mov	#0x4D, r0
	mov.w	r0, @(0,r3)		! comm 0 = 'M'
m_halt:
	bra	m_halt
	nop

s_start:
	bsr	draw_lines
	mov	#8, r8
	mov.l	c_comm, r3
	mov	#0x53, r0
	mov.w	r0, @(2,r3)		! comm 1 = 'S'
s_halt:
	bra	s_halt
	nop

! Lines r8 .. r8 + 7.
draw_lines:
	mov	#8, r9
d_line:
	mov.l	c_linebytes, r4
	mulu.w	r8, r4
	sts	macl, r1
	mov.l	c_data, r4
	add	r4, r1
	mov	#0, r2
	mov.l	c_320, r3
d_pixel:
.if MODE == 1
	mov	r8, r0
	shll2	r0
	shll2	r0
	add	r2, r0
	mov.b	r0, @r1
	add	#1, r1
.elseif MODE == 2
	mov	r8, r0
	shll8	r0
	shll2	r0
	mov.l	c_21, r5
	mulu.w	r2, r5
	sts	macl, r4
	add	r4, r0
	mov.l	c_7fff, r4
	and	r4, r0
	mov.w	r0, @r1
	add	#2, r1
.else
	mov	r8, r0
	shll8	r0
	mov	r2, r4
	add	r8, r4
	extu.b	r4, r4
	or	r4, r0
	mov.w	r0, @r1
	add	#2, r1
.endif
	add	#1, r2
	cmp/hs	r3, r2
	bf	d_pixel
	add	#1, r8
	dt	r9
	bf	d_line
	rts
	nop

	.align	2
c_pal:	.long	0x20004200
c_256:	.long	256
c_421:	.long	0x421
c_fb:	.long	0x24000000
.if MODE == 1
c_linew: .long	160
c_linebytes: .long 320
.else
c_linew: .long	320
c_linebytes: .long 640
.endif
c_first: .long	0x100
c_data:	.long	0x24000200
c_320:	.long	320
c_21:	.long	0x21
c_7fff:	.long	0x7FFF
c_comm:	.long	0x20004020
.ifdef CD
c_s_:	.long	0x535F			! "S_"
.endif
c_vdp:	.long	0x20004100
