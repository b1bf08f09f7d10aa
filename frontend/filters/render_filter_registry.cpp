// The render filter table, selection, application and the free steps; the xBRZ and
// MMPX Enhanced rows that hand over to their scalers.
#include <cstring>

#include "crt_geom.h"
#include "filter_common.h"
#include "hqx.h"
#include "mmpx_enhanced.h"
#include "scalefx.h"
#include "xbrz.h"

// Keeps one fixed table of filters whose positions are the indexes used by the functions here, and
// runs a chosen row on a picture. A saved name becomes an index through render_filter_find;
// render_filter_select then drops the previous choice's scratch memory and prepares or releases
// the xBRZ memory; render_filter_apply checks its arguments and calls the row's function. Applying
// goes by its own index argument and does not consult the stored selection. Filters return
// nothing, so failure travels through the shared render_filter_failed flag.
int32_t render_filter_selected = -2;
int32_t render_filter_failed;

// Preparing, releasing and scaling for the xBRZ rows go through these three pointers, so replacing
// an entry redirects every such call below.
RenderFilterXbrzCalls render_filter_xbrz_calls = {xbrz_prepare, xbrz_free, xbrz_scale_rgb565};

// A row's position is its index, so inserting a row shifts those after it. The scale must match
// what the function draws, because render_filter_apply returns it. With fewer initialisers than
// RENDER_FILTER_COUNT the spare rows would hold null names, which render_filter_find would pass to
// strlen.
static const RenderFilterRow render_filter_table[RENDER_FILTER_COUNT] = {
    {"2xSaI", 2, filter_2xsai, 0, "Eagle and SaI"},
    {"4xSaI", 4, filter_4xsai, 0, "Eagle and SaI"},
    {"CRT 3x (RGB Mask)", 3, filter_crt_rgb_mask_3x, 0, "CRT"},
    {"CRT Aperture Grille 3x", 3, filter_crt_aperture_grille_3x, 0, "CRT"},
    {"CRT Geom 3x", 3, filter_crt_geom_3x, 0, "CRT"},
    {"CRT Shadow Mask 3x", 3, filter_crt_shadow_mask_3x, 0, "CRT"},
    {"Eagle 2x", 2, filter_eagle_2x, 0, "Eagle and SaI"},
    {"Eagle 4x", 4, filter_eagle_4x, 0, "Eagle and SaI"},
    {"Glow Scanlines 3x", 3, filter_glow_scanlines_3x, 0, "Scanlines"},
    {"HQ2x", 2, filter_hq2x, 0, "HQ"},
    {"HQ3x", 3, filter_hq3x, 0, "HQ"},
    {"HQ4x", 4, filter_hq4x, 0, "HQ"},
    {"LQ2x", 2, filter_lq2x, 0, "HQ"},
    {"LCD Grid 2x", 2, filter_lcd_grid_2x, 0, "LCD Grid"},
    {"LCD Grid 3x", 3, filter_lcd_grid_3x, 0, "LCD Grid"},
    {"LCD Grid 4x", 4, filter_lcd_grid_4x, 0, "LCD Grid"},
    {"LCD Grid 5x", 5, filter_lcd_grid_5x, 0, "LCD Grid"},
    {"LCD Grid 6x", 6, filter_lcd_grid_6x, 0, "LCD Grid"},
    {"MMPX 2x", 2, filter_mmpx_2x, 0, "MMPX"},
    {"MMPX Enhanced 2x", 2, filter_mmpx_enhanced_2x, 0, "MMPX"},
    {"Scale2x", 2, filter_scale2x, 0, "Scale"},
    {"Scale3x", 3, filter_scale3x, 0, "Scale"},
    {"Scale4x", 4, filter_scale4x, 0, "Scale"},
    {"ScaleFX 3x", 3, filter_scalefx_3x, 0, "Scale"},
    {"Scanlines 2x", 2, filter_scanlines_2x, 0, "Scanlines"},
    {"Scanlines 3x", 3, filter_scanlines_3x, 0, "Scanlines"},
    {"Scanlines 4x", 4, filter_scanlines_4x, 0, "Scanlines"},
    {"Smooth 2x (xBR-Style)", 2, filter_smooth_2x, 0, "Smooth"},
    {"Smooth 4x (xBR-Style)", 4, filter_smooth_4x, 0, "Smooth"},
    {"Super 2xSaI", 2, filter_super_2xsai, 0, "Eagle and SaI"},
    {"Super 4xSaI", 4, filter_super_4xsai, 0, "Eagle and SaI"},
    {"Super Eagle", 2, filter_super_eagle, 0, "Eagle and SaI"},
    {"Super Eagle 4x", 4, filter_super_eagle_4x, 0, "Eagle and SaI"},
    {"xBR 2x", 2, filter_xbr_2x, 0, "xBR"},
    {"xBR 3x", 3, filter_xbr_3x, 0, "xBR"},
    {"xBR 4x", 4, filter_xbr_4x, 0, "xBR"},
    {"xBRZ 2x", 2, filter_xbrz_2x, RENDER_FILTER_NEEDS_XBRZ_TABLE, "xBRZ"},
    {"xBRZ 3x", 3, filter_xbrz_3x, RENDER_FILTER_NEEDS_XBRZ_TABLE, "xBRZ"},
    {"xBRZ 4x", 4, filter_xbrz_4x, RENDER_FILTER_NEEDS_XBRZ_TABLE, "xBRZ"},
    {"xBRZ 5x", 5, filter_xbrz_5x, RENDER_FILTER_NEEDS_XBRZ_TABLE, "xBRZ"},
    {"xBRZ 6x", 6, filter_xbrz_6x, RENDER_FILTER_NEEDS_XBRZ_TABLE, "xBRZ"},
};

