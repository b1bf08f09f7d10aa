| Both control pads shown as the backdrop colour: each frame, after the frame interrupt
| line goes up, port A's and port B's pads are read with TH high and low and their
| buttons turned into the red, green and blue of colour 0.
        .include "md_header.inc"

start:
        move.w  #0x2700, %sr
        move.b  #0x40, 0xA10009         | port A: TH is an output
        move.b  #0x40, 0xA1000B         | port B: TH is an output
        lea     0xC00004, %a1           | video chip control port
        lea     0xC00000, %a2           | data port
        move.w  #0x8004, (%a1)          | register 0: line interrupts off
        move.w  #0x8144, (%a1)          | register 1: display on, Mega Drive mode
        move.w  #0x8700, (%a1)          | register 7: backdrop is palette 0, colour 0
        move.w  #0x8F02, (%a1)          | register 15: auto-increment 2
frame:
1:      move.w  (%a1), %d0              | wait for the vertical blank
        btst    #3, %d0
        beq.s   1b
        move.b  #0x40, 0xA10003
        move.b  #0x40, 0xA10005
        nop
        nop
        move.b  0xA10003, %d2           | A: 1 C B R L D U (low active)
        move.b  0xA10005, %d4           | B: the same
        move.b  #0x00, 0xA10003
        move.b  #0x00, 0xA10005
        nop
        nop
        move.b  0xA10003, %d3           | A: 0 S A 0 0 D U
        not.b   %d2
        not.b   %d3
        not.b   %d4
        | red: pad A's up, down, left; green: A's B, C and A; blue: pad B's up, down, left
        moveq   #0, %d0
        move.b  %d2, %d1
        andi.w  #0x07, %d1
        add.w   %d1, %d1
        or.w    %d1, %d0
        move.b  %d2, %d1
        lsr.b   #4, %d1
        andi.w  #0x03, %d1
        btst    #4, %d3
        beq.s   2f
        ori.w   #0x04, %d1
2:      lsl.w   #5, %d1
        or.w    %d1, %d0
        move.b  %d4, %d1
        andi.w  #0x07, %d1
        lsl.w   #8, %d1
        add.w   %d1, %d1
        or.w    %d1, %d0
        move.l  #0xC0000000, (%a1)      | colour 0 of the colour RAM
        move.w  %d0, (%a2)
3:      move.w  (%a1), %d0              | wait for the blank to end
        btst    #3, %d0
        bne.s   3b
        bra     frame

hint_handler:
vint_handler:
        rte
