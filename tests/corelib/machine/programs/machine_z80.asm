; The Z80 side of the machine's hand-over test: waits for the go byte at 0x100, points its
; bank window at 0xFF0000 (the 68000's work RAM), reads there (refused: 0xFF) and writes the
; flag the 68000 waits for, keeping what it read at 0x101 and a mark at 0x102.
        org     0
        di
        ld      sp, 0x2000
go:     ld      a, (0x0100)
        or      a
        jr      z, go
        ld      hl, 0x6000
        ld      (hl), 0                 ; bank bit 0 of 0x1FE
        ld      a, 1
        ld      b, 8
bank:   ld      (hl), a                 ; bits 1-8
        djnz    bank
        ld      a, (0x8000)
        ld      (0x0101), a
        ld      a, 0x5A
        ld      (0x0102), a
        ld      a, 1
        ld      (0x8000), a
done:   jr      done
