| A Sega Pico program that shows the pen as the backdrop colour every frame: the right half
| of the Storyware page (pen x above 220) adds red, its lower half (pen y above 885; the
| page reads y 760-1011) adds green and the pen pressed adds blue, over a dark grey ($222).
        .include "md_header.inc"

start:
        move.w  #0x2700, %sr
        lea     vdp_setup, %a0
        moveq   #(vdp_setup_end - vdp_setup) / 2 - 1, %d1
2:      move.w  (%a0)+, 0xC00004
        dbra    %d1, 2b

frame:
        move.w  0xC00004, %d0           | wait for the frame's blanking
        btst    #3, %d0
        beq.s   frame
        move.w  #0x0222, %d4            | colour: ----BBB-GGG-RRR-
        move.b  0x800005, %d2           | pen x, high then low byte
        lsl.w   #8, %d2
        move.b  0x800007, %d2
        cmpi.w  #220, %d2
        bls.s   3f
        ori.w   #0x000C, %d4
3:      move.b  0x800009, %d2           | pen y
        lsl.w   #8, %d2
        move.b  0x80000B, %d2
        cmpi.w  #885, %d2
        bls.s   4f
        ori.w   #0x00C0, %d4
4:      move.b  0x800003, %d2           | buttons, low = pressed; bit 7 the pen
        btst    #7, %d2
        bne.s   5f
        ori.w   #0x0C00, %d4
5:      move.l  #0xC0000000, 0xC00004   | CRAM 0, the backdrop
        move.w  %d4, 0xC00000
6:      move.w  0xC00004, %d0           | wait for the blanking to end
        btst    #3, %d0
        bne.s   6b
        bra.s   frame

hint_handler:
vint_handler:
        rte

vdp_setup:
        .word   0x8004
        .word   0x8144                  | display on, Mode 5, no interrupts
        .word   0x8700                  | backdrop: colour 0 of line 0
        .word   0x8C81
        .word   0x8F02
vdp_setup_end:
        .align  2
