// The Master System family's line renderer: Mode 4 tiles and sprites, the TMS9918 text,
// graphics I, graphics II and multicolour modes, the sprite parse with its limits and
// collisions, the picture window and the palette.
//
// Line buffer pixels: bits 0-3 colour, bit 4 the sprite palette (CRAM 16-31), bit 5 the
// background's priority. The picture starts at buffer position line_offset.
#include <cstring>

#include "draw.h"
#include "lumo.h"
#include "lumo_host.h"
#include "sms.h"

// Buffer position of the picture's left edge. Sprite X values are stored with it already added, so
// the parse and the renderers must agree on it.
int line_offset = 8;
// Output rows above the picture: 24, 8 or 0 for 192, 224 or 240 lines. LumoLineSMS subtracts it to
// turn LCD rows into line numbers.
int screen_offset = 24;
int sprites;

// 0xFF cannot come out of those masks, so storing it makes the next frame start see a mode change
// and rebuild the palette.
static uint8_t mode = 0xFF;  // (register 1 & 0x18) | (register 0 & 6) of the last frame start
// One line's sprite list, filled by LumoParseSATSMS and read by the sprite renderers. In Mode 4 an
// entry is half the VRAM byte address; in the TMS modes it is the byte address itself.
static uint32_t sprites_addr[32];
static int sprites_x[32];
static uint8_t sprites_c[32];
static uint8_t sprites_map[36];  // one bit per line-buffer pixel, for collisions
static void (*FinalizeLineSMS)(int line);

// Laid out like CRAM words: red in the low nibble, then green, then blue. The second row is used
// when MS_FLAG_TMS_PALETTE is set.
static const uint16_t tmspal[2][16] = {
    {0x000, 0x000, 0x0A0, 0x0F0, 0xA00, 0xF00, 0x005, 0xFF0, 0x00A, 0x00F, 0x0AA, 0x0FF, 0x050, 0xF0F, 0xAAA, 0xFFF},
    {0x000, 0x000, 0x4C2, 0x7D6, 0xE55, 0xF77, 0x55C, 0xEE4, 0x55F, 0x77F, 0x5BC, 0x8CE, 0x3A2, 0xB5C, 0xCCC, 0xFFF},
};

// The two values are the same bit but belong to different words: the first is tested in the option
// word, the second is stored in rendstatus so that toggling the blank column shows up as a mode
// change.
enum : uint32_t {
    OPT_GG_LCD = 1u << 13,
    RENDER_BLANK_LEFT = 0x2000,
};

static inline const uint8_t *vram(void) { return reinterpret_cast<const uint8_t *>(LumoMem.vram); }
// The mask wraps every fetch inside 16 KB, which keeps table overruns out of the cartridge RAM
// held higher in the same array.
static inline uint8_t vb(uint32_t a) { return vram()[a & 0x3FFF]; }
static inline const uint8_t *reg(void) { return Lumo.video.reg; }
static inline bool mode4(void) { return (reg()[0] & SMS_R0_MODE4) != 0; }
static inline bool gg_lcd(void) { return (Lumo.m.version & MS_FLAG_GG_LCD) != 0; }
// Goes by the mode latched at frame start, so a register write in mid-frame does not change the
// height the sprite parse assumes.
static inline int display_lines(void) { return mode == 0x0E ? 240 : mode == 0x16 ? 224 : 192; }

