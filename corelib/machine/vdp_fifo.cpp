// The VDP's access slots and the queue of transfers waiting for them.
#include "vdp_fifo.h"

#include <cstring>

#include "draw.h"
#include "fm68k.h"
#include "lumo.h"

// Keeps account of when the VDP can reach its memory and how long the 68000 has to wait for it.
// LumoVideoInit builds tables between line cycles and access slots, and LumoVideoFIFOMode picks
// the pair for the line width and blanking. LumoVideoFIFOWrite queues transfers as slot counts,
// LumoVideoFIFOSync uses up the slots that have passed, and LumoVideoFIFODrain uses coming ones
// and returns the wait. The callers move the data themselves. Slots count from the line's start,
// so LumoVideoFIFOHint has to restart them for a new line.
VdpFIFORecord VdpFIFO;

// Indexed by line cycle / 2.
uint8_t hcounts_32[488], hcounts_40[488];
uint16_t vdpcyc2sl_32_ac[488], vdpcyc2sl_32_bl[488], vdpcyc2sl_40_ac[488], vdpcyc2sl_40_bl[488];
// The half cycle at which each slot begins, for two lines plus entry 0 and one past the end. A
// blank line loses its refresh slots: 171 - 5 = 166 in H32, 210 - 6 = 204 in H40.
uint16_t vdpsl2cyc_32_ac[16 * 2 + 2], vdpsl2cyc_32_bl[166 * 2 + 2];
uint16_t vdpsl2cyc_40_ac[18 * 2 + 2], vdpsl2cyc_40_bl[204 * 2 + 2];

// H counter values of the outside access slots of an active line, and of the refresh slots a
// blank line cannot use, in the order the line reaches them.
static const uint8_t dmaslots32[] = {145, 243, 2, 10, 18, 34, 42, 50, 66, 74, 82, 98, 106, 114, 129, 130};
static const uint8_t dmaslots40[] = {232, 2, 10, 18, 34, 42, 50, 66, 74, 82, 98, 106, 114, 130, 138, 146, 161, 162};
static const uint8_t refslots32[] = {250, 26, 58, 90, 122};
static const uint8_t refslots40[] = {250, 26, 58, 90, 122, 154};

struct HcTableSpec {
    float divisor;  // line cycles per H counter step, times two
    int start, top, jump;
    const uint8_t *dma;
    int ndma;
    const uint8_t *ref;
    int nref;
    uint8_t *hcounts;
    uint16_t *cyc2sl_ac, *cyc2sl_bl, *sl2cyc_ac, *sl2cyc_bl;
};

// Records slot n at half cycle i and gives the entries since the previous slot the count reached
// before it. Slots number from 1; a count of 0 means none reached yet.
static void fill_slots(uint16_t *cyc2sl, uint16_t *sl2cyc, int &n, int &prev, int i)
{
    n++;
    sl2cyc[n] = (uint16_t)i;
    for (int j = prev; j < i; j++) cyc2sl[j] = (uint16_t)(n - 1);
    prev = i;
}

static void finish_slots(uint16_t *cyc2sl, uint16_t *sl2cyc, int n, int prev)
{
    for (int j = prev; j < 244; j++) cyc2sl[j] = (uint16_t)n;
    for (int j = 244; j < 488; j++) cyc2sl[j] = (uint16_t)(cyc2sl[j - 244] + n);
    // Runs to 2 * n + 1 because LumoVideoFIFORead looks up the slot after the last count. That
    // entry is built from one filled earlier in this loop, so the order has to ascend.
    for (int s = n + 1; s <= 2 * n + 1; s++) sl2cyc[s] = (uint16_t)(sl2cyc[s - n] + 244);
}

static void build_one(const HcTableSpec &t)
{
    for (int i = 0; i < 244; i++) {
        // 2 * i is the line cycle. In H40, i = 100 gives 165 + 86 = 251, past 182, so 46 is added;
        // 297 is stored as 41.
        float f = (float)(2 * i) / t.divisor + (float)t.start;
        int h = (int)f;
        if (h > t.top) h += t.jump;
        t.hcounts[i] = t.hcounts[i + 244] = (uint8_t)h;
    }
    int a = 0, b = 0, pa = 0, pb = 0, ci = 0, ri = 0;
    for (int i = 0; i < 244; i++) {
        const uint8_t h = t.hcounts[i];
        // Neighbouring half cycles can share an H value; the first of them marks the slot.
        if (i > 0 && h == t.hcounts[i - 1]) continue;
        if (ci < t.ndma && h == t.dma[ci]) {
            fill_slots(t.cyc2sl_ac, t.sl2cyc_ac, a, pa, i);
            ci++;
        }
        if (ri < t.nref && h == t.ref[ri]) ri++;
        else fill_slots(t.cyc2sl_bl, t.sl2cyc_bl, b, pb, i);
    }
    finish_slots(t.cyc2sl_ac, t.sl2cyc_ac, a, pa);
    finish_slots(t.cyc2sl_bl, t.sl2cyc_bl, b, pb);
}

