#!/usr/bin/env python3
# A CD-audio track of the whole-disc checks: 16-bit stereo at 44,100 Hz, a sine of LOW Hz
# for its first SWITCH sectors and of HIGH Hz after them (588 frames a sector), both
# channels at AMPLITUDE, SECTORS sectors in all.
# usage: mcd_tone.py OUT.wav LOW HIGH SWITCH SECTORS AMPLITUDE
import math
import struct
import sys

out, low, high, switch, sectors, amplitude = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), \
    int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6])
frames = sectors * 588
data = bytearray()
phase = 0.0
for i in range(frames):
    hz = low if i < switch * 588 else high
    v = int(round(amplitude * math.sin(phase)))
    phase += 2 * math.pi * hz / 44100.0
    data += struct.pack('<hh', v, v)
with open(out, 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt ' +
            struct.pack('<IHHIIHH', 16, 1, 2, 44100, 44100 * 4, 4, 16) + b'data' + struct.pack('<I', len(data)))
    f.write(data)
