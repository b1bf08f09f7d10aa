// Stand-in until the line renderer lands: it draws nothing, records its calls in
// draw_absent_log and moves the next line on as drawing would.
#include "draw.h"

#include <cstring>

#include "draw_absent.h"
#include "lumo.h"

int rendlines = 224;
int draw_next_line;
int draw_sprites_dirty;
int draw_mid_frame_sync;
int draw_frame_changed;
DrawAbsentLog draw_absent_log;

void draw_absent_clear(void)
{
    std::memset(&draw_absent_log, 0, sizeof draw_absent_log);
}

static void record(char what, int a, int b, int c)
{
    DrawAbsentLog& l = draw_absent_log;
    if (l.count < DRAW_ABSENT_MAX_CALLS)
        l.calls[l.count] = {what, a, b, c, (int)Lumo.m.scanline};
    l.count++;
}

void LumoDrawSync(int to, int blank_from, int blank_until)
{
    record('S', to, blank_from, blank_until);
    draw_next_line = to + 1;
}

void LumoDrawRefreshSprites(void) { record('R', draw_next_line, 0, 0); }

void LumoDrawBgcDMA(const uint16_t*, uint32_t source, uint32_t, int length, int pos)
{
    record('B', (int)source, length, pos);
}

void LumoFrameFull(void) { record('F', 0, 0, 0); }

void LumoFrameStart(void)
{
    rendlines = (Lumo.video.reg[1] & VDP_R1_V30) ? 240 : 224;
    draw_next_line = 0;
}
