| The 68000 side of the Z80 sound test: loads the Z80 payload while it owns the Z80's bus,
| then lets the Z80 run and waits.
        .equ    BUSREQ, 0xA11100
        .equ    RESET, 0xA11200
        .equ    ZRAM, 0xA00000

        .org    0
        .long   0xFFFE00
        .long   start

        .org    0x200
start:
        move.w  #0x100, BUSREQ
        move.w  #0x100, RESET
1:      btst    #0, BUSREQ
        bne.s   1b
        lea     payload(%pc), %a0
        lea     ZRAM, %a1
        move.w  #payload_end - payload - 1, %d0
2:      move.b  (%a0)+, (%a1)+
        dbra    %d0, 2b
        move.w  #0, BUSREQ
3:      bra.s   3b

        .even
payload:
        .incbin "sound_z80.bin"
payload_end:
        .even
