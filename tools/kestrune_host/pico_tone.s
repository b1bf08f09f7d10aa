| A Sega Pico cartridge that streams a 500 Hz tone to the speech chip: blocks of a command
| byte (period 40: 8,000 nibbles a second) and 128 bytes of nibbles rising by 3 for four
| bytes and falling for four, fed word by word whenever the FIFO has room.
        .equ    FIFO, 0x800010              | data; reads the free space

        .org    0
        .long   0xFFFE00
        .long   start

        .org    0x100
        .ascii  "SEGA PICO       "

        .org    0x200
start:
        move.w  #0x2700, %sr
1:      lea     stream, %a0
2:      cmpi.w  #2, FIFO
        blt.s   2b
        move.w  (%a0)+, FIFO
        cmpa.l  #stream_end, %a0
        bne.s   2b
        bra.s   1b

        .macro  block
        .byte   0x67                        | 0x40 + period - 1
        .rept   16
        .byte   0x33, 0x33, 0x33, 0x33, 0xBB, 0xBB, 0xBB, 0xBB
        .endr
        .endm
        .balign 2
stream:                                     | two blocks: a whole number of words
        block
        block
stream_end:
