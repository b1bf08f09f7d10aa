// Block filters without interpolation: scanlines, glow scanlines, the LCD grid and the
// three CRT phosphor masks. Each source pixel becomes an N x N block.
#include "filter_common.h"

// Enlarges an RGB565 picture by turning each source row into N destination rows, found through
// filter_row, and each source pixel into N columns of them. The darkening depends on the position
// inside the block. Most entry points only choose a factor or weights and pass them to a shared
// static worker. The CRT filters also fill a static table of their own on first use and afterwards
// just look colours up. Only the glow filter reads neighbouring source pixels, so the others need
// no border handling.
RENDER_FILTER_FN(filter_scanlines_2x)
{
    for (int32_t y = 0; y < height; y++) {
        const uint16_t *s = filter_row(src, src_pitch, y);
        uint16_t *d0 = filter_row(dst, dst_pitch, 2 * y);
        uint16_t *d1 = filter_row(dst, dst_pitch, 2 * y + 1);
        for (int32_t x = 0; x < width; x++) {
            uint16_t c = s[x];
            // About 5/8 of each channel: half plus an eighth, each truncated.
            uint16_t dark = (uint16_t)(((c >> 1) & 0x7BEF) + ((c >> 3) & 0x18E3));
            d0[2 * x] = d0[2 * x + 1] = c;
            d1[2 * x] = d1[2 * x + 1] = dark;
        }
    }
}

// weights holds one brightness per output row of the block, so it needs n entries. Weight 32 means
// full brightness and copies the pixel exactly, without going through rgb565_scale.
static void scanlines_apply(const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height, uint16_t *dst,
                            int32_t dst_pitch, int32_t n, const uint8_t *weights)
{
    for (int32_t y = 0; y < height; y++) {
        const uint16_t *s = filter_row(src, src_pitch, y);
        for (int32_t k = 0; k < n; k++) {
            uint16_t *d = filter_row(dst, dst_pitch, y * n + k);
            uint32_t w = weights[k];
            for (int32_t x = 0; x < width; x++) {
                uint16_t c = w == 32 ? s[x] : rgb565_scale(s[x], w);
                for (int32_t j = 0; j < n; j++) d[x * n + j] = c;
            }
        }
    }
}

RENDER_FILTER_FN(filter_scanlines_3x)
{
    // The dim rows sit on both sides, so where two source rows meet, two dim rows touch and form
    // one dark line: 22, 32, 22, 22, 32, 22.
    static const uint8_t weights[3] = {22, 32, 22};
    scanlines_apply(src, src_pitch, width, height, dst, dst_pitch, 3, weights);
}

RENDER_FILTER_FN(filter_scanlines_4x)
{
    static const uint8_t weights[4] = {20, 32, 32, 20};
    scanlines_apply(src, src_pitch, width, height, dst, dst_pitch, 4, weights);
}

RENDER_FILTER_FN(filter_glow_scanlines_3x)
{
    for (int32_t y = 0; y < height; y++) {
        const uint16_t *s = filter_row(src, src_pitch, y);
        uint16_t *top = filter_row(dst, dst_pitch, 3 * y);
        uint16_t *mid = filter_row(dst, dst_pitch, 3 * y + 1);
        uint16_t *bottom = filter_row(dst, dst_pitch, 3 * y + 2);
        for (int32_t x = 0; x < width; x++) {
            uint16_t v = s[x];
            // At the picture's edges the pixel stands in for its missing neighbour, which keeps
            // the reads inside the row even at width 1.
            uint16_t l = x > 0 ? s[x - 1] : v;
            uint16_t r = x + 1 < width ? s[x + 1] : v;
            uint16_t a = rgb565_blend(v, l, 7);
            uint16_t b = rgb565_blend(v, r, 7);
            // Brighter pixels keep more of their colour in the outer rows: 12 to 26.
            uint32_t luma = (154u * (v >> 11) + 150u * ((v >> 5) & 63) + 58u * (v & 31)) >> 8;
            // White gives luma 16022 >> 8 = 62 and t = 12 + 930 / 63 = 26; pure green gives luma
            // 36 and t = 20; black stays at 12.
            uint32_t t = 12 + luma * 15 / 63;
            mid[3 * x] = a;
            mid[3 * x + 1] = v;
            mid[3 * x + 2] = b;
            // The outer rows scale the already blended side colours, so the sideways glow shows
            // there too, dimmed by the centre pixel's own brightness.
            top[3 * x] = bottom[3 * x] = rgb565_scale(a, t);
            top[3 * x + 1] = bottom[3 * x + 1] = rgb565_scale(v, t);
            top[3 * x + 2] = bottom[3 * x + 2] = rgb565_scale(b, t);
        }
    }
}

// The right column and bottom row of each block are the dark gaps between LCD cells.
static void lcd_grid_apply(const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height, uint16_t *dst,
                           int32_t dst_pitch, int32_t n)
{
    for (int32_t y = 0; y < height; y++) {
        const uint16_t *s = filter_row(src, src_pitch, y);
        for (int32_t i = 0; i < n; i++) {
            uint16_t *d = filter_row(dst, dst_pitch, y * n + i);
            // With n = 3 a block has four full pixels, four dimmed ones along the gaps and one
            // darker corner where the gaps cross.
            bool gap_row = i == n - 1;
            for (int32_t x = 0; x < width; x++) {
                uint16_t c = s[x];
                uint16_t line = rgb565_scale(c, 13);
                uint16_t *block = d + x * n;
                if (gap_row) {
                    for (int32_t j = 0; j < n - 1; j++) block[j] = line;
                    // The corner keeps a quarter of each channel. The shift pushes low bits out of
                    // each field, and the mask clears them before they can leak into the channel
                    // below when folded.
                    block[n - 1] = rgb565_fold((rgb565_expand(c) >> 2) & 0x07E0F81Fu);
                } else {
                    for (int32_t j = 0; j < n - 1; j++) block[j] = c;
                    block[n - 1] = line;
                }
            }
        }
    }
}

RENDER_FILTER_FN(filter_lcd_grid_2x) { lcd_grid_apply(src, src_pitch, width, height, dst, dst_pitch, 2); }
RENDER_FILTER_FN(filter_lcd_grid_3x) { lcd_grid_apply(src, src_pitch, width, height, dst, dst_pitch, 3); }
RENDER_FILTER_FN(filter_lcd_grid_4x) { lcd_grid_apply(src, src_pitch, width, height, dst, dst_pitch, 4); }
RENDER_FILTER_FN(filter_lcd_grid_5x) { lcd_grid_apply(src, src_pitch, width, height, dst, dst_pitch, 5); }
RENDER_FILTER_FN(filter_lcd_grid_6x) { lcd_grid_apply(src, src_pitch, width, height, dst, dst_pitch, 6); }

// One channel's contribution to an output pixel, already in its RGB565 place, for each
// row of the 3 x 3 cell, phosphor column, channel (red, green, blue) and 8-bit level.
struct CrtMaskTable {
    // The first index is row * 9 + column * 3 + channel, so the nine tables of one output row lie
    // next to each other.
    uint16_t entries[27][256];
    // Zero at program start because the tables are static; set once all entries are written.
    int32_t built;
};

static CrtMaskTable crt_rgb_mask_table;
static CrtMaskTable crt_aperture_grille_table;
static CrtMaskTable crt_shadow_mask_table;

static void crt_mask_build_table(CrtMaskTable *table, const double *row_factors, double off_factor, double gain)
{
    for (int32_t r = 0; r < 3; r++)
        for (int32_t p = 0; p < 3; p++)
            for (int32_t ch = 0; ch < 3; ch++) {
                uint16_t *block = table->entries[r * 9 + p * 3 + ch];
                // A phosphor column passes its own channel in full and the other two at
                // off_factor.
                double d = ch == p ? 1.0 : off_factor;
                for (int32_t e = 0; e < 256; e++) {
                    double a = ((e * row_factors[r]) * d) * gain + 0.5;
                    int32_t v = (int32_t)a;
                    // A gain above 1 can overshoot: level 200 at gain 1.6 in a full row gives 320,
                    // and 320 >> 3 = 40 would not fit a five-bit field. The other channels at 0.45
                    // give 144, stored as 18 in red.
                    if (v > 255) v = 255;
                    block[e] = (uint16_t)(ch == 0 ? (v >> 3) << 11 : ch == 1 ? (v >> 2) << 5 : v >> 3);
                }
            }
    table->built = 1;
}

static void crt_mask_apply(const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height, uint16_t *dst,
                           int32_t dst_pitch, const CrtMaskTable *table, bool stagger)
{
    for (int32_t y = 0; y < height; y++) {
        const uint16_t *s = filter_row(src, src_pitch, y);
        // Staggering moves odd source rows along by one phosphor, so their columns run green,
        // blue, red instead of red, green, blue.
        int32_t shift = (stagger && (y & 1)) ? 1 : 0;
        for (int32_t r = 0; r < 3; r++) {
            uint16_t *d = filter_row(dst, dst_pitch, 3 * y + r);
            const uint16_t(*rows)[256] = &table->entries[r * 9];
            for (int32_t x = 0; x < width; x++) {
                uint16_t c = s[x];
                uint32_t r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
                // Repeating the top bits widens each field to the full table range: 31 becomes 255
                // and 16 becomes 132.
                uint32_t r8 = r5 << 3 | r5 >> 2, g8 = g6 << 2 | g6 >> 4, b8 = b5 << 3 | b5 >> 2;
                for (int32_t col = 0; col < 3; col++) {
                    int32_t p = (col + shift) % 3;
                    // The three entries occupy separate RGB565 fields, so OR joins them without
                    // carries.
                    d[3 * x + col] = (uint16_t)(rows[p * 3][r8] | rows[p * 3 + 1][g8] | rows[p * 3 + 2][b8]);
                }
            }
        }
    }
}

RENDER_FILTER_FN(filter_crt_rgb_mask_3x)
{
    static const double rows[3] = {0.75, 1.0, 0.75};
    // These factors matter only while the table is being built; later calls reuse the stored
    // entries.
    if (!crt_rgb_mask_table.built) crt_mask_build_table(&crt_rgb_mask_table, rows, 0.45, 1.6);
    crt_mask_apply(src, src_pitch, width, height, dst, dst_pitch, &crt_rgb_mask_table, false);
}

RENDER_FILTER_FN(filter_crt_aperture_grille_3x)
{
    // Level 100 gives 150 in its own column and 45 in the others; the outer rows reduce the 150 to
    // 132.
    static const double rows[3] = {0.88, 1.0, 0.88};
    if (!crt_aperture_grille_table.built) crt_mask_build_table(&crt_aperture_grille_table, rows, 0.3, 1.5);
    crt_mask_apply(src, src_pitch, width, height, dst, dst_pitch, &crt_aperture_grille_table, false);
}

RENDER_FILTER_FN(filter_crt_shadow_mask_3x)
{
    static const double rows[3] = {0.62, 1.0, 0.62};
    if (!crt_shadow_mask_table.built) crt_mask_build_table(&crt_shadow_mask_table, rows, 0.28, 1.75);
    crt_mask_apply(src, src_pitch, width, height, dst, dst_pitch, &crt_shadow_mask_table, true);
}
