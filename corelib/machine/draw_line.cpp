// The Mega Drive line renderer: frame set-up, lazy line drawing up to the beam, the sprite
// parser with the per-line limits and masking, and one line's layers in order.
#include <algorithm>
#include <cstring>

#include "draw.h"
#include "draw_tiles.h"
#include "lumo.h"
#include "lumo_host.h"
#include "vdp.h"

// Draws the frame from the top down, one line at a time and only as far as asked. LumoFrameStart
// settles the frame's flags and size and rewinds the line pointers; LumoDrawSync then brings the
// picture up to a given line, parsing the sprite table first if it changed, or just moves on when
// the last picture still holds. ParseSprites leaves a list per line and a bank of sprite records,
// which the sprite drawers under LumoLine read. draw_next_line, DrawLineBuf and DrawLineDest must
// move together, one step per line.
int rendlines = 224;
int draw_next_line;
int draw_sprites_dirty;
int draw_mid_frame_sync;
int draw_frame_changed;

// Byte 0 holds the number listed, with the record bank in bit 7, byte 1 the flags, byte 2 the
// cells used and byte 3 the sprites met. Record indices start at byte 4 with the priority in bit
// 7, and the byte after the last index is that sprite's width in cells.
uint8_t HighLnSpr[240][32];
uint32_t HighPreSpr[2 * 128 * 2 + 2];
// 0 or 0x80, flipped after each parse, so lines listed before the next parse still find their own
// records.
int HighPreSprBank;

// HighLnSpr line flags.
enum : uint8_t {
    LF_MASKED = 0x01,
    LF_X0_FIRST = 0x02,
    LF_ABOVE_FULL = 0x04,
    LF_COUNTED = 0x08,
    LF_HIGH_AFTER_LOW = 0x10,
    LF_PAL3 = 0x20,
    LF_LOW = 0x40,
    LF_HIGH = 0x80,
};

static uint8_t sprite_cover[LINE_BUF_SIZE];

// Sprites listed on a line record: at most 27 fit in its 32 bytes.
static inline int listed_of(const uint8_t *L) { return std::min(L[0] & 0x7F, 27); }

static void advance_line(void)
{
    DrawLineBuf += HighColIncrement;
    DrawLineDest = (uint8_t *)DrawLineDest + DrawLineDestIncrement;
}

// Frame start ---------------------------------------------------------------------------------
void LumoFrameStart(void)
{
    const LumoVideo &v = Lumo.video;
    const uint32_t opt = LumoIn.option_word;
    const uint32_t old = Lumo.est.rendstatus;
    const bool has_32x = (LumoIn.hardware & HW_32X) != 0;
    uint32_t f = 0;
    if (has_32x) f = (opt & OPT_FULL_FRAME) ? RENDER_H32_CENTRE : (RENDER_H32_SCALE | RENDER_KEEP_SCALED);
    else if (!(opt & OPT_H32_NO_CENTRE)) f = RENDER_H32_CENTRE;
    if ((opt & OPT_H32_SCALE) && !(opt & OPT_FULL_FRAME)) f |= RENDER_H32_SCALE;
    if (vdp_interlace2(v)) f |= RENDER_INTERLACE2;
    if (!vdp_is_h40(v)) f |= RENDER_H32;

    int width = 320, col = 0;
    if (!vdp_is_h40(v) && !(f & RENDER_H32_SCALE) && !has_32x) width = 256, col = 32;
    int start = 8, lines = 224;
    if (v.reg[1] & VDP_R1_V30) {
        start = 0, lines = 240;
        f |= RENDER_V30;
    }
    if (!(f & RENDER_H32_CENTRE)) col = 0;

    // Compared before the per-frame flags go in, so a skipped or repeated frame does not look like
    // a mode change.
    if ((int32_t)f != Lumo.est.rendstatus_old || lines != rendlines) {
        rendlines = lines;
        emu_video_mode_change(start, lines, col, width);
        Lumo.est.rendstatus_old = (int32_t)f;
        f |= RENDER_FRAME_AGAIN;
    }
    if ((old & (RENDER_SKIP | RENDER_FRAME_AGAIN | RENDER_MID_SYNC)) || draw_mid_frame_sync || draw_frame_changed)
        f |= RENDER_FRAME_AGAIN;
    if (LumoIn.skip_frame) f |= RENDER_SKIP;
    if (old & (RENDER_SKIP | RENDER_SPR_DIRTY | RENDER_SPR_REPARSE)) f |= RENDER_SPR_REPARSE;
    Lumo.est.rendstatus = f;
    draw_mid_frame_sync = 0;
    draw_frame_changed = 0;

    draw_next_line = 0;
    DrawLineBuf = HighColBase + start * HighColIncrement;
    DrawLineDest = (uint8_t *)DrawLineDestBase + start * DrawLineDestIncrement;
    draw_out_frame_start();
}

