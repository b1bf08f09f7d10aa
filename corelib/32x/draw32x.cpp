// The 32X VDP's picture: the displayed frame buffer through its line table, in packed
// pixel, direct colour or run length, composed with the Mega Drive's lines. Runs of lines
// are composed at the end of the active display or just before a mid-frame change.
#include "draw32x.h"

#include <cstddef>
#include <cstring>

#include "draw.h"
#include "lumo.h"
#include "lumo32x.h"

int Lumo32xDrawMode;
void *DrawLineDestBase32x = DefOutBuff;
int DrawLineDestIncrement32x;
void *DrawLineDest32x = DefOutBuff;

void LumoDrawSetOutFormat32X(int which)
{
    // The Mega Drive lines stay in the frame buffer, where the 32X composition reads them.
    if (which == OUT_FORMAT_555) {
        HighColBase = LumoDraw2FB_;
        HighColIncrement = FRAME_STRIDE;
        Lumo.est.rendstatus |= RENDER_FRAME_AGAIN;
        Lumo32xDrawMode = 1;
    } else {
        if (which == OUT_FORMAT_8BIT) LumoDrawSetOutBufMD(LumoDraw2FB_, FRAME_STRIDE);
        Lumo32xDrawMode = 2;
    }
}

// A line reads at most 321 words past its entry (run length with a skipped first run) and
// 3 words before it; the banks sit inside the block with at least that much 32X memory on
// either side, so every such read stays inside the block.
enum : size_t {
    BANK_WORDS = 0x10000,
    LINE_READ_AFTER = 0x10000 + 322,
    LINE_READ_BEFORE = 3,
};
static_assert(offsetof(Lumo32xMemory, dram) >= LINE_READ_BEFORE * 2, "room before bank 0");
static_assert(offsetof(Lumo32xMemory, dram) + BANK_WORDS * 2 + LINE_READ_AFTER * 2 <= sizeof(Lumo32xMemory),
              "room after bank 1");

enum : uint16_t { DC_PRIORITY = 0x8000, NATIVE_PRIORITY = 0x0020 };

static inline uint16_t rgb565_of(uint32_t e)
{
    return (uint16_t)(((e << 11) & 0xF800) | ((e << 1) & 0x07C0) | ((e >> 10) & 0x003F));
}

void q32x_convert_palette(uint16_t *native, const uint16_t *pal, int pri)
{
    const uint32_t flip = pri ? DC_PRIORITY : 0;
    for (int i = 0; i < 256; i++) native[i] = rgb565_of(pal[i] ^ flip);
}

static inline int picture_offset(void) { return (240 - rendlines) / 2; }

// Lines s .. s + count - 1 held to the active lines (rendered_lines may come from a state).
static int lines_in_picture(int s, int count)
{
    if (s < 0 || s >= rendlines || count <= 0) return 0;
    return count < rendlines - s ? count : rendlines - s;
}

static inline uint16_t *output_line(int line)
{
    return (uint16_t *)((uint8_t *)DrawLineDestBase32x + (ptrdiff_t)line * (DrawLineDestIncrement32x & ~1));
}

// The Mega Drive's 8-bit line (320 pixel bytes after an 8-byte border).
static inline const uint8_t *md_line(int line) { return HighColBase + (ptrdiff_t)line * HighColIncrement + 8; }

// The displayed bank as words of the whole block (so that the reads around it are too).
static inline size_t bank_base(void)
{
    return offsetof(Lumo32xMemory, dram) / 2 + (Lumo32x.vdp_regs[5] & P32X_FB_FS) * BANK_WORDS;
}
static inline const uint16_t *block_words(void) { return reinterpret_cast<const uint16_t *>(Lumo32xMem); }

// One composed pixel: the 32X's where the Mega Drive shows its backdrop or where the 32X
// pixel has priority; elsewhere the Mega Drive's (already there, or through its palette).
template <bool MERGE> static inline void put(uint16_t *out, uint8_t m, int bg, uint16_t c, bool prio)
{
    if ((m & 0x3F) == bg || prio) *out = c;
    else if (MERGE) *out = HighPal[m];
}

