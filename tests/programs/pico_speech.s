| A Sega Pico program that talks through the speech chip: it streams ADPCM blocks of 256
| nibbles at the chip's slowest rate (eight rising steps, then eight falling ones: a loud
| triangle), keeping the chip's FIFO topped up from the free space it reports. While Up is
| held the chip is held in reset and given nothing, so its output stops.
        .include "md_header.inc"

        .equ    PCM_DATA, 0x800010      | write: two FIFO bytes; read: free bytes
        .equ    PCM_CONTROL, 0x800012   | bit 15 restarts the decoder; bits 0-2 the gain
        .equ    PCM_RESTART, 0x8000
        .equ    BLOCK_COMMAND, 0xBFFF   | period 64 with a length byte: 256 nibbles
        .equ    BLOCK_WORDS, 64

start:
        move.w  #0x2700, %sr
        move.w  #PCM_RESTART, PCM_CONTROL
        moveq   #0, %d3                 | words of the block sent; 0: its command is next

feed:
        move.b  0x800003, %d2           | buttons, low = pressed; bit 0 Up
        btst    #0, %d2
        bne.s   1f
        move.w  #PCM_RESTART, PCM_CONTROL
        moveq   #0, %d3
        bra.s   feed
1:      cmpi.w  #2, PCM_DATA            | room for a word?
        blt.s   feed
        tst.w   %d3
        bne.s   2f
        move.w  #BLOCK_COMMAND, PCM_DATA
        bra.s   4f
2:      move.w  #0x7777, %d0            | words 1-2 rise, 3-4 fall, and so on
        move.w  %d3, %d1
        subq.w  #1, %d1
        btst    #1, %d1
        beq.s   3f
        move.w  #0xFFFF, %d0
3:      move.w  %d0, PCM_DATA
4:      addq.w  #1, %d3
        cmpi.w  #BLOCK_WORDS + 1, %d3
        bne.s   feed
        moveq   #0, %d3
        bra.s   feed

hint_handler:
vint_handler:
        rte
