| The main-CPU part of the stand-in Mega CD BIOS (the image at $000000). It copies the
| sub-CPU program into PRG-RAM, starts the sub CPU and runs the steps of the sub program
| one by one, copying what they bring into work RAM:
|   $FF0000  the sector read through the host-data port (from PRG-RAM, bus requested)
|   $FF0800  the sector the DMA moved into PRG-RAM
|   $FF1000  the sector the DMA moved into word RAM
|   $FF2000  the handshake's answers, one word each
|   $FFFE00  0x600D once every step is done (0xDEAD at $FFFE02 after an exception)
| and, after the last step, hands word RAM to the sub CPU for its graphics.
        .equ    GA, 0xA12000
        .text
        .org    0
        .long   0x00FFFE00
        .long   start
        .rept   62
        .long   exception
        .endr

        .org    0x100
        .ascii  "SEGA MEGA DRIVE "
        .ascii  "(C)VTRL 2026.DEC"
        .ascii  "VANTREL STAND-IN BIOS                           "
        .ascii  "VANTREL STAND-IN BIOS                           "
        .ascii  "BR 00000000-00"
        .word   0
        .ascii  "J               "
        .long   0, 0x1FFFF
        .long   0xFF0000, 0xFFFFFF
        .ascii  "            "
        .ascii  "                                                    "
        .ascii  "JUE             "

        .org    0x200
start:
        move.w  #0x2700, %sr
        lea     GA, %a6
        lea     sub_image(%pc), %a0     | PRG-RAM is the main CPU's after a reset
        lea     0x020000, %a1
        move.w  #(sub_image_end - sub_image) / 2 - 1, %d0
1:      move.w  (%a0)+, (%a1)+
        dbra    %d0, 1b
        move.b  #1, 1(%a6)              | release the sub CPU's reset and bus

        moveq   #1, %d7
        bsr     run_step
        move.l  #0x000000, %d0          | PRG-RAM $40000 (quarter 2, offset 0)
        lea     0xFF0000, %a1
        bsr     copy_prg
        moveq   #2, %d7
        bsr     run_step
        move.l  #0x008000, %d0          | PRG-RAM $48000
        lea     0xFF0800, %a1
        bsr     copy_prg
        move.b  #2, 3(%a6)              | DMNA: word RAM to the sub CPU
        moveq   #3, %d7
        bsr     run_step
1:      btst    #0, 3(%a6)              | RET: back with the main CPU
        beq.s   1b
        lea     0x200000, %a0
        lea     0xFF1000, %a1
        move.w  #1023, %d0
2:      move.w  (%a0)+, (%a1)+
        dbra    %d0, 2b

        moveq   #4, %d7                 | handshake: the sub CPU waits for the words
        move.b  %d7, 0x0E(%a6)
        lea     0xFF2000, %a1
        moveq   #1, %d1
3:      move.w  #199, %d3               | some work between the rounds: the sub CPU waits
6:      dbra    %d3, 6b
        move.w  %d1, 0x10(%a6)
        move.w  %d1, %d2
        mulu    #3, %d2
        addq.w  #1, %d2
4:      cmp.w   0x20(%a6), %d2
        bne.s   4b
        move.w  %d2, (%a1)+
        addq.w  #1, %d1
        cmp.w   #HANDSHAKES+1, %d1
        bne.s   3b
5:      cmp.b   0x0F(%a6), %d7
        bne.s   5b

        moveq   #5, %d7
        bsr     run_step
        move.b  #2, 3(%a6)              | DMNA: word RAM to the sub CPU's ASIC
        move.w  #0x600D, 0xFFFE00
idle:   bra.s   idle

        .include "mcd_main_steps.inc"

exception:
        move.w  #0xDEAD, 0xFFFE02
1:      bra.s   1b

        .align  2
sub_image:
        .incbin "mcd_bios_sub.bin"
sub_image_end:
        .align  2
