| A Mega CD disc's program for the Mega CD with the 32X: the tests' boot ROM
| (mcd_disc_boot.s) reads it from the disc (sector 18, "BOOT" first) and runs it from work
| RAM. It switches the 32X on, puts the SH-2 program (x32_draw_cd_sh2.bin) and the header
| the master's boot program reads into the frame buffer and says "_CD_" in comm 0. Then it
| starts the sub program's loop of DMAs through the gate array and keeps its DMA count
| after 10 and 30 frames at $FF2000 and $FF2002, and the sub CPU's flag at $FF2004. The
| Mega Drive picture is all backdrop. Position-independent.
        .equ    SH2_LENGTH, 0x100
        .equ    FRAME_BUFFER, 0x840000
        .text
        .org    0
        .ascii  "BOOT"
run:
        move.w  #0x2700, %sr
        move.w  #0x8C81, 0xC00004               | H40
        move.w  #0x8144, 0xC00004               | display on
        move.w  #3, 0xA15100                    | the 32X on; its master waits for "_CD_"
        lea     FRAME_BUFFER + 0x18, %a0
        move.l  #0x06000000, (%a0)+             | where the program goes
        move.l  #SH2_LENGTH, (%a0)+
        move.l  #0x06000000, (%a0)+             | the master's entry
        move.l  #0x06000020, (%a0)+             | the slave's
        move.l  #0x06000400, (%a0)+             | the master's VBR
        move.l  #0x06000500, (%a0)+             | the slave's
        lea     FRAME_BUFFER + 0x38, %a0
        lea     sh2(%pc), %a1
        move.w  #SH2_LENGTH / 2 - 1, %d0
1:      move.w  (%a1)+, (%a0)+
        dbra    %d0, 1b
        move.l  #0x5F43445F, 0xA15120           | "_CD_"
        move.b  #4, 0xA1200E                    | the sub program's loop of DMAs
        moveq   #10, %d7
        bsr.s   frames
        move.w  0xA12020, 0xFF2000              | its DMA count after 10 frames
        moveq   #20, %d7
        bsr.s   frames
        move.w  0xA12020, 0xFF2002              | and 20 frames later
        move.b  0xA1200F, 0xFF2004              | its flag: 4, the step taken
2:      bra.s   2b

| d7 frames, by the vertical blank's start.
frames:
        move.w  0xC00004, %d0
        btst    #3, %d0
        bne.s   frames
1:      move.w  0xC00004, %d0
        btst    #3, %d0
        beq.s   1b
        subq.w  #1, %d7
        bne.s   frames
        rts

        .balign 4
sh2:
        .incbin "x32_draw_cd_sh2.bin"
        .org    sh2 + SH2_LENGTH
