| The 68000 side of the machine's hand-over test: loads the Z80 payload while it owns the
| Z80's bus, hands the bus over, tries the Z80 area without it, waits in a plain loop for
| the Z80 to write work RAM through its bank window, then takes the bus back and copies
| what the Z80 left in its RAM.
        .equ    BUSREQ, 0xA11100
        .equ    RESET, 0xA11200
        .equ    ZRAM, 0xA00000
        .equ    FLAG, 0xFF0000

        .org    0
        .long   0xFFFE00
        .long   start

        .org    0x200
start:
        move.w  #0x100, BUSREQ          | the 68000 keeps the bus
        move.w  #0x100, RESET           | the Z80 leaves reset
1:      btst    #0, BUSREQ
        bne.s   1b
        lea     payload(%pc), %a0
        lea     ZRAM, %a1
        move.w  #payload_end - payload - 1, %d0
2:      move.b  (%a0)+, (%a1)+
        dbra    %d0, 2b
        move.w  #0, BUSREQ              | the Z80 runs
        move.b  ZRAM + 0x100, %d1       | refused: the Z80 owns the bus
wait:   tst.b   FLAG
        beq.s   wait                    | the wait loop
        move.w  #0x100, BUSREQ
3:      btst    #0, BUSREQ
        bne.s   3b
        move.b  ZRAM + 0x101, FLAG + 2
        move.b  ZRAM + 0x102, FLAG + 3
        move.b  #1, FLAG + 4
4:      bra.s   4b

        .even
payload:
        .incbin "machine_z80.bin"
payload_end:
        .even
