| A Mega Drive program for the CPU Debugger: a main loop at $300 that calls a routine
| at $400 (which busy-waits, so the frame interrupt mostly lands inside it), writes a long
| to the VDP data port and runs a DMA from work RAM to VRAM; the frame interrupt's
| handler at $500 counts frames.
|   $FF0000 word  calls of the routine
|   $FF0002 word  frame interrupts taken
|   $FF0100       the DMA's source, 8 words
        .include "md_header.inc"

start:
        move.w  #0x2700, %sr
        lea     vdp_setup, %a0
        moveq   #vdp_setup_end - vdp_setup - 1, %d1
        lsr.w   #1, %d1
2:      move.w  (%a0)+, 0xC00004
        dbra    %d1, 2b
        move.w  #0x2000, %sr
        bra.w   main_loop

vdp_setup:
        .word   0x8004
        .word   0x8174                  | display, frame interrupts, DMA allowed, Mode 5
        .word   0x8C81
        .word   0x8F02
vdp_setup_end:

hint_handler:
        rte

        .org    0x300
main_loop:
        bsr.w   routine                         | $300
        move.l  #0x40000000, 0xC00004           | $304: VRAM write at 0
        move.l  %d0, 0xC00000                   | $30E: two VRAM words
        move.l  #0x93089400, 0xC00004           | $314: 8 words
        move.l  #0x95809680, 0xC00004           | $31E: from $FF0100
        move.w  #0x977F, 0xC00004               | $328
        move.l  #0x50000080, 0xC00004           | $330: DMA to VRAM $1000
        bra.s   main_loop                       | $33A

        .org    0x400
routine:
        addq.w  #1, 0xFF0000                    | $400
        move.w  #400, %d2                       | $406
1:      dbra    %d2, 1b                         | $40A
        rts                                     | $40E

        .org    0x500
vint_handler:
        addq.w  #1, 0xFF0002                    | $500
        rte                                     | $506
