| A boot ROM of the tests' own for whole discs: the main CPU loads the sub program
| (mcd_disc_sub.s) through the program-RAM window and runs its steps one by one through the
| flag bytes, copying what they bring into work RAM:
|   $FF0000  sector SECTOR_HOST read through the host data port into program RAM $40000
|   $FF0800  sector SECTOR_HOST+1, moved by DMA into program RAM $48000
|   $FF1000  sector SECTOR_HOST+2, moved by DMA into word RAM (2M, handed over and back); a
|            sector that begins with "BOOT" is a program, run from $FF1004 instead of the
|            steps that follow
|   $FF2000  then, every frame, the sub CPU's status words (DMA count, disc length, last
|            track, plays started), and the DMA count as the backdrop colour
|   $FFFE00  0x600D once the steps are done (0xDEAD at $FFFE02 after an exception)
        .equ    GA, 0xA12000
        .equ    VDP_DATA, 0xC00000
        .equ    VDP_CTRL, 0xC00004

        .org    0
        .long   0x00FFFE00
        .long   start
        .rept   62
        .long   exception
        .endr

        .org    0x100
        .ascii  "SEGA MEGA DRIVE "

        .org    0x200
start:
        move.w  #0x2700, %sr
        lea     GA, %a6
        move.b  #2, 1(%a6)              | bus requested, reset held
        move.b  #0, 3(%a6)              | program-RAM bank 0
        lea     sub_image(%pc), %a0
        lea     0x020000, %a1
        move.w  #(sub_end - sub_image) / 2 - 1, %d0
1:      move.w  (%a0)+, (%a1)+
        dbra    %d0, 1b
        move.b  #1, 1(%a6)              | run

        moveq   #1, %d7
        bsr     run_step
        move.l  #0x000000, %d0          | program RAM $40000: bank 2, offset 0
        lea     0xFF0000, %a1
        bsr     copy_prg
        moveq   #2, %d7
        bsr     run_step
        move.l  #0x008000, %d0          | $48000
        lea     0xFF0800, %a1
        bsr     copy_prg
        move.b  #2, 3(%a6)              | DMNA: word RAM to the sub CPU
        moveq   #3, %d7
        bsr     run_step
1:      btst    #0, 3(%a6)              | until RET
        beq.s   1b
        lea     0x200000, %a0
        lea     0xFF1000, %a1
        move.w  #1023, %d0
2:      move.w  (%a0)+, (%a1)+
        dbra    %d0, 2b
        cmp.l   #0x424F4F54, 0xFF1000   | "BOOT": the disc's own program follows
        bne.s   3f
        jmp     0xFF1004
3:
        moveq   #4, %d7                 | the sub CPU plays and loops from here on
        move.b  %d7, 0x0E(%a6)
        move.w  #0x600D, 0xFFFE00

        move.w  #0x8144, VDP_CTRL       | display on
frame:  move.w  VDP_CTRL, %d0           | wait for the vertical blank's start
        btst    #3, %d0
        bne.s   frame
1:      move.w  VDP_CTRL, %d0
        btst    #3, %d0
        beq.s   1b
        lea     0x20(%a6), %a0
        lea     0xFF2000, %a1
        moveq   #7, %d0
2:      move.w  (%a0)+, (%a1)+
        dbra    %d0, 2b
        move.l  #0xC0000000, VDP_CTRL   | backdrop colour: the DMA count
        move.w  0x20(%a6), %d0
        and.w   #0x0EEE, %d0
        move.w  %d0, VDP_DATA
        bra.s   frame

        .include "mcd_main_steps.inc"

exception:
        move.w  #0xDEAD, 0xFFFE02
1:      bra.s   1b

        .even
sub_image:
        .incbin "mcd_disc_sub.bin"
sub_end:
