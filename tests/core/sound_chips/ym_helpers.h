// Register helpers shared by the FM tests.
#ifndef VANTREL_TEST_YM_HELPERS_H
#define VANTREL_TEST_YM_HELPERS_H

#include "ym2612.h"

inline void ym_reg(int reg, int value)
{
    ym2612_write(reg & 0x100 ? 2 : 0, (uint8_t)reg);
    ym2612_write(reg & 0x100 ? 3 : 1, (uint8_t)value);
}

inline void ym_start(int type)
{
    ym2612_init();
    ym2612_set_type(type);
    ym2612_reset();
}

// Channel 0 as a sine: algorithm 7 with only S4 audible, instant attack, no decay.
inline void ym_sine_note(int fnum, int block, int s4_tl = 0)
{
    ym_reg(0xB0, 0x07);
    const int slot_offset[4] = {0x0, 0x4, 0x8, 0xC};  // S1, S3, S2, S4
    for (int off : slot_offset) {
        ym_reg(0x30 + off, 0x01);
        ym_reg(0x40 + off, off == 0xC ? s4_tl : 127);
        ym_reg(0x50 + off, 0x1F);
        ym_reg(0x60 + off, 0x00);
        ym_reg(0x70 + off, 0x00);
        ym_reg(0x80 + off, 0x0F);
    }
    ym_reg(0xA4, (block << 3) | (fnum >> 8));
    ym_reg(0xA0, fnum & 0xFF);
    ym_reg(0x28, 0xF0);
}

#endif
