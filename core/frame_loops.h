// Frame runners: one call emulates one video frame, line by line, in master clocks.
#pragma once

#include <cstdint>

#include "core.h"

// Draw one active line (with the other field first when deinterlacing).
void render_line_hooked(int line);

// Viewport size and interlace check; the runners call it at the frame start when
// frame_bitmap.viewport.changed bit 1 asks for it.
void frame_update_viewport(void);

// The 8-bit runner's pause-button edge (Start seen pressed at the previous frame).
extern uint8_t frame_pause_edge;

// The cartridge's special-hardware flags; bit 0 a 3-D game.
uint8_t *cart_special_byte(void);
