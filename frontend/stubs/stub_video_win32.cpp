// Stand-in video output: a black client area and a 320 x 224 picture. Left out
// of the build once the video output's Windows library is built.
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
WEAK int osd_show_message(const char *, int) { return 0; }
WEAK void osd_show_pause_menu(const char *const *, int, int) {}
WEAK void renderer_show_surface(int) {}
WEAK void video_window_size_for_scale(int n, int *w, int *h)
{
    if (n < 1) n = 1;
    if (n > 10) n = 10;
    *w = 320 * n;
    *h = 224 * n;
}
WEAK double video_picture_aspect(void) { return 320.0 / 224.0; }
