| The 32-cell line and both interrupts unmasked at once, for NTSC and PAL alike.
| 1. From line 16 to line 144 of a 32-cell picture, a loop of fixed length (38 clocks,
|    no branch that depends on the status) reads the video status: its passes count the
|    line's length, the passes that see HBLANK its blanking.
| 2. Line interrupts every line and the frame interrupt, both enabled in the video chip
|    but masked by SR; at line 232 (V counter 0xE8) one MOVE to SR unmasks both. Each
|    handler logs its level and the V counter.
| Results (work RAM):
|   $FF0000 word  loop passes from line 16 to line 144
|   $FF0002 word  passes that saw HBLANK, times 4
|   $FF0004 word  video status just before the unmask (bit 7: frame interrupt pending)
|   $FF0006 word  video status after the handlers
|   $FF0008 word  handler entries
|   $FF000A word  0x600D when the program finished
|   $FF0010       per entry: word level (6 frame, 4 line), word V counter
        .include "md_header.inc"

start:
        move.w  #0x2700, %sr
        lea     0xFF0000, %a0
        moveq   #15, %d1
1:      clr.l   (%a0)+
        dbra    %d1, 1b
        lea     0xFF0010, %a5
        lea     0xC00004, %a0
        lea     0xC00008, %a1
        lea     vdp_setup, %a2
        moveq   #(vdp_setup_end - vdp_setup) / 2 - 1, %d1
2:      move.w  (%a2)+, (%a0)
        dbra    %d1, 2b

| 1. Line 16 to line 144.
        moveq   #0, %d3
        moveq   #0, %d4
        moveq   #4, %d5
        move.b  #0x90, %d6
3:      cmp.b   #0x10, (%a1)
        bne.s   3b
4:      move.w  (%a0), %d0
        and.w   %d5, %d0
        add.w   %d0, %d3
        addq.w  #1, %d4
        cmp.b   (%a1), %d6
        bne.s   4b
        move.w  %d4, 0xFF0000
        move.w  %d3, 0xFF0002

| 2. The line counter reloads 0 from the next frame on: a line interrupt is pending from
| the first line, the frame interrupt from line 224.
        move.w  #0x8A00, (%a0)
        move.w  #0x8014, (%a0)          | line interrupts on
        move.w  #0x8164, (%a0)          | display, frame interrupts, Mode 5
5:      cmp.b   #0x10, (%a1)
        bne.s   5b
6:      cmp.b   #0xE8, (%a1)
        bne.s   6b
        move.w  (%a0), 0xFF0004
        move.w  #0x2000, %sr            | both levels unmasked by one instruction
        nop
        nop
        move.w  #0x2700, %sr
        move.w  (%a0), 0xFF0006
        move.w  #0x600D, 0xFF000A
7:      bra.s   7b

hint_handler:
        move.w  #4, (%a5)+
        move.w  (%a1), (%a5)+
        addq.w  #1, 0xFF0008
        rte

vint_handler:
        move.w  #6, (%a5)+
        move.w  (%a1), (%a5)+
        addq.w  #1, 0xFF0008
        rte

vdp_setup:
        .word   0x8004                  | no line interrupts
        .word   0x8144                  | display, Mode 5, no frame interrupts
        .word   0x8C00                  | 32 cells
        .word   0x8AFF
        .word   0x8F02
vdp_setup_end:
        .align  2
