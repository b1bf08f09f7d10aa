// The layout of a Settings page: columns, the place of every row, group frames and the
// shader area, in page pixels. Measuring and building a page share it.
#pragma once

#include "settings_table.h"

// A size given at 96 dpi for the Normal and the Large interface, scaled for dpi.
int settings_px(int normal, int large_size, int large, int dpi);

struct SettingsRect {
    int left, top, right, bottom;
};

struct SettingsRowPlace {
    int row;               // index in the tab's table
    int x, y;              // top left of the row's line
    int inner_width;       // room of the row: the column, less the group indent
    SettingsRect label;    // Choice and list rows: the label static
    SettingsRect control;  // the check box, drop-down (its closed height) or button
};

struct SettingsFrame {
    SettingsRect rect;
    const char *title;  // English
};

enum { SETTINGS_PAGE_ROWS = 64, SETTINGS_PAGE_FRAMES = 16 };

struct SettingsPageLayout {
    int columns, column_width, label_column;
    int row_count;  // rows with controls
    SettingsRowPlace rows[SETTINGS_PAGE_ROWS];
    int frame_count;
    SettingsFrame frames[SETTINGS_PAGE_FRAMES];
    int has_shader_area;
    SettingsRect shader_area;  // framed and titled "Shaders"
    int content_height;
};

// Width of a translated text in the page's font, in pixels.
typedef int (*SettingsTextWidth)(const char *english, void *context);

void settings_layout_page(const SettingsTab &tab, int page_width, int large, int dpi, SettingsTextWidth text_width,
                          void *context, SettingsPageLayout *out);

// The widest need of the labelled Check box, Choice and Run-time list rows of all tabs
// (translated labels in the dialog's Modern font): a check box its text + 44 (52), a
// drop-down row the larger of (text + 14 (16)) x 5/3 and text + 14 (16) + 130 (153).
int settings_widest_row_need(SettingsTextWidth text_width, void *context, int large, int dpi);
// The client width two columns of that need take, at most 92 % of the screen's width.
int settings_window_width_need(int widest, int large, int dpi, int screen_width);
