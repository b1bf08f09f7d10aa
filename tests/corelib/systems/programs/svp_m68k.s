| The 68000 side of the SVP hand-shake: a mailbox word starts the DSP, the sum it leaves in
| DRAM is taken, a word at 0x30FE08 lets the DSP go on, and the sum it posts in the
| mailbox is taken once the DSP's flag shows.
        .equ    XST, 0xA15000
        .equ    PM0_LOW, 0xA15005
        .equ    DRAM, 0x300000
        .equ    GO, 0x30FE08
        .equ    OUT, 0xFF0000

        .org    0
        .long   0xFFFE00
        .long   start

        .org    0x200
start:
        move.w  #1, XST                 | releases the DSP's PM0 wait
1:      tst.w   DRAM
        beq.s   1b
        move.w  DRAM, OUT
        move.w  #1, GO                  | releases the DSP's 0x30FE08 wait
2:      btst    #0, PM0_LOW
        beq.s   2b
        move.w  XST, OUT + 2
        move.b  #1, OUT + 4
3:      bra.s   3b
