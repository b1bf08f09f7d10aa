#!/usr/bin/env python3
# A CD-audio track of the whole-disc and MegaSD checks: 16-bit stereo at 44,100 Hz, SECTORS
# sectors of 588 frames, both channels at AMPLITUDE; each HZ@SECTOR starts a sine of HZ from
# that sector on (0 Hz is silence), the phase running on across the changes.
# usage: mcd_tone.py OUT.wav AMPLITUDE SECTORS HZ@SECTOR...
import math
import struct
import sys

out, amplitude, sectors = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
steps = sorted((int(s), float(h)) for h, s in (a.split('@') for a in sys.argv[4:]))
data = bytearray()
phase = 0.0
for i in range(sectors * 588):
    hz = 0.0
    for first, h in steps:
        if i >= first * 588:
            hz = h
    v = int(round(amplitude * math.sin(phase))) if hz else 0
    phase = phase + 2 * math.pi * hz / 44100.0 if hz else 0.0
    data += struct.pack('<hh', v, v)
with open(out, 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt ' +
            struct.pack('<IHHIIHH', 16, 1, 2, 44100, 44100 * 4, 4, 16) + b'data' + struct.pack('<I', len(data)))
    f.write(data)
