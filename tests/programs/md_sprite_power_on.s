| A cursor sprite put up once, in the picture of the first frame the program runs: the
| sprite table is written when the V counter reaches 150 and never again. Sprite 0 (the
| cursor, above that line) at (60, 40), sprite 1 below it at (60, 170); both 8 x 8 of
| colour 1 over the backdrop (colour 0). Every later frame shows both.
| Results (work RAM):
|   $FF0000 word  1 once the table is written
        .include "md_header.inc"

        .equ    VDP_DATA, 0xC00000
        .equ    VDP_CTRL, 0xC00004
        .equ    VDP_V, 0xC00008

start:
        move.w  #0x2700, %sr
        clr.l   0xFF0000
        lea     VDP_DATA, %a0
        lea     VDP_CTRL, %a1
        lea     regs(%pc), %a2
        moveq   #(regs_end - regs) / 2 - 1, %d0
1:      move.w  (%a2)+, (%a1)
        dbra    %d0, 1b
        move.l  #0xC0000000, (%a1)      | colours 0 and 1
        move.w  #0x0000, (%a0)
        move.w  #0x0EEE, (%a0)
        move.l  #0x40200000, (%a1)      | tile 1 at VRAM 0x20: solid colour 1
        moveq   #7, %d0
2:      move.l  #0x11111111, (%a0)
        dbra    %d0, 2b
        move.l  #0x7C000003, (%a1)      | horizontal scroll 0
        move.l  #0, (%a0)
        move.l  #0x40000010, (%a1)      | vertical scroll 0
        move.l  #0, (%a0)
        move.w  #0x8144, (%a1)          | display on
3:      cmpi.b  #150, VDP_V
        bne.s   3b
        move.l  #0x78000003, (%a1)      | the sprite table at 0xF800
        move.w  #128 + 40, (%a0)        | sprite 0: y, 1 x 1 cell, link 1, tile 1, x
        move.w  #0x0001, (%a0)
        move.w  #0x0001, (%a0)
        move.w  #128 + 60, (%a0)
        move.w  #128 + 170, (%a0)       | sprite 1, the end of the list
        move.w  #0x0000, (%a0)
        move.w  #0x0001, (%a0)
        move.w  #128 + 60, (%a0)
        move.w  #1, 0xFF0000
4:      bra.s   4b

hint_handler:
vint_handler:
        rte

        .even
regs:   .word   0x8004, 0x8104, 0x8230, 0x8328, 0x8407, 0x857C, 0x8700, 0x8A00
        .word   0x8B00, 0x8C81, 0x8D3F, 0x8F02, 0x9001, 0x9100, 0x9200
regs_end:
