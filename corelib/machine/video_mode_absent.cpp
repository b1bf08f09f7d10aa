// Stand-in until the library's output frame lands: it records the mode reports.
#include "video_mode.h"
#include "video_mode_absent.h"

VideoModeAbsent video_mode_absent;

void emu_video_mode_change(int start_line, int line_count, int start_col, int col_count)
{
    VideoModeAbsent& v = video_mode_absent;
    v.reports++;
    v.start_line = start_line;
    v.line_count = line_count;
    v.start_col = start_col;
    v.col_count = col_count;
}
