; The 8-bit tests' moving picture as a 32 KB Master System cartridge: media detection wants
; a file of at least 512 bytes.
        include "sms_demo.asm"
        defs    0x8000 - $
