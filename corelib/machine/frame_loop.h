// The Mega Drive frame loop.
#pragma once

#include <cstdint>

// The add-on hardware's step at the end of every line, or NULL.
extern void (*LumoLineHook)(void);

void LumoFrameHints(void);
void LumoFrameHintsMCD(void);  // the form with the Mega CD's sub 68000 interleaved
// The line-start step (the FIFO's wait charged to the 68000, the odd line's extra cycle)
// and the line-end step (the FIFO to the line's end, the Z80 on odd lines).
void do_timing_hacks_start(void);
void do_timing_hacks_end(void);
// The main 68000 for a segment of n cycles of a line, less its lost cycles and what the
// Z80's bus accesses took.
void lumo_run_m68k(int n);

// Steps of the frame loop that the 32X's copy of it shares: the 68000 run to the aim, the
// Z80 (and the Mega CD's sub 68000) caught up to the aim, the line's end, the frame
// interrupt (the Z80's too), the overclocking slices and the frame's end (sound out,
// YM2612 and Z80 times).
void lumo_run_to_aim(void);
void lumo_frame_z80_catch_up(bool mcd);
void lumo_frame_z80_only(void);
void lumo_frame_line_end(void);
void lumo_frame_vint(void);
// Line starts: the frame's start (true when the frame counts as drawn: skipped), an active
// line (the full-frame renderer draws once), the first blanking line (pads latched), a
// blanking line and the last line; the end of the active display (the picture finished)
// and the access-slot tables of the line.
bool lumo_frame_begin(void);
void lumo_frame_active_start(int y, uint8_t &hint, bool &drawn);
bool lumo_frame_active_done(int y);
void lumo_frame_picture_end(int vblank_line, bool drawn);
void lumo_frame_vblank_start(int y, uint8_t &hint);
void lumo_frame_blank_start(int y, uint8_t &hint);
void lumo_frame_last_start(int y, uint8_t &hint);
void lumo_frame_fifo_mode(void);
void lumo_frame_overclock(int lines);
void lumo_frame_end(uint8_t hint);
