| A sub-CPU program that reads disc sector 5 through the drive and the data controller: it
| sends READ 00:02:05, takes the user bytes of the sector with that header through the host
| data port into program RAM at 0x10000, then has the next sector (00:02:06) copied by DMA
| to program RAM at 0x20000 and the one after it to word RAM (2M, handed over) at 0x800,
| and leaves 0x600D at 0x1000.
        .equ    MODE, 0xFF8004                  | destination and transfer flags
        .equ    ADDR, 0xFF8005                  | controller register address
        .equ    DATA, 0xFF8007                  | controller register data
        .equ    HOST, 0xFF8008
        .equ    DMA, 0xFF800A
        .equ    CMD, 0xFF8042

        .org    0
        .long   0x07FF00
        .long   start

        .org    0x200
start:
        move.b  #10, ADDR
        move.b  #0x84, DATA                     | control0: decode and store
        lea     CMD, %a0                        | READ, 00:02:05
        move.b  #3, (%a0)+
        move.b  #0, (%a0)+
        move.b  #0, (%a0)+
        move.b  #0, (%a0)+
        move.b  #0, (%a0)+
        move.b  #2, (%a0)+
        move.b  #0, (%a0)+
        move.b  #5, (%a0)+
        move.b  #0, (%a0)+
        move.b  #0, (%a0)                       | $FF804B runs it

        moveq   #5, %d7
        bsr     sector                          | d6 = its user bytes' ring address
        move.b  #3, MODE                        | to the sub CPU through the port
        bsr     transfer
        lea     0x10000, %a1
        move.w  #1023, %d0
1:      move.w  HOST, (%a1)+
        dbra    %d0, 1b

        moveq   #6, %d7
        bsr     sector
        move.b  #5, MODE                        | by DMA into program RAM
        move.w  #0x4000, DMA                    | x 8 = 0x20000
        bsr     transfer
        bsr     ended

        moveq   #7, %d7
        bsr     sector
        move.b  #7, MODE                        | by DMA into word RAM
        move.w  #0x0100, DMA                    | x 8 = 0x800
        bsr     transfer
        bsr     ended

        move.w  #0x600D, 0x1000
3:      bra     3b

| Waits for a decoded sector whose header frame byte is d7; d6 = its user bytes.
sector:
        move.b  #1, ADDR
        move.b  DATA, %d0                       | interface status
        btst    #5, %d0
        bne     sector
        move.b  #6, ADDR
        move.b  DATA, %d1                       | header byte 2: the frame
        move.b  #15, ADDR
        move.b  DATA, %d0                       | status byte 3: served
        cmp.b   %d7, %d1
        bne     sector
        move.b  #8, ADDR
        moveq   #0, %d6
        move.b  DATA, %d6                       | block pointer low, then high
        move.b  DATA, %d0
        lsl.w   #8, %d0
        or.w    %d0, %d6
        addq.w  #4, %d6                         | past the header
        rts

ended:
        btst    #7, MODE                        | end of transfer
        beq     ended
        rts

| Starts a 2,048-byte transfer from ring address d6.
transfer:
        move.b  #1, ADDR
        move.b  #0x02, DATA                     | data output on
        move.b  #0xFF, DATA                     | byte count 2047, low
        move.b  #0x07, DATA                     | high
        move.b  %d6, DATA                       | host address low
        move.w  %d6, %d0
        lsr.w   #8, %d0
        move.b  %d0, DATA                       | high
        move.b  #0, DATA                        | register 6: start
        rts
