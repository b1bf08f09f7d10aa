| An MP3-soundtrack cartridge (its header checksum 0x2284; the test sets the filler word at
| $FFFE so that the computed sum is 0x8DCF). The program sends its serial bytes one bit per
| even-address write to the time area, each followed by an odd-address write that the
| receiver ignores: first a byte whose stop bit is 0 (dropped), then a packet of ten bytes
| whose command byte 0x03 plays track 5 looped. 0x600D at $FF0020 when done.
        .include "md_header.inc"

        .equ    TIME, 0xA13000

| A byte on the serial line: start bit 0, eight data bits from the lowest, stop bit.
        .macro  serial value, stop=1
        .byte   0
        .byte   (\value) & 1, ((\value) >> 1) & 1, ((\value) >> 2) & 1, ((\value) >> 3) & 1
        .byte   ((\value) >> 4) & 1, ((\value) >> 5) & 1, ((\value) >> 6) & 1, ((\value) >> 7) & 1
        .byte   \stop
        .endm

start:
        move.w  #0x2700, %sr
        lea     bits, %a0
1:      move.b  (%a0)+, %d0
        bmi.s   2f
        move.b  %d0, TIME
        move.b  #0, TIME + 1
        bra.s   1b
2:      move.w  #0x600D, 0xFF0020
3:      bra.s   3b

hint_handler:
vint_handler:
        rte

bits:
        .byte   1, 1                            | the idle line
        serial  0x7F, 0                         | no stop bit: dropped
        serial  0
        serial  0
        serial  0
        serial  0x03                            | play looped
        serial  0
        serial  0                               | n = 0x0005
        serial  0x05
        serial  0
        serial  0
        serial  0
        .byte   -1

        .org    0xFFFE
        .word   0                               | the filler word
