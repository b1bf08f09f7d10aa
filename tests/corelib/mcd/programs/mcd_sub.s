| The sub CPU's program, loaded into program RAM by the boot ROM: it answers the command
| word in the first status word, counts level-2 interrupts, takes word RAM when the main
| CPU hands it over (2M, DMNA), copies a word and marks another, and gives it back (RET).
        .equ    MODE, 0xFF8003
        .equ    IMASK, 0xFF8033
        .equ    CMD0, 0xFF8010
        .equ    STAT0, 0xFF8020
        .equ    STAT1, 0xFF8022
        .equ    STAT2, 0xFF8024
        .equ    WRAM, 0x080000
        .equ    COUNT, 0x1000

        .org    0
        .long   0x07FF00
        .long   start
        .org    0x68
        .long   level2

        .org    0x200
start:
        clr.w   COUNT
        move.b  #4, IMASK               | level 2 on
        move.w  #0x2000, %sr
1:      move.w  CMD0, %d0
        beq     1b
        addq.w  #1, %d0
        move.w  %d0, STAT0
2:      cmp.w   #1, COUNT
        bne     2b
        move.w  #0x5555, STAT1
3:      btst    #1, MODE                | DMNA: word RAM is ours
        beq     3b
        move.w  WRAM, STAT2
        move.w  #0xCAFE, WRAM+2
        bset    #0, MODE                | RET: back to the main CPU
4:      bra     4b

level2:
        addq.w  #1, COUNT
        rte
