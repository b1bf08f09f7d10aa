| Frame and line interrupt counts on the Mega Drive.
| Mode 5, 224 lines, line interrupt every line (register 10 = 0), frame interrupt on.
| Results (work RAM):
|   $FF0000 word  frame interrupts taken
|   $FF0002 word  line interrupts taken
|   $FF0004 word  line interrupts between the last two frame interrupts
|   $FF0006 word  video status read at start (bit 0: PAL)
|   $FF0008 byte  I/O version register
|   $FF000A word  HV counter read in the last frame interrupt
|   $FF000C word  line interrupts since the last frame interrupt (scratch)
        .include "md_header.inc"

start:
        move.w  #0x2700, %sr
        lea     0xFF0000, %a0
        moveq   #31, %d1
1:      clr.l   (%a0)+
        dbra    %d1, 1b
        move.w  0xC00004, 0xFF0006
        move.b  0xA10001, 0xFF0008
        lea     vdp_setup, %a0
        moveq   #vdp_setup_end - vdp_setup - 1, %d1
        lsr.w   #1, %d1
2:      move.w  (%a0)+, 0xC00004
        dbra    %d1, 2b
        move.w  #0x2000, %sr
3:      bra.s   3b

hint_handler:
        addq.w  #1, 0xFF0002
        addq.w  #1, 0xFF000C
        rte

vint_handler:
        addq.w  #1, 0xFF0000
        move.w  0xFF000C, 0xFF0004
        clr.w   0xFF000C
        move.w  0xC00008, 0xFF000A
        rte

vdp_setup:
        .word   0x8014                  | line interrupts on
        .word   0x8174                  | display, frame interrupts, DMA allowed, Mode 5
        .word   0x8C81                  | 40 cells
        .word   0x8A00                  | line counter reload 0: every line
        .word   0x8F02
vdp_setup_end:
        .align  2
