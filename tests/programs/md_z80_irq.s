| Starts a Z80 program and leaves it running; the 68000 only idles. The program is
| md_z80_irq_handler.asm, or with FM_MUSIC the sound driver md_fm_music_driver.asm.
        .include "md_header.inc"

start:
        move.w  #0x2700, %sr
        move.w  #0x0100, 0xA11100
        move.w  #0x0100, 0xA11200
        lea     z80_program, %a0
        lea     0xA00000, %a1
        move.w  #z80_program_end - z80_program - 1, %d1
1:      move.b  (%a0)+, (%a1)+
        dbra    %d1, 1b
        move.w  #0x0000, 0xA11100       | the Z80 runs
2:      bra.s   2b

hint_handler:
vint_handler:
        rte

z80_program:
        .ifdef  FM_MUSIC
        .incbin "md_fm_music_driver.bin"
        .else
        .incbin "md_z80_irq_handler.bin"
        .endif
z80_program_end:
        .align  2