// Frame start ------------------------------------------------------------------------------
void LumoFrameStartSMS(void)
{
    uint32_t &rs = Lumo.est.rendstatus;
    screen_offset = 24;
    rs = RENDER_H32;
    const uint8_t m = (uint8_t)((reg()[1] & SMS_R1_HEIGHT) | (reg()[0] & SMS_R0_TALL));
    // The palette comes from CRAM or from the TMS table depending on the mode, so a mode change
    // needs a rebuild even when CRAM is untouched.
    if (m != mode) {
        mode = m;
        Lumo.m.palette_dirty = 1;
    }
    int lines = 192, top = 24;
    if (m == 0x0E) {
        lines = 240, top = 0, screen_offset = 0;
        rs |= RENDER_V30;
    } else if (m == 0x16) {
        lines = 224, top = 8, screen_offset = 8;
    }
    uint8_t &f = Lumo.m.version;
    f &= (uint8_t) ~(MS_FLAG_TMS_PALETTE | MS_FLAG_GG_LCD);
    if (LumoIn.tms_palette || (LumoIn.hardware & (HW_SG | HW_SC))) f |= MS_FLAG_TMS_PALETTE;

    line_offset = 8;
    int start = top, count = lines, col = 0, cols = 256;
    // The LCD shows 160x144 from the middle of the picture. Columns start at 0 because the
    // renderers already shift the image left by 48 pixels.
    if ((LumoIn.hardware & HW_GG) && (LumoIn.option_word & OPT_GG_LCD)) {
        f |= MS_FLAG_GG_LCD;
        start = 48, count = 144, cols = 160;
    } else if (mode4() && (reg()[0] & SMS_R0_BLANK_LEFT)) {
        rs |= RENDER_BLANK_LEFT;
        col = FinalizeLineSMS ? 0 : 8;
        cols = 248;
    }
    // rendstatus does not tell 224 lines from 192, so the line count is compared too. Emptying the
    // sprite list stops sprites parsed for the old layout from being drawn in the new one.
    if ((int32_t)rs != Lumo.est.rendstatus_old || count != rendlines) {
        emu_video_mode_change(start, count, col, cols);
        Lumo.est.rendstatus_old = (int32_t)rs;
        rendlines = count;
        sprites = 0;
    }
    // Skips the rows above the picture, 24 of them for 192 lines. LumoLineSMS then advances both
    // pointers by one row per call, so this must run before the frame's first line.
    DrawLineBuf = HighColBase + top * HighColIncrement;
    DrawLineDest = (uint8_t *)DrawLineDestBase + top * DrawLineDestIncrement;

    // For 8-bit output a dirty value of 2 lets the next palette rebuild clear the flag, while 1
    // survives it. Palette copies made in the last frame also force a rebuild, so HighPalCopies
    // has to be read here before it is zeroed below.
    if (FinalizeLineSMS == FinalizeLine8bitSMS) {
        uint8_t &d = Lumo.m.palette_dirty;
        d = (d || HighPalCopies) ? 2 : 0;
        std::memcpy(HighPalSnap[0], LumoMem.cram, sizeof HighPalSnap[0]);
    }
    HighPalCopies = 0;
}

// Mode 4 -----------------------------------------------------------------------------------
static void strip_m4(uint8_t *buf, uint32_t row, int prow, int col, int tiles, int x)
{
    for (int t = 0; t < tiles; t++, x += 8) {
        // The column wraps inside the 32-entry row, so a scrolled strip runs from column 31 on to
        // column 0. Entries are two bytes, low byte first.
        const uint32_t ea = row + (uint32_t)((col + t) & 31) * 2;
        const uint32_t e = vb(ea) | vb(ea + 1) << 8;
        const int r = (e & 0x400) ? 7 - prow : prow;
        // A tile takes 32 bytes, four bit planes per row: tile 3, row 2 starts at 3 * 32 + 2 * 4 =
        // 104.
        const uint32_t a = (e & 0x1FF) * 32 + (uint32_t)r * 4;
        const uint8_t b0 = vb(a), b1 = vb(a + 1), b2 = vb(a + 2), b3 = vb(a + 3);
        // Moves entry bits 11 and 12 to pixel bits 4 and 5: 0x0800 gives 0x10, the sprite palette,
        // and 0x1000 gives 0x20, priority.
        const uint8_t pal = (uint8_t)((e >> 7) & 0x30);
        for (int p = 0; p < 8; p++) {
            const int bit = (e & 0x200) ? p : 7 - p;
            buf[x + p] = (uint8_t)(((b0 >> bit) & 1) | ((b1 >> bit) & 1) << 1 | ((b2 >> bit) & 1) << 2 |
                                   ((b3 >> bit) & 1) << 3 | pal);
        }
    }
}

