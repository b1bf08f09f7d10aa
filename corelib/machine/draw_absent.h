// What the line renderer's stand-in records: its calls, in order.
#pragma once

#include <cstdint>

struct DrawAbsentCall {
    char what;  // 'S' LumoDrawSync, 'R' LumoDrawRefreshSprites, 'B' LumoDrawBgcDMA, 'F' LumoFrameFull
    int a, b, c;
    int line;   // the scanline at the call
};
enum : int { DRAW_ABSENT_MAX_CALLS = 64 };
struct DrawAbsentLog {
    int count;  // calls made (more than the kept ones when many)
    DrawAbsentCall calls[DRAW_ABSENT_MAX_CALLS];
};
extern DrawAbsentLog draw_absent_log;
void draw_absent_clear(void);
