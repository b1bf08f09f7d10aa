| The 68000 drives both sound chips: it takes the Z80's bus, sets channel 1 of the YM2612
| to one sine (algorithm 7, operator 4 alone, F-number 0x269 in block 4: 250.3 Hz at the
| native rate), keys it on, sets the PSG's tone 0 to 0xFE (440.4 Hz) at full level with the
| other channels silent, and waits.
        .equ    BUSREQ, 0xA11100
        .equ    RESET, 0xA11200
        .equ    YM, 0xA04000
        .equ    PSG, 0xC00011

        .org    0
        .long   0xFFFE00
        .long   start

        .org    0x200
start:
        move.w  #0x100, BUSREQ
        move.w  #0x100, RESET
1:      btst    #0, BUSREQ
        bne.s   1b
        lea     ymtab(%pc), %a0
        lea     YM, %a1
2:      move.b  (%a0)+, %d0
        cmp.b   #0xFF, %d0
        beq.s   3f
        move.b  %d0, (%a1)
        move.b  (%a0)+, 1(%a1)
        bra.s   2b
3:      lea     psgtab(%pc), %a0
4:      move.b  (%a0)+, %d0
        beq.s   5f
        move.b  %d0, PSG
        bra.s   4b
5:      bra.s   5b

ymtab:  .byte   0x22, 0x00, 0x27, 0x00, 0x28, 0x00
        .byte   0x3C, 0x01, 0x40, 0x7F, 0x44, 0x7F, 0x48, 0x7F, 0x4C, 0x00
        .byte   0x5C, 0x1F, 0x6C, 0x00, 0x7C, 0x00, 0x8C, 0x0F
        .byte   0xB0, 0x07, 0xB4, 0xC0, 0xA4, 0x22, 0xA0, 0x69
        .byte   0x28, 0x80, 0xFF
psgtab: .byte   0x8E, 0x0F, 0x90, 0xBF, 0xDF, 0xFF, 0x00
        .even
