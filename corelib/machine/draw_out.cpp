// Line finalisation: CRAM to RGB565 with the shadow and highlight quarters, the RGB565 and
// 8-bit finalisers (H32 placement and scaling, the 8-bit machines' widths), the palette
// snapshots of the 8-bit output, the backdrop-colour DMA and the buffer setters.
#include <cstring>

#include "draw.h"
#include "lumo.h"
#include "lumo_systems.h"

// Turns each finished line of palette indices into output pixels and decides where lines are drawn
// and sent. LumoDrawSetOutFormat picks the finaliser and resets the buffers, the buffer setters
// then aim the pointers, and the line renderer calls FinalizeLine once per line. The top two bits
// of an index choose a quarter of HighPal: highlight or shadow, or in the 8-bit output a palette
// copy taken during the frame. A backdrop-colour DMA in progress replaces whole RGB565 lines, and
// its position is carried from line to line.
uint8_t DefHighCol[LINE_BUF_SIZE];
uint16_t DefOutBuff[640];
uint8_t LumoDraw2FB_[FRAME_BUF_SIZE];
uint8_t *HighColBase = DefHighCol;
int HighColIncrement;
void *DrawLineDestBase = DefOutBuff;
// Zero means there is no separate output line: FinalizeLine555 does nothing then, and
// FinalizeLine8bit works in place.
int DrawLineDestIncrement;
uint8_t *DrawLineBuf = DefHighCol;
void *DrawLineDest = DefOutBuff;
uint8_t *Draw2Buf = LumoDraw2FB_;
int Draw2Stride = FRAME_STRIDE;
// In shadow mode 0x00 and 0xC0 start the normal colours, 0x40 the highlighted and 0x80 the
// shadowed ones.
uint16_t HighPal[0x100];
uint16_t HighPalSnap[4][0x40];
int HighPalCopies;
FinalizeLineFn FinalizeLine;

const uint16_t *BgcDMAbase;
uint32_t BgcDMAmask, BgcDMAsrc;
// BgcDMAlen counts the words left, those spent in blanking included; BgcDMAoffs is the pixel where
// the run starts on the next line.
int BgcDMAlen, BgcDMAoffs;

static int pal_copy_line;  // the line of the last palette copy

void memset32(void *dst, uint32_t value, int count)
{
    uint8_t *d = (uint8_t *)dst;
    for (int i = 0; i < count; i++) std::memcpy(d + 4 * i, &value, 4);
}

// Colours ------------------------------------------------------------------------------------
static uint16_t cram_to_rgb565_nofill(uint16_t c)
{
    return (uint16_t)(((c << 12) & 0xE000) | ((c << 3) & 0x0700) | ((c >> 7) & 0x001C));
}

uint16_t cram_to_rgb565(uint16_t c)
{
    uint32_t v = cram_to_rgb565_nofill(c);
    // The two steps fill each field's empty low bits from the channel's own level, so that red 0
    // to 7 becomes 0, 6, 10, 14, 17, 21, 25 and 29 of 31.
    v |= (v >> 4) & 0x0841;
    v |= ((((v >> 3) | (v >> 2)) & (v ^ 0x0841)) << 1) & 0x1082;
    return (uint16_t)v;
}

static void convert_64(uint16_t *to, const uint16_t *cram)
{
    for (int i = 0; i < 0x40; i++) to[i] = cram_to_rgb565(cram[i]);
}

// Highlight and shadow quarters from the normal colours at 0x00-0x3F.
static void build_sh_quarters(void)
{
    for (int i = 0; i < 0x40; i++) {
        // Half of each channel, masked so that no bit falls into its neighbour. Highlight adds a
        // constant half: white 0xEF5D gives 0x738E + 0x7BCF, white again, and black turns grey.
        // Shadow adds one step to channels that are not zero, so black stays black and white
        // becomes 0x8410.
        const uint32_t s = (HighPal[i] >> 1) & 0x738E;
        HighPal[0x40 | i] = (uint16_t)(s + 0x7BCF);
        HighPal[0x80 | i] = (uint16_t)(s + ((s | s >> 1 | s >> 2) & 0x1082));
    }
}

