| The line interrupt acknowledged while the frame interrupt is pending, then the frame
| interrupt itself. Line interrupts come on every line (register 10 = 0) but are off, frame
| interrupts are off, so from line 224 both are pending and the status F flag is set. At
| line 226 the line interrupt is switched on: it is taken at once. Its handler waits for
| line 228 and switches the frame interrupt on there: it is taken after the next
| instruction, and the status read after that shows F clear. Each handler notes the line
| it came on; the program checks everything itself at line 230.
| Results (work RAM):
|   $FF0000 word  failed checks, 0 when all hold:
|                 bit 0 line interrupts taken != 1, bit 1 frame interrupts taken != 1,
|                 bit 2 the line interrupt not on line 226, bit 3 the frame interrupt not
|                 on line 228, bit 4 F clear at line 226, bit 5 F clear at line 228 before
|                 the frame interrupt, bit 6 F set in the frame interrupt, bit 7 F set
|                 after it, bit 8 F set at line 230
|   $FF0002 word  1 once the checks ran
|   $FF0004 word  line interrupts taken     $FF0006 word  frame interrupts taken
|   $FF0008 word  HV counter in the line interrupt
|   $FF000A word  HV counter in the frame interrupt
|   $FF000C word  status at line 226, before the line interrupt is switched on
|   $FF000E word  status at line 228, before the frame interrupt is switched on
|   $FF0010 word  status in the frame interrupt
|   $FF0012 word  status after the frame interrupt, in the line interrupt
|   $FF0014 word  status at line 230
        .include "md_header.inc"
        .equ    VDP_CTRL, 0xC00004
        .equ    VDP_HV, 0xC00008
        .equ    FAILED, 0xFF0000
        .equ    DONE, 0xFF0002
        .equ    H_TAKEN, 0xFF0004
        .equ    V_TAKEN, 0xFF0006
        .equ    H_HV, 0xFF0008
        .equ    V_HV, 0xFF000A
        .equ    ST_226, 0xFF000C
        .equ    ST_228, 0xFF000E
        .equ    ST_VINT, 0xFF0010
        .equ    ST_AFTER, 0xFF0012
        .equ    ST_230, 0xFF0014
        .equ    F, 7                    | status bit: frame interrupt pending

| Failed check \bit unless the condition \cc holds.
        .macro  expect cc, bit
        b\cc    1f
        bset    #\bit, %d0
1:
        .endm

start:
        move.w  #0x2700, %sr
        lea     0xFF0000, %a0
        moveq   #15, %d1
1:      clr.l   (%a0)+
        dbra    %d1, 1b
        lea     VDP_CTRL, %a1
        move.w  #0x8004, (%a1)          | line interrupts off
        move.w  #0x8144, (%a1)          | display on, frame interrupts off, Mode 5
        move.w  #0x8C81, (%a1)
        move.w  #0x8A00, (%a1)          | a line interrupt on every line
        move.w  #0x2000, %sr
        moveq   #2, %d2                 | past the first frames after reset
2:      cmp.b   #0xE0, VDP_HV
        bcc.s   2b
3:      cmp.b   #0xE0, VDP_HV
        bcs.s   3b
        dbra    %d2, 2b
4:      cmp.b   #0xE0, VDP_HV
        bcc.s   4b
5:      cmp.b   #0xE2, VDP_HV
        bne.s   5b
        move.w  (%a1), ST_226
        move.w  #0x8014, (%a1)          | line interrupts on at line 226
        nop
6:      cmp.b   #0xE6, VDP_HV
        bne.s   6b
        move.w  (%a1), ST_230
        move.w  #0x2700, %sr
        move.w  #0x8004, (%a1)
        move.w  #0x8144, (%a1)

        moveq   #0, %d0                 | the checks
        cmp.w   #1, H_TAKEN
        expect  eq, 0
        cmp.w   #1, V_TAKEN
        expect  eq, 1
        cmp.b   #0xE2, H_HV
        expect  eq, 2
        cmp.b   #0xE4, V_HV
        expect  eq, 3
        btst    #F, ST_226+1
        expect  ne, 4
        btst    #F, ST_228+1
        expect  ne, 5
        btst    #F, ST_VINT+1
        expect  eq, 6
        btst    #F, ST_AFTER+1
        expect  eq, 7
        btst    #F, ST_230+1
        expect  eq, 8
        move.w  %d0, FAILED
        move.w  #1, DONE
8:      bra.s   8b

hint_handler:
        addq.w  #1, H_TAKEN
        cmp.w   #1, H_TAKEN
        bne.s   2f
        move.w  VDP_HV, H_HV
1:      cmp.b   #0xE4, VDP_HV
        bne.s   1b
        move.w  (%a1), ST_228
        move.w  #0x8164, (%a1)          | frame interrupts on at line 228
        nop
        move.w  (%a1), ST_AFTER
2:      rte

vint_handler:
        move.w  VDP_HV, V_HV
        move.w  (%a1), ST_VINT
        addq.w  #1, V_TAKEN
        rte