struct LineGeometry {
    bool h32;    // 32-column Mega Drive mode: the 32X picture 3 pixels further right
    bool shift;  // SFT
};

static inline int start_delta(const LineGeometry &g, uint16_t entry)
{
    return (g.h32 ? -3 : 0) + (g.shift && (entry & 0xFF) != 0xFF ? 1 : 0);
}

template <bool MERGE>
static void do_loop_dc(uint16_t *out, const uint8_t *md, uint16_t entry, const LineGeometry &g, int bg)
{
    const uint16_t *p = block_words() + bank_base() + entry + start_delta(g, entry);
    const uint32_t flip = (Lumo32x.vdp_regs[0] & P32X_VDP_PRI) ? DC_PRIORITY : 0;
    for (int x = 0; x < 320; x++) {
        const uint32_t v = p[x];
        const uint16_t c = (uint16_t)(((v << 11) & 0xF800) | ((v << 1) & 0x07C0) | ((v >> 10) & 0x001F));
        put<MERGE>(out + x, md[x], bg, c, ((v ^ flip) & DC_PRIORITY) != 0);
    }
}

// Whether all 8 Mega Drive pixels from md show the backdrop bg (0-0x3F).
static inline bool all_backdrop(const uint8_t *md, uint64_t bg8)
{
    uint64_t m;
    std::memcpy(&m, md, 8);
    return ((m & 0x3F3F3F3F3F3F3F3Full) ^ bg8) == 0;
}

template <bool MERGE>
static void do_loop_pp(uint16_t *out, const uint8_t *md, uint16_t entry, const LineGeometry &g, int bg)
{
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(block_words());
    const size_t first = bank_base() * 2 + (size_t)entry * 2 + (size_t)(ptrdiff_t)start_delta(g, entry);
    const uint16_t *pal = Lumo32xMem->pal_native;
    auto pixel = [&](int x) {
        const uint16_t c = pal[bytes[(first + (size_t)x) ^ 1]];
        put<MERGE>(out + x, md[x], bg, c, (c & NATIVE_PRIORITY) != 0);
    };
    int x = 0;
    if (first & 1) pixel(x++);
    // Groups of 8 from an even byte (pixel x + i at q[i ^ 1]); where the Mega Drive shows
    // its backdrop under all 8, every 32X pixel shows.
    const uint64_t bg8 = 0x0101010101010101ull * (uint64_t)(bg & 0x3F);
    const bool backdrop_ok = bg >= 0 && bg <= 0x3F;
    for (; x + 8 <= 320; x += 8) {
        const uint8_t *q = bytes + first + (size_t)x;
        if (backdrop_ok && all_backdrop(md + x, bg8)) {
            for (int i = 0; i < 8; i++) out[x + i] = pal[q[i ^ 1]];
        } else {
            for (int i = 0; i < 8; i++) pixel(x + i);
        }
    }
    for (; x < 320; x++) pixel(x);
}

template <bool MERGE>
static void do_loop_rl(uint16_t *out, const uint8_t *md, uint16_t entry, const LineGeometry &g, int bg)
{
    const uint16_t *p = block_words() + bank_base() + entry;
    const uint16_t *pal = Lumo32xMem->pal_native;
    int16_t carry = (int16_t)((g.h32 ? 3 : 0) - (g.shift && (entry & 0xFF) != 0xFF ? 1 : 0));
    int x = 0;
    while (x < 320) {
        const uint16_t w = *p++;
        carry = (int16_t)(carry + (w >> 8) + 1);
        if (carry <= 0) continue;
        const uint16_t c = pal[w & 0xFF];
        const bool prio = (c & NATIVE_PRIORITY) != 0;
        for (; carry > 0 && x < 320; carry--, x++) put<MERGE>(out + x, md[x], bg, c, prio);
    }
}

typedef void (*LoopFn)(uint16_t *, const uint8_t *, uint16_t, const LineGeometry &, int);