void LumoDoHighPal555(int sh)
{
    convert_64(HighPal, LumoMem.cram);
    std::memcpy(&HighPal[0xC0], HighPal, 0x40 * 2);
    Lumo.m.palette_dirty = 0;
    if (sh) build_sh_quarters();
}

void LumoDrawUpdateHighPal(void)
{
    if (!Lumo.m.palette_dirty) return;
    int sh = (Lumo.video.reg[12] & VDP_R12_SHADOW) != 0;
    const int copies = (Lumo.est.rendstatus & RENDER_PAL_COPIES) ? HighPalCopies : 0;
    if (LumoIn.hardware & HW_SMS) {
        LumoSystems.ms.update_palette();  // the 8-bit machines convert their own palette
        return;
    } else if (FinalizeLine == FinalizeLine8bit) {
        for (int q = 0; q <= copies && q < 4; q++) convert_64(&HighPal[q * 0x40], HighPalSnap[q]);
        if (sh && !copies) build_sh_quarters();
        // 2 means the snapshots hold the latest colours. A 1 stays, because FinalizeLine8bit has
        // yet to take that change.
        if (Lumo.m.palette_dirty == 2) Lumo.m.palette_dirty = 0;
    } else {
        if ((LumoIn.option_word & OPT_FULL_FRAME) || copies) sh = 0;
        LumoDoHighPal555(sh);
    }
    // With neither shadow nor copies all quarters are alike, so the top bits of an index change
    // nothing.
    if (!sh && !copies)
        for (int q = 1; q < 4; q++) std::memcpy(&HighPal[q * 0x40], HighPal, 0x40 * 2);
    // Written last, as the fills above would overwrite these two entries.
    HighPal[0xE0] = 0x0000;
    HighPal[0xF0] = 0xFFFF;
}

// Line geometry ------------------------------------------------------------------------------
struct LineShape {
    int from;   // first pixel of the line buffer
    int width;  // pixels
};

static LineShape line_shape(void)
{
    const uint32_t eight_bit = HW_SMS | HW_GG | HW_SG | HW_SC;
    if (LumoIn.hardware & eight_bit) {
        if ((LumoIn.hardware & HW_GG) && (Lumo.m.version & 0x02)) return {0, 160};
        if ((LumoIn.hardware & HW_SMS) && (Lumo.video.reg[0] & 0x20))  // left column blanked
            return {8, 248};
        return {0, 256};
    }
    if (Lumo.est.rendstatus & RENDER_H32) return {0, 256};
    return {0, 320};
}

// The shared bits plus half of the differing ones; the mask drops the bit each channel would shift
// into the next. 0xFFFF and 0 give 0x7BEF.
static inline uint16_t avg565(uint16_t x, uint16_t y) { return (uint16_t)((x & y) + (((x ^ y) >> 1) & 0x7BEF)); }

// 4 pixels a b c d into 5 by the scaling mode; 256 pixels become 320.
static void scale_4_to_5(uint16_t *d, const uint16_t *s, int n, int mode)
{
    // The last pixel of the group before; it starts as the first pixel, so the left edge blends
    // with itself.
    uint16_t p = s[0];
    for (int i = 0; i + 4 <= n; i += 4, s += 4, d += 5) {
        const uint16_t a = s[0], b = s[1], c = s[2], e = s[3];
        switch (mode) {
        case 0: d[0] = a, d[1] = b, d[2] = b, d[3] = c; break;
        case 1: d[0] = a, d[1] = b, d[2] = avg565(b, c), d[3] = c; break;
        case 2: d[0] = a, d[1] = avg565(a, b), d[2] = avg565(b, c), d[3] = c; break;
        default:
            d[0] = avg565(avg565(p, a), a), d[1] = avg565(a, b), d[2] = avg565(b, c);
            d[3] = avg565(c, avg565(c, e));
            break;
        }
        d[4] = e;
        p = e;
    }
}