int32_t render_filter_count(void) { return RENDER_FILTER_COUNT; }

const RenderFilterRow *render_filter_get(int32_t index)
{
    // The cast folds both bounds into one test: -1 becomes 4294967295 and is refused like 41,
    // leaving 0 to 40.
    if ((uint32_t)index >= RENDER_FILTER_COUNT) return nullptr;
    return &render_filter_table[index];
}

// Changes A to Z alone, independent of the locale; other bytes, such as those of UTF-8 text, pass
// through as they are.
static char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

int32_t render_filter_find(const char *name)
{
    if (!name || !name[0]) return -1;
    size_t len = strlen(name);
    // Older settings named the HQ rows "HQ-Style 2x" to "HQ-Style 4x".
    char legacy[5];
    // The length test comes first so that the bytes examined after it lie inside the string.
    // "HQ-Style 3x" becomes "HQ3x", which is row 10; this prefix has to match in exact case,
    // unlike the row names.
    if (len == 11 && memcmp(name, "HQ-Style ", 9) == 0 && name[9] >= '2' && name[9] <= '4' && name[10] == 'x') {
        legacy[0] = 'H';
        legacy[1] = 'Q';
        legacy[2] = name[9];
        legacy[3] = 'x';
        legacy[4] = 0;
        // name points into legacy from here on, which is why that array is declared outside this
        // block.
        name = legacy;
        len = 4;
    }
    // Names of render plugin files, ending in ".rpi", count as the bare name.
    if (len > 4 && name[len - 4] == '.' && ascii_lower(name[len - 3]) == 'r' && ascii_lower(name[len - 2]) == 'p' &&
        ascii_lower(name[len - 1]) == 'i')
        len -= 4;
    for (int32_t i = 0; i < RENDER_FILTER_COUNT; i++) {
        const char *row = render_filter_table[i].name;
        // A cut suffix is still present behind len, so the match relies on equal lengths and not
        // on a terminator: "xbrz 2X.RPI" has 11 characters, is cut to 7 and matches "xBRZ 2x", row
        // 36.
        if (strlen(row) != len) continue;
        size_t k = 0;
        while (k < len && ascii_lower(row[k]) == ascii_lower(name[k])) k++;
        if (k == len) return i;
    }
    return -1;
}

