| A picture for the renderers: two scrolled planes, a window band over the top three rows,
| sprites with shadow/highlight operators and, while work RAM word 0xFF0000 is nonzero,
| colour 17 changed from line 112 to the frame's end.
        .equ    VDP_DATA, 0xC00000
        .equ    VDP_CTRL, 0xC00004
        .equ    VDP_HV, 0xC00008
        .equ    FLAG, 0xFF0000

        .org    0
        .long   0xFFFE00
        .long   start

        .org    0x200
start:
        move.w  #0x2700, %sr
        lea     VDP_DATA, %a0
        lea     VDP_CTRL, %a1
        lea     regs(%pc), %a2
        move.w  #(regs_end - regs) / 2 - 1, %d0
1:      move.w  (%a2)+, (%a1)
        dbra    %d0, 1b
        move.l  #0xC0000000, (%a1)      | CRAM from entry 0
        lea     palette(%pc), %a2
        move.w  #63, %d0
2:      move.w  (%a2)+, (%a0)
        dbra    %d0, 2b
        move.l  #0x40000000, (%a1)      | tiles 0-7 at VRAM 0
        lea     tiles(%pc), %a2
        move.w  #8 * 16 - 1, %d0
3:      move.w  (%a2)+, (%a0)
        dbra    %d0, 3b

        move.l  #0x40000003, (%a1)      | plane A at 0xC000: tiles 1 and 2, palette 1
        moveq   #0, %d1
4:      move.w  %d1, %d2
        andi.w  #1, %d2
        addi.w  #0x2001, %d2
        move.w  %d1, %d3
        andi.w  #0x0038, %d3
        bne.s   5f
        ori.w   #0x8000, %d2            | columns 0-7 of each row high priority
5:      move.w  %d2, (%a0)
        addq.w  #1, %d1
        cmpi.w  #2048, %d1
        bne.s   4b

        move.l  #0x60000003, (%a1)      | plane B at 0xE000: tiles 3 and 4, palette 2
        moveq   #0, %d1
6:      move.w  %d1, %d2
        lsr.w   #6, %d2
        andi.w  #1, %d2
        addi.w  #0x4003, %d2
        move.w  %d1, %d3
        andi.w  #2, %d3
        lsl.w   #8, %d3
        lsl.w   #2, %d3                 | every other pair flipped
        or.w    %d3, %d2
        move.w  %d2, (%a0)
        addq.w  #1, %d1
        cmpi.w  #2048, %d1
        bne.s   6b

        move.l  #0x60000002, (%a1)      | window at 0xA000: three rows of tiles 5 and 6
        move.w  #64 * 3 - 1, %d0
        moveq   #0, %d1
7:      move.w  #0x0005, %d2
        btst    #0, %d1
        beq.s   8f
        move.w  #0x8006, %d2
8:      move.w  %d2, (%a0)
        addq.w  #1, %d1
        dbra    %d0, 7b

        move.l  #0x7C000002, (%a1)      | horizontal scroll at 0xBC00
        move.w  #0xFFFC, (%a0)
        move.w  #12, (%a0)
        move.l  #0x40000010, (%a1)      | vertical scroll
        move.w  #3, (%a0)
        move.w  #0x1F0, (%a0)

        move.l  #0x78000002, (%a1)      | sprites at 0xB800
        lea     sprites(%pc), %a2
        move.w  #4 * 4 - 1, %d0
9:      move.w  (%a2)+, (%a0)
        dbra    %d0, 9b
        move.w  #0x8144, (%a1)          | display on

frame:  tst.w   FLAG
        beq.s   frame
10:     cmpi.b  #112, VDP_HV
        bne.s   10b
        move.l  #0xC0220000, (%a1)      | colour 17
        move.w  #0x0E0E, (%a0)
11:     cmpi.b  #0xE0, VDP_HV
        bne.s   11b
        move.l  #0xC0220000, (%a1)
        move.w  palette + 34(%pc), (%a0)
        bra.s   frame

        .even
