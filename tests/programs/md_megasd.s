| A cartridge for the MegaSD add-on: it reads the port's first word before and after the
| unlock, asks for the add-on's identity and copies it, then writes a ROM word while the
| ROM is locked, after 0x57 at $A130FF, and after the lock comes back. Results from $FF0000,
| 0x600D at $FF0020 when done. The ROM is 64 KB, so bank $03 mirrors its start.
        .include "md_header.inc"

        .equ    RES, 0xFF0000
        .equ    PORT_ID, 0x03F7F6
        .equ    PORT_UNLOCK, 0x03F7FA
        .equ    PORT_COMMAND, 0x03F7FE
        .equ    OVERLAY, 0x03F800

start:
        move.w  #0x2700, %sr
        move.w  PORT_ID, RES                    | still the ROM: the marker below
        move.w  #0xCD54, PORT_UNLOCK
        move.w  PORT_ID, RES + 2                | 0x4241
        move.w  PORT_UNLOCK, RES + 4            | 0xCD54
        move.w  #0x1000, PORT_COMMAND           | identify
        lea     OVERLAY, %a0
        lea     RES + 8, %a1
        moveq   #15, %d0
1:      move.b  (%a0)+, (%a1)+
        dbra    %d0, 1b
        move.w  #0xBEEF, rom_word               | locked: ignored
        move.w  rom_word, RES + 0x18
        move.b  #0x57, 0xA130FF                 | the ROM area becomes writable
        move.w  #0xBEEF, rom_word
        move.w  rom_word, RES + 0x1A
        move.b  #0x00, 0xA130FF                 | locked again
        move.w  #0x1234, rom_word
        move.w  rom_word, RES + 0x1C
        move.w  #0x600D, RES + 0x20
2:      bra.s   2b

hint_handler:
vint_handler:
        rte

        .org    0x1000
rom_word:
        .word   0x1111

        .org    0xF7F6
        .word   0x5A5A                          | what $03F7F6 shows before the unlock
        .org    0xFFFE
        .word   0
