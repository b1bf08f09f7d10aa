; Port reads that differ by console model: unused ports (open bus), the Game Gear
; registers, pad ports and their mirrors. One IN (n) per port, results from $C100 on,
; in the order of the table below; $C1FF is 1 when done.
HDR_SIZE: equ $c
	org 0
	di
	im 1
	ld sp,$dff0
	jp main

	ds $66-$,$ff
	retn

main:	ld ix,$c100
	in a,($00)
	ld (ix+0),a
	in a,($01)
	ld (ix+1),a
	in a,($02)
	ld (ix+2),a
	in a,($05)
	ld (ix+3),a
	in a,($06)
	ld (ix+4),a
	in a,($20)
	ld (ix+5),a
	in a,($3f)
	ld (ix+6),a
	in a,($7e)
	ld (ix+7),a
	in a,($c2)
	ld (ix+8),a
	in a,($dc)
	ld (ix+9),a
	in a,($dd)
	ld (ix+10),a
	in a,($de)
	ld (ix+11),a
	in a,($f2)
	ld (ix+12),a
	ld a,1
	ld ($c1ff),a
idle:	jr idle

	ds $7ff0-$,$ff
	include "sms_header.inc"
