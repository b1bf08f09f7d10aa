| The sub-CPU program of the stand-in Mega CD BIOS, copied by the main part into
| PRG-RAM at $000000. It waits for step numbers in the main CPU's flag byte ($FF800E),
| carries each step out and answers with the step number in its own flag byte ($FF800F):
|   1  sector SECTOR_HOST read through the host-data port into PRG-RAM $40000
|   2  sector SECTOR_HOST+1 moved by DMA into PRG-RAM $48000
|   3  sector SECTOR_HOST+2 moved by DMA into 2M word RAM at 0, then word RAM handed back
|   4  HANDSHAKES rounds: wait for command word n at $FF8010, answer 3n+1 at $FF8020
|   5  CD audio track 2 played from its start; then, once the main CPU hands word RAM
|      over again, the PCM chip plays a looped wave on the right channel and the
|      graphics ASIC draws a stamp map into word RAM, started again each time it ends
| Loop counters in PRG-RAM: $7FF00 the handshake's waiting reads, $7FF04 the ASIC's
| operations.
        .equ    REG, 0xFF8000
        .equ    COUNT_WAIT, 0x7FF00
        .equ    COUNT_BUSY, 0x7FF04
        .equ    PCM, 0xFF0000
        .equ    WORD_RAM, 0x080000
        .equ    GFX_MAP, 0x10000        | word RAM offsets of the ASIC's tables
        .equ    GFX_TRACE, 0x18000
        .equ    GFX_BUFFER, 0x20000
        .equ    GFX_LINES, 64
        .text
        .org    0
        .long   0x0007F000              | supervisor stack
        .long   sub_start
        .rept   62
        .long   sub_exception
        .endr

sub_start:
        move.w  #0x2700, %sr
        lea     REG, %a6
        move.w  #0x0004, 0x36(%a6)      | HOCK: the drive talks to the gate array
        move.b  #1, 5(%a6)              | CDC IFCTRL: data output on, no interrupts
        move.b  #0x02, 7(%a6)
        move.b  #10, 5(%a6)             | CTRL0: decoder and buffer writes on; CTRL1: 0
        move.b  #0x84, 7(%a6)
        move.b  #0x00, 7(%a6)
        moveq   #0, %d6                 | last step done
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
        beq     step_handshake
        cmp.b   #5, %d7
        beq     step_play
done:
        move.b  %d6, 0x0F(%a6)
        bra.s   wait_step

        .include "mcd_sub_steps.inc"

step_handshake:
        lea     COUNT_WAIT, %a5
        moveq   #1, %d1
1:      addq.l  #1, (%a5)
        cmp.w   0x10(%a6), %d1
        bne.s   1b
        move.w  %d1, %d2
        mulu    #3, %d2
        addq.w  #1, %d2
        move.w  %d2, 0x20(%a6)
        addq.w  #1, %d1
        cmp.w   #HANDSHAKES+1, %d1
        bne.s   1b
        bra     done

step_play:
        move.w  #0x0200, 0x42(%a6)      | report 5: the start of track 02
        move.w  #0x0005, 0x44(%a6)
        move.w  #0x0002, 0x46(%a6)
        move.w  #0, 0x4A(%a6)
        move.b  0x3A(%a6), 0x44(%a6)    | play from there
        move.b  0x3B(%a6), 0x45(%a6)
        move.b  0x3C(%a6), 0x46(%a6)
        move.b  0x3D(%a6), 0x47(%a6)
        move.b  0x3E(%a6), 0x48(%a6)
        move.b  0x3F(%a6), 0x49(%a6)
        move.w  #0x0300, 0x42(%a6)
        move.w  #0, 0x4A(%a6)
        move.b  %d6, 0x0F(%a6)
        bsr     pcm_start
1:      btst    #0, 3(%a6)              | RET 0: word RAM is this CPU's
        bne.s   1b
        bsr     gfx_tables
busy:   move.w  #GFX_LINES, 0x64(%a6)
        move.w  #GFX_TRACE/4, 0x66(%a6) | start the operation
        addq.l  #1, COUNT_BUSY
1:      tst.b   0x58(%a6)               | GRON
        bmi.s   1b
        bra.s   busy

| Channel 0: a 255-byte square wave and the loop sign at the start of wave RAM (a period
| of 256 samples), full envelope, the right channel only, one sample a step, looping to
| the start.
pcm_start:
        lea     PCM, %a0
        move.b  #0x00, 0x0F(%a0)        | CTRL: chip off, window on bank 0
        lea     0x2001(%a0), %a1
        moveq   #0, %d0
1:      move.b  #0xC0, %d1              | +64 for the first half, -64 for the second
        cmp.b   #128, %d0
        bcs.s   2f
        move.b  #0x40, %d1
