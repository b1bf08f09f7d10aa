| A sub-CPU program that plays a tone on PCM channel 0: a square wave of 2,048 bytes
| (+64 then -64, sign-magnitude) ending in the loop mark, played from address 0 with a step
| of 4.0 and looping to 0.
        .equ    PCM, 0xFF0001                   | register n at PCM + 2n
        .equ    WAVE, 0xFF2000

        .org    0
        .long   0x07FF00
        .long   start

        .org    0x200
start:
        lea     WAVE, %a0
        move.w  #1023, %d0
1:      move.b  #0x40, (%a0)
        addq.l  #2, %a0
        dbra    %d0, 1b
        move.w  #1023, %d0
2:      move.b  #0xC0, (%a0)
        addq.l  #2, %a0
        dbra    %d0, 2b
        move.b  #0xFF, (%a0)
        move.b  #0x40, PCM + 14                 | channel 0, chip off
        move.b  #0xFF, PCM + 0                  | envelope
        move.b  #0x11, PCM + 2                  | pan: 1 left, 1 right
        move.b  #0x00, PCM + 4                  | step 0x2000
        move.b  #0x20, PCM + 6
        move.b  #0x00, PCM + 8                  | loop at 0
        move.b  #0x00, PCM + 10
        move.b  #0x00, PCM + 12                 | start at 0
        move.b  #0xFE, PCM + 16                 | channel 0 on
        move.b  #0xC0, PCM + 14                 | chip on
3:      bra     3b
