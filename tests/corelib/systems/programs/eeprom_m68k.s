| Bit-banging a two-wire EEPROM through the save-memory window: two bytes written at ADDR,
| a STOP, then the address set again and the two bytes read back (type 0 addresses with its
| read bit; types 2 and 3 with a device byte and a repeated START). TYPE, SCL, SDA and SDO
| (the data-out bit) come from the build.
        .equ    EE, 0x200000
        .equ    OUT, 0xFF0000
        .equ    ADDR, 0x7E

        .org    0
        .long   0xFFFE00
        .long   start

        .org    0x200
start:
        move.w  #(1 << SCL) + (1 << SDA), EE
        bsr     begin
        .if TYPE == 0
        move.b  #(ADDR << 1), %d3
        bsr     send
        .else
        bsr     address
        .endif
        move.b  #0x5A, %d3
        bsr     send
        move.b  #0xA5, %d3
        bsr     send
        bsr     end

        bsr     begin
        .if TYPE == 0
        move.b  #(ADDR << 1) + 1, %d3
        bsr     send
        .else
        bsr     address
        bsr     begin                   | repeated START: the address stays
        move.b  #0xA1, %d3
        bsr     send
        .endif
        bsr     receive
        move.b  %d3, OUT
        bsr     receive
        move.b  %d3, OUT + 1
        bsr     end
        move.b  #1, OUT + 2
9:      bra.s   9b

| The device byte and the address of a write (types 2 and 3).
address:
        move.b  #0xA0, %d3
        bsr     send
        .if TYPE == 3
        moveq   #0, %d3
        bsr     send
        .endif
        move.b  #ADDR, %d3
        bra     send

| Lines: d0 SCL, d1 SDA (0 or 1).
lines:  moveq   #0, %d2
        tst.b   %d0
        beq.s   1f
        bset    #SCL, %d2
1:      tst.b   %d1
        beq.s   2f
        bset    #SDA, %d2
2:      move.w  %d2, EE
        rts

begin:  moveq   #0, %d0
        moveq   #1, %d1
        bsr     lines
        moveq   #1, %d0
        bsr     lines
        moveq   #0, %d1
        bra     lines

end:    moveq   #0, %d0
        moveq   #0, %d1
        bsr     lines
        moveq   #1, %d0
        bsr     lines
        moveq   #1, %d1
        bsr     lines
        bra     lines

| One clock with d1 on SDA.
clock:  moveq   #0, %d0
        bsr     lines
        moveq   #1, %d0
        bsr     lines
        moveq   #0, %d0
        bra     lines

| Sends d3 (most significant bit first) and the acknowledge clock.
send:   moveq   #7, %d4
1:      moveq   #0, %d1
        btst    %d4, %d3
        beq.s   2f
        moveq   #1, %d1
2:      bsr     clock
        dbra    %d4, 1b
        moveq   #1, %d1
        bra     clock

| Receives a byte into d3, sampling while the clock is high, then acknowledges.
receive:
        moveq   #0, %d3
        moveq   #7, %d4
1:      moveq   #0, %d0
        moveq   #1, %d1
        bsr     lines
        moveq   #1, %d0
        bsr     lines
        move.w  EE, %d5
        lsl.b   #1, %d3
        btst    #SDO, %d5
        beq.s   2f
        bset    #0, %d3
2:      moveq   #0, %d0
        bsr     lines
        dbra    %d4, 1b
        moveq   #0, %d1
        bra     clock
