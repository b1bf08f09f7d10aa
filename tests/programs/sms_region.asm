; The region check of the I/O control port: TH levels written through $3F (and $3D,
; which a Japanese console ignores) read back through $DD.
; Work RAM results ($DD AND $C0 after each write):
;   $C100 after $3F = $F5 (both TH outputs, high)
;   $C101 after $3F = $55 (both TH outputs, low)
;   $C102 after $3D = $FF (every line an input, if the port is decoded)
;   $C103 after $3F = $FF
;   $C1FF 1 when done
HDR_SIZE: equ $c
	org 0
	di
	im 1
	ld sp,$dff0
	jp main

	ds $66-$,$ff
	retn

main:	ld a,$f5
	out ($3f),a
	in a,($dd)
	and $c0
	ld ($c100),a
	ld a,$55
	out ($3f),a
	in a,($dd)
	and $c0
	ld ($c101),a
	ld a,$ff
	out ($3d),a
	in a,($dd)
	and $c0
	ld ($c102),a
	ld a,$ff
	out ($3f),a
	in a,($dd)
	and $c0
	ld ($c103),a
	ld a,1
	ld ($c1ff),a
idle:	jr idle

	ds $7ff0-$,$ff
	include "sms_header.inc"
