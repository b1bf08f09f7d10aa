| A direct-colour picture, made as photo demos make one: the display is off, so the video
| chip shows the backdrop (colour 0) everywhere, and on every line of the picture the line
| interrupt starts a DMA of LINE_WORDS words from work RAM to CRAM address 0 with an
| address step of 0. The 68000 waits while the words stream through the backdrop at the
| blanking rate, each shown where the beam is when it is written. The words follow on
| from line to line; the frame interrupt sets the first word of the frame again.
| Work RAM word i holds colour i mod 512 (i's bits b2b1b0 g2g1g0 r2r1r0 as 0000 BBB0 GGG0
| RRR0), so consecutive words always differ. The frame interrupt counts the frames in
| the word at $FFFF80 (the stack is above it, beyond the words streamed).
        .include "md_header.inc"

        .set    LINE_WORDS, 145
        .set    RAM_WORDS, 225 * LINE_WORDS     | the 224 picture lines and the first blanking line

start:
        move.w  #0x2700, %sr
        lea     0xFF0000, %a0
        moveq   #0, %d0
        move.w  #512 - 1, %d1
1:      move.w  %d0, %d2
        and.w   #0x007, %d2             | red
        add.w   %d2, %d2
        move.w  %d0, %d3
        and.w   #0x038, %d3             | green
        lsl.w   #2, %d3
        or.w    %d3, %d2
        move.w  %d0, %d3
        and.w   #0x1C0, %d3             | blue
        lsl.w   #3, %d3
        or.w    %d3, %d2
        move.w  %d2, (%a0)+
        addq.w  #1, %d0
        dbra    %d1, 1b
        lea     0xFF0000, %a1           | and again to the end of the words
        move.w  #(RAM_WORDS - 512) / 2, %d1
4:      move.l  (%a1)+, (%a0)+
        dbra    %d1, 4b
        clr.w   0xFFFF80

        lea     0xC00004, %a5
        lea     vdp_setup, %a0
        moveq   #(vdp_setup_end - vdp_setup) / 2 - 1, %d1
2:      move.w  (%a0)+, (%a5)
        dbra    %d1, 2b
        move.l  #0x93009400 + ((LINE_WORDS & 0xFF) << 16) + (LINE_WORDS >> 8), %d6
        move.l  #0xC0000080, %d7        | CRAM write at 0 by DMA
        move.l  #0x95009680, %d5        | registers 21-22: work RAM word 0
        move.l  %d5, (%a5)
| Stopped, the 68000 takes each interrupt as it comes.
3:      stop    #0x2000
        bra.s   3b

vdp_setup:
        .word   0x8014                  | line interrupts, all colour bits
        .word   0x8134                  | display off, frame interrupts, DMA, Mode 5
        .word   0x8700                  | backdrop: colour 0
        .word   0x8A00                  | a line interrupt on every line
        .word   0x8C81                  | 320 pixels
        .word   0x8F00                  | address step 0
        .word   0x977F                  | DMA source in work RAM
vdp_setup_end:

| The DMA starts in the blanking just before the line's left border (the source registers
| have moved on by the length since the line before).
hint_handler:
        move.l  %d6, (%a5)              | registers 19-20: the length
        nop
        nop
        nop
        nop
        move.l  %d7, (%a5)
        rte

vint_handler:
        move.l  %d5, (%a5)
        addq.w  #1, 0xFFFF80
        rte
