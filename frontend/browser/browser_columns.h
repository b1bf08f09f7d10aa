// The game list's columns decided without Windows: which are hidden, their widths in
// pixels or as a share of the space Name and Console divide, the widths saved after a
// drag and after fitting, the three sort keys a header click changes, and where the
// selection goes when it lands on a heading row.
#pragma once

constexpr int BROWSER_COLUMN_COUNT = 7;  // Name, Console, Favorite, Genre, Region, File Size, File Type
enum BrowserColumn {
    COLUMN_NAME,
    COLUMN_CONSOLE,
    COLUMN_FAVORITE,
    COLUMN_GENRE,
    COLUMN_REGION,
    COLUMN_SIZE,
    COLUMN_TYPE
};

struct BrowserColumns {
    int column_hidden[BROWSER_COLUMN_COUNT];
    int column_width_cache[BROWSER_COLUMN_COUNT];
    int columns_laid_out;
    int column_widths_valid;
    int list_width_basis;  // plain pixels; 300 before the first layout
    int dpi, large;        // the lengths' scale, set by the window side
};
extern BrowserColumns browser_columns;

// The hidden flags from browser_col_hidden and browser_col_extra.
void browser_columns_load(void);
// Flips column 1-6 and writes both masks (nothing for other columns); the caller applies
// the widths and saves.
void browser_columns_flip(int column);

int browser_default_column_width(int column);  // columns 2-6, 0 for others
int browser_name_console_space(void);
int browser_column_pixels(int column);  // the width the column is given now
// A column's new width after a drag ends: a share for Name and Console (5-90 %), pixels
// for the others (at least 20). 0 when nothing was saved (a hidden or unknown column).
int browser_column_tracked(int column, int width);
// Fitting: fit[c] is what column c needs; the shown pixel columns take it, then Name and
// Console their rounded-up share and one more.
void browser_columns_fit(const int fit[BROWSER_COLUMN_COUNT]);

// A header click on column c, with or without Shift, on the three sort keys.
void browser_sort_click(int column, int shift);

// The row the selection moves to when it lands on row (a heading): upwards when the
// heading lies above the last selected row, else downwards, then the other way; -1 when
// the list holds no game.
int browser_selection_skip(int row, int last_selected);
