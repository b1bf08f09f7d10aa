; Reads the machine's ports into RAM from 0xC010: Game Gear port 0, the stereo register,
; the H counter latched through port 0x3F, the FM unit's control port, and VRAM through the
; data port's read-ahead. Then writes colour 0 of CRAM (0x3F on the Master System; the
; pair 0x5A, 0x03 on the Game Gear) and stops.
        org     0
        di
        ld      sp, 0xDFF0
        in      a, (0x00)
        ld      (0xC010), a
        ld      a, 0x5A
        out     (0x06), a
        in      a, (0x06)
        ld      (0xC011), a
        ld      a, 0x0F                 ; TH levels low
        out     (0x3F), a
        ld      a, 0xAF                 ; TH levels rising: the H counter is latched
        out     (0x3F), a
        in      a, (0x7F)
        ld      (0xC012), a
        ld      a, 0x01
        out     (0xF2), a
        in      a, (0xF2)
        ld      (0xC013), a
        ld      a, 0x00                 ; VRAM 0x0100 for writing
        out     (0xBF), a
        ld      a, 0x41
        out     (0xBF), a
        ld      a, 0x11
        out     (0xBE), a
        ld      a, 0x22
        out     (0xBE), a
        ld      a, 0x00                 ; VRAM 0x0100 for reading
        out     (0xBF), a
        ld      a, 0x01
        out     (0xBF), a
        in      a, (0xBE)
        ld      (0xC014), a
        in      a, (0xBE)
        ld      (0xC015), a
        ld      a, 0x00                 ; CRAM 0
        out     (0xBF), a
        ld      a, 0xC0
        out     (0xBF), a
        ld      a, (0x0200)             ; the colour bytes the test put there
        out     (0xBE), a
        ld      a, (0x0201)
        out     (0xBE), a
        ld      a, 1
        ld      (0xC01F), a
done:   jr      done
