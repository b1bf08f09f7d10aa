| A Mega Drive program that counts the console's resets in work RAM and shows the count:
| a power-on finds the RAM cleared and starts at 0, every press of Reset adds one (the
| Reset button keeps the RAM). The count is the word at $FF0004; the backdrop shows it in
| red (count x 2 in the red bits, 0000 0000 0000 RRR0), black at 0.
        .include "md_header.inc"

        .equ    MARK, 0xFF0000          | "RSET" once the program has started
        .equ    COUNT, 0xFF0004

start:
        move.w  #0x2700, %sr
        cmpi.l  #0x52534554, MARK
        beq.s   1f
        move.l  #0x52534554, MARK       | power-on: nothing counted yet
        move.w  #-1, COUNT
1:      addq.w  #1, COUNT
        lea     vdp_setup, %a0
        moveq   #(vdp_setup_end - vdp_setup) / 2 - 1, %d1
2:      move.w  (%a0)+, 0xC00004
        dbra    %d1, 2b
        move.w  COUNT, %d0
        and.w   #7, %d0
        add.w   %d0, %d0
        move.l  #0xC0000000, 0xC00004   | CRAM write at 0, the backdrop
        move.w  %d0, 0xC00000
3:      bra.s   3b

vdp_setup:
        .word   0x8004
        .word   0x8144                  | display on, Mode 5, no interrupts
        .word   0x8700                  | backdrop: colour 0 of line 0
        .word   0x8C81
        .word   0x8F02
vdp_setup_end:
        .align  2

hint_handler:
vint_handler:
        rte
