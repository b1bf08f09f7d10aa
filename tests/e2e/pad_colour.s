| Shows control pad 1 as the backdrop colour, read through the I/O chip every frame:
| Start adds red, A adds green, Right adds blue to a dark grey ($222). With nothing held
| the picture is that grey.
        .include "md_header.inc"

start:
        move.w  #0x2700, %sr
        move.b  0xA10001, %d0           | hardware version: a locked VDP wants the word
        andi.b  #0x0F, %d0
        beq.s   1f
        move.l  #0x53454741, 0xA14000   | "SEGA"
1:      lea     vdp_setup, %a0
        moveq   #(vdp_setup_end - vdp_setup) / 2 - 1, %d1
2:      move.w  (%a0)+, 0xC00004
        dbra    %d1, 2b
        move.b  #0x40, 0xA10009         | port A: TH is an output
        move.b  #0x40, 0xA10003

frame:
        move.w  0xC00004, %d0           | wait for the frame's blanking
        btst    #3, %d0
        beq.s   frame
        move.b  #0x40, 0xA10003         | TH high: C B Right Left Down Up
        nop
        nop
        move.b  0xA10003, %d2
        move.b  #0x00, 0xA10003         | TH low: Start A 0 0 Down Up
        nop
        nop
        move.b  0xA10003, %d3
        move.b  #0x40, 0xA10003
        move.w  #0x0222, %d4            | colour: ----BBB-GGG-RRR-
        btst    #5, %d3                 | Start (low = held)
        bne.s   3f
        ori.w   #0x000C, %d4
3:      btst    #4, %d3                 | A
        bne.s   4f
        ori.w   #0x00C0, %d4
4:      btst    #3, %d2                 | Right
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
        .word   0x8004                  | no line interrupts
        .word   0x8144                  | display on, no frame interrupt, Mode 5
        .word   0x8700                  | backdrop: palette 0, colour 0
        .word   0x8F02                  | address step 2
vdp_setup_end:
        .align  2