// Turns the scroll registers into a name-table row and a start column, then lets strip_m4 draw
// whole tiles. Pixels left of the fine scroll keep the backdrop that LumoLineSMS filled in.
static void background_m4(uint8_t *buf, int line)
{
    const uint8_t *r = reg();
    int y = r[9] + line;
    uint32_t nt;
    if ((r[0] & SMS_R0_TALL) == SMS_R0_TALL && (r[1] & SMS_R1_HEIGHT)) {
        y &= 0xFF;
        nt = ((r[2] & 0x0C) << 10) + 0x700;
    } else {
        y %= 224;
        nt = (uint32_t)(r[2] & 0x0E) << 10;
    }
    int h = Lumo.ms.vdp_hscroll;
    if (line < 16 && (r[0] & SMS_R0_LOCK_TOP)) h = 0;
    // Scrolling moves the picture right, so the start column goes down: a scroll of 19 starts at
    // column 30, shifted 3 pixels.
    const int c = (-(h >> 3)) & 31;
    const int x = line_offset + (h & 7);
    const uint32_t row = nt + (uint32_t)(y >> 3) * 64;
    if (gg_lcd()) {
        // Six columns are cropped on the left. The strip starts one tile earlier, at column 5 and
        // x - 8, so the fine scroll leaves no gap at the window's edge.
        strip_m4(buf, row, y & 7, c + 5, 21, x - 8);
    } else if (r[0] & SMS_R0_LOCK_RIGHT) {
        strip_m4(buf, row, y & 7, c, 25, x);
        // The right eight columns ignore vertical scroll but still follow horizontal scroll. This
        // strip must come second because it overwrites the 25th tile of the first.
        strip_m4(buf, nt + (uint32_t)(line >> 3) * 64, line & 7, c + 24, 8, x + 192);
    } else {
        strip_m4(buf, row, y & 7, c, 32, x);
    }
}

// Draws the parsed list from last to first, so the sprite found earliest in the table ends up on
// top. Tall sprites need no case here: the parse already put the row into the address.
static void sprites_m4(uint8_t *buf)
{
    const int mag = Lumo.ms.vdp_sprmode & 1;
    for (int i = sprites - 1; i >= 0; i--) {
        const uint32_t a = sprites_addr[i] * 2;
        const uint8_t b0 = vb(a), b1 = vb(a + 1), b2 = vb(a + 2), b3 = vb(a + 3);
        for (int p = 0; p < 8; p++) {
            const int bit = 7 - p;
            const uint8_t c =
                (uint8_t)(((b0 >> bit) & 1) | ((b1 >> bit) & 1) << 1 | ((b2 >> bit) & 1) << 2 | ((b3 >> bit) & 1) << 3);
            if (!c) continue;
            for (int k = 0; k <= mag; k++) {
                uint8_t &px = buf[sprites_x[i] + (p << mag) + k];
                // Pixel 0x23 (priority, colour 3) stays, while 0x20 (priority, colour 0) is
                // covered. Sprite pixels already drawn carry no priority bit, so an earlier table
                // entry can replace them.
                if ((px & 0x2F) <= 0x20)  // not behind a priority pixel of a colour
                    px = (uint8_t)(0x10 | c);
            }
        }
    }
}

// TMS9918 modes --------------------------------------------------------------------------
static inline uint32_t tms_third(int line) { return (uint32_t)(line >> 6) << 11; }

// The pattern base of text and multicolour modes.
static uint32_t tms_pattern_base(int line)
{
    const uint8_t *r = reg();
    if (r[0] & SMS_R0_M2) return (((uint32_t)r[4] << 11) & 0x2000) + (tms_third(line) & ~0x2000u);
    return (uint32_t)(r[4] & 7) << 11;
}

// 8 pixels of a pattern byte: set bits fg, clear bits bg; colour 0 is transparent.
static void tile_tms(uint8_t *px, uint8_t pattern, uint8_t fg, uint8_t bg, int width)
{
    // Text mode passes a width of 6, which uses only the top six pattern bits.
    for (int p = 0; p < width; p++) {
        const uint8_t c = (pattern & (0x80 >> p)) ? fg : bg;
        if (c) px[p] = c;
    }
}

