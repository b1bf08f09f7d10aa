// Overlay scroll bar arithmetic.
#include "scroll_overlay.h"

ScrollOverlayMetrics scroll_overlay_metrics_of(int vertical, int width, int height, const ScrollOverlayInfo &info,
                                               int system_arrow)
{
    ScrollOverlayMetrics m = {};
    int L = vertical ? height : width, T = vertical ? width : height;
    m.length = L;
    m.thickness = T;
    // The arrow is a square of the bar's thickness, at most a third of the length; a system size
    // below half the length replaces it. A bar 300 long and 17 thick has arrows of 17 and a track
    // of 266.
    int a = T < L / 3 ? T : L / 3;
    if (system_arrow > 0 && system_arrow < L / 2) a = system_arrow;
    m.arrow = a;
    int k = L - 2 * a;
    if (k < 1) k = 1;
    m.track = k;
    // 64 bits, because a range across the whole of int would overflow in 32.
    long long r = (long long)info.maximum - info.minimum + 1, p = info.page;
    if ((p > 0 ? p : 0) >= r) {
        m.full = 1;
        m.thumb_start = a;
        m.thumb_length = k;
        return m;
    }
    long long t = k * p / r;
    // The thumb is at least one and a half thicknesses long. With track 266, range 100 and page 5,
    // 13 becomes 25, and the 95 positions spread over the remaining 241 pixels.
    if (t < T * 3 / 2) t = T * 3 / 2;
    if (t > k) t = k;
    // The divisor is above 0, as the full case has returned.
    long long offset = ((long long)info.position - info.minimum) * (k - t) / (r - p);
    if (offset < 0) offset = 0;
    if (offset > k - t) offset = k - t;
    m.thumb_start = a + (int)offset;
    m.thumb_length = (int)t;
    return m;
}

int scroll_overlay_hit_part(const ScrollOverlayMetrics &m, int c)
{
    // Coordinates before the bar count as the first arrow and those past it as the second, so
    // SCROLL_PART_NONE is never returned.
    if (c < m.arrow) return SCROLL_PART_FIRST_ARROW;
    if (c >= m.length - m.arrow) return SCROLL_PART_SECOND_ARROW;
    if (c < m.thumb_start) return SCROLL_PART_PAGE_BEFORE;
    if (c < m.thumb_start + m.thumb_length) return SCROLL_PART_THUMB;
    return SCROLL_PART_PAGE_AFTER;
}

int scroll_overlay_drag_position(const ScrollOverlayMetrics &m, const ScrollOverlayInfo &info, int c, int grab,
                                 int *position)
{
    // The inverse of the thumb placement: in the example above, the 241 free pixels map back onto
    // 95 positions. The result is limited to 16 bits, the room a scroll message has for it.
    int f = m.track - m.thumb_length;
    if (f < 1 || m.full) return 0;
    long long d = (long long)c - grab - m.arrow;
    if (d < 0) d = 0;
    if (d > f) d = f;
    long long v = d * ((long long)info.maximum - info.minimum - info.page + 1) / f + info.minimum;
    *position = v < 0 ? 0 : v > 65535 ? 65535 : (int)v;
    return 1;
}