// Sprite parsing ------------------------------------------------------------------------------
static uint32_t *sprite_bank(int bank_bit) { return &HighPreSpr[bank_bit ? 256 : 0]; }

// Walks the link chain once and offers each sprite to the lines it crosses from p to t, so the
// lists keep chain order. The limits are counted per line during the walk, so whether a sprite
// shows depends on those linked before it.
void ParseSprites(int to, int late_enable)
{
    const LumoVideo &v = Lumo.video;
    const bool h40 = vdp_is_h40(v);
    const bool no_limit = (LumoIn.option_word & OPT_NO_SPRITE_LIMIT) != 0;
    const int max_spr = h40 ? 80 : 64;
    const int max_line = no_limit ? 27 : h40 ? 20 : 16;
    const int max_cells = no_limit ? 54 : h40 ? 40 : 32;
    const int width = h40 ? 320 : 256;
    const uint32_t sat = (uint32_t)(v.reg[5] & (h40 ? 0x7E : 0x7F)) << 8;
    const int p = draw_next_line ? draw_next_line + 1 : 0;
    const int t = std::min(to, std::min(rendlines, 240) - 1);
    if (p > t) return;
    const int bank = HighPreSprBank;
    // All lines are cleared before the walk, because a line that fills up marks the one below it.
    for (int j = p; j <= t; j++) {
        std::memset(HighLnSpr[j], 0, 32);
        HighLnSpr[j][0] = (uint8_t)bank;
    }
    uint32_t *rec = sprite_bank(bank);
    int count = 0;
    for (int n = 0;;) {
        // Y, size and link come from the cached table, but pattern and x straight from VRAM at the
        // current table address, so moving the table changes only those two at once.
        const uint16_t w0 = VdpSATCache[n * 4], w1 = VdpSATCache[n * 4 + 1];
        const int y = (w0 & 0x1FF) - 128;
        const int h = ((w1 >> 8) & 3) + 1, w = ((w1 >> 10) & 3) + 1;
        const int link = w1 & 0x7F;
        const uint16_t attr = LumoMem.vram[(sat + 4 * (uint32_t)n + 2) & 0x7FFF];
        const int x = LumoMem.vram[(sat + 4 * (uint32_t)n + 3) & 0x7FFF] & 0x1FF;
        const int idx = count;
        rec[idx * 2] = (uint32_t)(y & 0xFFFF) | (uint32_t)n << 16 | (uint32_t)h << 24 | (uint32_t)w << 28;
        // Table x 128 is the left screen edge; less 120 it gives 8, the first visible pixel of the
        // line buffer.
        rec[idx * 2 + 1] = attr | (uint32_t)((x - 120) & 0xFFFF) << 16;
        const int prio = attr >> 15;
        const bool pal3 = ((attr >> 13) & 3) == 3;
        for (int j = std::max(y, p); j <= std::min(y + 8 * h - 1, t); j++) {
            if (count >= 32 && late_enable && j == t) continue;
            uint8_t *L = HighLnSpr[j];
            if (L[3] >= max_line) continue;
            // Sprites off the side of the screen use up the limits too, as x is tested only later.
            L[3]++;
            int cw = w;
            // A sprite that overruns the cell limit is cut, not dropped: in H40 with 38 of 40
            // cells used, a four-cell sprite keeps two. Later sprites then find no cell left, so
            // only the last one listed can be cut.
            if (L[2] + w > max_cells) {
                if (j <= 238) HighLnSpr[j + 1][1] |= LF_ABOVE_FULL;
                cw = max_cells - L[2];
                if (cw <= 0) continue;
            }
            L[2] = (uint8_t)(L[2] + cw);
            const int listed = L[0] & 0x7F;
            if (x - 128 > -8 * w && x - 128 < width) {
                if (L[1] & LF_MASKED) continue;
                L[1] |= LF_COUNTED | (prio ? LF_HIGH : LF_LOW) | (pal3 ? LF_PAL3 : 0);
                if (prio && listed && !(L[4 + listed - 1] & 0x80)) L[1] |= LF_HIGH_AFTER_LOW;
                L[4 + listed] = (uint8_t)(idx | prio << 7);
                // The next listed sprite puts its index over this byte, so just the last one's
                // width survives, and listed_cells takes the others from their records.
                L[4 + listed + 1] = (uint8_t)cw;
                L[0] = (uint8_t)((listed + 1) | bank);
            } else if (x == 0) {
                // A sprite at x 0 hides later ones only if another came before it on the line or
                // the line above ran out of cells. The line above may fill up later in the walk,
                // so a leading x 0 is noted and weighed again at drawing time.
                if (L[1] & (LF_ABOVE_FULL | LF_COUNTED)) L[1] |= LF_MASKED;
                if (!listed && !(L[1] & LF_COUNTED)) L[1] |= LF_X0_FIRST;
            } else if (!(L[1] & LF_MASKED)) {
                L[1] |= LF_COUNTED;
            }
        }
        count++;
        // The count ends a chain that loops back on itself; the link test keeps n inside the
        // table.
        if (link == 0 || std::max(link, count) >= max_spr) break;
        n = link;
    }
    rec[count * 2] = 0;
    if (late_enable && t - 1 >= p) {
        uint8_t *L = HighLnSpr[t - 1];
        const int listed = L[0] & 0x7F;
        int sum = 0;
        for (int i = 0; i < listed; i++) {
            const int cw = i == listed - 1 ? L[4 + listed] : (int)(rec[(L[4 + i] & 0x7F) * 2] >> 28);
            if (sum + cw > 16) {
                L[4 + i + 1] = (uint8_t)(16 - sum);
                L[0] = (uint8_t)((i + 1) | bank);
                break;
            }
            sum += cw;
        }
    }
    HighPreSprBank ^= 0x80;
}

