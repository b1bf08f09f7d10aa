| What a Z80-area access costs the 68000: a loop reading Z80 RAM ($A00000, bus held)
| against the same loop reading work RAM, counted between two frame interrupts.
| Results (work RAM): $FF0100 one word per frame interval: loop passes; the first six
| intervals read Z80 RAM, the later ones work RAM.
        .include "md_header.inc"

start:
        move.w  #0x2700, %sr
        move.w  #0x0100, 0xA11100       | hold the Z80 bus, reset released: Z80 RAM visible
        move.w  #0x0100, 0xA11200
        move.w  #0x8004, 0xC00004
        move.w  #0x8164, 0xC00004       | display, frame interrupts, Mode 5
        lea     0xA00000, %a0
        lea     0xFF0100, %a1
        moveq   #0, %d1
        moveq   #6, %d2
        move.w  #0x2000, %sr
loop:   move.b  (%a0), %d0              | 8 clocks, plus the Z80 area's one
        addq.w  #1, %d1                 | 4
        bra.s   loop                    | 10

vint_handler:
        move.w  %d1, (%a1)+
        moveq   #0, %d1
        subq.w  #1, %d2
        bne.s   1f
        lea     0xFF8000, %a0           | sixth interval done: read work RAM from now on
1:      rte

hint_handler:
        rte
