| A Mega Drive program that keeps the registers it found at power-on: D0-D7 and A0-A6 at
| $FF0000, the user stack pointer at $FF003C, the status register at $FF0040. It then
| fills every register with $5A5A5A5A and sets every flag, so that whatever runs next
| finds them set.
        .include "md_header.inc"

start:
        move.w  %sr, 0xFF0040
        movem.l %d0-%d7/%a0-%a6, 0xFF0000
        move.l  %usp, %a0
        move.l  %a0, 0xFF003C
        move.l  #0x5A5A5A5A, %d0
        move.l  %d0, %d1
        move.l  %d0, %d2
        move.l  %d0, %d3
        move.l  %d0, %d4
        move.l  %d0, %d5
        move.l  %d0, %d6
        move.l  %d0, %d7
        movea.l %d0, %a0
        movea.l %d0, %a1
        movea.l %d0, %a2
        movea.l %d0, %a3
        movea.l %d0, %a4
        movea.l %d0, %a5
        movea.l %d0, %a6
        move.l  %a0, %usp
        move.w  #0x271F, %sr            | every flag set
1:      bra.s   1b

hint_handler:
vint_handler:
        rte