void LumoVideoInit(void)
{
    const HcTableSpec h32 = {488.0f / 171.0f,
                             133,
                             147,
                             85,
                             dmaslots32,
                             16,
                             refslots32,
                             5,
                             hcounts_32,
                             vdpcyc2sl_32_ac,
                             vdpcyc2sl_32_bl,
                             vdpsl2cyc_32_ac,
                             vdpsl2cyc_32_bl};
    const HcTableSpec h40 = {488.0f / 210.0f,
                             165,
                             182,
                             46,
                             dmaslots40,
                             18,
                             refslots40,
                             6,
                             hcounts_40,
                             vdpcyc2sl_40_ac,
                             vdpcyc2sl_40_bl,
                             vdpsl2cyc_40_ac,
                             vdpsl2cyc_40_bl};
    build_one(h32);
    build_one(h40);
    std::memset(&VdpFIFO, 0, sizeof VdpFIFO);
    LumoVideoFIFOMode(0, 1);
}

// A line kind is chosen before any queue work (a cleared record has none).
static inline void ensure_tables(void)
{
    if (!VdpFIFO.fifo_cyc2sl) LumoVideoFIFOMode(0, vdp_is_h40(Lumo.video));
}

int vdp_line_cycle(void) { return (int)(lumo_m68k_now() - Lumo.m68k_line_start); }

// A line cycle as a table index: the tables cover two lines.
static inline int half(int cycles)
{
    // Cycle 200 is index 100. Cycles outside both lines are clamped to the first or last entry.
    int i = cycles / 2;
    return i < 0 ? 0 : i > 487 ? 487 : i;
}

uint8_t vdp_hcounter(int cycle)
{
    const uint8_t *h = VdpFIFO.fifo_hcounts ? VdpFIFO.fifo_hcounts : hcounts_40;
    return h[half(cycle)];
}

void vdp_fifo_status(void)
{
    VdpFIFORecord &f = VdpFIFO;
    uint32_t &st = Lumo.video.status;
    // Four words fit in the FIFO itself, so writes no longer hold the 68000. The busy flag stays
    // if a fill is armed or a background transfer queued.
    if (f.fifo_total <= 4) {
        if (st & (VDP_ST_FILL_ARMED | VDP_ST_FILL_QUEUED)) {
            st &= ~VDP_ST_WRITES_QUEUED;
        } else {
            st &= ~(VDP_ST_WRITES_QUEUED | VDP_ST_DMA_BUSY);
            Lumo.video.command &= ~VDP_CMD_DMA;
        }
    }
    if (f.fifo_qx == 0) {
        // An armed fill is busy with nothing queued, as it still waits for its data word.
        if (st & VDP_ST_FILL_ARMED) {
            st &= ~VDP_ST_READ_WAITS;
        } else {
            st &= ~(VDP_ST_DMA_BUSY | VDP_ST_READ_WAITS | VDP_ST_FILL_QUEUED);
            Lumo.video.command &= ~VDP_CMD_DMA;
        }
    }
}

// Uses x slots of the oldest entry; an entry with none left goes.
static void consume_head(uint32_t x)
{
    VdpFIFORecord &f = VdpFIFO;
    uint32_t &e = f.fifo_queue[f.fifo_ql];
    // An entry is the slots left, shifted by 3, with the kind in the low bits.
    const uint32_t k = e >> 3, b = e & FQ_BYTE;
    if (!(e & FQ_BGDMA)) {
        // A byte-access word takes two slots, and an odd k means that its first half is done: k =
        // 5 with x = 1 ends a word, k = 4 with x = 1 does not. Background transfers hold no FIFO
        // words and stay out of the total.
        uint32_t words = (x + (b & k)) >> b;
        f.fifo_total = words < f.fifo_total ? f.fifo_total - words : 0;
    }
    if (k > x) {
        e -= x << 3;
    } else {
        e = 0;
        f.fifo_ql = (f.fifo_ql + 1) & 7;
        f.fifo_qx--;
    }
    f.fifo_slot = (uint16_t)(f.fifo_slot + x);
}

