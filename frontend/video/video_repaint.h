// How the portable stages ask the window side for a repaint. The GDI side binds its own
// functions in video_init (video_win32.cpp); until then the frame bitmap is still cleared
// and nothing is repainted.
#pragma once

struct VideoRepaintOps {
    void (*clear_frame)(void);       // video_clear_frame
    void (*invalidate_erase)(void);  // video_invalidate_erase
    void (*redraw_now)(void);        // video_redraw_now
};
extern VideoRepaintOps video_repaint_ops;
void video_repaint_ops_reset(void);
