// The video output as the shell drives it: clearing and presenting the frame, the
// vsync permission, the on-screen counter and rewind bar, the frame-timing text,
// and fullscreen around a game. Absent: nothing is shown.
// The program binds it in video_ops_win32.cpp.
#pragma once
#include <cstddef>

struct VideoOps {
    void (*clear_frame)(void);
    void (*present)(void);  // video_present_frame
    void (*double_field_rebuild)(void);
    void (*vsync_allowed)(int allowed);
    void (*fps_show)(int fps);                 // the on-screen counter
    void (*rewind_bar)(int fill, int tenths);  // fill 0-1000, tenths of a second stored
    // The frame-timing text: 0 this period's, 1 the whole game's.
    void (*frame_timing_report)(int which, char *text, size_t size);
    void (*fullscreen_after_open)(void);
    void (*fullscreen_leave)(void);
};
extern VideoOps video_ops;
void video_ops_reset(void);
void video_ops_bind(void);
