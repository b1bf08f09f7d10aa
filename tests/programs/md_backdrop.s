| A Mega Drive program whose whole picture is the backdrop: at every frame interrupt the
| word at $FF0000, masked to a colour (0000 BBB0 GGG0 RRR0), goes to colour 0 of CRAM,
| which register 7 makes the backdrop. Changing that word from outside recolours the screen.
| Built with COUNT_FRAMES, the frame interrupt also counts itself in the word at $FF0002.
        .include "md_header.inc"

start:
        move.w  #0x2700, %sr
        clr.l   0xFF0000
        lea     vdp_setup, %a0
        moveq   #vdp_setup_end - vdp_setup - 1, %d1
        lsr.w   #1, %d1
2:      move.w  (%a0)+, 0xC00004
        dbra    %d1, 2b
        move.w  #0x2000, %sr
3:      bra.s   3b

vdp_setup:
        .word   0x8004
        .word   0x8164                  | display, frame interrupts, Mode 5
        .word   0x8700                  | backdrop: colour 0 of line 0
        .word   0x8C81
        .word   0x8F02
vdp_setup_end:

hint_handler:
        rte

vint_handler:
        .ifdef  COUNT_FRAMES
        addq.w  #1, 0xFF0002
        .endif
        move.w  0xFF0000, %d0
        and.w   #0x0EEE, %d0
        move.l  #0xC0000000, 0xC00004   | CRAM write at 0
        move.w  %d0, 0xC00000
        rte
