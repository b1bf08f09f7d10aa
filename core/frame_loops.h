// Frame runners: one call emulates one video frame, line by line, in master clocks.
#pragma once

#include <cstdint>

// Run one frame; skip nonzero draws no active line (frame skip, run-ahead).
void core_run_frame_md(int skip);
void core_run_frame_mcd(int skip);
void core_run_frame_8bit(int skip);

// Draw one active line (with the other field first when deinterlacing).
void render_line_hooked(int line);

// Viewport size and interlace check; the runners call it at the frame start when
// frame_bitmap.viewport.changed bit 1 asks for it.
void frame_update_viewport(void);

// The 8-bit runner's pause-button edge (Start seen pressed at the previous frame).
extern uint8_t frame_pause_edge;

// Neighbours the runners call ------------------------------------------------------
// Mega CD hardware: runs the main and the sub 68000 to the line end; rebases the
// sub's counters at the frame end.
void megacd_run(uint32_t line_end);
void megacd_end_frame(uint32_t frame_length);
// Host input devices: reads pads once a frame into input_state.
int input_update(void);
// Shell: 1 while a game is open and running; the [video] deinterlacing setting;
// nonzero while a 32X game runs in the 32X core.
extern int32_t game_running;
int shell_deinterlacing(void);
int lib32x_active(void);
