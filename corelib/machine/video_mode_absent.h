// What the output frame's stand-in records: the mode reports, the last one kept.
#pragma once

struct VideoModeAbsent {
    int reports;
    int start_line, line_count, start_col, col_count;
};
extern VideoModeAbsent video_mode_absent;
