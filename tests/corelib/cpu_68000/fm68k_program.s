| A program of known clocks and results for the library's 68000 (loaded at 0).
| MOVE.W in every source and destination mode pair, then MOVE.L, MOVEM, LINK/UNLK,
| BSR/JSR/RTS/RTR, a DBF loop, Scc, ADDQ/SUBQ, TRAP and MOVEQ; it ends at `done`.
|
| MOVE pairs: source n (0-11) writes its word into the area DST + 32n at offsets 2, 4, 10,
| 16, 20, 22 (memory destinations), 24 (via D3) and 26 (via A3).
        .set    SRC, 0x6000
        .set    DST, 0x6100

        .long   0x8000, start
        .org    0x80
        .long   trap0

        .org    0x400
start:  moveq   #4, %d2                         | 4
        move.l  #0xD1D1, %d1                    | 12

        .set    n, 0
        .irp    src, %d1, %a1, (%a1), (%a1)+, -(%a1), 4(%a1), "2(%a1,%d2.w)", (SRC+8).w, (SRC+10).l, pcd(%pc), #0xC3C3
        .irp    dst, %d3, %a3, (%a2), (%a2)+, -(%a2), 6(%a2), "8(%a2,%d2.w)", (DST+32*n+20).w, (DST+32*n+22).l
        movea.l #SRC, %a1                       | 12
        movea.l #DST+32*n+4, %a2                | 12
        move.w  \src, \dst
        .endr
        move.w  %d3, (DST+32*n+24).w            | 12
        move.w  %a3, (DST+32*n+26).w            | 12
        .set    n, n+1
        .endr
        | (d8,PC,Xn): the word stands just before each move (D2 = 4).
        .irp    dst, %d3, %a3, (%a2), (%a2)+, -(%a2), 6(%a2), "8(%a2,%d2.w)", (DST+32*n+20).w, (DST+32*n+22).l
        movea.l #SRC, %a1                       | 12
        movea.l #DST+32*n+4, %a2                | 12
        bra.s   2f                              | 10
1:      .word   0xB2B2
2:      move.w  1b-4(%pc,%d2.w), \dst
        .endr
        move.w  %d3, (DST+32*n+24).w            | 12
        move.w  %a3, (DST+32*n+26).w            | 12

        | The rest; clocks per line.
        move.l  #0x12345678, (0x5800).l         | 28
        lea     (SRC).w, %a0                    | 8
        move.l  2(%a0,%d2.w), (0x5804).l        | 34: the long at SRC+6
        move.b  %d1, -(%a7)                     | 8: A7 0x7FFE
        move.b  (%a7)+, %d4                     | 8: A7 0x8000, D4 0xD1
        moveq   #1, %d5                         | 4
        moveq   #2, %d6                         | 4
        moveq   #3, %d7                         | 4
        movem.l %d5-%d7, -(%a7)                 | 8 + 3 x 8
        moveq   #0, %d5                         | 4
        moveq   #0, %d6                         | 4
        moveq   #0, %d7                         | 4
        movem.l (%a7)+, %d5-%d7                 | 12 + 3 x 8
        link    %a6, #-8                        | 16: A6 0x7FFC, A7 0x7FF4
        move.l  #0xCAFEF00D, -8(%a6)            | 24
        move.l  -8(%a6), %d0                    | 16
        unlk    %a6                             | 12: A6 0, A7 0x8000
        bsr.s   sub1                            | 18
        jsr     sub2(%pc)                       | 18
        moveq   #9, %d0                         | 4
3:      addq.l  #2, %d6                         | 8 x 10
        dbf     %d0, 3b                         | 10 x 9 + 14
        tst.l   %d6                             | 4: 22, Z clear
        sne     (0x5808).w                      | 16: 0xFF
        seq     %d7                             | 4: false
        addq.l  #5, %d6                         | 8: 27
        subq.w  #3, (0x5804).w                  | 16: 0xA6A6 - 3
        subq.l  #1, %a1                         | 8: SRC - 1
        trap    #0                              | 34
        moveq   #-1, %d2                        | 4
        bra.w   done                            | 10

sub1:   move.l  %d4, (0x580C).w                 | 16
        rts                                     | 16
sub2:   move.w  #0x0004, -(%a7)                 | 12
        rtr                                     | 20: Z set
trap0:  moveq   #42, %d5                        | 4
        rte                                     | 20

        .org    0x2000
done:   bra.s   done

        .org    SRC-2
        .word   0xA0A0, 0xA1A1, 0, 0xA4A4, 0xA6A6, 0xA8A8, 0xAAAA
pcd:    .word   0xB1B1
