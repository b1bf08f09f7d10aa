| The sub program of mcd_disc_boot.s. It waits for step numbers in the main CPU's flag
| byte ($FF800E), carries each out and answers with the step number in its own ($FF800F):
|   1  sector SECTOR_HOST read through the host data port into program RAM $40000
|   2  sector SECTOR_HOST+1 moved by DMA into program RAM $48000
|   3  sector SECTOR_HOST+2 moved by DMA into 2M word RAM at 0, then word RAM handed back
|   4  track 2 played from OFFSET sectors after its start; then, for ever: the disc's
|      length and last track asked of the drive (track 2 played again whenever the
|      length changes: another disc), and one DMA of the last sector into program RAM
|      $50000
| Status words: $FF8020 DMAs done, $FF8022-$FF8025 the disc length as BCD 00 mm ss ff,
| $FF8026 the last track (BCD), $FF8028 plays started, $FF802A 75 Hz ticks seen,
| $FF802E 0xDEAD after an exception.
        .equ    REG, 0xFF8000
        .equ    TICKS, 0x7F800          | program-RAM variables
        .equ    COUNT, 0x7F804
        .equ    LENGTH, 0x7F808
        .equ    PLAYS, 0x7F80C
        .equ    RING, 0x7F810           | ring address of the last sector's user bytes
        .equ    READ_CMD, 0x7F820       | a READ command's nine bytes

        .org    0
        .long   0x0007F000
        .long   start
        .rept   26
        .long   exception
        .endr
        .long   tick                    | level 4: the drive's 75 Hz tick
        .rept   35
        .long   exception
        .endr

start:
        move.w  #0x2700, %sr
        lea     REG, %a6
        clr.l   TICKS
        clr.w   COUNT
        clr.l   LENGTH
        clr.w   PLAYS
        move.w  #0x0004, 0x36(%a6)      | HOCK
        move.b  #0x10, 0x33(%a6)        | level 4 on
        move.b  #1, 5(%a6)              | IFCTRL: data output on, no interrupts
        move.b  #0x02, 7(%a6)
        move.b  #10, 5(%a6)             | CTRL0: decode and store; CTRL1: 0
        move.b  #0x84, 7(%a6)
        move.b  #0x00, 7(%a6)
        move.w  #0x2300, %sr
        moveq   #0, %d6                 | the last step done
wait_step:
        move.b  0x0E(%a6), %d7
        cmp.b   %d6, %d7
        beq.s   wait_step
        move.b  %d7, %d6
        cmp.b   #1, %d7
        beq.s   step_host
        cmp.b   #2, %d7
        beq.s   step_dma_prg
        cmp.b   #3, %d7
        beq.s   step_dma_word
        cmp.b   #4, %d7
        beq     step_loop
done:
        move.b  %d6, 0x0F(%a6)
        bra.s   wait_step

        .include "mcd_sub_steps.inc"

step_loop:
        move.b  %d6, 0x0F(%a6)
1:      lea     toc_length(%pc), %a1
        bsr     send
        lea     0x3A(%a6), %a0
        bsr     pack
        move.l  %d0, 0x22(%a6)
        cmp.l   LENGTH, %d0
        beq.s   2f
        move.l  %d0, LENGTH
        bsr     play
2:      lea     toc_tracks(%pc), %a1
        bsr     send
        lea     0x3A(%a6), %a0
        bsr     pack                    | first, last, 00
        lsr.l   #8, %d0
        and.w   #0xFF, %d0
        move.w  %d0, 0x26(%a6)
        move.b  #5, 4(%a6)              | one sector by DMA into program RAM
        move.w  #0x50000/8, 0x0A(%a6)
        move.w  RING, %d2
        bsr     start_transfer
        bsr     wait_transfer
        addq.w  #1, COUNT
        move.w  COUNT, 0x20(%a6)
        move.w  TICKS+2, 0x2A(%a6)
        bra.s   1b

| Track 2 from OFFSET sectors after its start; returns once the drive has taken the READ
| (it runs at the next tick, so no other command may come before).
play:
        lea     toc_track2(%pc), %a1
        bsr     send
        lea     0x3A(%a6), %a0
        bsr     to_frames
        add.l   #OFFSET, %d0
        bsr     read_at
        move.l  TICKS, %d0
        addq.l  #2, %d0
