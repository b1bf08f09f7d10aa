| A 68000-to-VRAM DMA in vertical blanking holds up the Z80 when it reads the bank window.
| The Z80 runs md_z80_window.asm, which counts window reads per frame in Z80 RAM ($1E00).
| From the sixth frame interrupt on, the 68000 waits about ten lines, then starts a DMA of
| 2,040 words from work RAM: in blanking at 102 words a line it takes 68,400 master clocks.
| Results (work RAM): $FF0000 word frame interrupts taken.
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
        lea     vdp_setup, %a0
        moveq   #vdp_setup_end - vdp_setup - 1, %d1
        lsr.w   #1, %d1
2:      move.w  (%a0)+, 0xC00004
        dbra    %d1, 2b
        clr.w   0xFF0000
        move.w  #0x2000, %sr
3:      bra.s   3b

vint_handler:
        addq.w  #1, 0xFF0000
        cmpi.w  #6, 0xFF0000
        blo.s   2f
        move.w  #480, %d0               | about ten lines
1:      dbra    %d0, 1b
        lea     dma_setup, %a0
        moveq   #dma_setup_end - dma_setup - 1, %d0
        lsr.w   #1, %d0
3:      move.w  (%a0)+, 0xC00004
        dbra    %d0, 3b
        move.l  #0x40000080, 0xC00004   | VRAM $0000, DMA
2:      rte

hint_handler:
        rte

vdp_setup:
        .word   0x8004
        .word   0x8174                  | display, frame interrupts, DMA allowed, Mode 5
        .word   0x8C81                  | 40 cells
        .word   0x8F02
vdp_setup_end:
dma_setup:
        .word   0x93F8, 0x9407          | 2,040 words
        .word   0x9500, 0x9680, 0x977F  | from $FF0000
dma_setup_end:

z80_program:
        .incbin "md_z80_window_only.bin"
z80_program_end:
        .align  2
