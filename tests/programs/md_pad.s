| Control pad on port A through the I/O chip: TH driven by the console (control $40),
| pulsed high and low four times; each level read back from $A10003.
| Results (work RAM): $FF0020-$FF0027 the reads after TH high, low, high, low, ...;
| $FF0028 1 when done.
        .include "md_header.inc"

start:
        move.w  #0x2700, %sr
        move.b  #0x40, 0xA10009         | port A: TH is an output
        lea     0xFF0020, %a0
        moveq   #3, %d1
1:      move.b  #0x40, 0xA10003         | TH high
        nop
        nop
        move.b  0xA10003, (%a0)+
        move.b  #0x00, 0xA10003         | TH low
        nop
        nop
        move.b  0xA10003, (%a0)+
        dbra    %d1, 1b
        move.b  #1, 0xFF0028
2:      bra.s   2b

hint_handler:
vint_handler:
        rte
