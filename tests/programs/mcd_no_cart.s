| A stand-in Mega CD BIOS (a 128 KB boot-ROM image) booted with the cartridge slot empty.
| The main CPU writes the cartridge's time registers at $A130xx (the SRAM switch at
| $A130F1, a bank register above it) as bytes and words and reads them back, then the Z80
| writes $A130F1 through its bank window (mcd_no_cart_z80.asm). An empty slot ignores the
| writes and reads the open bus.
| Results (work RAM):
|   $FFFE00  0x600D once both CPUs' writes are done (0xDEAD at $FFFE02 after an exception)
|   $FFFE04  word read of $A130F0 after the writes
        .text
        .org    0
        .long   0x00FFFE00
        .long   start
        .rept   62
        .long   exception
        .endr

        .org    0x100
        .ascii  "SEGA MEGA DRIVE "
        .ascii  "(C)VTRL 2026.DEC"
        .ascii  "VANTREL EMPTY CARTRIDGE SLOT                    "
        .ascii  "VANTREL EMPTY CARTRIDGE SLOT                    "
        .ascii  "BR 00000000-00"
        .word   0
        .ascii  "J               "
        .long   0, 0x1FFFF
        .long   0xFF0000, 0xFFFFFF
        .ascii  "            "
        .ascii  "                                                    "
        .ascii  "JUE             "

        .org    0x200
start:
        move.w  #0x2700, %sr
        move.b  #1, 0xA130F1            | SRAM on, as a cartridge game would switch it
        move.b  #3, 0xA130F1            | and write-protected
        move.w  #0x0001, 0xA130F0       | the same as a word
        move.b  #2, 0xA130F3            | a bank register
        move.b  #0, 0xA130F1
        move.w  0xA130F0, 0xFFFE04

        move.w  #0x0100, 0xA11100       | the Z80's bus, while it is held in reset
        move.w  #0x0100, 0xA11200       | reset released: bus granted
        lea     z80_program(%pc), %a0
        lea     0xA00000, %a1
        move.w  #z80_program_end - z80_program - 1, %d1
1:      move.b  (%a0)+, (%a1)+
        dbra    %d1, 1b
        move.w  #0x0000, 0xA11100       | the Z80 runs
2:      move.w  #0x0100, 0xA11100
3:      btst    #0, 0xA11100
        bne.s   3b
        move.b  0xA01F00, %d0
        move.w  #0x0000, 0xA11100
        cmp.b   #0x5A, %d0
        bne.s   2b
        move.w  #0x600D, 0xFFFE00
idle:   bra.s   idle

exception:
        move.w  #0xDEAD, 0xFFFE02
1:      bra.s   1b

        .align  2
z80_program:
        .incbin "mcd_no_cart_z80.bin"
z80_program_end:
        .align  2

        .org    0x1FFFE                 | a whole boot ROM
        .word   0xFFFF
