// The renderer's report of a new active picture, to the library's output frame.
#pragma once

void emu_video_mode_change(int start_line, int line_count, int start_col, int col_count);