static void background_tms(uint8_t *buf, int line)
{
    const uint8_t *r = reg();
    const uint32_t nt = (uint32_t)(r[2] & 0x0F) << 10;
    const uint32_t t = tms_third(line);
    // M3 is tested before M1, so with both set the line is drawn as multicolour; LumoLineSMS
    // follows the same order when it decides on sprites.
    if (r[1] & SMS_R1_M3) {
        const uint32_t p = tms_pattern_base(line);
        for (int c = 0; c < 32; c++) {
            const uint8_t name = vb(nt + (uint32_t)(line >> 3) * 32 + (uint32_t)c);
            const uint8_t b = vb(p + name * 8u + ((line >> 2) & 7));
            tile_tms(buf + line_offset + c * 8, 0xF0, b >> 4, b & 0x0F, 8);
        }
    } else if (r[1] & SMS_R1_M1) {
        const uint32_t p = tms_pattern_base(line);
        for (int c = 0; c < 40; c++) {
            const uint8_t name = vb(nt + (uint32_t)(line >> 3) * 40 + (uint32_t)c);
            // 40 columns of 6 pixels make 240, so 8 pixels of backdrop remain on either side. Both
            // colours come from register 7 for the whole screen.
            tile_tms(buf + line_offset + 8 + c * 6, vb(p + name * 8u + (line & 7)), r[7] >> 4, r[7] & 0x0F, 6);
        }
    } else {
        for (int c = 0; c < 32; c++) {
            const uint8_t name = vb(nt + (uint32_t)(line >> 3) * 32 + (uint32_t)c);
            uint32_t pa, ca;
            if (r[0] & SMS_R0_M2) {
                pa = (((uint32_t)r[4] << 11) & 0x2000) + t + (line & 7) + name * 8u;
                ca = (((uint32_t)r[3] << 6) & 0x2000) + t + (line & 7) + name * 8u;
            } else {
                pa = (((uint32_t)r[4] << 11) & 0x3800) + name * 8u + (line & 7);
                // One colour byte serves eight consecutive names, so names 64 to 71 share byte 8.
                ca = (uint32_t)r[3] * 64 + name / 8u;
            }
            const uint8_t colour = vb(ca);
            tile_tms(buf + line_offset + c * 8, vb(pa), colour >> 4, colour & 0x0F, 8);
        }
    }
}

// One TMS sprite half: 8 pattern bits at x, doubled when magnified.
static void sprite_half_tms(uint8_t *buf, int x, uint8_t pattern, uint8_t colour, int mag)
{
    for (int p = 0; p < 8; p++)
        if (pattern & (0x80 >> p))
            for (int k = 0; k <= mag; k++) buf[x + (p << mag) + k] = colour;
}

static void sprites_tms(uint8_t *buf)
{
    const int mag = Lumo.ms.vdp_sprmode & 1, large = (Lumo.ms.vdp_sprmode >> 1) & 1;
    for (int i = sprites - 1; i >= 0; i--) {
        const uint8_t c = sprites_c[i];
        if (!c) continue;
        const int x = sprites_x[i];
        // The early-clock bit can bring x down to -24, so each half is checked before it is
        // written. The right half may show when the left does not: x = -4 gives xr = 4.
        if (x >= 1) sprite_half_tms(buf, x, vb(sprites_addr[i]), c, mag);
        const int xr = x + (8 << mag);
        if (large && xr >= 1 && xr < 264) sprite_half_tms(buf, xr, vb(sprites_addr[i] + 16), c, mag);
    }
}

// Sprite parse ---------------------------------------------------------------------------
static bool map_pixel(int x)
{
    const bool was = (sprites_map[x >> 3] >> (x & 7)) & 1;
    sprites_map[x >> 3] |= (uint8_t)(1u << (x & 7));
    return was;
}

// Adds 8 pattern bits at x (doubled when magnified); true when one met an earlier sprite.
static bool collide(int x, uint8_t bits, int mag)
{
    // A half visits each pixel once and so cannot collide with its own bits. Every bit is marked
    // even after a hit.
    bool hit = false;
    for (int p = 0; p < 8; p++)
        if (bits & (0x80 >> p))
            for (int k = 0; k <= mag; k++) hit |= map_pixel(x + (p << mag) + k);
    return hit;
}

// Forgets marks outside the picture, and in the blanked left column, so that overlaps there do not
// count. It has to run after every sprite, before the next one is tested.
static void clear_map_edges(void)
{
    sprites_map[0] = 0;
    sprites_map[33] = sprites_map[34] = 0;
    if (mode4() && (reg()[0] & SMS_R0_BLANK_LEFT)) sprites_map[1] = 0;
}

