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
