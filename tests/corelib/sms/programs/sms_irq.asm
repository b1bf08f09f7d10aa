; Counts the video chip's interrupts: line interrupts at 0xC001, frame interrupts at 0xC000
; (told apart by status bit 7) and NMIs at 0xC002. Register 10 comes from ROM byte 0x100.
        org     0
        di
        im      1
        ld      sp, 0xDFF0
        jp      start
        defs    0x38 - $
        push    af
        in      a, (0xBF)
        rlca
        jr      nc, line
        ld      a, (0xC000)
        inc     a
        ld      (0xC000), a
        pop     af
        ei
        reti
line:   ld      a, (0xC001)
        inc     a
        ld      (0xC001), a
        pop     af
        ei
        reti
        defs    0x66 - $
        push    af
        ld      a, (0xC002)
        inc     a
        ld      (0xC002), a
        pop     af
        retn
        defs    0x100 - $
        defb    0
start:  ld      a, (0x100)
        out     (0xBF), a
        ld      a, 0x8A                 ; register 10
        out     (0xBF), a
        ld      a, 0x36 | 0x10          ; Mode 4, line interrupts
        out     (0xBF), a
        ld      a, 0x80
        out     (0xBF), a
        ld      a, 0xA0 | 0x20          ; frame interrupts
        out     (0xBF), a
        ld      a, 0x81
        out     (0xBF), a
        ei
idle:   halt
        jr      idle
