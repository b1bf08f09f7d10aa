| A cartridge for the MegaSD, found beside its disc (Game.cue with Game.md): it reads the
| port before and after enabling it, uses the data area, and runs every command, keeping
| the result words from $FF0000 (one word each, in the order below) and 0x600D at $FF007E
| when done. Tracks: 2 (40 sectors: silence, 1,000 Hz from sector 1, 1,500 Hz from 20)
| and 3 (30 sectors: silence, then 700 Hz). Between the commands it waits whole frames.
        .equ    RES, 0xFF0000
        .equ    ID0, 0x03F7F6
        .equ    ID1, 0x03F7F8
        .equ    CTRL, 0x03F7FA
        .equ    RESULT1, 0x03F7FC
        .equ    COMMAND, 0x03F7FE
        .equ    DATA, 0x03F800
        .equ    VDP_CTRL, 0xC00004

        .org    0
        .long   0x00FFFE00
        .long   start
        .org    0x100
        .ascii  "SEGA MEGA DRIVE "

        .org    0x200
start:
        move.w  #0x2700, %sr
        move.w  #0x8144, VDP_CTRL               | display on: the blank flag marks frames
        lea     RES, %a1
        move.w  ID0, (%a1)+                     | 00: the ROM (0x5A5A)
        move.w  #0x1234, DATA                   | ignored: not enabled
        move.w  DATA, (%a1)+                    | 02: the ROM (0x6B6B)
        move.w  #0xCD54, CTRL
        move.w  ID0, (%a1)+                     | 04: 0x5241
        move.w  ID1, (%a1)+                     | 06: 0x5445
        move.w  CTRL, (%a1)+                    | 08: 0xCD54
        move.w  DATA, (%a1)+                    | 0A: 0, the early write ignored
        move.w  #0xBEEF, DATA+2
        move.b  #0x77, DATA+5
        move.w  DATA+2, (%a1)+                  | 0C: 0xBEEF
        move.w  DATA+4, (%a1)+                  | 0E: 0x0077
        move.w  #0x1000, %d0                    | identify
        bsr     command                         | 10, 12
        lea     DATA, %a0
        moveq   #7, %d1
1:      move.w  (%a0)+, (%a1)+                  | 14-22: "MEGASD" 01 04 07 00 FF FF 12 34 56 78
        dbra    %d1, 1b
        move.w  #0x2700, %d0                    | 24, 26: track count: 0, 0x0300
        bsr     command
        move.w  #0x1109, %d0                    | 28, 2A: play track 9: none, 0 0
        bsr     command
        move.w  #0x2700, %d0
        bsr     command                         | 2C, 2E
        move.w  #0x3000, %d0                    | 30, 32: unknown: 0 0
        bsr     command
        move.w  #0x1600, %d0                    | 34, 36: status: not playing
        bsr     command

        move.w  #0x1103, %d0                    | 38, 3A: track 3 once
        bsr     command
        moveq   #0, %d7                         | frames until the status says stopped
2:      bsr     frame
        addq.w  #1, %d7
        move.w  #0x1600, COMMAND
        tst.w   RESULT1
        bne.s   2b
        move.w  %d7, (%a1)+                     | 3C: frames it played

        move.w  #0x1202, %d0                    | 3E, 40: track 2 looped
        bsr     command
        move.w  #0x1600, %d0                    | 42, 44: status: playing
        bsr     command
        move.w  #120, %d7
        bsr     frames
        move.w  #0x1300, %d0                    | 46, 48: pause
        bsr     command
        move.w  #0x1600, %d0                    | 4A, 4C: still playing
        bsr     command
        moveq   #20, %d7
        bsr     frames
        move.w  #0x1400, %d0                    | 4E, 50: resume
        bsr     command
        moveq   #20, %d7
        bsr     frames

        clr.w   DATA                            | offset 20: loops to the 1,500 Hz part
        move.w  #20, DATA+2
        move.w  #0x1A02, %d0                    | 52, 54: track 2 looped from an offset
        bsr     command
        move.w  #90, %d7
        bsr     frames

        lea     DATA, %a0                       | disc sectors 165 to 175 (track 2 starts
        clr.w   (%a0)+                          | after 150 of data), looping at 166
        move.w  #165, (%a0)+
        clr.w   (%a0)+
        move.w  #175, (%a0)+
        clr.w   (%a0)+
        move.w  #166, (%a0)+
        move.w  #0x1B01, %d0                    | 56, 58: play sectors, looped
        bsr     command
        move.w  #60, %d7
        bsr     frames
        move.w  #0x1B00, %d0                    | 5A, 5C: the same once
        bsr     command
        move.w  #30, %d7
        bsr     frames
        move.w  #0x1600, %d0                    | 5E, 60: stopped
        bsr     command
        move.w  #0x600D, RES + 0x7E
9:      bra.s   9b

| Command d0; result words 0 and 1 to (a1)+.
command:
        move.w  %d0, COMMAND
        move.w  COMMAND, (%a1)+
        move.w  RESULT1, (%a1)+
        rts

| d7 frames.
frames:
        bsr.s   frame
        subq.w  #1, %d7
        bne.s   frames
        rts

| Until the next vertical blank starts.
frame:
        move.w  VDP_CTRL, %d0
        btst    #3, %d0
        bne.s   frame
1:      move.w  VDP_CTRL, %d0
        btst    #3, %d0
        beq.s   1b
        rts

        .org    0x3F7F6
        .word   0x5A5A                          | what $03F7F6 shows before enabling
        .org    0x3F800
        .word   0x6B6B
        .org    0x3FFFE
        .word   0
