// What the list and grid drawing decides without Windows: the region flags of a region
// text, the console badges, and the sizes and places of flags, badges, the cover card,
// the label area and the cover square. The painting is browser_draw_win32.cpp.
#pragma once
#include <cstdint>

// Flag pictures, RCDATA BROWSER_FLAG_RESOURCE + code (PNG, 32 x 22 with alpha).
enum RegionFlag {
    FLAG_USA,
    FLAG_EUROPE,
    FLAG_JAPAN,
    FLAG_WORLD,
    FLAG_KOREA,
    FLAG_BRAZIL,
    FLAG_UNKNOWN,
    FLAG_AUSTRALIA,
    FLAG_CANADA,
    FLAG_CHINA,
    FLAG_HONG_KONG,
    FLAG_RUSSIA,
    FLAG_TAIWAN,
    REGION_FLAGS
};
constexpr int BROWSER_FLAG_RESOURCE = 7020;
constexpr int REGION_FLAG_CODES_MAX = 4;

// The flags of a region text (names separated by commas), in order, without repeats, at
// most four. A name the table does not know is skipped; inexact (when given) becomes 1
// when a name's flag stands for more than that name. With the fallback, a text with no
// known name gives the question mark alone.
int region_flag_codes(const char *region, int codes[REGION_FLAG_CODES_MAX], int unknown_fallback, int *inexact);

struct ConsoleBadge {
    const char *console, *text;
    uint32_t fill;  // COLORREF
};
// The badge of a console name (ignoring case), null for a console without one.
const ConsoleBadge *console_badge_for(const char *console);

// Lengths at the dpi, Normal or Large: MulDiv(large ? big : normal, dpi, 96).
int browser_px(int normal, int big, int dpi, int large);

// The grid's badge and flag heights for a scaled cell size.
int grid_badge_height(int cell, int dpi, int large);
int grid_badge_font_height(int badge_height);  // negative: the em height
int grid_flag_height(int cell, int dpi, int large);
// The list's flag height in the Region column.
int list_flag_height(int dpi, int large);

// A row of flags of the height: gap between flags, and each flag's x from the left with
// the width covered (without the last gap). A width of 0 stands for a missing picture,
// which leaves 1.5 flag heights.
int flag_row_gap(int height);
int flag_row_layout(const int *widths, int count, int height, int *xs);

// The label area under a grid cover for the list font's text height.
int grid_label_height(int text_height, int dpi, int large);

struct DrawRect {
    int left, top, right, bottom;
};

// The cover square of a grid item, cached from the first item's icon rectangle.
struct CoverRectCache {
    int valid, width, offset, height;
};
// icon: the item's icon rectangle from the list, 0 when it cannot be had. 0 when the
// item holds no cover to draw on.
int cover_rect_of(const DrawRect &item, int client_right, int cell, CoverRectCache *cache,
                  int (*icon)(void *context, DrawRect *out), void *context, DrawRect *out);

// Where the grid's overlays go for an item centred at centre_x with its cover rectangle;
// frame is the cover's frame in its cell (x, y, width, height of cover_frame_rect).
struct CoverFrame {
    int x, y, width, height;
};
DrawRect grid_badge_rect(const DrawRect &cover, int centre_x, int cell, const CoverFrame &frame, int text_width,
                         int badge_height, int dpi, int large);
void grid_flags_origin(const DrawRect &cover, int centre_x, int cell, const CoverFrame &frame, int flag_height, int dpi,
                       int large, int *x, int *y);
// The card around cover and name; 0 when it would stick out of the list's client area.
int grid_card_rect(const DrawRect &cover, int centre_x, int cell, int label_height, int client_right, int dpi,
                   int large, DrawRect *out);

// The list's row height for a density (0 Compact, 1 Normal, 2 Expanded) and text height.
int list_row_height(int density, int text_height, int dpi);
