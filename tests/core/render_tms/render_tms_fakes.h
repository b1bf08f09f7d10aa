// Test machine for the 8-bit renderers: fake neighbours and scene helpers.
#pragma once

#include <cstdint>

enum { RT_BITMAP_W = 720, RT_BITMAP_H = 576 };

// Builds and resets a machine of the given model with every option off but overscan.
void rt_machine(uint8_t model, uint8_t overscan = 0);
// Writes a VDP register through the Z80 control port protocol.
void rt_reg(uint32_t reg, uint32_t value);
// Draws one active line as the frame loop does (sets the current line first).
void rt_draw(int line);
// Visible pixel x of the last drawn line buffer.
uint8_t rt_px(int x);
