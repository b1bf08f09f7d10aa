| A boot ROM of the tests' own: the main CPU holds the sub CPU, loads the sub program
| through the program-RAM window (bank 0), releases it, hand-shakes through the command
| and status words, raises level 2, and hands word RAM over and back. It leaves 0x600D
| at RESULT when every step has answered.
        .equ    RESET, 0xA12001
        .equ    LEVEL2, 0xA12000
        .equ    MODE, 0xA12003
        .equ    CMD0, 0xA12010
        .equ    STAT0, 0xA12020
        .equ    STAT1, 0xA12022
        .equ    STAT2, 0xA12024
        .equ    PRG, 0x020000
        .equ    WRAM, 0x200000
        .equ    RESULT, 0xFF0000

        .org    0
        .long   0xFFFE00
        .long   start

        .org    0x200
start:
        move.b  #2, RESET               | bus requested, reset held
        move.b  #0, MODE                | program-RAM bank 0
        lea     sub_program(%pc), %a0
        lea     PRG, %a1
        move.w  #(sub_end - sub_program) / 2 - 1, %d0
1:      move.w  (%a0)+, (%a1)+
        dbra    %d0, 1b
        move.b  #1, RESET               | run
        move.w  #0x1234, CMD0
2:      cmp.w   #0x1235, STAT0
        bne     2b
        move.b  #1, LEVEL2
3:      cmp.w   #0x5555, STAT1
        bne     3b
        move.w  #0xBEEF, WRAM
        move.b  #2, MODE                | DMNA: word RAM to the sub CPU
4:      btst    #0, MODE                | until RET
        beq     4b
        cmp.w   #0xBEEF, STAT2
        bne     fail
        cmp.w   #0xCAFE, WRAM+2
        bne     fail
        move.w  #0x600D, RESULT
fail:   bra     fail

        .even
sub_program:
        .incbin "mcd_sub.bin"
sub_end:
