| One access that locks the Mega Drive up (CASE selects it). With lock-ups on the 68000
| halts at the access (or, for CASE 6, the Z80 stops); with lock-ups off the program goes on.
| CASE 7 is the read of the same Z80-area page whose write locks up: it returns $FF.
| Results (work RAM): $FF0000 word progress (1 before the access, 2 after it),
| $FF0002 byte the value read.
        .include "md_header.inc"

start:
        move.w  #0x2700, %sr
        move.w  #1, 0xFF0000
        moveq   #0, %d0
.if (CASE == 1) + (CASE == 6) + (CASE == 7) + (CASE == 8)
        move.w  #0x0100, 0xA11100       | hold the Z80 bus with the reset released
        move.w  #0x0100, 0xA11200
.endif
.if CASE == 1                           | Z80 area, video chip page $A07Fxx
        move.b  0xA07F00, %d0
.endif
.if CASE == 2                           | video chip address past the 32 ports
        move.b  %d0, 0xC00020
.endif
.if CASE == 3                           | byte read of the PSG port
        move.b  0xC00011, %d0
.endif
.if CASE == 4                           | unused page of the control area
        move.b  0xA1C000, %d0
.endif
.if CASE == 5                           | unused bank $90
        move.b  0x900000, %d0
.endif
.if CASE == 6                           | the Z80 program locks up, the 68000 goes on
        lea     z80_program, %a0
        lea     0xA00000, %a1
        move.w  #z80_program_end - z80_program - 1, %d1
1:      move.b  (%a0)+, (%a1)+
        dbra    %d1, 1b
        move.w  #0x0000, 0xA11100
.endif
.if CASE == 7                           | read of $A0FFxx: bits 8-15 are not $7F
        move.b  0xA0FF00, %d0
.endif
.if CASE == 8                           | write of $A0FFxx: bits 8-14 are $7F
        move.b  %d0, 0xA0FF00
.endif
        move.b  %d0, 0xFF0002
        move.w  #2, 0xFF0000
2:      bra.s   2b

hint_handler:
vint_handler:
        rte

.if CASE == 6
z80_program:
        .incbin "md_z80_lockup.bin"
z80_program_end:
        .align  2
.endif
