// The Mega CD's graphics ASIC: a rotated and scaled image drawn from a map of 16 or 32 dot
// stamps into an image buffer of 8 x 8 cells in word RAM (2M layout), one buffer line per
// trace vector, in steps of about 20,000 sub cycles on event slot 2.
#include <cstring>

#include "lumo.h"
#include "lumo_bytes.h"
#include "mcd.h"

McdGfx gfx;

enum : uint32_t {
    GFX_BUSY = 0x80,  // high byte of $FF8058
    GFX_STEP_CYCLES = 20000,
    GFX_DOT_CYCLES = 5,
    TRACE_LIMIT = MCD_WRAM_SIZE - 8 + 255 * 8,  // the last vector of the longest operation
};

void lmcd_gfx_init(void)
{
    std::memset(&gfx, 0, sizeof gfx);
    for (int pm = 0; pm < 4; pm++)
        for (int old = 0; old < 16; old++)
            for (int now = 0; now < 16; now++) {
                int v = now;
                if (pm == 1) v = old ? old : now;
                else if (pm == 2) v = now ? now : old;
                else if (pm == 3) v = old;
                gfx.prio_table[pm][old][now] = (uint8_t)v;
            }
    for (int row = 0; row < 8; row++)
        for (int col = 0; col < 8; col++)
            for (int o = 0; o < 8; o++) {
                int x = col, y = row;
                if (o & 4) x ^= 7;
                if (o & 2) x ^= 7, y ^= 7;
                gfx.dot_table[row * 64 + col * 8 + o] = (uint8_t)((o & 1) ? (y ^ 7) + 8 * x : x + 8 * y);
            }
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 4; col++)
            for (int o = 0; o < 8; o++) {
                int x = col, y = row;
                if (o & 4) x ^= 3;
                if (o & 2) x ^= 3, y ^= 3;
                if (o & 1) {
                    int t = y ^ 3;
                    y = x;
                    x = t;
                }
                int i = row * 32 + col * 8 + o;
                gfx.cell_table[0][i] = (uint16_t)(((y & 1) + 2 * (x & 1)) * 64);
                gfx.cell_table[1][i] = (uint16_t)((y + 4 * x) * 64);
            }
}

static inline uint32_t reg16(const uint8_t *r, uint32_t o) { return (uint32_t)r[o] << 8 | r[o + 1]; }

static inline void set_reg16(uint8_t *r, uint32_t o, uint32_t v)
{
    r[o] = (uint8_t)(v >> 8);
    r[o + 1] = (uint8_t)v;
}

// The word at a byte offset of the word RAM area, and the nibble at a nibble address.
static inline uint16_t area_word(const uint8_t *area, uint32_t off)
{
    uint16_t w;
    std::memcpy(&w, area + off, 2);
    return w;
}

static inline uint32_t nibble(const uint8_t *area, uint32_t q)
{
    uint8_t b = area[(q >> 1) ^ 1];
    return (q & 1) ? b & 0xF : b >> 4;
}

static inline void set_nibble(uint8_t *area, uint32_t q, uint32_t v)
{
    uint8_t &b = area[(q >> 1) ^ 1];
    b = (q & 1) ? (uint8_t)((b & 0xF0) | v) : (uint8_t)((b & 0x0F) | v << 4);
}

void gfx_start(uint32_t trace_base)
{
    McdState *mcd = Lumo_mcd;
    uint8_t *r = mcd->s68k_regs;
    if (r[3] & MCD_MODE_1M) return;
    static const struct {
        uint32_t dot_mask;
        uint8_t stamp_shift, map_shift;
        uint32_t base_mask, stamp_mask;
    } sizes[4] = {
        {0x7FFFF, 15, 4, 0x3FE00, 0x7FF},
        {0x7FFFF, 16, 3, 0x3FF80, 0x7FC},
        {0x7FFFFF, 15, 8, 0x20000, 0x7FF},
        {0x7FFFFF, 16, 7, 0x38000, 0x7FC},
    };
    const auto &s = sizes[(r[0x59] >> 1) & 3];
    gfx.trace_off = (trace_base / 2) * 8;
    gfx.dot_mask = s.dot_mask;
    gfx.stamp_shift = s.stamp_shift;
    gfx.map_shift = s.map_shift;
    gfx.stamp_mask = s.stamp_mask;
    gfx.map_off = (reg16(r, 0x5A) * 4) & s.base_mask;

    mcd->m.run_flags &= ~MCD_RUN_SUB_POLL;
    mcd->m.sub_poll_count = 0;
    r[0x58] = GFX_BUSY;

    gfx.buffer_offset = (uint16_t)((r[0x5D] & 0x1F) * 64 + 57);
    gfx.buffer_start = ((reg16(r, 0x5E) * 8) & 0x7FFC0) | (r[0x61] & 0x3F);

    uint32_t w = reg16(r, 0x62), h = reg16(r, 0x64);
    uint32_t cost = w * h * GFX_DOT_CYCLES;
    if (cost > GFX_STEP_CYCLES) {
        gfx.lines_per_step = (GFX_DOT_CYCLES * w + GFX_STEP_CYCLES - 1) / (GFX_DOT_CYCLES * w);
        cost = w * gfx.lines_per_step * GFX_DOT_CYCLES;
    } else {
        gfx.lines_per_step = h;
    }
    lmcd_event_schedule_s68k(MCD_EV_GFX, cost);
}