void LumoVideoFIFOSync(int cycles)
{
    VdpFIFORecord &f = VdpFIFO;
    ensure_tables();
    // Negative when a drain has already used slots ahead of time; the loop then does nothing until
    // the beam has caught up.
    int s = (int)f.fifo_cyc2sl[half(cycles)] - (int)f.fifo_slot;
    while (s > 0 && f.fifo_qx) {
        const uint32_t k = f.fifo_queue[f.fifo_ql] >> 3;
        const uint32_t x = k < (uint32_t)s ? k : (uint32_t)s;
        consume_head(x);
        s -= (int)x;
    }
    vdp_fifo_status();
}

static inline bool head_matches(int mask)
{
    const VdpFIFORecord &f = VdpFIFO;
    return f.fifo_qx && (f.fifo_queue[f.fifo_ql] & (uint32_t)mask);
}

// Runs the queue ahead until no more than level words remain and no entry of a kind in mask is at
// its head. Returns the cycles this takes, at most to the line's end.
int LumoVideoFIFODrain(int level, int cycles, int mask)
{
    VdpFIFORecord &f = VdpFIFO;
    const uint32_t lv = (uint32_t)level;
    ensure_tables();
    if (f.fifo_qx == 0 || (f.fifo_total <= lv && !head_matches(mask))) return 0;
    int t = cycles;
    while (f.fifo_slot < f.fifo_maxslot && f.fifo_qx && (f.fifo_total > lv || head_matches(mask))) {
        const uint32_t e = f.fifo_queue[f.fifo_ql];
        const uint32_t k = e >> 3, b = e & FQ_BYTE;
        uint32_t target;
        if (e & (uint32_t)mask) {
            target = f.fifo_slot + k;
        } else {
            // Slots for the surplus words, less one for a word half done: 6 words, level 4 and k =
            // 11 need 2 * 2 - 1 = 3.
            uint32_t want = f.fifo_total > lv ? ((f.fifo_total - lv) << b) - (b & k) : 0;
            target = f.fifo_slot + (want < k ? want : k);
        }
        if (target > f.fifo_maxslot) target = f.fifo_maxslot;
        uint32_t x = target - f.fifo_slot;
        if (x > k) x = k;
        consume_head(x);
        t = 2 * f.fifo_sl2cyc[f.fifo_slot];
    }
    // The line ended first. The status flags that stay set let LumoVideoFIFOHint carry on in the
    // next line.
    if (f.fifo_qx && (f.fifo_total > lv || head_matches(mask))) t = VDP_LINE_CYCLES;
    vdp_fifo_status();
    return t > cycles ? t - cycles : 0;
}

// The ring holds eight entries: a ninth waits for the oldest to be done (to the line's end
// at most, where what is left of it is given up).
static int make_room(int cycles)
{
    VdpFIFORecord &f = VdpFIFO;
    const uint32_t e = f.fifo_queue[f.fifo_ql];
    int w;
    if (e & FQ_BGDMA) {
        // With the level at the current total no word has to go, so the mask alone drives the
        // drain.
        w = LumoVideoFIFODrain((int)f.fifo_total, cycles, FQ_BGDMA);
    } else {
        const uint32_t k = e >> 3, b = e & FQ_BYTE, words = (k + b) >> b;
        w = LumoVideoFIFODrain(words < f.fifo_total ? (int)(f.fifo_total - words) : 0, cycles, 0);
    }
    if (f.fifo_qx == 8) consume_head(f.fifo_queue[f.fifo_ql] >> 3);
    return w;
}

