; The Z80 drives both sound chips. It sets the PSG's tone 0 to 0xFE (440.4 Hz) at full
; level with the other channels silent; it sets FM channel 1 to one sine (algorithm 7,
; operator 4 alone, F-number 0x269 in block 4: 250.3 Hz) on the right side only and keys
; it on; then it pans FM channel 6 to the left only, turns the DAC on and writes it 0xFF
; and 0x00 in turn, one write every 1,321 cycles on average (a square wave of 1,354.9 Hz).
; With the FM off the right side carries the PSG alone; with the PSG off the left side
; carries the DAC alone and the right side the FM tone.
        org     0
        di
        ld      sp, 0x2000
        ld      hl, psgtab
        ld      de, 0x7F11
psg:    ld      a, (hl)
        or      a
        jr      z, fm
        ld      (de), a
        inc     hl
        jr      psg
fm:     ld      hl, ymtab
        ld      de, 0x4000
ym:     ld      a, (hl)
        cp      0xFF
        jr      z, dac
        ld      (de), a
        inc     hl
        ld      a, (hl)
        ld      (0x4001), a
        inc     hl
        jr      ym
dac:    ld      a, 0xB6                 ; channel 6 to the left
        ld      (0x4002), a
        ld      a, 0x80
        ld      (0x4003), a
        ld      a, 0x2B                 ; the DAC takes channel 6
        ld      (0x4000), a
        ld      a, 0x80
        ld      (0x4001), a
        ld      a, 0x2A                 ; every data write below is a DAC sample
        ld      (0x4000), a
        ld      de, 0x4001
loop:   ld      a, 0xFF                 ; 7
        ld      (de), a                 ; 7
        ld      b, 100                  ; 7
high:   djnz    high                    ; 13 * 99 + 8
        ld      a, 0x00                 ; 7
        ld      (de), a                 ; 7
        ld      b, 100                  ; 7
low:    djnz    low                     ; 13 * 99 + 8
        jp      loop                    ; 10: 2,642 cycles a period
ymtab:  defb    0x22, 0x00, 0x27, 0x00, 0x28, 0x00
        defb    0x3C, 0x01, 0x40, 0x7F, 0x44, 0x7F, 0x48, 0x7F, 0x4C, 0x00
        defb    0x5C, 0x1F, 0x6C, 0x00, 0x7C, 0x00, 0x8C, 0x0F
        defb    0xB0, 0x07, 0xB4, 0x40, 0xA4, 0x22, 0xA0, 0x69
        defb    0x28, 0x80, 0xFF
psgtab: defb    0x8E, 0x0F, 0x90, 0xBF, 0xDF, 0xFF, 0x00
