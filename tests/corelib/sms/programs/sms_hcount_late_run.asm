; Latches the H counter through port 0x3F right after an EI that finds the frame interrupt
; requested and an IN from the status port that withdraws it again. The Z80 hands the
; rest of its run on to its next run, which then begins behind the start of its line.
; The byte at 0x0100 is EI, or NOP for the same timing without that hand-over. The
; latched counter goes to 0xC010; 0xC01E counts interrupts taken (none should be).
        org     0
        di
        im      1
        ld      sp, 0xDFF0
        jp      start
        defs    0x38 - $
        push    af
        ld      a, (0xC01E)
        inc     a
        ld      (0xC01E), a
        pop     af
        reti
start:  xor     a
        ld      (0xC01E), a
        in      a, (0xBF)               ; nothing pending
wait:   in      a, (0x7E)               ; line 200: the frame interrupt of line 193 is requested
        cp      0xC8
        jr      nz, wait
        ld      b, 4                    ; into the line's long run
delay:  djnz    delay
        jp      handover
        defs    0x0100 - $
handover:
        ei
        in      a, (0xBF)               ; releases the request before it is taken
        ld      a, 0x0F                 ; TH levels low
        out     (0x3F), a
        ld      a, 0xAF                 ; TH levels rising: the H counter is latched
        out     (0x3F), a
        di
        in      a, (0x7F)
        ld      (0xC010), a
        ld      a, 1
        ld      (0xC01F), a
done:   jr      done