regs:   .word   0x8004, 0x8104, 0x8230, 0x8328, 0x8407, 0x855C, 0x8700, 0x8A00
        .word   0x8B00, 0x8C89, 0x8D2F, 0x8F02, 0x9001, 0x9100, 0x9203
regs_end:
sprites:
        .word   128 + 60, 0x0501, 0x2007, 128 + 40     | 2 x 2, palette 1
        .word   128 + 100, 0x0F02, 0xE007, 128 + 150   | 4 x 4, high, palette 3: operators
        .word   128 + 150, 0x0003, 0x6007, 128 + 250   | 1 x 1, low, palette 3
        .word   128 + 20, 0x0A00, 0x8807, 128 + 280    | 3 x 3, high, flipped, palette 0
palette:
        .word   0x0200, 0x0C26, 0x0A4C, 0x0862, 0x0688, 0x04AE, 0x02C4, 0x00EA
        .word   0x0E00, 0x0C26, 0x0A4C, 0x0862, 0x0688, 0x04AE, 0x02C4, 0x00EA
        .word   0x0064, 0x0E8A, 0x0CA0, 0x0AC6, 0x08EC, 0x0602, 0x0428, 0x024E
        .word   0x0064, 0x0E8A, 0x0CA0, 0x0AC6, 0x08EC, 0x0602, 0x0428, 0x024E
        .word   0x02C8, 0x00EE, 0x0E04, 0x0C2A, 0x0A40, 0x0866, 0x068C, 0x04A2
        .word   0x02C8, 0x00EE, 0x0E04, 0x0C2A, 0x0A40, 0x0866, 0x068C, 0x04A2
        .word   0x042C, 0x0242, 0x0068, 0x0E8E, 0x0CA4, 0x0ACA, 0x08E0, 0x0606
        .word   0x042C, 0x0242, 0x0068, 0x0E8E, 0x0CA4, 0x0ACA, 0x08E0, 0x0606
tiles:
        .word   0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000
        .word   0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000
        .word   0x1222, 0x2221, 0x2122, 0x2212, 0x2212, 0x2122, 0x2221, 0x1222
        .word   0x2221, 0x1222, 0x2212, 0x2122, 0x2122, 0x2212, 0x1222, 0x2221
        .word   0x4444, 0x4444, 0x4333, 0x3334, 0x4333, 0x3334, 0x4333, 0x3334
        .word   0x4333, 0x3334, 0x4333, 0x3334, 0x4333, 0x3334, 0x4444, 0x4444
        .word   0x5050, 0x5050, 0x0505, 0x0505, 0x5050, 0x5050, 0x0505, 0x0505
        .word   0x5050, 0x5050, 0x0505, 0x0505, 0x5050, 0x5050, 0x0505, 0x0505
        .word   0x6789, 0xABCD, 0x6789, 0xABCD, 0x789A, 0xBCD6, 0x789A, 0xBCD6
        .word   0x89AB, 0xCD67, 0x89AB, 0xCD67, 0x9ABC, 0xD678, 0x9ABC, 0xD678
        .word   0x7777, 0x7777, 0x7000, 0x0007, 0x7070, 0x0707, 0x7070, 0x0707
        .word   0x7077, 0x7707, 0x7070, 0x0707, 0x7000, 0x0007, 0x7777, 0x7777
        .word   0x8888, 0x8888, 0x8000, 0x0008, 0x8088, 0x8808, 0x8080, 0x0808
        .word   0x8080, 0x0808, 0x8088, 0x8808, 0x8000, 0x0008, 0x8888, 0x8888
        .word   0x00EE, 0xFF00, 0x0EEE, 0xFFF0, 0xEE99, 0xAAFF, 0xEE99, 0xAAFF
        .word   0xFF99, 0xAAEE, 0xFF99, 0xAAEE, 0x0FFF, 0xEEE0, 0x00FF, 0xEE00