void LumoDrawRefreshSprites(void)
{
    const int L = draw_next_line;
    if (L <= 0 || L >= rendlines || L >= 240) return;
    const uint8_t *ln = HighLnSpr[L];
    uint32_t *rec = sprite_bank(ln[0] & 0x80);
    for (int i = 0; i < listed_of(ln); i++) {
        uint32_t &w0 = rec[(ln[4 + i] & 0x7F) * 2];
        const int n = (w0 >> 16) & 0x7F;
        const int now = (VdpSATCache[n * 4] & 0x1FF) - 128;
        if ((int16_t)(w0 & 0xFFFF) != now) {
            const int top = L - ((L - now) & 31);
            w0 = (w0 & 0xFFFF0000u) | (uint32_t)(top & 0xFFFF);
        }
    }
}

// One line ------------------------------------------------------------------------------------
// Draws cells of listed sprite record idx on line with writer kind.
static void draw_sprite(const uint32_t *rec, int idx, int cells, int line, int kind, int pal_or, uint8_t *cover)
{
    const uint32_t w0 = rec[idx * 2], w1 = rec[idx * 2 + 1];
    const int y = (int16_t)(w0 & 0xFFFF);
    const int h = (w0 >> 24) & 0xF, w = (int)(w0 >> 28);
    const uint16_t attr = (uint16_t)w1;
    const int xo = (int16_t)(w1 >> 16);
    int row = line - y;
    if (attr & 0x1000) row = 8 * h - 1 - row;
    const bool hflip = (attr & 0x0800) != 0;
    const int pal = ((attr >> 9) & 0x30) | pal_or;
    // Tiles run down each column first: in a sprite three tiles high, row 10 of column 1 is tile 1
    // + 3 = 4 past the first.
    const int tile = (attr & 0x7FF) + (row >> 3);
    if (cells > w) cells = w;
    for (int k = 0; k < cells; k++) {
        const int p = xo + 8 * k;
        if (p > 327) break;
        // A cell at 0 ends at 7, still in the left margin; visible pixels are 8 to 327.
        if (p <= 0) continue;
        const int col = hflip ? w - 1 - k : k;
        const uint32_t addr = (uint32_t)((tile + col * h) * 16 + (row & 7) * 2) & 0x7FFF;
        tile_write(kind, DrawLineBuf + p, vram_row(addr), pal, hflip, cover ? cover + p : nullptr);
    }
}

