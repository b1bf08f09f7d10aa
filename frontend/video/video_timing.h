// Frame-timing statistics of the presents: intervals, drawing time and how many real monitor
// refreshes fell between two frames.
#pragma once

#include <cstddef>
#include <cstdint>

struct FrameTimingStats {
    int32_t frames;
    int32_t refresh0, refresh1, refresh2, refresh3;
    int32_t over25, over30;
    double interval_total, interval_min, interval_max;
    double draw_total, draw_max;
    int32_t refresh_total;
};

// One interval of interval_ms between two presents, draw_ms spent drawing, refreshes counted.
void frame_timing_add(FrameTimingStats *s, double interval_ms, double draw_ms, int refreshes);

// vblank_seen: the counting thread saw a vertical blank; counting_thread: one exists.
void frame_timing_format(const FrameTimingStats &s, int vblank_seen, int counting_thread, const char *monitor_name,
                         char *out, size_t size);
