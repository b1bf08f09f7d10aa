// The line renderer as the VDP and the frame loop drive it.
#pragma once

#include <cstdint>

// Bits of the render status word (Lumo.est.rendstatus).
enum : uint32_t {
    RENDER_FRAME_AGAIN = 1u << 16,  // the frame must be drawn again
};

extern int rendlines;           // active lines of the frame (224 or 240)
extern int draw_next_line;      // first line not drawn yet
extern int draw_sprites_dirty;  // the sprite table changed since the sprites were parsed
extern int draw_mid_frame_sync; // the frame was drawn in parts
extern int draw_frame_changed;  // something visible changed in this frame

// Draws the lines up to line to; blank_from/blank_until mark a mid-line display switch.
void LumoDrawSync(int to, int blank_from, int blank_until);
// Re-reads the next line's sprites after a change to the sprite table.
void LumoDrawRefreshSprites(void);
// A CRAM DMA into the backdrop colour while the display is off: a run of colours.
void LumoDrawBgcDMA(const uint16_t* base, uint32_t source, uint32_t mask, int length, int pos);
// The frame's active area, worked out at its start; the next line to draw is 0.
void LumoFrameStart(void);
// Draws the whole frame at once.
void LumoFrameFull(void);