static int listed_cells(const uint8_t *L, const uint32_t *rec, int i)
{
    const int n = listed_of(L);
    return i == n - 1 ? L[4 + n] : (int)(rec[(L[4 + i] & 0x7F) * 2] >> 28);
}

// Goes through the list backwards, so sprites listed earlier are drawn last. In shadow mode the
// colours get bit 7, the shadow quarter of the palette, and palette 3 has its own writer, since on
// the Mega Drive two of its colours act as shadow and highlight operators.
static void sprites_low(int line, int sh)
{
    const uint8_t *L = HighLnSpr[line];
    if (!(L[1] & LF_LOW) || (L[1] & (LF_X0_FIRST | LF_ABOVE_FULL)) == (LF_X0_FIRST | LF_ABOVE_FULL)) return;
    const uint32_t *rec = sprite_bank(L[0] & 0x80);
    for (int i = listed_of(L) - 1; i >= 0; i--) {
        if (L[4 + i] & 0x80) continue;
        const int idx = L[4 + i] & 0x7F;
        int kind = TW_NORM, pal_or = 0;
        if (sh) {
            pal_or = 0x80;
            kind = ((rec[idx * 2 + 1] >> 13) & 3) == 3 ? TW_SH_MARKOP : TW_NONSH;
        }
        draw_sprite(rec, idx, listed_cells(L, rec, i), line, kind, pal_or, nullptr);
    }
}

// With accurate sprites on and a high sprite listed after a low one, the list is walked forwards
// with the cover map and the low sprites take part, so list order can count. Otherwise it is
// walked backwards, and shadow mode visits low palette 3 sprites a second time.
static void sprites_high(int line, int sh)
{
    const uint8_t *L = HighLnSpr[line];
    if ((L[1] & (LF_X0_FIRST | LF_ABOVE_FULL)) == (LF_X0_FIRST | LF_ABOVE_FULL)) return;
    const uint32_t *rec = sprite_bank(L[0] & 0x80);
    const int n = listed_of(L);
    if ((L[1] & LF_HIGH_AFTER_LOW) && (LumoIn.option_word & OPT_ACC_SPRITES)) {
        std::memset(sprite_cover, 0, sizeof sprite_cover);
        for (int i = 0; i < n; i++) {
            const int idx = L[4 + i] & 0x7F;
            const bool high = (L[4 + i] & 0x80) != 0;
            const bool op = sh && ((rec[idx * 2 + 1] >> 13) & 3) == 3;
            const int kind = high ? (op ? TW_SH_AS : TW_AS) : (op ? TW_SH_AS_ONLYOP_LP : TW_AS_ONLYMARK);
            draw_sprite(rec, idx, listed_cells(L, rec, i), line, kind, 0, sprite_cover);
        }
    } else if (sh && (L[1] & LF_PAL3)) {
        for (int i = n - 1; i >= 0; i--) {
            const int idx = L[4 + i] & 0x7F;
            const bool high = (L[4 + i] & 0x80) != 0;
            const bool op = ((rec[idx * 2 + 1] >> 13) & 3) == 3;
            if (!high && !op) continue;
            const int kind = high ? (op ? TW_SH : TW_NORM) : TW_SH_ONLYOP_LP;
            draw_sprite(rec, idx, listed_cells(L, rec, i), line, kind, 0, nullptr);
        }
    } else if (L[1] & LF_HIGH) {
        for (int i = n - 1; i >= 0; i--)
            if (L[4 + i] & 0x80) draw_sprite(rec, L[4 + i] & 0x7F, listed_cells(L, rec, i), line, TW_NORM, 0, nullptr);
    }
}

