// Where the browser's windows go, decided without Windows: the bars, the list, the letter
// strip and the top button inside the browser's rectangle, the toolbar's rows for a width
// with their cache, and the top button's anti-aliased picture.
#pragma once
#include <cstdint>

struct BrowserRect {
    int x, y, w, h;
};

struct BrowserLayoutInput {
    int left, top, right, bottom;  // in the main window's client area
    int dpi, large;                // large: the Large interface
    int folder_set;                // a main game folder is chosen
    int search_shown, filter_shown, letter_strip;
};

struct BrowserLayout {
    int folder_only;  // only the Choose Game Folder button is placed
    BrowserRect folder_button;
    // In the bar's client area.
    BrowserRect search_label, search_edit, clear_cross, close_button;
    int edit_right_margin;
    BrowserRect filter_label, filters[3], reset_button;
    // In the main window's client area.
    BrowserRect bar, list, strip;
    int list_width_basis;  // plain pixels, for the column widths
};
void browser_layout_compute(const BrowserLayoutInput &in, BrowserLayout *out);

// The top button at the lower right corner of the list, clear of its scroll bars.
BrowserRect top_button_place(const BrowserRect &list, int vscroll_width, int hscroll_height, int dpi, int large);

// Toolbar rows: items of the given widths (separators flagged) placed from the edge
// margin p within width w; x is -1 for a hidden separator. Returns the row count.
constexpr int TOOLBAR_ITEMS = 16;
int toolbar_arrange_widths(const int *widths, const uint8_t *separator, int count, int w, int p, int *x, int *row);
int toolbar_total_width_of(const int *widths, const uint8_t *separator, int count, int p);
int toolbar_edge_margin(int dpi, int large);
int toolbar_separator_width(int dpi, int large);

// The row count of the last width asked for, kept while nothing it depends on changes.
struct ToolbarRowKey {
    int width, size, labels, large, dpi;
};
struct ToolbarRowCache {
    int valid;
    ToolbarRowKey key;
    int rows;
};
// The cached rows for the key, else arrange(context, width) stored under it.
int toolbar_row_cache_rows(ToolbarRowCache *cache, const ToolbarRowKey &key, int (*arrange)(void *context, int width),
                           void *context);

// The top button's picture.
struct TopButtonColors {
    uint32_t fill, ring, arrow;  // COLORREF
};
TopButtonColors top_button_colors(int hovered);  // of the current look
// Premultiplied 32-bit pixels (a DIB's 0xAARRGGBB) of a w x h button, 4 x 4 samples each.
void top_button_picture(uint32_t *pixels, int w, int h, const TopButtonColors &colors);
double point_segment_distance(double px, double py, double ax, double ay, double bx, double by);