// 160 pixels doubled to 320.
static void scale_1_to_2(uint16_t *d, const uint16_t *s, int n, int mode)
{
    uint16_t p = s[0];
    for (int i = 0; i + 2 <= n; i += 2, s += 2, d += 4) {
        const uint16_t a = s[0], b = s[1];
        if (mode < 2) d[0] = a, d[1] = a, d[2] = b, d[3] = b;
        else d[0] = avg565(p, a), d[1] = a, d[2] = avg565(a, b), d[3] = b;
        p = b;
    }
}

// A converted line of width pixels into the output line: placed, centred or scaled.
static void place_line(uint16_t *dst, const uint16_t *src, int width)
{
    const uint32_t rs = Lumo.est.rendstatus;
    if (width == 320) {
        std::memcpy(dst, src, 320 * 2);
    } else if (rs & RENDER_H32_SCALE) {
        // Mode 0 gives a b b c d, the same pattern as widen_bytes_4_to_5, so the kept index line
        // matches the colours pixel for pixel.
        const int mode = (rs & RENDER_KEEP_SCALED) ? 0 : (LumoIn.h32_scale_mode & 3);
        if (width == 160) scale_1_to_2(dst, src, width, mode);
        else scale_4_to_5(dst, src, width, mode);
    } else {
        const int col = (rs & RENDER_H32_CENTRE) ? (width == 256 ? 32 : (320 - width) / 2) : 0;
        std::memcpy(dst + col, src, (size_t)width * 2);
    }
}

// 8-bit a b c d into a b b c d (the scaled line kept for composition).
static void widen_bytes_4_to_5(uint8_t *d, const uint8_t *s, int n, uint8_t orv)
{
    for (int i = 0; i + 4 <= n; i += 4, s += 4, d += 5) {
        d[0] = s[0] | orv, d[1] = s[1] | orv, d[2] = s[1] | orv, d[3] = s[2] | orv;
        d[4] = s[3] | orv;
    }
}

// Finalisers ---------------------------------------------------------------------------------
// Palette indices to colours through HighPal, eight at a time (width is a multiple of 8);
// eight equal indices, as a backdrop or a plain area gives, take one look-up.
static void convert_pixels(uint16_t *to, const uint8_t *px, int width)
{
    for (int i = 0; i < width; i += 8, px += 8, to += 8) {
        uint64_t eight;
        std::memcpy(&eight, px, 8);
        if (eight == px[0] * 0x0101010101010101ull) {
            const uint64_t c = HighPal[px[0]] * 0x0001000100010001ull;
            std::memcpy(to, &c, 8);
            std::memcpy(to + 4, &c, 8);
            continue;
        }
        to[0] = HighPal[px[0]], to[1] = HighPal[px[1]], to[2] = HighPal[px[2]], to[3] = HighPal[px[3]];
        to[4] = HighPal[px[4]], to[5] = HighPal[px[5]], to[6] = HighPal[px[6]], to[7] = HighPal[px[7]];
    }
}

static void bgc_dma_line(uint16_t *out);

void FinalizeLine555(int sh, int line)
{
    (void)sh, (void)line;
    if (!DrawLineDestIncrement) return;
    uint16_t *dst = (uint16_t *)DrawLineDest;
    if (Lumo.est.rendstatus & RENDER_BGC_DMA) {
        bgc_dma_line(dst);
        return;
    }
    // Done for each line, so a colour change during the frame shows from this line on.
    LumoDrawUpdateHighPal();
    const LineShape s = line_shape();
    const uint8_t *px = DrawLineBuf + 8 + s.from;
    // A whole line goes straight into the output unless the two buffers overlap.
    const uintptr_t out = (uintptr_t)dst, in = (uintptr_t)px;
    if (s.width == 320 && (out >= in + 320 || out + 640 <= in)) {
        convert_pixels(dst, px, 320);
        return;
    }
    uint16_t conv[320];
    convert_pixels(conv, px, s.width);
    if (s.width != 320 &&
        (Lumo.est.rendstatus & (RENDER_H32_SCALE | RENDER_KEEP_SCALED)) == (RENDER_H32_SCALE | RENDER_KEEP_SCALED)) {
        // The indices are widened over themselves, so they need a copy, and this must follow the
        // conversion, which still reads the narrow line.
        uint8_t tmp[256];
        std::memcpy(tmp, px, (size_t)s.width);
        widen_bytes_4_to_5(DrawLineBuf + 8, tmp, s.width, 0);
    }
    place_line(dst, conv, s.width);
}