static void sprites_forced(int line, int width)
{
    const uint8_t *L = HighLnSpr[line];
    const uint32_t *rec = sprite_bank(L[0] & 0x80);
    std::memset(sprite_cover, 0, sizeof sprite_cover);
    for (int i = 0; i < listed_of(L); i++)
        draw_sprite(rec, L[4 + i] & 0x7F, listed_cells(L, rec, i), line, TW_SH_AS_AND, 0, sprite_cover);
    for (int x = 8; x < 8 + width; x++)
        if (!sprite_cover[x]) DrawLineBuf[x] = 0;
}

enum WindowShape { WIN_NONE, WIN_WHOLE, WIN_LEFT, WIN_RIGHT };

// Register 18 splits by height in 8-line steps and goes before register 17, which splits by width
// in two-cell steps. With 0x83 in register 18, lines from 24 down are all window; on the lines
// above, 0x85 in register 17 gives it cell 10 to the right edge.
static WindowShape window_shape(int line, int limit, int *n)
{
    const uint8_t *r = Lumo.video.reg;
    const int wl = (r[18] & 0x1F) * 8;
    if ((r[18] & 0x80) ? line >= wl : line < wl) return WIN_WHOLE;
    *n = r[17] & 0x1F;
    if (r[17] & 0x80) return *n == 0 ? WIN_WHOLE : *n < limit ? WIN_RIGHT : WIN_NONE;
    return *n == 0 ? WIN_NONE : *n < limit ? WIN_LEFT : WIN_WHOLE;
}

void LumoLine(int line, int sh, int bg, int blank_from, int blank_until)
{
    const LumoVideo &v = Lumo.video;
    const int dl = v.debug_layers;
    const bool h40 = vdp_is_h40(v);
    const int width = h40 ? 320 : 256;
    uint8_t *buf = DrawLineBuf;
    if (line < 0) line = 0;
    if (line > 239) line = 239;
    DrawScanline = line;
    if (dl > 0x1F) bg = 0x3F;
    std::memset(buf + 8, bg | sh << 7, 320);

    if (vdp_display_on(v)) {
        Lumo.est.rendstatus &= ~RENDER_LINE_FLAGS;
        const int cells = h40 ? 40 : 32, limit = h40 ? 20 : 16;
        const bool il = (Lumo.est.rendstatus & RENDER_INTERLACE2) != 0;
        int n = 0;
        const WindowShape win = window_shape(line, limit, &n);
        const int lsh = sh ? LAYER_SH : 0;
        // A zero first entry means no tiles wait. The tests before DrawTilesFromCache rely on it,
        // so the last line's entries must not survive here.
        HighCacheA[0].tile = HighCacheB[0].tile = 0;
        if (!(dl & 2)) DrawLayer(LAYER_PLANE_B | LAYER_WHOLE_LINE | lsh, HighCacheB, 0, cells);
        if (!(dl & 1)) {
            switch (win) {
            case WIN_NONE: DrawLayer(LAYER_WHOLE_LINE | lsh, HighCacheA, 0, cells); break;
            case WIN_WHOLE: DrawWindow(0, limit, 0, sh); break;
            case WIN_LEFT: DrawLayer(lsh, HighCacheA, 2 * n, cells), DrawWindow(0, n, 0, sh); break;
            case WIN_RIGHT: DrawLayer(lsh, HighCacheA, 0, 2 * n), DrawWindow(n, limit, 0, sh); break;
            }
        }
        if (!(dl & 4)) {
            if (il) DrawAllSpritesInterlace(0);
            else sprites_low(line, sh);
        }
        if (!(dl & 2) && HighCacheB[0].tile) DrawTilesFromCache(HighCacheB, sh);
        if (!(dl & 1)) {
            if (win == WIN_WHOLE) {
                DrawWindow(0, limit, 1, sh);
            } else {
                if (HighCacheA[0].tile) DrawTilesFromCache(HighCacheA, sh);
                if (win == WIN_LEFT) DrawWindow(0, n, 1, sh);
                else if (win == WIN_RIGHT) DrawWindow(n, limit, 1, sh);
            }
        }
        if (!(dl & 8)) {
            if (il) DrawAllSpritesInterlace(1);
            else sprites_high(line, sh);
        }
        if (dl & 0x40) DrawLayerForced(LAYER_PLANE_B | lsh, cells);
        else if (dl & 0x20) DrawLayerForced(lsh, cells);
        else if (dl & 0x80) sprites_forced(line, width);
    }

    if (blank_from > 0)
        std::memset(buf + 8 + std::min(blank_from, width), bg, (size_t)(width - std::min(blank_from, width)));
    if (blank_until > 0) std::memset(buf + 8, bg, (size_t)std::min(blank_until, width));
    if (FinalizeLine) FinalizeLine(sh, line);
    advance_line();
}

