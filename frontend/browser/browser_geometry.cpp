/*
 * Turns window sizes and dpi into rectangles, toolbar rows and the pixels of the round top button,
 * with all results going to the caller's storage. browser_layout_compute stacks the shown bars
 * from the top down and gives the list the height that remains; top_button_place works from such a
 * list rectangle. The row cache holds a single count and runs its callback only when the key
 * differs. For the button, three colours are picked from the current theme and then sampled into
 * premultiplied pixels.
 */
#include "browser_geometry.h"

#include <cmath>

#include "ui/theme.h"

namespace {

constexpr int MIN_SIDE = 40;  // plain pixels

// A length at 96 dpi, Normal or Large, for the dpi.
int px(int normal, int large_value, const BrowserLayoutInput &in)
{
    return theme_px(in.large ? large_value : normal, in.dpi);
}

int max_of(int a, int b) { return a > b ? a : b; }

}  // namespace

void browser_layout_compute(const BrowserLayoutInput &in, BrowserLayout *out)
{
    *out = BrowserLayout{};
    // Without a folder the other rectangles stay zero from the reset above. The button's two sizes
    // are plain pixels, not scaled by dpi.
    if (!in.folder_set) {
        out->folder_only = 1;
        int cx = (in.left + in.right) / 2, cy = (in.top + in.bottom) / 2;
        out->folder_button =
            in.large ? BrowserRect{cx - 150, cy - 19, 300, 39} : BrowserRect{cx - 100, cy - 13, 200, 26};
        return;
    }
    int m = px(4, 5, in), w = max_of(MIN_SIDE, in.right - in.left), inner = w - 2 * m;
    int label_w = px(54, 63, in), button_w = px(72, 85, in), row_h = px(22, 26, in), gap = px(6, 7, in);
    int label_h = px(18, 21, in), drop = px(4, 5, in);
    int y = 2;
    if (in.search_shown) {
        // The edit takes what the label, button and gap leave: 800 wide at 96 dpi, Normal, gives
        // 792 - 54 - 72 - 6 = 660.
        int e = inner - label_w - button_w - gap;
        int cross = row_h - gap;
        out->search_label = {m, y + drop, label_w, label_h};
        out->search_edit = {m + label_w, y, e, row_h};
        out->edit_right_margin = row_h;
        // The cross is row_h - gap wide, so its right edge falls px(4, 5) inside the edit's right
        // edge; edit_right_margin keeps the text out from under it.
        out->clear_cross = {m + label_w + e + gap - row_h - px(4, 5, in), y + px(3, 4, in), cross, cross};
        out->close_button = {m + inner - button_w, y - 1, button_w, row_h + 2};
        y += row_h + gap;
    }
    if (in.filter_shown) {
        int c = inner - label_w - button_w - 3 * gap;
        // Three equal filters of at least 40 each: 648 left gives 216, while 119 or less gives
        // MIN_SIDE. Their height is far more than a row, yet y moves on by one row only.
        c = c > 119 ? c / 3 : MIN_SIDE;
        out->filter_label = {m, y + drop, label_w, label_h};
        for (int k = 0; k < 3; k++) out->filters[k] = {m + label_w + k * (c + gap), y, c, px(220, 259, in)};
        out->reset_button = {m + inner - button_w, y - 1, button_w, row_h + 2};
        y += row_h + gap;
    }
    // With no bar shown the starting 2 pixels go too, so the list begins at in.top.
    if (!in.search_shown && !in.filter_shown) y = 0;
    out->bar = {in.left, in.top, w, y};
    int list_h = max_of(MIN_SIDE, in.bottom - in.top - y), list_w = w;
    if (in.letter_strip) {
        int s = px(22, 26, in);
        list_w = w - s;
        out->strip = {in.left + w - s, in.top + y, s, list_h};
    }
    out->list = {in.left, in.top + y, list_w, list_h};
    out->list_width_basis = max_of(100, list_w - 18);
}

BrowserRect top_button_place(const BrowserRect &list, int vscroll_width, int hscroll_height, int dpi, int large)
{
    int d = theme_px(large ? 40 : 34, dpi), f = theme_px(large ? 12 : 10, dpi);
    return {list.x + list.w - vscroll_width - f - d, list.y + list.h - f - d - hscroll_height, d, d};
}

int toolbar_edge_margin(int dpi, int large) { return theme_px(large ? 5 : 4, dpi); }
int toolbar_separator_width(int dpi, int large) { return theme_px(large ? 16 : 14, dpi); }

