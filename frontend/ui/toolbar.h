// Toolbar buttons: sizes, colours, the rounded highlight's coverage and the icons' grid
// scale, portable; the buttons and their 17 vector icon masks are toolbar_win32.h.
#pragma once

#include "theme.h"

constexpr int TOOLBAR_ICON_COUNT = 17;
constexpr int TOOLBAR_ICON_STAR = 12, TOOLBAR_ICON_STAR_FILLED = 13;

// Sizes in pixels for dpi; size_setting is toolbar_size (0, 1, 2).
int toolbar_icon_size_px(int size_setting, int large, int dpi);
// font_height: the UI font's tmHeight.
int toolbar_label_height_px(int labels, int large, int dpi, int font_height);
int toolbar_row_height_px(int icon_size, int label_height, int large, int dpi);
int toolbar_height_for_rows_px(int rows, int row_height, int large, int dpi);
// label_width: the label's width in the UI font, or -1 when it has none or labels are off.
int toolbar_button_width_px(int icon_size, int label_width, int large, int dpi);

// The icon's action colour with color_icons on.
ThemeColor toolbar_icon_color_of(int icon, int dark);

// The highlight of a button (pressed over hot over checked); background when none applies.
struct ToolbarButtonState {
    int pressed, hot, checked;
};
ThemeColor toolbar_highlight_of(const ThemeLook &look, ToolbarButtonState s, ThemeColor background);

// The highlight's corner radius in an inner rectangle of width x height.
int toolbar_highlight_radius(int width, int height, int large, int dpi);
// Coverage 0-255 of pixel (x, y) of a width x height rounded rectangle of radius r: full
// on the straight parts, the share of 16 samples within r of the corner centre in corners.
int toolbar_highlight_coverage(int x, int y, int width, int height, int r);
// One channel of a blend of a colour over a base by coverage.
inline int toolbar_blend(int color, int base, int coverage)
{
    return (color * coverage + base * (255 - coverage)) / 255;
}

// A coordinate of the 24-unit icon grid on the 4x canvas of an icon of size pixels.
int toolbar_grid_px(double v, int size);