// A line blanked by a display switch: the backdrop, still finalised.
static void blank_line(int line, int sh, int bg)
{
    if ((int)Lumo.video.debug_layers > 0x1F) bg = 0x3F;
    std::memset(DrawLineBuf + 8, bg | sh << 7, 320);
    if (FinalizeLine) FinalizeLine(sh, line);
    advance_line();
}

// Lines before to are drawn without blanking; the two switch positions apply to line to alone.
// Lines already drawn are not drawn again, so a register change meant for later lines must come
// after the sync.
void LumoDrawSync(int to, int blank_on, int blank_off)
{
    uint32_t &rs = Lumo.est.rendstatus;
    if (to > rendlines - 1) to = rendlines - 1;
    if (draw_next_line > to) return;
    if (draw_frame_changed) rs |= RENDER_FRAME_AGAIN;
    if ((rs & RENDER_SPR_REPARSE) || draw_sprites_dirty) {
        ParseSprites(to + 1, blank_off);
        // Later lines still need the new table: the flags go once every line is parsed.
        // A table changed below the top leaves the lines above it with the old lists,
        // which the next frame must parse again.
        if (to + 1 >= rendlines - 1) {
            if (draw_sprites_dirty && draw_next_line > 0) rs |= RENDER_SPR_DIRTY;
            rs &= ~RENDER_SPR_REPARSE;
            draw_sprites_dirty = 0;
        }
    } else if (!(rs & RENDER_FRAME_AGAIN)) {
        // Last frame's picture still stands, so only the pointers move.
        for (int n = to + 1 - draw_next_line; n > 0; n--) advance_line();
        draw_next_line = to + 1;
        return;
    }
    const LumoVideo &v = Lumo.video;
    const int sh = (v.reg[12] & VDP_R12_SHADOW) ? 1 : 0;
    const int bg = v.reg[7] & 0x3F;
    for (; draw_next_line < to; draw_next_line++) LumoLine(draw_next_line, sh, bg, 0, 0);

    const bool h40 = vdp_is_h40(v);
    const int w = h40 ? 160 : 128, w2 = h40 ? 136 : 104;
    int from = 0, until = 0;
    bool whole = false;
    // Positions count in steps of two pixels. In H40, off at 100 blanks from pixel 200 on, and on
    // at 50 blanks pixels 0 to 99. Off at 1 to 24, or on at 136 to 159, makes the whole line
    // backdrop.
    if (blank_on >= w || (blank_on >= 1 && blank_on <= 24)) whole = true;
    else if (blank_off > w)
        ;
    else if (blank_off == w) until = 2 * w;
    else if (blank_off >= w2) whole = true;
    else from = 2 * blank_on, until = 2 * blank_off;
    if (whole) blank_line(to, sh, bg);
    else LumoLine(to, sh, bg, from, until);
    draw_next_line = to + 1;
}
