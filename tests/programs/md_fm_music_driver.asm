; A sound driver as games have them. Each frame interrupt steps a tune on FM channels
; 1-5, writing every register through the busy flag: the F-numbers every frame (a
; vibrato of one step), a key off and a new note every eighth frame. Between frames
; the main loop streams a wave to the DAC of channel 6 at about 20 kHz, the DAC
; register left latched in the address.
	org 0
	di
	im 1
	ld sp,$1ff0
	jp main

	ds $38-$,0
isr:	push af
	push bc
	push de
	push hl
	call step
	ld a,$2a		; the stream's register, latched again
	ld ($4000),a
	pop hl
	pop de
	pop bc
	pop af
	ei
	ret

; d register, e value: fm1 to part I, fm2 to part II, once the chip is no longer busy.
fm1:	ld a,($4000)
	rlca
	jr c,fm1
	ld a,d
	ld ($4000),a
	ld a,e
	ld ($4001),a
	ret

fm2:	ld a,($4000)
	rlca
	jr c,fm2
	ld a,d
	ld ($4002),a
	ld a,e
	ld ($4003),a
	ret

; b channel 0-4, d the register of the part's first channel, e value.
fmch:	ld a,b
	cp 3
	jr nc,fmch2
	add a,d
	ld d,a
	jr fm1
fmch2:	sub 3
	add a,d
	ld d,a
	jr fm2

; a channel 0-4: its key-on code (0, 1, 2, 4, 5).
keycode:
	cp 3
	ret c
	inc a
	ret

step:	ld hl,frame
	inc (hl)
	ld b,0
step1:	push bc
	call channel
	pop bc
	inc b
	ld a,b
	cp 5
	jr nz,step1
	ret

; The frame's writes of channel b.
channel:
	ld a,(frame)
	ld c,a
	and 7
	jr nz,pitch
	ld a,b
	call keycode
	ld e,a
	ld d,$28
	call fm1		; key off
pitch:	ld a,c			; the note: tune entry (frame / 8 + 3 x channel) mod 16
	rrca
	rrca
	rrca
	and $1f
	add a,b
	add a,b
	add a,b
	and 15
	ld l,a
	ld h,0
	ld de,tune
	add hl,de
	ld a,(hl)
	add a,a
	ld l,a
	ld h,0
	ld de,notes
	add hl,de
	ld a,c
	and 1
	add a,(hl)		; vibrato: a step up the F-number every other frame
	ld (low),a
	inc hl
	ld e,(hl)
	ld d,$a4
	call fmch
	ld a,(low)
	ld e,a
	ld d,$a0
	call fmch
	ld a,c
	and 7
	ret nz
	ld a,b
	call keycode
	or $f0
	ld e,a
	ld d,$28
	jp fm1			; key on

main:	ld hl,wave		; a sawtooth of four periods at a quarter of the range, one page
gen:	ld a,l
	and $3f
	add a,$60
	ld (hl),a
	inc l
	jr nz,gen
	ld hl,globals
glob:	ld a,(hl)
	or a
	jr z,voices
	ld d,a
	inc hl
	ld e,(hl)
	inc hl
	call fm1
	jr glob
voices:	ld b,0
voice1:	ld hl,voice
voice2:	ld a,(hl)
	or a
	jr z,voice3
	ld d,a
	inc hl
	ld e,(hl)
	inc hl
	call fmch
	jr voice2
voice3:	inc b
	ld a,b
	cp 5
	jr nz,voice1
	ld d,$b6		; channel 6 on both speakers
	ld e,$c0
	call fm2
	ld a,$2a
	ld ($4000),a
	ei
stream:	ld hl,wave
sample:	ld a,(hl)
	ld ($4001),a
	ld b,11
delay:	djnz delay
	inc l
	jr sample

globals:
	db $22,$0b		; LFO on
	db $27,$00		; timers off, channel 3 normal
	db $28,$00		; keys off
	db $2b,$80		; DAC on
	db 0

; Algorithm 4 (S1 into S2, S3 into S4), feedback 4, the LFO's vibrato at depth 2.
voice:	db $30,$01,$34,$02,$38,$01,$3c,$01
	db $40,$24,$44,$24,$48,$18,$4c,$18
	db $50,$1f,$54,$1f,$58,$1f,$5c,$1f
	db $60,$08,$64,$08,$68,$06,$6c,$06
	db $70,$02,$74,$02,$78,$02,$7c,$02
	db $80,$26,$84,$26,$88,$26,$8c,$26
	db $90,$00,$94,$00,$98,$00,$9c,$00
	db $b0,$24,$b4,$c2
	db 0

tune:	db 0,4,7,11,9,7,4,2,0,5,9,7,4,2,11,7

; F-numbers of the twelve notes in block 4: low byte, then block and high bits.
notes:	db $84,$22,$a9,$22,$d2,$22,$fd,$22,$2a,$23,$5a,$23
	db $8e,$23,$c4,$23,$fd,$23,$39,$24,$7a,$24,$be,$24

frame:	equ $1e00
low:	equ $1e01
wave:	equ $1000