// The dot a position shows: 0 outside the map or on stamp 0.
static uint32_t fetch_dot(const uint8_t *area, uint32_t x, uint32_t y, uint32_t keep, uint32_t outside, int big)
{
    if ((x | y) & outside) return 0;
    uint32_t index = (((y & keep) >> gfx.stamp_shift) << gfx.map_shift) | ((x & keep) >> gfx.stamp_shift);
    uint32_t entry = area_word(area, gfx.map_off + 2 * index);
    uint32_t stamp = entry & gfx.stamp_mask;
    if (!stamp) return 0;
    uint32_t o = entry >> 13;
    uint32_t q = (stamp << 8) | gfx.cell_table[big][((y >> 14) & 3) * 32 + ((x >> 14) & 3) * 8 + o] |
                 gfx.dot_table[((y >> 11) & 7) * 64 + ((x >> 11) & 7) * 8 + o];
    return nibble(area, q);
}

static void render_line(uint8_t *area, const uint8_t *r)
{
    bool repeat = r[0x59] & 1;
    int big = (r[0x59] >> 1) & 1;
    uint32_t keep = repeat ? gfx.dot_mask : 0xFFFFFF;
    uint32_t outside = repeat ? 0 : ~gfx.dot_mask & 0xFFFFFF;
    int pm = (r[3] & MCD_MODE_PM) >> 3;
    uint32_t w = reg16(r, 0x62);

    // Register values the sub CPU can write keep every access inside the area; a trace
    // run past the longest operation's end draws nothing.
    if (gfx.trace_off > TRACE_LIMIT) return;
    uint32_t x = area_word(area, gfx.trace_off) << 8;
    uint32_t y = area_word(area, gfx.trace_off + 2) << 8;
    int32_t dx = (int16_t)area_word(area, gfx.trace_off + 4);
    int32_t dy = (int16_t)area_word(area, gfx.trace_off + 6);
    gfx.trace_off += 8;

    // Steps of at most half a dot fetch again only when the position enters another dot
    // (the first dot of a line is always fetched).
    bool reuse = dx >= -1024 && dx <= 1024 && dy >= -1024 && dy <= 1024;
    uint32_t last_x = 0, last_y = 0, dot = 0;
    bool fetched = false;
    uint32_t q = gfx.buffer_start;
    for (uint32_t i = 0; i < w; i++) {
        if (!reuse || !fetched || (x >> 11) != last_x || (y >> 11) != last_y) {
            dot = fetch_dot(area, x, y, keep, outside, big);
            last_x = x >> 11, last_y = y >> 11;
            fetched = true;
        }
        if ((pm == 0 || dot != 0) && (q >> 1) < MCD_WRAM_AREA)
            set_nibble(area, q, gfx.prio_table[pm][nibble(area, q)][dot]);
        x = (x & keep) + (uint32_t)dx;
        y = (y & keep) + (uint32_t)dy;
        q += (q & 7) == 7 ? gfx.buffer_offset : 1;
    }
    gfx.buffer_start += 8;
}

void gfx_update(uint32_t scheduled)
{
    McdState *mcd = Lumo_mcd;
    uint8_t *r = mcd->s68k_regs;
    if (!(r[0x58] & GFX_BUSY)) return;
    uint32_t left = reg16(r, 0x64), step = gfx.lines_per_step, w = reg16(r, 0x62);
    uint32_t n;
    if ((int32_t)(left - step) < 1) {
        mcd->m.run_flags &= ~MCD_RUN_SUB_POLL;
        mcd->m.sub_poll_count = 0;
        r[0x58] &= (uint8_t)~GFX_BUSY;
        set_reg16(r, 0x64, 0);
        if (r[0x33] & 2) lmcd_irq_s68k(1, 1);
        n = left;
    } else {
        set_reg16(r, 0x64, left - step);
        n = step < left ? step : left;
        lmcd_event_schedule(scheduled, MCD_EV_GFX, n * w * GFX_DOT_CYCLES);
    }
    if ((LumoIn.option_word & OPT_CD_GFX) && n) {
        for (uint32_t i = 0; i < n; i++) render_line(mcd->word_ram_area, r);
    }
}

// The context block: the running operation's parameters, its pointers as offsets.
uint32_t gfx_context_save(uint8_t *out)
{
    std::memset(out, 0, MCD_GFX_CONTEXT_SIZE);
    put32(out + 0, gfx.dot_mask);
    out[4] = gfx.stamp_shift;
    out[5] = gfx.map_shift;
    put16(out + 6, gfx.buffer_offset);
    put32(out + 8, gfx.buffer_start);
    put32(out + 12, gfx.trace_off);
    put32(out + 16, gfx.map_off);
    put32(out + 20, gfx.lines_per_step);
    put32(out + 24, gfx.stamp_mask);
    return MCD_GFX_CONTEXT_SIZE;
}

void gfx_context_load(const uint8_t *in)
{
    gfx.dot_mask = get32(in + 0) & 0x7FFFFF;
    gfx.stamp_shift = in[4] & 0x1F;
    gfx.map_shift = in[5] & 0xF;
    gfx.buffer_offset = (uint16_t)get16(in + 6);
    gfx.buffer_start = get32(in + 8);
    // Both pointers stay inside word RAM: the trace may run on by the lines of one
    // operation, the map lies within the 256 KB.
    gfx.trace_off = get32(in + 12);
    if (gfx.trace_off > TRACE_LIMIT) gfx.trace_off &= MCD_WRAM_SIZE - 8;
    gfx.map_off = get32(in + 16) & (MCD_WRAM_SIZE - 2);
    gfx.lines_per_step = get32(in + 20);
    gfx.stamp_mask = get32(in + 24) & 0x7FF;
}
