// Stand-in video output: a black client area until the renderers are linked.
#include <windows.h>

#include "stubs/video.h"

#define WEAK

WEAK int video_init(void) { return 1; }
WEAK void video_shutdown(void) {}
WEAK void video_paint(void *device_context)
{
    HDC dc = (HDC)device_context;
    HWND wnd = WindowFromDC(dc);
    RECT rc;
    if (wnd && GetClientRect(wnd, &rc)) FillRect(dc, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));
}
WEAK void video_invalidate(void) {}
WEAK void video_window_size_for_scale(int scale, int *width, int *height)
{
    if (scale < 1) scale = 1;
    if (scale > 10) scale = 10;
    *width = 320 * scale;
    *height = 224 * scale;
}
WEAK double video_picture_aspect(void) { return 320.0 / 224.0; }
WEAK int video_select_render_filter_by_name(const char *) { return 0; }
WEAK void renderer_show_surface(int) {}
WEAK int screenshot_wait_pending(void) { return 1; }
WEAK void osd_show_pause_menu(const char *const *, int, int) {}
WEAK void video_fullscreen_refit(void) {}
WEAK void video_leave_true_exclusive(void) {}
WEAK int video_is_exclusive_window(void *) { return 0; }
WEAK int recorder_active_type(void) { return 0; }
WEAK int recorder_seconds(void) { return 0; }
WEAK void osd_show_message(const char *, int) {}