int32_t render_filter_select(int32_t index)
{
    // Selecting the same index again keeps the scratch memory but still reaches the xBRZ step
    // below, so a failed preparation is tried again.
    if (index != render_filter_selected) {
        render_filter_free_scratch();
        render_filter_selected = index;
    }
    const RenderFilterRow *row = render_filter_get(index);
    if (row && (row->flags & RENDER_FILTER_NEEDS_XBRZ_TABLE)) return render_filter_xbrz_calls.prepare();
    render_filter_xbrz_calls.release();
    return 1;
}

int32_t render_filter_apply(int32_t index, const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height,
                            uint16_t *dst, int32_t dst_pitch)
{
    const RenderFilterRow *row = render_filter_get(index);
    if (!row || !src || !dst || width < 1 || width > RENDER_FILTER_MAX_WIDTH || height < 1 ||
        height > RENDER_FILTER_MAX_HEIGHT)
        return 0;
    // Without this reset a failure on one picture would make the next successful one return 0 as
    // well.
    render_filter_failed = 0;
    row->function(src, src_pitch, width, height, dst, dst_pitch);
    return render_filter_failed ? 0 : row->scale;
}

void render_filter_free_scratch(void)
{
    // The padded, work and smooth buffers are left alone here and outlive a change of filter;
    // render_filter_free_all releases them.
    crt_geom_free_scratch();
    scalefx_free_scratch();
    filter_buffer_release(&filter_pass_buffer);
    hqx_free_scratch();
}

void render_filter_free_all(void)
{
    render_filter_free_scratch();
    render_filter_xbrz_calls.release();
    filter_buffer_release(&filter_padded_buffer);
    filter_buffer_release(&filter_work_buffer);
    filter_buffer_release(&smooth_pass_buffer);
    filter_buffer_release(&smooth_yuv_buffer);
}

// Nearest neighbour: each source pixel as an n x n block.
static void filter_blocks(int32_t n, const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height,
                          uint16_t *dst, int32_t dst_pitch)
{
    for (int32_t y = 0; y < height; y++) {
        const uint16_t *s = filter_row(src, src_pitch, y);
        uint16_t *first = filter_row(dst, dst_pitch, y * n);
        for (int32_t x = 0; x < width; x++)
            for (int32_t k = 0; k < n; k++) first[x * n + k] = s[x];
        // Copies the finished first line n - 1 times, by picture width and not by pitch, so bytes
        // between rows stay untouched: 320 pixels at n = 3 give 1920 bytes a line.
        for (int32_t k = 1; k < n; k++)
            memcpy(filter_row(dst, dst_pitch, y * n + k), first, (size_t)(width * n) * sizeof(uint16_t));
    }
}

// Without memory for its tables the xBRZ scaler draws nothing; the row then shows plain
// enlarged pixels rather than no picture.
static void filter_xbrz(int32_t n, const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height, uint16_t *dst,
                        int32_t dst_pitch)
{
    // The fallback does not set render_filter_failed, so render_filter_apply can still report the
    // row's scale.
    if (!render_filter_xbrz_calls.scale(n, src, src_pitch, width, height, dst, dst_pitch))
        filter_blocks(n, src, src_pitch, width, height, dst, dst_pitch);
}

RENDER_FILTER_FN(filter_xbrz_2x) { filter_xbrz(2, src, src_pitch, width, height, dst, dst_pitch); }
RENDER_FILTER_FN(filter_xbrz_3x) { filter_xbrz(3, src, src_pitch, width, height, dst, dst_pitch); }
RENDER_FILTER_FN(filter_xbrz_4x) { filter_xbrz(4, src, src_pitch, width, height, dst, dst_pitch); }
RENDER_FILTER_FN(filter_xbrz_5x) { filter_xbrz(5, src, src_pitch, width, height, dst, dst_pitch); }
RENDER_FILTER_FN(filter_xbrz_6x) { filter_xbrz(6, src, src_pitch, width, height, dst, dst_pitch); }

RENDER_FILTER_FN(filter_mmpx_enhanced_2x) { mmpx_enhanced_scale2x(src, src_pitch, width, height, dst, dst_pitch); }