void FinalizeLine8bit(int sh, int line)
{
    uint32_t &rs = Lumo.est.rendstatus;
    if (Lumo.m.palette_dirty == 1) {
        if (HighPalCopies < 3 && (!(rs & RENDER_PAL_COPIES) || line - pal_copy_line > 3)) {
            HighPalCopies++;
            rs |= RENDER_PAL_COPIES;
            pal_copy_line = line;
        }
        std::memcpy(HighPalSnap[HighPalCopies], LumoMem.cram, sizeof HighPalSnap[0]);
        Lumo.m.palette_dirty = 2;
    }
    const LineShape s = line_shape();
    // Copy 2 becomes 0x80, the third quarter of HighPal. In shadow mode bits 6 and 7 already carry
    // shadow and highlight, so no copy number goes in.
    const uint8_t orv = (!sh && (rs & RENDER_PAL_COPIES)) ? (uint8_t)(HighPalCopies << 6) : 0;
    if (!DrawLineDestIncrement) {
        // The line stays where it was drawn: in the 8-bit frame that the host's conversion
        // and the 32X composition read, so it takes its palette copy's bits there.
        if (orv)
            for (int i = 0; i < s.width; i++) DrawLineBuf[8 + s.from + i] |= orv;
        return;
    }
    const uint8_t *px = DrawLineBuf + 8 + s.from;
    uint8_t *dst = (uint8_t *)DrawLineDest;
    if ((rs & RENDER_H32_SCALE) && s.width != 320) {
        if (s.width == 160) {
            for (int i = 0; i < 160; i++) dst[2 * i] = dst[2 * i + 1] = px[i] | orv;
        } else {
            widen_bytes_4_to_5(dst, px, s.width, orv);
        }
        return;
    }
    if (rs & RENDER_H32_CENTRE) dst += (320 - s.width) / 2;
    for (int i = 0; i < s.width; i++) dst[i] = px[i] | orv;
}

// Backdrop-colour DMA ------------------------------------------------------------------------
static int bgc_width(void) { return vdp_is_h40(Lumo.video) ? 320 : 256; }
static int bgc_blank_words(void) { return vdp_is_h40(Lumo.video) ? 38 : 33; }

void LumoDrawBgcDMA(const uint16_t *base, uint32_t source, uint32_t mask, int length, int pos)
{
    BgcDMAbase = base;
    BgcDMAmask = mask >> 1;  // the window's words
    BgcDMAsrc = source;
    BgcDMAlen = length;
    const int width = bgc_width(), a = bgc_blank_words();
    BgcDMAoffs = 0;
    // Position 12 is the left edge, and each step is two pixels: 52 gives pixel 80.
    if (pos > 12) BgcDMAoffs = 2 * pos - 24;
    if (BgcDMAoffs > width) BgcDMAoffs = width;
    // A start before this line has already used two words a step: at -10, the source moves on 20
    // words and the length loses 20.
    if (pos < 0) {
        BgcDMAsrc += (uint32_t)(-2 * pos);
        BgcDMAlen -= -2 * pos;
    }
    // The current line is already drawn, so its remaining words and blanking are skipped and the
    // run begins at the left edge of the next line.
    if (draw_next_line > (int)Lumo.m.scanline) {
        const int skip = (width - BgcDMAoffs) / 2 + a;
        BgcDMAsrc += (uint32_t)skip;
        BgcDMAlen -= skip;
        BgcDMAoffs = 0;
    }
    if (BgcDMAlen > 0) Lumo.est.rendstatus |= RENDER_BGC_DMA;
}

