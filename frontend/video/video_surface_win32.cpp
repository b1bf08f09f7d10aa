// Picture buffers as GDI DIB sections, each selected into a memory DC of its own, in the
// frame bitmap's RGB565 format (top-down rows, DWORD-aligned).
#include <windows.h>

#include "video_surface.h"

namespace {

void dib_release(VideoSurface *s)
{
    if (s->dc) {
        SelectObject((HDC)s->dc, (HGDIOBJ)s->old);
        DeleteDC((HDC)s->dc);
    }
    if (s->bitmap) DeleteObject((HBITMAP)s->bitmap);
}

int dib_make(VideoSurface *s, int w, int h)
{
    struct {
        BITMAPINFOHEADER h;
        DWORD masks[3];
    } bi{};
    bi.h.biSize = sizeof(BITMAPINFOHEADER);
    bi.h.biWidth = w;
    bi.h.biHeight = -h;
    bi.h.biPlanes = 1;
    bi.h.biBitCount = 16;
    bi.h.biCompression = BI_BITFIELDS;
    bi.masks[0] = 0xF800;
    bi.masks[1] = 0x07E0;
    bi.masks[2] = 0x001F;
    HDC screen = GetDC(nullptr);
    void *bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, (BITMAPINFO *)&bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = bmp && bits ? CreateCompatibleDC(screen) : nullptr;
    if (screen) ReleaseDC(nullptr, screen);
    if (!dc) {
        if (bmp) DeleteObject(bmp);
        return 0;
    }
    HGDIOBJ old = SelectObject(dc, bmp);
    *s = VideoSurface{(uint16_t *)bits, (w * 2 + 3) & ~3, w, h, dc, bmp, old, dib_release};
    return 1;
}

}  // namespace

void video_surface_use_dibs(void)
{
    video_surface_ops = VideoSurfaceOps{};
    video_surface_ops.make = dib_make;
}