int toolbar_arrange_widths(const int *widths, const uint8_t *separator, int count, int w, int p, int *x, int *row)
{
    int at = p, r = 0;
    const int row_start = p;
    for (int i = 0; i < count; i++) {
        // The gap of 2 after the last item is not counted against the edge. An item wider than the
        // row still gets a row to itself, as it never wraps from the row's start.
        if (at + widths[i] > w - p && at > row_start) {
            r++;
            at = row_start;
        }
        row[i] = r;
        // A separator at a row's start takes no width. Widths 50, 14 (separator), 50 with w 120
        // and p 4: the last would end at 120, past 116, so it wraps to row 1 and the loop below
        // hides the separator.
        if (separator[i] && at == row_start) {
            x[i] = -1;
            continue;
        }
        x[i] = at;
        at += widths[i] + (separator[i] ? 0 : 2);
    }
    // No separator ends a row either.
    for (int i = 0; i + 1 < count; i++)
        if (separator[i] && row[i + 1] > row[i]) x[i] = -1;
    return r + 1;
}

int toolbar_total_width_of(const int *widths, const uint8_t *separator, int count, int p)
{
    int w = 2 * p;
    for (int i = 0; i < count; i++) w += widths[i] + (separator[i] ? 0 : 2);
    return w;
}

int toolbar_row_cache_rows(ToolbarRowCache *cache, const ToolbarRowKey &key, int (*arrange)(void *context, int width),
                           void *context)
{
    const ToolbarRowKey &k = cache->key;
    // The context is not compared, so whatever the callback reads from it must show in the key, or
    // an old count is returned.
    if (cache->valid && k.width == key.width && k.size == key.size && k.labels == key.labels && k.large == key.large &&
        k.dpi == key.dpi)
        return cache->rows;
    cache->rows = arrange(context, key.width);
    cache->key = key;
    cache->valid = 1;
    return cache->rows;
}

TopButtonColors top_button_colors(int hovered)
{
    if (theme_is_dark()) {
        ThemeColor ring = theme_is_gem() ? theme_selection_color() : theme_tint_color(hovered ? 0x909090 : 0x707070);
        return {theme_tint_color(hovered ? 0x5A5A5A : 0x444444), ring, theme_tint_color(0xF2F2F2)};
    }
    return {hovered ? 0xFFFFFFu : 0xECECECu, 0xB0B0B0u, 0x383838u};
}

double point_segment_distance(double px_, double py, double ax, double ay, double bx, double by)
{
    double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
    // u is the point's place along the segment, clamped to its ends below; a segment of no length
    // counts as the point a. From (0,0) to (10,0), the point (13,4) has u 1.3 and distance 5.
    double u = length2 > 0 ? ((px_ - ax) * dx + (py - ay) * dy) / length2 : 0;
    double nx = u < 0 ? ax : u > 1 ? bx : ax + u * dx, ny = u < 0 ? ay : u > 1 ? by : ay + u * dy;
    return std::sqrt((px_ - nx) * (px_ - nx) + (py - ny) * (py - ny));
}

void top_button_picture(uint32_t *pixels, int w, int h, const TopButtonColors &colors)
{
    double cx = w * 0.5, cy = h * 0.5, radius = cx - 0.3, half_stroke = 0.085 * cx;
    double tip_y = cy - 0.36 * cx, tail_y = cy + 0.36 * cx, wing_y = cy - 0.02 * cx;
    for (int i = 0; i < h; i++)
        for (int j = 0; j < w; j++) {
            int n = 0;
            uint32_t sum[3] = {0, 0, 0};  // red, green, blue
            for (int b = 0; b < 4; b++)
                for (int a = 0; a < 4; a++) {
                    double x = j + (a + 0.5) / 4, y = i + (b + 0.5) / 4;
                    double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                    if (d > radius) continue;
                    uint32_t c = colors.fill;
                    // The arrow is tested first and so lies over the ring, which is the outer 1.3
                    // pixels of the disc.
                    if (point_segment_distance(x, y, cx, tail_y, cx, tip_y) <= half_stroke ||
                        point_segment_distance(x, y, cx, tip_y, cx - 0.34 * cx, wing_y) <= half_stroke ||
                        point_segment_distance(x, y, cx, tip_y, cx + 0.34 * cx, wing_y) <= half_stroke)
                        c = colors.arrow;
                    else if (d > radius - 1.3) c = colors.ring;
                    n++;
                    sum[0] += c & 0xFF;
                    sum[1] += (c >> 8) & 0xFF;
                    sum[2] += (c >> 16) & 0xFF;
                }
            // All 16 samples inside give 65280 / 256 = 255, and 8 give 127. The colour sums are
            // divided by 16, not by n, which premultiplies them and keeps each channel within
            // alpha.
            uint32_t alpha = (uint32_t)(n * 4080) / 256;
            pixels[(size_t)i * w + j] = alpha << 24 | (sum[0] / 16) << 16 | (sum[1] / 16) << 8 | sum[2] / 16;
        }
}