int LumoVideoFIFOWrite(int count, int kind, uint32_t clear, uint32_t set)
{
    VdpFIFORecord &f = VdpFIFO;
    uint32_t &st = Lumo.video.status;
    ensure_tables();
    const int c = vdp_line_cycle();
    int busy = 0, wait = 0;
    if (f.fifo_qx > 5 || (st & VDP_ST_FILL_QUEUED)) {
        LumoVideoFIFOSync(c);
        // busy marks a background transfer at the end of the queue; new entries go in front of it.
        busy = (st & VDP_ST_FILL_QUEUED) && f.fifo_qx ? 1 : 0;
    }
    st = set | (st & ~clear);
    if (!(kind & FQ_BGDMA)) f.fifo_total += (uint32_t)count;
    // An idle queue does not follow the beam, so its slot position is set anew.
    if (f.fifo_qx == 0) f.fifo_slot = f.fifo_cyc2sl[half(c + 7)];

    // Three byte-access words give 48, which is 6 slots above the three kind bits.
    const uint32_t slots = (uint32_t)count << ((kind & FQ_BYTE) ? 4 : 3);
    uint32_t last = (f.fifo_ql + f.fifo_qx - 1 - (uint32_t)busy) & 7;
    // An entry of the same kind grows instead of taking another place in the ring.
    if (f.fifo_qx > (uint32_t)busy && f.fifo_queue[last] && (f.fifo_queue[last] & 7) == (uint32_t)kind) {
        f.fifo_queue[last] += slots;
    } else {
        if (f.fifo_qx == 8) {
            wait = make_room(c);
            busy = (st & VDP_ST_FILL_QUEUED) && f.fifo_qx ? busy : 0;
        }
        uint32_t x = (f.fifo_ql + f.fifo_qx - (uint32_t)busy) & 7;
        if (busy) f.fifo_queue[(x + 1) & 7] = f.fifo_queue[x];
        f.fifo_queue[x] = slots | (uint32_t)kind;
        f.fifo_qx++;
    }

    // The queue may not be synced, so slots passed since are allowed for at two a word. With 6
    // words queued, 4 passed slots give a limit of 6 and no wait; 2 give 5, and the queue is
    // drained to 4.
    if ((st & VDP_ST_WRITES_QUEUED) && (int)f.fifo_total > 4 + ((int)f.fifo_cyc2sl[half(c)] - (int)f.fifo_slot) / 2)
        wait += LumoVideoFIFODrain(4, c + wait, 0);
    return wait;
}

int LumoVideoFIFORead(void)
{
    VdpFIFORecord &f = VdpFIFO;
    ensure_tables();
    int c = vdp_line_cycle();
    int w = 0;
    if (f.fifo_qx) {
        w = LumoVideoFIFODrain(0, c, FQ_BGDMA);
        if (f.fifo_qx) {
            Lumo.video.status |= VDP_ST_READ_WAITS;
            return w;
        }
    }
    c += w;
    const int n = f.fifo_cyc2sl[half(c)] + 1;
    f.fifo_slot = (uint16_t)n;
    // c already contains w, so w is added back: from cycle 100 with w = 20 and the next slot at
    // 130, the result is 30.
    return w + 2 * f.fifo_sl2cyc[n] - c;
}

int LumoVideoFIFOHint(void)
{
    VdpFIFORecord &f = VdpFIFO;
    // Has to come before the waits below, since a drain stops once fifo_slot reaches fifo_maxslot.
    f.fifo_slot = 0;
    if (draw_next_line == (int)Lumo.m.scanline && !(Lumo.video.status & VDP_ST_VBLANK)) LumoDrawRefreshSprites();
    if (Lumo.video.status & VDP_ST_WRITES_QUEUED) return LumoVideoFIFODrain(4, vdp_line_cycle(), 0);
    if (Lumo.video.status & VDP_ST_READ_WAITS) return LumoVideoFIFORead();
    return 0;
}

int LumoVideoFIFOMode(int active, int h40)
{
    VdpFIFORecord &f = VdpFIFO;
    // During vertical blanking the blank-line slots apply even with the display on.
    active = active && !(Lumo.video.status & VDP_ST_BEAM_VBLANK);
    int pos = 0;
    // The queue is run up to the current cycle with the old tables before they are exchanged.
    if (f.fifo_maxslot) {
        const int c = vdp_line_cycle();
        LumoVideoFIFOSync(c);
        pos = half(c);
    }
    if (h40) {
        f.fifo_cyc2sl = active ? vdpcyc2sl_40_ac : vdpcyc2sl_40_bl;
        f.fifo_sl2cyc = active ? vdpsl2cyc_40_ac : vdpsl2cyc_40_bl;
        f.fifo_hcounts = hcounts_40;
    } else {
        f.fifo_cyc2sl = active ? vdpcyc2sl_32_ac : vdpcyc2sl_32_bl;
        f.fifo_sl2cyc = active ? vdpsl2cyc_32_ac : vdpsl2cyc_32_bl;
        f.fifo_hcounts = hcounts_32;
    }
    f.fifo_slot = f.fifo_cyc2sl[pos];
    // The count at the next line's first half cycle: 18 for an active H40 line, 1 + 204 = 205 for
    // a blank one.
    f.fifo_maxslot = f.fifo_cyc2sl[244];
    return f.fifo_maxslot;
}