1:      cmp.l   TICKS, %d0
        bhi.s   1b
        addq.w  #1, PLAYS
        move.w  PLAYS, 0x28(%a6)
        rts

| READ from frame d0 (the time of sector d0 - 150).
read_at:
        lea     READ_CMD, %a1
        move.b  #3, (%a1)
        clr.b   1(%a1)
        clr.b   8(%a1)
        lea     2(%a1), %a0
        bsr     from_frames
        bra     send

| Reads from sector d0 and waits until the decoder holds it; d2 := its user bytes' ring
| address (also kept at RING).
find_sector:
        add.l   #150, %d0
        bsr.s   read_at
        lea     READ_CMD+2, %a0
        bsr     pack
        move.l  %d0, %d4                | the header it must have
1:      move.b  #1, 5(%a6)              | interface status: a decoded sector?
        btst    #5, 7(%a6)
        bne.s   1b
        move.b  #4, 5(%a6)              | its header: minutes, seconds, frames
        moveq   #0, %d0
        moveq   #2, %d1
2:      lsl.l   #8, %d0
        move.b  7(%a6), %d0
        dbra    %d1, 2b
        move.b  #15, 5(%a6)             | status byte 3: served
        tst.b   7(%a6)
        cmp.l   %d4, %d0
        bne.s   1b
        move.b  #8, 5(%a6)              | block pointer: where it was stored
        moveq   #0, %d2
        move.b  7(%a6), %d2
        move.b  7(%a6), %d0
        lsl.w   #8, %d0
        or.w    %d0, %d2
        addq.w  #4, %d2                 | past the header
        move.w  %d2, RING
        rts

| The nine command bytes at (a1) into $FF8042-$FF804A; the write of $FF804B runs them.
send:
        lea     0x42(%a6), %a0
        moveq   #8, %d1
1:      move.b  (%a1)+, (%a0)+
        dbra    %d1, 1b
        move.b  #0, (%a0)
        rts

| d0 := the six digits at (a0) as three BCD bytes.
pack:
        moveq   #0, %d0
        moveq   #2, %d2
1:      lsl.l   #8, %d0
        move.b  (%a0)+, %d1
        lsl.b   #4, %d1
        move.b  (%a0)+, %d3
        and.b   #0x0F, %d3
        or.b    %d3, %d1
        move.b  %d1, %d0
        dbra    %d2, 1b
        rts

| d1 := the two digits at (a0)+ as a number.
two_digits:
        moveq   #0, %d1
        move.b  (%a0)+, %d1
        and.b   #0x0F, %d1
        mulu    #10, %d1
        moveq   #0, %d2
        move.b  (%a0)+, %d2
        and.b   #0x0F, %d2
        add.w   %d2, %d1
        rts

| d0 := the frame count of the time mm ss ff in six digits at (a0).
to_frames:
        bsr.s   two_digits
        move.w  %d1, %d0
        mulu    #60, %d0
        bsr.s   two_digits
        add.w   %d1, %d0
        mulu    #75, %d0
        bsr.s   two_digits
        add.l   %d1, %d0
        rts

| The frame count d0 as six digits mm ss ff at (a0).
from_frames:
        divu    #75, %d0                | frames in the high word, seconds in the low
        move.l  %d0, %d3
        swap    %d3
        and.l   #0xFFFF, %d0
        divu    #60, %d0                | seconds in the high word, minutes in the low
        move.l  %d0, %d4
        swap    %d4
        bsr.s   put_digits
        move.w  %d4, %d0
        bsr.s   put_digits
        move.w  %d3, %d0
put_digits:
        and.l   #0xFFFF, %d0
        divu    #10, %d0
        move.b  %d0, (%a0)+
        swap    %d0
        move.b  %d0, (%a0)+
        rts

        .include "mcd_sub_transfer.inc"

tick:
        addq.l  #1, TICKS
        rte

exception:
        move.w  #0xDEAD, 0xFF802E
1:      bra.s   1b

| Drive commands: table-of-contents queries 3 (disc length), 4 (first and last track) and
| 5 for track 02.
toc_length:
        .byte   2, 0, 0, 3, 0, 0, 0, 0, 0
toc_tracks:
        .byte   2, 0, 0, 4, 0, 0, 0, 0, 0
toc_track2:
        .byte   2, 0, 0, 5, 0, 2, 0, 0, 0
        .even