// Builds the sprite list for one line and records overflow and collision in sprite_status.
// LumoLineSMS draws whatever the list holds, so it must be parsed before that line is drawn.
void LumoParseSATSMS(int line)
{
    const uint8_t *r = reg();
    std::memset(sprites_map, 0, sizeof sprites_map);
    sprites = 0;
    const int mag = Lumo.ms.vdp_sprmode & 1, large = (Lumo.ms.vdp_sprmode >> 1) & 1;
    const int height = (large ? 16 : 8) << mag;
    const bool no_limit = (LumoIn.option_word & OPT_NO_SPRITE_LIMIT) != 0;
    // Testing is skipped when the display is off or a collision is already pending, since another
    // hit would change nothing.
    const bool test = (r[1] & SMS_R1_DISPLAY) && !((Lumo.video.status | Lumo.ms.sprite_status) & SMS_ST_COLLISION);
    bool hit = false, over = false;
    const bool m4 = mode4();
    const int entries = m4 ? 64 : 32, per_line = m4 ? 8 : 4;
    const uint32_t sat = m4 ? ((uint32_t)r[5] << 7) & 0x3F00 : ((uint32_t)r[5] << 7) & 0x3F80;
    int on_line = 0;
    // The cap of 32 is the size of the list arrays and matters when the per-line limit is switched
    // off.
    for (int i = 0; i < entries && sprites < 32; i++) {
        int y = m4 ? vb(sat + (uint32_t)i) : vb(sat + (uint32_t)i * 4);
        // In Mode 4, 0xD0 ends the table only with 192 lines; in the taller pictures it is an
        // ordinary position.
        if (y == 0xD0 && (!m4 || display_lines() == 192)) break;
        if (y > 0xDF) y -= 256;
        if (mag) y &= ~1;
        if (line < y || line >= y + height) continue;
        const int row = (line - y) >> mag;
        int x;
        uint32_t addr;
        if (m4) {
            x = vb(sat + 0x80 + (uint32_t)i * 2) + line_offset;
            if (r[0] & SMS_R0_SPRITE_SHIFT) x -= 8;
            if (gg_lcd()) x -= 48;
            // Sprites dropped here have not been counted yet, so they do not use up the per-line
            // limit.
            if (x < 0) continue;
            const uint32_t name = vb(sat + 0x81 + (uint32_t)i * 2) & (large ? 0xFE : 0xFF);
            // Counted in 2-byte units: name 5, row 3 gives 86, which is byte 172 = 5 * 32 + 12.
            // Rows 8 to 15 run on into the next tile, which is why large sprites clear the name's
            // low bit.
            addr = (uint32_t)(r[6] & 4) * 0x400 + name * 16 + (uint32_t)row * 2;
        } else {
            const uint8_t colour = vb(sat + (uint32_t)i * 4 + 3);
            x = vb(sat + (uint32_t)i * 4 + 1) + line_offset - ((colour & 0x80) ? 32 : 0);
            const uint32_t name = vb(sat + (uint32_t)i * 4 + 2) & (large ? 0xFC : 0xFF);
            addr = (uint32_t)(r[6] & 7) * 0x800 + name * 8 + (uint32_t)row;
            sprites_c[sprites] = colour & 0x0F;
        }
        if (on_line == per_line) {
            // The first sprite past the limit raises overflow once, and the TMS modes also OR in
            // its table index. Nothing is recorded for a negative line. With the limit off, the
            // extra sprites are still listed and tested.
            if (line >= 0 && !over) Lumo.ms.sprite_status |= (uint8_t)(SMS_ST_OVERFLOW | (m4 ? 0 : i));
            over = true;
            if (!no_limit) break;
        }
        on_line++;
        sprites_addr[sprites] = addr;
        sprites_x[sprites] = x;
        if (test && !hit) {
            if (m4) {
                const uint32_t a = addr * 2;
                // ORing the four planes gives one bit for each pixel that is not colour 0.
                hit = collide(x, (uint8_t)(vb(a) | vb(a + 1) | vb(a + 2) | vb(a + 3)), mag);
            } else if (sprites_c[sprites]) {
                if (x >= 1) hit |= collide(x, vb(addr), mag);
                const int xr = x + (8 << mag);
                if (large && xr >= 1 && xr <= 263) hit |= collide(xr, vb(addr + 16), mag);
            }
            clear_map_edges();
        }
        sprites++;
    }
    if (hit) Lumo.ms.sprite_status |= SMS_ST_COLLISION;
}

