| A Paprium cartridge's program (the test makes the ROM 1 MiB with the product code and
| the controller's data). It reads the status and command words and two random bytes,
| unpacks a stream in 2 KB blocks and reads its first word, and round-trips a word through
| save slot 1. Results from $FF0000, 0x600D at $FF0020 when done.
        .include "md_header.inc"

        .equ    RES, 0xFF0000
        .equ    DATA, 0x80000                   | run-length data of the stream
        .equ    P0, 0x1E10
        .equ    P1, 0x1E12
        .equ    P2, 0x1E14
        .equ    COMMAND, 0x1FEA

start:
        move.w  #0x2700, %sr
        move.w  0x1FE4, RES
        move.w  COMMAND, RES + 2
        move.b  0x1880, RES + 4
        move.b  0x1880, RES + 5
        move.w  #0, P0
        move.w  #(DATA >> 16), P1
        move.w  #(DATA & 0xFFFF), P2
        move.w  #0xDA07, COMMAND
        move.w  0xC000, RES + 6
        move.w  #0x1234, 0x3000
        move.w  #0x3000, P1
        move.w  #0xE001, COMMAND
        move.w  #0x3800, P0
        move.w  #0xDF01, COMMAND
        move.w  0x3800, RES + 8
        move.w  COMMAND, RES + 10
        move.w  #0x600D, RES + 0x20
1:      bra.s   1b

hint_handler:
vint_handler:
        rte

        .org    0xFFFE
        .word   0