void LumoDrawBgcDMAReset(void)
{
    BgcDMAbase = nullptr;
    BgcDMAmask = 0;
    BgcDMAoffs = 0;
    const int n = vdp_is_h40(Lumo.video) ? 198 : 161;
    const bool passed = draw_next_line > (int)Lumo.m.scanline;
    BgcDMAsrc = passed ? (uint32_t)n : 0;
    BgcDMAlen = passed ? -n : 0;
    Lumo.est.rendstatus &= ~RENDER_BGC_DMA;
}

static void bgc_dma_line(uint16_t *out)
{
    const int width = bgc_width(), a = bgc_blank_words();
    int offs = BgcDMAoffs < width ? BgcDMAoffs : width;
    BgcDMAlen -= (width - offs) / 2 + a;
    int end = width;
    if (BgcDMAlen <= 0) {
        // The line's words end with its blanking: the run stops len + a words short of it.
        Lumo.est.rendstatus &= ~RENDER_BGC_DMA;
        // With 100 words left at the start of an H40 line, the length is now -98 and the end is
        // 320 + 2 * (-98 + 38) = 200, two pixels for each word. A run that ends in the blanking
        // gives an end past the width, which the loop's second test stops.
        end = width + 2 * (BgcDMAlen + a);
    }
    uint16_t line[320];
    const uint16_t back = cram_to_rgb565_nofill(LumoMem.cram[Lumo.video.reg[7] & 0x3F]);
    for (int i = 0; i < width; i++) line[i] = back;
    int x = offs;
    for (; x + 1 < end && x + 1 < width; x += 2) {
        const uint16_t c = BgcDMAbase ? cram_to_rgb565_nofill(BgcDMAbase[BgcDMAsrc & BgcDMAmask]) : back;
        BgcDMAsrc++;
        line[x] = line[x + 1] = c;
    }
    BgcDMAsrc += (uint32_t)a;
    BgcDMAoffs = 0;
    if (width == 320) {
        std::memcpy(out, line, 320 * 2);
    } else if (Lumo.est.rendstatus & RENDER_H32_SCALE) {
        scale_4_to_5(DefOutBuff, line, width, LumoIn.h32_scale_mode & 3);
        std::memcpy(out, DefOutBuff, 320 * 2);
    } else {
        std::memcpy(out + ((Lumo.est.rendstatus & RENDER_H32_CENTRE) ? 32 : 0), line, (size_t)width * 2);
    }
}

// Buffers ------------------------------------------------------------------------------------
static void line_pointers(void)
{
    // Must agree with the start row in LumoFrameStart. Working from draw_next_line lets the
    // buffers change in mid-frame without losing the place.
    const int start = (Lumo.est.rendstatus & RENDER_V30) ? 0 : 8;
    const int line = start + draw_next_line;
    DrawLineBuf = HighColBase + line * HighColIncrement;
    DrawLineDest = (uint8_t *)DrawLineDestBase + line * DrawLineDestIncrement;
}

