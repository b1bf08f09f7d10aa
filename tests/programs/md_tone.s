| A steady FM note: channel 1 with algorithm 7, only operator 4 sounding, F-number 1083
| in block 4: 1083 x 2^3 x 7670454 / (144 x 2^20) = 440.1 Hz. The 68000 writes the FM
| chip through the Z80 area, waiting for the busy flag before each byte.
        .include "md_header.inc"

start:
        move.w  #0x2700, %sr
        move.w  #0x0100, 0xA11100       | hold the Z80 bus, reset released: FM chip reachable
        move.w  #0x0100, 0xA11200
        lea     fm_setup, %a0
        move.w  #(fm_setup_end - fm_setup) / 2 - 1, %d2
1:      move.b  (%a0)+, %d0
        move.b  (%a0)+, %d1
        bsr.s   fm_write
        dbra    %d2, 1b
        move.w  #1, 0xFF0000
2:      bra.s   2b

| d0 register, d1 value (part I)
fm_write:
1:      btst    #7, 0xA04000
        bne.s   1b
        move.b  %d0, 0xA04000
2:      btst    #7, 0xA04000
        bne.s   2b
        move.b  %d1, 0xA04001
        rts

hint_handler:
vint_handler:
        rte

fm_setup:
        .byte   0x22, 0x00              | LFO off
        .byte   0x27, 0x00              | channel 3 normal, timers off
        .byte   0x28, 0x00              | key off
        .byte   0x2B, 0x00              | DAC off
        .byte   0x30, 0x01, 0x34, 0x01, 0x38, 0x01, 0x3C, 0x01   | multiple 1
        .byte   0x40, 0x7F, 0x44, 0x7F, 0x48, 0x7F, 0x4C, 0x00   | operator 4 alone at full level
        .byte   0x50, 0x1F, 0x54, 0x1F, 0x58, 0x1F, 0x5C, 0x1F   | fastest attack
        .byte   0x60, 0x00, 0x64, 0x00, 0x68, 0x00, 0x6C, 0x00   | no decay
        .byte   0x70, 0x00, 0x74, 0x00, 0x78, 0x00, 0x7C, 0x00
        .byte   0x80, 0x0F, 0x84, 0x0F, 0x88, 0x0F, 0x8C, 0x0F   | sustain at the top
        .byte   0x90, 0x00, 0x94, 0x00, 0x98, 0x00, 0x9C, 0x00   | no SSG-EG
        .byte   0xB0, 0x07                                        | algorithm 7
        .byte   0xB4, 0xC0                                        | both speakers
        .byte   0xA4, 0x24, 0xA0, 0x3B                            | block 4, F-number $43B
        .byte   0x28, 0xF0                                        | key on, channel 1
fm_setup_end:
        .align  2
