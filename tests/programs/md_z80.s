| Z80 bus hand-over on the Mega Drive, then a sound CPU program that uses the bank window.
| Results (work RAM):
|   $FF0010 byte  $A11100 after reset (bit 0 set: bus not granted)
|   $FF0011 byte  $A11100 after a bus request while the Z80 is held in reset
|   $FF0012 byte  $A11100 after the reset is released (bit 0 clear: granted)
|   $FF0013 byte  Z80 RAM $0000 then: the write made before the grant was dropped
|   $FF0014 word  1 once the Z80 program is started
| The Z80 program (md_z80_window.asm) leaves its own results in Z80 RAM and writes $A5 to
| $FF8000 through its window.
        .include "md_header.inc"

start:
        move.w  #0x2700, %sr
        move.b  0xA11100, 0xFF0010
        move.w  #0x0100, 0xA11100       | request the bus: the Z80 is still in reset
        move.b  0xA11100, 0xFF0011
        move.b  #0x5A, 0xA00000         | not reachable yet: dropped
        move.w  #0x0100, 0xA11200       | release the reset: bus granted
        move.b  0xA11100, 0xFF0012
        move.b  0xA00000, 0xFF0013
        lea     z80_program, %a0
        lea     0xA00000, %a1
        move.w  #z80_program_end - z80_program - 1, %d1
1:      move.b  (%a0)+, (%a1)+
        dbra    %d1, 1b
        move.w  #0x0000, 0xA11100       | hand the bus back: the Z80 runs
        move.w  #1, 0xFF0014
2:      bra.s   2b

hint_handler:
vint_handler:
        rte

z80_program:
        .incbin "md_z80_window.bin"
z80_program_end:
        .align  2