// Line -----------------------------------------------------------------------------------
void LumoLineSMS(int line)
{
    const uint8_t *r = reg();
    if (!gg_lcd() || (line >= 48 - screen_offset && line <= 191 - screen_offset)) {
        uint8_t *buf = DrawLineBuf;
        const uint8_t back = mode4() ? (uint8_t)(0x10 | (r[7] & 0x0F)) : (uint8_t)(r[7] & 0x0F);
        std::memset(buf + 8, back, 320);
        if (r[1] & SMS_R1_DISPLAY) {
            const uint8_t layers = Lumo.video.debug_layers;
            if (mode4()) {
                if (!(layers & 2)) background_m4(buf, line);
                if (!(layers & 4)) sprites_m4(buf);
                // Painted after the sprites so that it hides both layers.
                if ((r[0] & SMS_R0_BLANK_LEFT) && !(LumoIn.hardware & HW_GG))
                    std::memset(buf + line_offset, 0x10 | (r[7] & 0x0F), 8);
            } else {
                background_tms(buf, line);
                if (!(r[1] & SMS_R1_M1) || (r[1] & SMS_R1_M3))
                    if (!(layers & 4)) sprites_tms(buf);
            }
        }
        // Latched after drawing, so the next line uses the values the registers hold now.
        Lumo.ms.vdp_hscroll = r[8];
        Lumo.ms.vdp_sprmode = sms_sprite_mode(r);
        if (FinalizeLineSMS) FinalizeLineSMS(line);
    }
    DrawLineBuf += HighColIncrement;
    DrawLineDest = (uint8_t *)DrawLineDest + DrawLineDestIncrement;
}

// Finalisers and palette -------------------------------------------------------------------
void FinalizeLine8bitSMS(int line) { FinalizeLine8bit(0, line); }

// Rebuilds a dirty palette before converting, so a colour change in mid-frame takes effect from
// this line on.
void FinalizeLineRGB555SMS(int line)
{
    if (Lumo.m.palette_dirty) LumoDoHighPal555SMS();
    FinalizeLine555(0, line);
}

// Expands 12-bit colours into HighPal. Direct output uses one 64-entry block from live CRAM; 8-bit
// output uses one block per snapshot, four at most.
void LumoDoHighPal555SMS(void)
{
    const bool eight_bit = FinalizeLineSMS == FinalizeLine8bitSMS;
    if (!eight_bit || Lumo.m.palette_dirty == 2) Lumo.m.palette_dirty = 0;
    const int blocks = eight_bit ? (HighPalCopies < 3 ? HighPalCopies : 3) : 0;
    const uint16_t *tms = tmspal[(Lumo.m.version & MS_FLAG_TMS_PALETTE) ? 1 : 0];
    for (int k = 0; k <= blocks; k++) {
        const uint16_t *src = eight_bit ? HighPalSnap[k] : LumoMem.cram;
        uint16_t *out = HighPal + 64 * k;
        for (int i = 0; i < 32; i++) {
            const uint32_t c = mode4() ? src[i] : tms[i & 15];
            // Each nibble goes to the top of its field and its high bit refills the bottom: 0xF0F
            // becomes 0xF01E, then 0xF81F.
            uint32_t v = ((c & 0xF) << 12) | ((c << 3) & 0x780) | ((c >> 7) & 0x1E);
            v |= (v >> 4) & 0x0861;
            // The second copy serves pixels with the priority bit set, whose values are 32 higher.
            out[i] = out[i + 32] = (uint16_t)v;
        }
    }
    // Must follow the loop, because the fourth block writes this entry as well.
    HighPal[224] = 0;
}

void LumoDrawSetOutputSMS(int which)
{
    if (which == OUT_FORMAT_555) {
        FinalizeLineSMS = FinalizeLineRGB555SMS;
    } else if (which == OUT_FORMAT_8BIT) {
        FinalizeLineSMS = FinalizeLine8bitSMS;
    } else {
        // With no finaliser the renderer draws straight into the host's frame, so the line step
        // becomes the frame's stride.
        FinalizeLineSMS = nullptr;
        HighColBase = LumoDraw2FB_;
        HighColIncrement = FRAME_STRIDE;
    }
    Lumo.est.rendstatus_old = -1;
    mode = 0xFF;
}

// Takes over the format already installed in FinalizeLine without touching the buffer pointers,
// and resets the latches so the next frame start announces the mode again.
void LumoDrawFollowFormatSMS(void)
{
    if (FinalizeLine == FinalizeLine555) FinalizeLineSMS = FinalizeLineRGB555SMS;
    else if (FinalizeLine == FinalizeLine8bit) FinalizeLineSMS = FinalizeLine8bitSMS;
    else FinalizeLineSMS = nullptr;
    Lumo.est.rendstatus_old = -1;
    mode = 0xFF;
}