2:      move.b  %d1, (%a1)
        addq.l  #2, %a1
        addq.b  #1, %d0
        cmp.b   #255, %d0
        bne.s   1b
        move.b  #0xFF, (%a1)            | the loop sign
        move.b  #0xC0, 0x0F(%a0)        | CTRL: chip on, channel 0
        move.b  #0xFF, 0x01(%a0)        | ENV
        move.b  #0xF0, 0x03(%a0)        | PAN: right only
        move.b  #0x00, 0x05(%a0)        | FD: 0x0800
        move.b  #0x08, 0x07(%a0)
        move.b  #0x00, 0x09(%a0)        | LS: 0
        move.b  #0x00, 0x0B(%a0)
        move.b  #0x00, 0x0D(%a0)        | ST: 0
        move.b  #0xFE, 0x11(%a0)        | ON/OFF: channel 0 on
        rts

| Stamp 1 of one colour, a 256 x 256 map of it, a slanted trace table, and the ASIC's
| registers for a 128 x 64 image buffer of 8 cells' height.
gfx_tables:
        lea     WORD_RAM + 128, %a0     | stamp 1
        move.w  #63, %d0
1:      move.w  #0x1234, (%a0)+
        dbra    %d0, 1b
        lea     WORD_RAM + GFX_MAP, %a0
        move.w  #255, %d0
1:      move.w  #1, (%a0)+
        dbra    %d0, 1b
        lea     WORD_RAM + GFX_TRACE, %a0
        moveq   #0, %d1
        move.w  #GFX_LINES - 1, %d0
1:      move.w  #0, (%a0)+              | X start
        move.w  %d1, (%a0)+             | Y start
        move.w  #0x0800, (%a0)+         | X step
        move.w  #0x0080, (%a0)+         | Y step
        addq.w  #8, %d1
        dbra    %d0, 1b
        move.w  #0x0000, 0x58(%a6)      | 16 x 16 stamps, 256 x 256 map
        move.w  #GFX_MAP/4, 0x5A(%a6)
        move.w  #7, 0x5C(%a6)
        move.w  #GFX_BUFFER/4, 0x5E(%a6)
        move.w  #0, 0x60(%a6)
        move.w  #128, 0x62(%a6)
        rts

| Plays from frame d0 and waits until the decoder holds it; d2 := its user data's
| address in the controller's buffer.
find_sector:
        move.l  %d0, %d1
        add.l   #150, %d1
        divu    #75, %d1                | d1: seconds in the low word, frames in the high
        move.l  %d1, %d3
        swap    %d3                     | frames
        and.l   #0xFFFF, %d1
        divu    #60, %d1                | minutes, seconds in the high word
        move.l  %d1, %d4
        swap    %d4                     | seconds
        move.w  %d1, %d5                | minutes
        lea     0x44(%a6), %a0
        move.w  %d5, %d0
        bsr.s   put_digits
        move.w  %d4, %d0
        bsr.s   put_digits
        move.w  %d3, %d0
        bsr.s   put_digits
        move.w  #0x0300, 0x42(%a6)      | play
        move.w  #0, 0x4A(%a6)
        move.w  %d5, %d0                | the header's minutes, seconds, frames as BCD
        bsr.s   to_bcd
        move.b  %d0, %d5
        move.w  %d4, %d0
        bsr.s   to_bcd
        move.b  %d0, %d4
        move.w  %d3, %d0
        bsr.s   to_bcd
        move.b  %d0, %d3
1:      move.b  #1, 5(%a6)              | IFSTAT: wait for a decoded sector (DECI low)
        btst    #5, 7(%a6)
        bne.s   1b
        move.b  #4, 5(%a6)              | its header
        move.b  7(%a6), %d0
        move.b  7(%a6), %d1
        move.b  7(%a6), %d2
        move.b  #15, 5(%a6)             | STAT3 read ends the decoder interrupt
        tst.b   7(%a6)
        cmp.b   %d5, %d0
        bne.s   1b
        cmp.b   %d4, %d1
        bne.s   1b
        cmp.b   %d3, %d2
        bne.s   1b
        move.b  #8, 5(%a6)              | PT: where the sector was written
        moveq   #0, %d2
        move.b  7(%a6), %d2
        move.b  7(%a6), %d0
        lsl.w   #8, %d0
        or.w    %d0, %d2
        addq.w  #4, %d2                 | after the 4 header bytes
        rts

| d0 as two decimal digits at (a0)+
put_digits:
        and.l   #0xFFFF, %d0
        divu    #10, %d0
        move.b  %d0, (%a0)+
        swap    %d0
        move.b  %d0, (%a0)+
        rts

to_bcd:
        and.l   #0xFFFF, %d0
        divu    #10, %d0
        move.w  %d0, %d1
        lsl.w   #4, %d1
        swap    %d0
        or.w    %d1, %d0
        rts

        .include "mcd_sub_transfer.inc"

sub_exception:
        move.w  #0xDEAD, 0xFF802E
1:      bra.s   1b
sub_end:
