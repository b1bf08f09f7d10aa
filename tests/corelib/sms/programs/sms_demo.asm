; A small moving picture for state tests: fills 64 tiles and the name table, then on each
; frame interrupt scrolls, changes colour 15 (the tiles show colours 0, 10, 12 and 15),
; switches the Sega mapper's slot 1 and copies a byte from it into the name table, and
; retunes the PSG. Colours change only in the vertical blank.
        org     0
        di
        im      1
        ld      sp, 0xDFF0
        jp      start
        defs    0x38 - $
        jp      frame
        defs    0x66 - $
        retn
frame:  push    af
        push    hl
        in      a, (0xBF)               ; acknowledge
        ld      hl, 0xC000
        inc     (hl)
        ld      a, (hl)
        out     (0xBF), a               ; register 8: horizontal scroll
        ld      a, 0x88
        out     (0xBF), a
        ld      a, 0x0F                 ; CRAM 15
        out     (0xBF), a
        ld      a, 0xC0
        out     (0xBF), a
        ld      a, (hl)
        and     0x3F
        out     (0xBE), a
        ld      a, (hl)
        and     3
        ld      (0xFFFE), a             ; slot 1 bank
        ld      a, (hl)
        add     a, a
        out     (0xBF), a               ; name table 0x3800 + 2 x (counter & 0x7F)
        ld      a, 0x78
        out     (0xBF), a
        ld      a, (0x4000)
        out     (0xBE), a
        ld      a, (hl)
        and     0x0F
        or      0x80
        out     (0x7F), a               ; tone 0 low bits
        ld      a, 0x90
        out     (0x7F), a               ; tone 0 loud
        pop     hl
        pop     af
        ei
        reti
start:  ld      a, 0x00                 ; VRAM 0 for writing
        out     (0xBF), a
        ld      a, 0x40
        out     (0xBF), a
        ld      bc, 0x0800              ; 64 tiles: each byte its address's low byte
        ld      e, 0
tiles:  ld      a, e
        out     (0xBE), a
        inc     e
        dec     bc
        ld      a, b
        or      c
        jr      nz, tiles
        ld      a, 0x00                 ; name table 0x3800
        out     (0xBF), a
        ld      a, 0x78
        out     (0xBF), a
        ld      bc, 0x0300
        ld      e, 0
names:  ld      a, e
        and     0x3F
        out     (0xBE), a
        xor     a
        out     (0xBE), a
        inc     e
        dec     bc
        ld      a, b
        or      c
        jr      nz, names
        ld      a, 0xD0                 ; no sprites
        ld      hl, 0x3F00
        ld      a, l
        out     (0xBF), a
        ld      a, h
        or      0x40
        out     (0xBF), a
        ld      a, 0xD0
        out     (0xBE), a
        in      a, (0xBF)               ; no frame interrupt left pending from setup
        ld      a, 0xE0                 ; display on, frame interrupts
        out     (0xBF), a
        ld      a, 0x81
        out     (0xBF), a
        ei
idle:   halt
        jr      idle
