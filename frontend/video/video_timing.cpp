// Frame-timing statistics and their report line.
#include "video_timing.h"

#include <cstdio>

void frame_timing_add(FrameTimingStats *s, double u, double draw_ms, int d)
{
    if (s->frames == 0 || u < s->interval_min) s->interval_min = u;
    if (u > s->interval_max) s->interval_max = u;
    s->frames += 1;
    s->interval_total += u;
    if (u > 25) {
        s->over25 += 1;
        if (u > 30) s->over30 += 1;
    }
    s->draw_total += draw_ms;
    if (draw_ms > s->draw_max) s->draw_max = draw_ms;
    s->refresh_total += d;
    if (d <= 0) s->refresh0 += 1;
    else if (d == 1) s->refresh1 += 1;
    else if (d == 2) s->refresh2 += 1;
    else s->refresh3 += 1;
}

namespace {

// Whole units and hundredths, both truncated.
struct Hundredths {
    int whole, frac;
};
Hundredths hundredths(double v)
{
    if (v < 0) v = 0;
    if (v > 2e9) v = 2e9;
    long long c = (long long)(v * 100.0);
    return Hundredths{(int)(c / 100), (int)(c % 100)};
}

}  // namespace

void frame_timing_format(const FrameTimingStats &s, int vblank_seen, int counting_thread, const char *monitor_name,
                         char *out, size_t size)
{
    if (!out || size == 0) return;
    if (s.frames == 0) {
        snprintf(out, size, "no frames");
        return;
    }
    Hundredths mn = hundredths(s.interval_min), mx = hundredths(s.interval_max);
    Hundredths avg = hundredths(s.interval_total / s.frames);
    Hundredths dav = hundredths(s.draw_total / s.frames), dmx = hundredths(s.draw_max);
    char first[512];
    snprintf(first, sizeof first,
             "%d frames, %d.%02d to %d.%02d ms apart (average %d.%02d), %d over 25 ms, %d over 30 ms; "
             "showing a frame took %d.%02d ms on average, %d.%02d at most",
             s.frames, mn.whole, mn.frac, mx.whole, mx.frac, avg.whole, avg.frac, s.over25, s.over30, dav.whole,
             dav.frac, dmx.whole, dmx.frac);
    if (vblank_seen && s.frames > 9 && s.refresh_total > 0 && s.refresh_total < 8 * s.frames && s.interval_total > 0) {
        long long mhz = (long long)(s.refresh_total * 1000000.0 / s.interval_total + 0.5);
        const char *name = monitor_name && monitor_name[0] ? monitor_name : "the monitor";
        snprintf(out, size,
                 "%s; real refreshes of %s between two frames: 0 x %d, 1 x %d, 2 x %d, 3 or more x %d "
                 "(the monitor counted at %d.%03d Hz)",
                 first, name, s.refresh0, s.refresh1, s.refresh2, s.refresh3, (int)(mhz / 1000), (int)(mhz % 1000));
    } else {
        snprintf(out, size, "%s; no count of the monitor's refreshes (%s)", first,
                 counting_thread ? "the vertical blank was not seen" : "no counting thread");
    }
}
