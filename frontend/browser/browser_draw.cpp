/*
 * Works out what the list and grid show and where, in plain integers that need no window or device
 * context. Region and console names are looked up in two fixed tables, and lengths pass through
 * browser_px, which scales them from 96 dpi. cover_rect_of yields the cover rectangle that the
 * badge, flag and card functions build on; its cache is filled from one item and serves the others
 * until valid is cleared.
 */
#include "browser_draw.h"

#include <cstring>

#include "base/text_nocase.h"

namespace {

struct RegionName {
    const char *name;
    // exact is 0 where the flag covers more than this name, as Europe does for Germany; the list
    // then adds the region text.
    int code, exact;
};
const RegionName region_names[] = {
    {"USA", FLAG_USA, 1},       {"Europe", FLAG_EUROPE, 1},       {"Japan", FLAG_JAPAN, 1},
    {"World", FLAG_WORLD, 1},   {"Asia", FLAG_WORLD, 0},          {"Korea", FLAG_KOREA, 1},
    {"Brazil", FLAG_BRAZIL, 1}, {"Australia", FLAG_AUSTRALIA, 1}, {"Germany", FLAG_EUROPE, 0},
    {"France", FLAG_EUROPE, 0}, {"Spain", FLAG_EUROPE, 0},        {"Italy", FLAG_EUROPE, 0},
    {"Sweden", FLAG_EUROPE, 0}, {"Netherlands", FLAG_EUROPE, 0},  {"China", FLAG_CHINA, 1},
    {"Taiwan", FLAG_TAIWAN, 1}, {"Canada", FLAG_CANADA, 1},       {"UK", FLAG_EUROPE, 0},
    {"BR", FLAG_BRAZIL, 1},     {"Russia", FLAG_RUSSIA, 1},       {"Hong Kong", FLAG_HONG_KONG, 1},
};

const ConsoleBadge badges[] = {
    {"Mega Drive / Genesis", "MD", 0xAF5A1E}, {"Mega CD / Sega CD", "MCD", 0x7D2DC3}, {"32X", "32X", 0x2D28B9},
    {"Master System", "SMS", 0x145FCD},       {"Game Gear", "GG", 0x557D1E},          {"SG-1000", "SG", 0x9B4173},
    {"Sega Pico", "PICO", 0x968700},
};

// The name of the given length is the table's.
int is_name(const char *a, size_t length, const char *name)
{
    return std::strlen(name) == length && same_nocase_n(a, name, length);
}

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

}  // namespace

// A null region counts as an empty text. inexact is only ever raised, so the caller has to start
// it at 0.
int region_flag_codes(const char *region, int codes[REGION_FLAG_CODES_MAX], int unknown_fallback, int *inexact)
{
    int count = 0;
    for (const char *p = region ? region : ""; *p && count < REGION_FLAG_CODES_MAX;) {
        const char *end = std::strchr(p, ',');
        if (!end) end = p + std::strlen(p);
        const char *a = p, *b = end;
        while (a < b && *a == ' ') a++;
        while (b > a && b[-1] == ' ') b--;
        for (const RegionName &r : region_names) {
            if (!is_name(a, (size_t)(b - a), r.name)) continue;
            int known = 0;
            // A flag already taken is not added again, but its name can still raise inexact:
            // "Germany, France, Japan" gives Europe and Japan with inexact 1.
            for (int i = 0; i < count; i++) known |= codes[i] == r.code;
            if (!known) codes[count++] = r.code;
            if (!r.exact && inexact) *inexact = 1;
            break;
        }
        // Steps over a comma but stays on the terminator, which ends the loop.
        p = *end ? end + 1 : end;
    }
    if (!count && unknown_fallback) codes[count++] = FLAG_UNKNOWN;
    return count;
}

const ConsoleBadge *console_badge_for(const char *console)
{
    if (!console) return nullptr;
    for (const ConsoleBadge &b : badges)
        if (same_nocase(console, b.console)) return &b;
    return nullptr;
}

int browser_px(int normal, int big, int dpi, int large)
{
    long long v = (long long)(large ? big : normal) * dpi;
    // Half the divisor is added away from zero, so halves round outwards: 15 at 144 dpi is 22.5
    // and becomes 23.
    return (int)(v >= 0 ? (v + 48) / 96 : (v - 48) / 96);
}

int grid_badge_height(int cell, int dpi, int large)
{
    // At 96 dpi and Normal size a cell of 120 gives 20, while a cell of 200 would give 33 and is
    // held at 26.
    return clamp(cell / 6, browser_px(16, 19, dpi, large), browser_px(26, 31, dpi, large));
}

// A badge 20 high gets -14; below 14 the result stays at -8.
int grid_badge_font_height(int badge_height) { return -((badge_height > 14 ? badge_height : 14) - 6); }