void LumoDraw32xLayer(int offs, int count, int backdrop)
{
    const int s = (int)Lumo32x.rendered_lines;
    count = lines_in_picture(s, count);
    if (!Lumo32xMem || !count) return;
    const bool merge = Lumo32xDrawMode == 2;
    if (merge) LumoDrawUpdateHighPal();
    LoopFn loop;
    switch (Lumo32x.vdp_regs[0] & P32X_VDP_MODE) {
    case 2: loop = merge ? do_loop_dc<true> : do_loop_dc<false>; break;
    case 1:
    case 3:
        if (Lumo32x.pal_dirty) {
            q32x_convert_palette(Lumo32xMem->pal_native, Lumo32xMem->pal, Lumo32x.vdp_regs[0] & P32X_VDP_PRI);
            Lumo32x.pal_dirty = 0;
        }
        if ((Lumo32x.vdp_regs[0] & P32X_VDP_MODE) == 1) loop = merge ? do_loop_pp<true> : do_loop_pp<false>;
        else loop = merge ? do_loop_rl<true> : do_loop_rl<false>;
        break;
    default: return;
    }
    const LineGeometry g = {!vdp_is_h40(Lumo.video), (Lumo32x.vdp_regs[1] & P32X_VDP_SFT) != 0};
    const uint16_t *table = block_words() + bank_base();
    const int step = DrawLineDestIncrement32x & ~1;
    uint8_t *out = (uint8_t *)DrawLineDest32x;
    for (int i = 0; i < count; i++) {
        const int n = s + i;
        loop((uint16_t *)out, md_line(offs + n), table[n & 0xFF], g, backdrop);
        out += step;
    }
    DrawLineDest32x = out;
}

void LumoDraw32xLayerMdOnly(int offs, int count)
{
    LumoDrawUpdateHighPal();
    const int s = (int)Lumo32x.rendered_lines;
    count = lines_in_picture(s, count);
    for (int i = 0; i < count; i++) {
        const uint8_t *md = md_line(offs + s + i);
        uint16_t *out = output_line(offs + s + i);
        for (int x = 0; x < 320; x++) out[x] = HighPal[md[x]];
    }
}

void Lumo32xRenderSync(int last_line)
{
    if (!Lumo32xDrawMode || LumoIn.skip_frame || !Lumo32xMem) return;
    const int s = (int)Lumo32x.rendered_lines;
    const int count = lines_in_picture(s, last_line - s + 1);
    if (!count) return;
    const int offs = picture_offset();
    // The next line's place comes from the line number, so that runs left to the Mega
    // Drive picture (blank mode) do not shift the later ones.
    DrawLineDest32x = output_line(offs + s);
    if (Lumo32x.vdp_regs[0] & P32X_VDP_MODE) LumoDraw32xLayer(offs, count, Lumo.video.reg[7] & 0x3F);
    else if (Lumo32xDrawMode == 2) LumoDraw32xLayerMdOnly(offs, count);
}

enum : uint64_t { LINE_RECIPROCAL = 8792155 };  // 2^32 / 488.5

void Lumo32xDrawSync(Sh2Context *sh2)
{
    if (!sh2 || (LumoIn.option_word & OPT_FULL_FRAME) || LumoIn.skip_frame) return;
    const int64_t t = (int32_t)(sh2_cycles_to_m68k_now(sh2) - Lumo.m68k_frame_start);
    if (t < 0) return;
    int64_t line = (int64_t)(((uint64_t)t * LINE_RECIPROCAL) >> 32);
    if (t - ((line * 977) >> 1) < 50) line--;
    if (line > rendlines - 1) line = rendlines - 1;
    if (line < (int64_t)Lumo32x.rendered_lines) return;  // already composed: the picture never goes back up
    LumoDrawSync((int)line, 0, 0);
    Lumo32xRenderSync((int)line);
    Lumo32x.rendered_lines = (uint32_t)line + 1;
}

void Lumo32xDrawFrameStart(void)
{
    if (Lumo32xDrawMode != 2) Lumo.est.rendstatus |= RENDER_FRAME_AGAIN;
    DrawLineDest32x = output_line(picture_offset());
}

void LumoDrawSetOutBuf32X(void *buf, int increment)
{
    DrawLineDestBase32x = buf ? buf : (void *)DefOutBuff;
    DrawLineDestIncrement32x = buf ? increment : 0;
    if (Lumo32xDrawMode != 2) LumoDrawSetOutBufMD(buf, increment);
}