// Puts the drawing buffers back to the internal ones, so a host buffer has to be set after the
// format, and the setter needs FinalizeLine to choose which pointer to aim. The dirty palette and
// the -1 make the next frame convert its colours and announce its mode again.
void LumoDrawSetOutFormat(int which, int line_32x)
{
    (void)line_32x;
    HighColBase = DefHighCol;
    HighColIncrement = 0;
    if (FinalizeLine) {
        DrawLineDestBase = DefOutBuff;
        DrawLineDestIncrement = 0;
    }
    Draw2Buf = LumoDraw2FB_;
    Draw2Stride = FRAME_STRIDE;
    if (which == OUT_FORMAT_555) {
        FinalizeLine = FinalizeLine555;
    } else if (which == OUT_FORMAT_8BIT) {
        FinalizeLine = FinalizeLine8bit;
    } else {
        FinalizeLine = nullptr;
        // Without a finaliser lines are drawn straight into the 8-bit frame, so each needs its own
        // row; elsewhere a zero increment reuses one line buffer.
        HighColBase = LumoDraw2FB_;
        HighColIncrement = FRAME_STRIDE;
        Lumo.est.rendstatus |= RENDER_FRAME_AGAIN;
    }
    if (LumoIn.hardware & HW_SMS) LumoSystems.ms.set_out_format(which);
    if (LumoIn.hardware & HW_32X) LumoSystems.p32x.set_out_format(which);
    line_pointers();
    Lumo.m.palette_dirty = 1;
    Lumo.est.rendstatus_old = -1;
}

void LumoDrawSetOutBufMD(void *buf, int stride)
{
    uint8_t *const old_line = HighColBase;
    void *const old_dest = DrawLineDestBase;
    // A stride that holds the full row, margin included, lets lines be drawn directly in the
    // host's buffer; a narrower one gets finished pixels through DrawLineDest.
    if (FinalizeLine == FinalizeLine8bit && stride >= FRAME_STRIDE) {
        HighColBase = buf ? (uint8_t *)buf : DefHighCol;
        HighColIncrement = buf ? stride : 0;
    } else if (!FinalizeLine) {
        HighColBase = buf ? (uint8_t *)buf : LumoDraw2FB_;
        HighColIncrement = buf ? stride : FRAME_STRIDE;
        Draw2Buf = HighColBase;
        Draw2Stride = HighColIncrement;
    } else {
        DrawLineDestBase = buf ? buf : (void *)DefOutBuff;
        DrawLineDestIncrement = buf ? stride : 0;
    }
    line_pointers();
    // A new buffer does not hold the last picture, so unchanged lines cannot be left out.
    if (HighColBase != old_line || DrawLineDestBase != old_dest) Lumo.est.rendstatus |= RENDER_FRAME_AGAIN;
}

void *LumoDrawSetOutBuf(void *buf, int stride)
{
    if (LumoIn.hardware & HW_32X) LumoSystems.p32x.set_out_buf(buf, stride);
    else LumoDrawSetOutBufMD(buf, stride);
    return buf;
}

void LumoDrawSetInternalBuf(void *buf, int stride)
{
    // Moves only the index lines; the output destination stays, and no redraw is asked for.
    HighColBase = buf ? (uint8_t *)buf : DefHighCol;
    HighColIncrement = buf ? stride : 0;
    line_pointers();
}

void LumoDraw2SetOutBuf(void *buf, int stride)
{
    Draw2Buf = buf ? (uint8_t *)buf : LumoDraw2FB_;
    Draw2Stride = buf ? stride : FRAME_STRIDE;
}

void LumoDraw2Init(void) { LumoDraw2SetOutBuf(nullptr, 0); }

void LumoDrawInit(void)
{
    DrawLineDestBase = DefOutBuff;
    DrawLineDestIncrement = 0;
    HighColBase = DefHighCol;
    HighColIncrement = 0;
    DrawLineBuf = DefHighCol;
    DrawLineDest = DefOutBuff;
    LumoDraw2Init();
    Lumo.est.high_pal = HighPal;
    Lumo.est.rendstatus_old = -1;
}

// The 8-bit output's palette state at frame start.
void draw_out_frame_start(void)
{
    if (FinalizeLine != FinalizeLine8bit) return;
    // Copies from the last frame count as a change too: their quarters hold old palettes and must
    // be filled again from the first snapshot.
    if (Lumo.m.palette_dirty || HighPalCopies) {
        Lumo.m.palette_dirty = 2;
        std::memcpy(HighPalSnap[0], LumoMem.cram, sizeof HighPalSnap[0]);
    }
    HighPalCopies = 0;
    pal_copy_line = 0;
}
