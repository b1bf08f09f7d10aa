/*
 * Decides the widths and visibility of the list's columns, the sort keys and the row a selection
 * skips to. Columns from Favorite on are held in pixels; Name and Console take percentages of what
 * these leave of list_width_basis, so resizing one pixel column moves the two shares as well. Once
 * columns_laid_out is set, browser_column_pixels answers from a cache. The functions here that
 * change widths or hidden flags clear column_widths_valid, and a change of basis or scale made
 * elsewhere needs the same.
 */
#include "browser_columns.h"

#include "base/app_settings.h"
#include "browser_draw.h"
#include "game_list.h"

BrowserColumns browser_columns = {{}, {}, 0, 0, 300, 96, 0};

namespace {

BrowserColumns &k = browser_columns;

const int default_widths[BROWSER_COLUMN_COUNT][2] = {{0, 0},    {0, 0},   {56, 66}, {120, 141},
                                                     {90, 106}, {80, 94}, {90, 106}};

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

int stored_pixels(int column)
{
    int saved = app_settings.browser_col_width[column];
    // A saved width of 0 or less means that none was saved, so the default at the present scale
    // applies.
    return saved > 0 ? saved : browser_default_column_width(column);
}

// The width from the settings alone, no minimum.
int raw_width(int column)
{
    if (k.column_hidden[column]) return 0;
    if (column >= COLUMN_FAVORITE) return stored_pixels(column);
    int pct = column == COLUMN_NAME ? app_settings.browser_col0_pct : app_settings.browser_col1_pct;
    return browser_name_console_space() * pct / 100;
}

int game_row(int row)
{
    const GameList &g = game_list;
    return row >= 0 && row < g.row_count && g.rows[row] >= 0;
}

}  // namespace

void browser_columns_load(void)
{
    const AppSettings &s = app_settings;
    k.column_hidden[COLUMN_NAME] = 0;
    k.column_hidden[COLUMN_CONSOLE] = (s.browser_col_hidden & 2) != 0;
    k.column_hidden[COLUMN_FAVORITE] = (s.browser_col_hidden & 4) != 0;
    // This mask lists the shown columns, the opposite sense of browser_col_hidden, with bit 0 for
    // Genre: a value of 5 shows Genre and File Size and hides Region and File Type.
    for (int c = COLUMN_GENRE; c < BROWSER_COLUMN_COUNT; c++)
        k.column_hidden[c] = !(s.browser_col_extra & (1 << (c - COLUMN_GENRE)));
    k.column_widths_valid = 0;
}

void browser_columns_flip(int column)
{
    if (column < COLUMN_CONSOLE || column >= BROWSER_COLUMN_COUNT) return;
    k.column_widths_valid = 0;
    k.column_hidden[column] = !k.column_hidden[column];
    const int *h = k.column_hidden;
    app_settings.browser_col_hidden = (h[0] != 0) | (h[1] != 0) << 1 | (h[2] != 0) << 2;
    app_settings.browser_col_extra = (h[3] == 0) | (h[4] == 0) << 1 | (h[5] == 0) << 2 | (h[6] == 0) << 3;
}

int browser_default_column_width(int column)
{
    if (column < COLUMN_FAVORITE || column >= BROWSER_COLUMN_COUNT) return 0;
    return browser_px(default_widths[column][0], default_widths[column][1], k.dpi, k.large);
}

int browser_name_console_space(void)
{
    // With a basis of 800 and only Favorite at 56 and Genre at 120 shown, 624 is left. The floor
    // of 100 also keeps the divisions by this space in the drag and fitting code away from zero.
    int space = k.list_width_basis;
    for (int c = COLUMN_FAVORITE; c < BROWSER_COLUMN_COUNT; c++)
        if (!k.column_hidden[c]) space -= stored_pixels(c);
    return space < 100 ? 100 : space;
}

int browser_column_pixels(int column)
{
    if (column < 0 || column >= BROWSER_COLUMN_COUNT || k.column_hidden[column]) return 0;
    // Before the first layout nothing is cached and the minimum of 20 is not applied.
    if (!k.columns_laid_out) return raw_width(column);
    if (!k.column_widths_valid) {
        for (int c = 0; c < BROWSER_COLUMN_COUNT; c++) k.column_width_cache[c] = raw_width(c);
        k.column_widths_valid = 1;
    }
    int w = k.column_width_cache[column];
    return w < 20 ? 20 : w;
}

int browser_column_tracked(int column, int width)
{
    if (column < 0 || column >= BROWSER_COLUMN_COUNT || k.column_hidden[column]) return 0;
    AppSettings &s = app_settings;
    if (column <= COLUMN_CONSOLE) {
        // A drag to 250 pixels in a space of 624 saves 40 percent.
        int pct = clamp(width * 100 / browser_name_console_space(), 5, 90);
        (column == COLUMN_NAME ? s.browser_col0_pct : s.browser_col1_pct) = pct;
    } else {
        s.browser_col_width[column] = width < 20 ? 20 : width;
    }
    k.column_widths_valid = 0;
    return 1;
}

void browser_columns_fit(const int fit[BROWSER_COLUMN_COUNT])
{
    AppSettings &s = app_settings;
    // The pixel columns are stored first because the space that Name and Console share depends on
    // them.
    for (int c = COLUMN_FAVORITE; c < BROWSER_COLUMN_COUNT; c++)
        if (!k.column_hidden[c]) s.browser_col_width[c] = fit[c] > 20 ? fit[c] : 20;
    for (int c = COLUMN_NAME; c <= COLUMN_CONSOLE; c++) {
        if (k.column_hidden[c]) continue;
        int space = browser_name_console_space();
        // Rounded up, then one more: a need of 200 in a space of 600 gives 34 and is saved as 35,
        // which is 210 pixels.
        int pct = clamp((space + 100 * fit[c] - 1) / space + 1, 5, 90);
        (c == COLUMN_NAME ? s.browser_col0_pct : s.browser_col1_pct) = pct;
    }
    k.column_widths_valid = 0;
}

void browser_sort_click(int column, int shift)
{
    AppSettings &s = app_settings;
    int32_t *columns[3] = {&s.browser_sort_column, &s.browser_sort2_column, &s.browser_sort3_column};
    int32_t *ascending[3] = {&s.browser_sort_ascending, &s.browser_sort2_ascending, &s.browser_sort3_ascending};
    if (!shift) {
        if (*columns[0] == column) {
            *ascending[0] = !*ascending[0];
            return;
        }
        *columns[0] = column;
        *ascending[0] = 1;
        *columns[1] = *columns[2] = -1;
        return;
    }
    for (int key = 0; key < 3; key++)
        if (*columns[key] == column) {
            *ascending[key] = !*ascending[key];
            return;
        }
    // With Shift, a new column takes the second key if that is free and otherwise replaces the
    // third; the first key keeps its column.
    int key = *columns[1] == -1 ? 1 : 2;
    *columns[key] = column;
    *ascending[key] = 1;
}

int browser_selection_skip(int row, int last_selected)
{
    int n = game_list.row_count, up = row < last_selected;
    // For a heading at row 5 reached from row 8, rows 4 down to 0 are tried first, then 6 onwards.
    for (int pass = 0; pass < 2; pass++, up = !up)
        for (int r = up ? row - 1 : row + 1; r >= 0 && r < n; r += up ? -1 : 1)
            if (game_row(r)) return r;
    return -1;
}
