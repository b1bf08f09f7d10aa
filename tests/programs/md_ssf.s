| An extended SSF cartridge ("SEGA SSF", 4 MiB) as a tracker made for it starts: words to
| $A130F0 (the unlock bit), to $A130E6 (the cartridge's I/O configuration), pages 1-7 to
| $A130F2-$A130FE, page 31 (the battery page) to $A130FE, then the unlock and ROM-write
| bits to $A130F0. As at run time it then writes a byte to the USB data port ($A130E2) and
| the I/O configuration again, reads a marker through every window, writes into the image
| with ROM writes on, counts its runs in the battery page, and writes again with ROM writes
| off.
| Each 512 KiB page n of the image holds 0xB000 + n at its offset $7FF00. Results from
| $FF0000, 0x600D at $FF0040 when done:
|   $FF0000-$FF000E  the marker window 0-7 shows (window 7: the battery RAM's word $FF00)
|   $FF0010  $081000 after writing 0x1234 there with ROM writes on
|   $FF0012  the run counter found at $380000 (then stored plus one)
|   $FF0014  $380002 after writing 0x5A5A there with ROM writes off
|   $FF0016  $081000 after writing 0x4321 there with ROM writes off
        .include "md_header.inc"

        .equ    RES, 0xFF0000
        .equ    IO_CONFIG, 0x0001

start:
        move.w  #0x2700, %sr
        move.w  #0x8000, 0xA130F0
        move.w  #IO_CONFIG, 0xA130E6
        move.w  #1, 0xA130F2
        move.w  #2, 0xA130F4
        move.w  #3, 0xA130F6
        move.w  #4, 0xA130F8
        move.w  #5, 0xA130FA
        move.w  #6, 0xA130FC
        move.w  #7, 0xA130FE
        move.w  #31, 0xA130FE
        move.w  #0xA000, 0xA130F0
        move.w  #0x0055, 0xA130E2
        move.w  #IO_CONFIG, 0xA130E6

        lea     RES, %a1
        lea     0x7FF00, %a0
        moveq   #7, %d0
1:      move.w  (%a0), (%a1)+
        adda.l  #0x80000, %a0
        dbra    %d0, 1b

        move.w  #0x1234, 0x081000
        move.w  0x081000, RES + 0x10
        move.w  0x380000, %d0
        move.w  %d0, RES + 0x12
        addq.w  #1, %d0
        move.w  %d0, 0x380000

        move.w  #0x8000, 0xA130F0               | ROM writes off
        move.w  #0x5A5A, 0x380002
        move.w  0x380002, RES + 0x14
        move.w  #0x4321, 0x081000
        move.w  0x081000, RES + 0x16
        move.w  #0x600D, RES + 0x40
2:      bra.s   2b

hint_handler:
vint_handler:
        rte

        .irp    n, 0, 1, 2, 3, 4, 5, 6, 7
        .org    \n * 0x80000 + 0x7FF00
        .word   0xB000 + \n
        .endr
        .org    0x3FFFFE
        .word   0
