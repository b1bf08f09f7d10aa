| Sprites over the shadow/highlight picture, their table rewritten below them every frame.
| Shadow/highlight on, 40 cells. Plane B is colour 1 everywhere, low priority. Plane A
| makes three bands: columns 0-13 transparent low-priority tiles (nothing of priority:
| shadowed), 14-26 high-priority tiles of colour 2, 27-39 transparent high-priority tiles
| (normal plane B). Seven rows of 8 x 8 sprites, one in each band, row k at line 24 + 20k:
|   0 low palette 3 colour 15 (shadow operator)   1 low palette 3 colour 14 (highlight)
|   2 low palette 1 colour 5                      3 high palette 3 colour 15
|   4 high palette 3 colour 14                    5 high palette 1 colour 5
|   6 low palette 1 colour 14 (never shadowed)
| Sprite x: 40, 150 and 260 in the bands, plus 16 every other frame. The table is written
| when the V counter reaches 200, below every sprite, so the lines above show the table
| of the frame before.
| Results (work RAM):
|   $FF0000 word  x offset of the last table written
|   $FF0002 word  x offset of the table before it (the one the lines above 200 show)
|   $FF0004 word  tables written
        .include "md_header.inc"

        .equ    VDP_DATA, 0xC00000
        .equ    VDP_CTRL, 0xC00004
        .equ    VDP_V, 0xC00008

start:
        move.w  #0x2700, %sr
        lea     0xFF0000, %a0
        moveq   #3, %d0
1:      clr.l   (%a0)+
        dbra    %d0, 1b
        lea     VDP_DATA, %a0
        lea     VDP_CTRL, %a1
        lea     regs(%pc), %a2
        moveq   #(regs_end - regs) / 2 - 1, %d0
2:      move.w  (%a2)+, (%a1)
        dbra    %d0, 2b

        move.l  #0xC0000000, (%a1)      | CRAM: palettes 0-3
        lea     palette(%pc), %a2
        moveq   #63, %d0
3:      move.w  (%a2)+, (%a0)
        dbra    %d0, 3b

        move.l  #0x40200000, (%a1)      | tiles 1-5 at VRAM 0x20: solid colours 1, 2, 15, 14, 5
        lea     tile_colours(%pc), %a2
        moveq   #4, %d1
4:      move.l  (%a2)+, %d2
        moveq   #7, %d0
5:      move.l  %d2, (%a0)
        dbra    %d0, 5b
        dbra    %d1, 4b

        move.l  #0x60000003, (%a1)      | plane B at 0xE000: tile 1
        move.w  #64 * 32 - 1, %d0
6:      move.w  #0x0001, (%a0)
        dbra    %d0, 6b

        move.l  #0x40000003, (%a1)      | plane A at 0xC000: the three bands
        moveq   #31, %d1
7:      moveq   #13, %d0
8:      move.w  #0x0000, (%a0)
        dbra    %d0, 8b
        moveq   #12, %d0
9:      move.w  #0x8002, (%a0)
        dbra    %d0, 9b
        moveq   #36, %d0
10:     move.w  #0x8000, (%a0)
        dbra    %d0, 10b
        dbra    %d1, 7b

        move.l  #0x7C000003, (%a1)      | horizontal scroll 0
        move.l  #0, (%a0)
        move.l  #0x40000010, (%a1)      | vertical scroll 0
        move.l  #0, (%a0)
        move.l  #0x78000003, (%a1)      | an empty sprite table until the first frame's write
        move.l  #0, (%a0)
        move.l  #0, (%a0)
        move.w  #0x8164, (%a1)          | display and frame interrupts on
        move.w  #0x2000, %sr

frame:  cmpi.b  #200, VDP_V
        bne.s   frame
        move.w  0xFF0000, 0xFF0002
        move.w  0xFF0004, %d4
        andi.w  #1, %d4
        lsl.w   #4, %d4                 | 0 or 16
        move.w  %d4, 0xFF0000
        bsr     write_table
        addq.w  #1, 0xFF0004
11:     cmpi.b  #200, VDP_V
        beq.s   11b
        bra.s   frame

| The 21 sprites with x offset d4, in link order.
write_table:
        move.l  #0x78000003, (%a1)
        lea     kinds(%pc), %a2
        moveq   #0, %d5                 | sprite number
        move.w  #128 + 24, %d6          | y of the row
        moveq   #6, %d1
12:     move.w  (%a2)+, %d3             | the row's attribute word
        lea     band_x(%pc), %a3
        moveq   #2, %d0
13:     move.w  %d6, (%a0)
        addq.w  #1, %d5
        move.w  %d5, %d7
        cmpi.w  #21, %d7
        bne.s   14f
        moveq   #0, %d7                 | the last sprite ends the list
14:     move.w  %d7, (%a0)              | 1 x 1 cell, link
        move.w  %d3, (%a0)
        move.w  (%a3)+, %d7
        add.w   %d4, %d7
        move.w  %d7, (%a0)
        dbra    %d0, 13b
        addi.w  #20, %d6
        dbra    %d1, 12b
        rts

hint_handler:
vint_handler:
        rte

        .even
regs:   .word   0x8004, 0x8104, 0x8230, 0x8328, 0x8407, 0x857C, 0x8700, 0x8A00
        .word   0x8B00, 0x8C89, 0x8D3F, 0x8F02, 0x9001, 0x9100, 0x9200
regs_end:
| Row attributes: priority, palette, tile.
kinds:  .word   0x6003, 0x6004, 0x2005, 0xE003, 0xE004, 0xA005, 0x2004
band_x: .word   128 + 40, 128 + 150, 128 + 260
tile_colours:
        .long   0x11111111, 0x22222222, 0xFFFFFFFF, 0xEEEEEEEE, 0x55555555
palette:
        .word   0x0000, 0x0864, 0x026A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
        .word   0, 0, 0, 0, 0, 0x0C28, 0, 0, 0, 0, 0, 0, 0, 0, 0x04AC, 0
        .word   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
        .word   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0EEE, 0x0EEE
