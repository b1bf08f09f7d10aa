// Frames of the 32X core library: copied into the frame bitmap with the LCD ghosting of the
// core options, and given the NTSC look there, since the library's picture does not pass
// the machine core's line output.
#include <cstring>

#include "core/core.h"
#include "core/ntsc/ntsc.h"
#include "video_filters.h"
#include "video_repaint.h"

namespace {

inline uint16_t *row_of(uint16_t *base, int pitch, int y) { return (uint16_t *)((uint8_t *)base + (size_t)y * pitch); }

// Bright pixels fade out over several frames: each channel that got darker keeps a part of
// its old value.
void ghost_row(uint16_t *dst, const uint16_t *src, int w, uint32_t a)
{
    static const int shifts[3] = {11, 5, 0};
    static const uint32_t masks[3] = {31, 63, 31};
    for (int x = 0; x < w; x++) {
        uint32_t n = src[x], o = dst[x], out = 0;
        for (int k = 0; k < 3; k++) {
            uint32_t nc = (n >> shifts[k]) & masks[k], oc = (o >> shifts[k]) & masks[k];
            if (oc > nc) nc += ((oc - nc) * a) >> 8;
            out |= nc << shifts[k];
        }
        dst[x] = (uint16_t)out;
    }
}

// Window means with the edge pixels repeated, over a row of up to 720 values.
void window_mean(const int *in, int *out, int w, int e)
{
    for (int x = 0; x < w; x++) {
        int sum = 0;
        for (int k = -e; k <= e; k++) {
            int i = x + k < 0 ? 0 : x + k >= w ? w - 1 : x + k;
            sum += in[i];
        }
        out[x] = sum / (2 * e + 1);
    }
}

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

void ntsc_look_rows(uint16_t *pixels, int pitch, int w, int h, int type)
{
    static const int widths[4][2] = {{0, 0}, {3, 4}, {2, 3}, {1, 1}};
    if (type < NTSC_COMPOSITE || type > NTSC_RGB || !pixels || w <= 0) return;
    if (w > 720) w = 720;
    int e = widths[type][0], f = widths[type][1];
    int Y[720], I[720], Q[720], Ys[720], Im[720], Qm[720];
    for (int y = 0; y < h; y++) {
        uint16_t *row = row_of(pixels, pitch, y);
        for (int x = 0; x < w; x++) {
            uint32_t p = row[x];
            int r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
            int r = r5 * 8 + (r5 >> 2), g = g6 * 4 + (g6 >> 4), b = b5 * 8 + (b5 >> 2);
            Y[x] = (299 * r + 587 * g + 114 * b) / 1000;
            I[x] = (596 * r - 274 * g - 322 * b) / 1000;
            Q[x] = (211 * r - 523 * g + 312 * b) / 1000;
        }
        window_mean(I, Im, w, e);
        window_mean(Q, Qm, w, f);
        const int *luma = Y;
        if (type == NTSC_COMPOSITE) {
            // The limited luma bandwidth of a composite signal.
            for (int x = 0; x < w; x++) {
                int l = Y[x > 0 ? x - 1 : 0], r = Y[x < w - 1 ? x + 1 : w - 1];
                Ys[x] = (l + 2 * Y[x] + r) / 4;
            }
            luma = Ys;
        }
        for (int x = 0; x < w; x++) {
            int i = Im[x], q = Qm[x];
            int r = clamp255(luma[x] + (956 * i + 621 * q) / 1000);
            int g = clamp255(luma[x] - (272 * i + 647 * q) / 1000);
            int b = clamp255(luma[x] - (1106 * i - 1703 * q) / 1000);
            row[x] = (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
        }
    }
}

void video_frame_from_32x(const void *pixels, int width, int height, int pitch)
{
    if (!frame_bitmap.data || !pixels || width <= 0 || height <= 0) return;
    int w = width < 720 ? width : 720, h = height < 576 ? height : 576;
    if (core_picture_from_outside(w, h)) video_repaint_ops.clear_frame();

    uint32_t ghost = core_config.lcd_ghosting;
    for (int y = 0; y < h; y++) {
        const uint16_t *src = (const uint16_t *)((const uint8_t *)pixels + (size_t)y * pitch);
        uint16_t *dst = row_of(frame_bitmap.data, frame_bitmap.pitch, y);
        if (ghost) ghost_row(dst, src, w, ghost);
        else std::memcpy(dst, src, (size_t)w * 2);
    }
    if (core_config.ntsc_filter) ntsc_look_rows(frame_bitmap.data, frame_bitmap.pitch, w, h, core_config.ntsc_filter);
}
