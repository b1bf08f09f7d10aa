| Plane name tables switched in the horizontal blanking. A line interrupt every 100 lines
| (register 10 = 99) swaps the name-table addresses of planes A and B, both registers
| written in the blanking; the frame interrupt puts back the first pair. Plane A shows its
| left half (20 columns, 16 with H32), transparent to the right, over plane B:
|   tables 1: plane A at 0xC000 tile 1 (colour 1), plane B at 0xE000 tile 3 (colour 3)
|   tables 2: plane A at 0xA000 tile 2 (colour 2), plane B at 0x8000 tile 4 (colour 4)
| so every line shows colour 1 | 3 or colour 2 | 4 across its whole width.
| Built with H32, the picture is 32 cells wide.
| Results (work RAM):
|   $FF0000 word  second writes made after the blanking (the status's bit 2 clear before
|                 them) from the second frame interrupt on (before it, the line interrupt
|                 of the start-up comes at any time)
|   $FF0002 word  line interrupts taken
|   $FF0004 word  frame interrupts taken
        .include "md_header.inc"

        .equ    VDP_DATA, 0xC00000
        .equ    VDP_CTRL, 0xC00004
        .equ    LATE, 0xFF0000
        .equ    HINTS, 0xFF0002
        .equ    FRAMES, 0xFF0004
        .equ    HINT_PAUSE, 1
        .ifdef  H32
        .equ    LEFT_CELLS, 16
        .equ    MODE4, 0x8C00
        .else
        .equ    LEFT_CELLS, 20
        .equ    MODE4, 0x8C81
        .endif

start:
        move.w  #0x2700, %sr
        clr.l   LATE
        clr.w   FRAMES
        lea     VDP_DATA, %a0
        lea     VDP_CTRL, %a1
        lea     regs(%pc), %a2
        moveq   #(regs_end - regs) / 2 - 1, %d0
1:      move.w  (%a2)+, (%a1)
        dbra    %d0, 1b
        move.w  #MODE4, (%a1)
        move.l  #0xC0000000, (%a1)      | colours 0-4
        lea     palette(%pc), %a2
        moveq   #4, %d0
2:      move.w  (%a2)+, (%a0)
        dbra    %d0, 2b
        move.l  #0x40200000, (%a1)      | tiles 1-4 at VRAM 0x20, solid colours 1-4
        move.l  #0x11111111, %d1
        moveq   #3, %d2
3:      moveq   #7, %d0
4:      move.l  %d1, (%a0)
        dbra    %d0, 4b
        addi.l  #0x11111111, %d1
        dbra    %d2, 3b
        move.l  #0x40000003, (%a1)      | plane A, tables 1
        moveq   #1, %d3
        bsr     left_half
        move.l  #0x60000002, (%a1)      | plane A, tables 2
        moveq   #2, %d3
        bsr     left_half
        move.l  #0x60000003, (%a1)      | plane B, tables 1
        moveq   #3, %d3
        bsr     whole
        move.l  #0x40000002, (%a1)      | plane B, tables 2
        moveq   #4, %d3
        bsr     whole
        move.l  #0x7C000003, (%a1)      | horizontal scroll 0
        move.l  #0, (%a0)
        move.l  #0x40000010, (%a1)      | vertical scroll 0
        move.l  #0, (%a0)
        move.l  #0x78000003, (%a1)      | one sprite, off screen, ends the list
        move.l  #0, (%a0)
        move.l  #0, (%a0)
        bsr     second_tables
        move.w  #0x8174, (%a1)          | display and frame interrupts on
        move.w  #0x2000, %sr
5:      bra.s   5b

| A 64 x 32 name table of tile d3 on the left cells of each row.
left_half:
        moveq   #31, %d1
6:      moveq   #LEFT_CELLS - 1, %d0
7:      move.w  %d3, (%a0)
        dbra    %d0, 7b
        moveq   #64 - LEFT_CELLS - 1, %d0
8:      move.w  #0, (%a0)
        dbra    %d0, 8b
        dbra    %d1, 6b
        rts
whole:
        move.w  #64 * 32 - 1, %d0
9:      move.w  %d3, (%a0)
        dbra    %d0, 9b
        rts

| Plane A's register first, then after a pause plane B's, late in the blanking: the
| status read just before the second write shows whether it still was.
hint_handler:
        move.w  %d6, (%a1)
        moveq   #HINT_PAUSE, %d0
11:     dbra    %d0, 11b
        move.w  (%a1), %d0
        move.w  %d7, (%a1)
        exg     %d4, %d6
        exg     %d5, %d7
        btst    #2, %d0
        bne.s   12f
        cmpi.w  #2, FRAMES
        bcs.s   12f
        addq.w  #1, LATE
12:     addq.w  #1, HINTS
        rte

vint_handler:
        addq.w  #1, FRAMES
        move.w  #0x8230, (%a1)
        move.w  #0x8407, (%a1)
        bsr     second_tables
        rte

| The registers the next line interrupt writes: d6 and d7, then d4 and d5.
second_tables:
        move.w  #0x8228, %d6
        move.w  #0x8404, %d7
        move.w  #0x8230, %d4
        move.w  #0x8407, %d5
        rts

        .even
regs:   .word   0x8014, 0x8134, 0x8230, 0x8328, 0x8407, 0x857C, 0x8700, 0x8A63
        .word   0x8B00, 0x8D3F, 0x8F02, 0x9001, 0x9100, 0x9200
regs_end:
palette:
        .word   0x0000, 0x000E, 0x00E0, 0x0E00, 0x0EEE
