// The renderer's report of a new active picture, to the library's output frame.
#pragma once

void emu_video_mode_change(int start_line, int line_count, int start_col, int col_count);
// The host's step at the end of the 32X's start-up and shutdown: the line output of the
// host's renderer with 16-bit output, and the picture laid out again once it is known.
void emu_32x_startup(void);