int grid_flag_height(int cell, int dpi, int large)
{
    return clamp(cell / 9, browser_px(10, 12, dpi, large), browser_px(16, 19, dpi, large));
}

int list_flag_height(int dpi, int large) { return browser_px(17, 20, dpi, large); }

int flag_row_gap(int height) { return height < 15 ? 2 : height / 5; }

int flag_row_layout(const int *widths, int count, int height, int *xs)
{
    int gap = flag_row_gap(height), x = 0;
    for (int i = 0; i < count; i++) {
        if (xs) xs[i] = x;
        // Widths 24 and 0 at height 16 have a gap of 3, so the flags start at 0 and 27 and the row
        // covers 51.
        x += (widths[i] > 0 ? widths[i] : height * 3 / 2) + gap;
    }
    return count ? x - gap : 0;
}

int grid_label_height(int text_height, int dpi, int large)
{
    // Room for two lines of text; the least height also serves while the text height is still 0.
    int least = browser_px(15, 18, dpi, large);
    return browser_px(4, 4, dpi, large) + 2 * (text_height > least ? text_height : least);
}

int cover_rect_of(const DrawRect &item, int client_right, int cell, CoverRectCache *cache,
                  int (*icon)(void *context, DrawRect *out), void *context, DrawRect *out)
{
    // Refuses items scrolled out at either side, items under a third of a cell wide, and a
    // negative client_right, which browser_cover_rect passes when the client area cannot be had.
    if (item.right - item.left < cell / 3 || client_right < 0 || item.right <= 0 || item.left >= client_right) return 0;
    int centre = (item.left + item.right) / 2;
    if (!cache->valid) {
        DrawRect r;
        if (!icon || !icon(context, &r)) return 0;
        int overlaps = r.left < item.right && r.right > item.left && r.top < item.bottom && r.bottom > item.top;
        int offset = (r.left + r.right) / 2 - centre;
        // Only a plausible icon rectangle fills the cache: at least half a cell wide, overlapping
        // the item and centred within 4 pixels of it. Otherwise the cache stays empty and the next
        // item tries again.
        if (r.right - r.left < cell / 2 || !overlaps || offset > 4 || offset < -4) return 0;
        *cache = CoverRectCache{1, r.right - r.left, r.top - item.top, r.bottom - r.top};
    }
    // The cache holds only sizes and the offset from the item's top; the horizontal place comes
    // from this item's own centre.
    out->left = centre - cache->width / 2;
    out->right = out->left + cache->width;
    out->top = item.top + cache->offset;
    out->bottom = out->top + cache->height;
    return 1;
}

DrawRect grid_badge_rect(const DrawRect &cover, int centre_x, int cell, const CoverFrame &frame, int text_width,
                         int badge_height, int dpi, int large)
{
    int inset = browser_px(3, 4, dpi, large);
    DrawRect r;
    r.top = cover.top + frame.y + inset;
    // centre_x - cell / 2 is the cell's left edge, from which the frame is measured. The badge
    // hangs from the frame's upper right corner and grows leftwards with its text, plus 10 pixels.
    r.right = centre_x - cell / 2 + frame.x + frame.width - inset;
    r.left = r.right - text_width - 10;
    r.bottom = r.top + badge_height;
    return r;
}

void grid_flags_origin(const DrawRect &cover, int centre_x, int cell, const CoverFrame &frame, int flag_height, int dpi,
                       int large, int *x, int *y)
{
    int inset = browser_px(3, 4, dpi, large);
    *x = centre_x - cell / 2 + frame.x + inset;
    *y = cover.top + frame.y + frame.height - flag_height - inset;
}

int grid_card_rect(const DrawRect &cover, int centre_x, int cell, int label_height, int client_right, int dpi,
                   int large, DrawRect *out)
{
    int width = cell + browser_px(24, 28, dpi, large);
    DrawRect r;
    r.left = centre_x - width / 2;
    r.right = centre_x + width / 2;
    // An overhang of up to 2 pixels at either side is allowed.
    if (r.left < -2 || r.right > client_right + 2) return 0;
    int six = browser_px(6, 6, dpi, large);
    r.top = cover.top - six;
    r.bottom = cover.top + cell + label_height + browser_px(16, 16, dpi, large) - six - browser_px(8, 8, dpi, large);
    *out = r;
    return 1;
}

int list_row_height(int density, int text_height, int dpi)
{
    int factor = 18, least = 24;
    if (density == 0) factor = 14, least = 20;
    else if (density == 2) factor = 24, least = 30;
    // The factor is in tenths of the text height: Normal density with text 16 high gives 28, above
    // its least of 24 at 96 dpi. Densities other than 0 and 2 count as Normal.
    int h = factor * text_height / 10, low = browser_px(least, least, dpi, 0);
    return h < low ? low : h;
}
