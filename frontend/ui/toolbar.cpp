/*
 * Works out the toolbar's sizes and colours with plain arithmetic and fixed tables, without
 * touching a window or device context. Base sizes are scaled through theme_px; the icon size feeds
 * row height and button width, and the row height feeds the height of the whole bar. Colours are
 * looked up by icon or by button state, and dark highlights are then tinted for the current look.
 * The highlight's shape takes two steps: a radius fitted to the rectangle, then a coverage per
 * pixel for the caller to blend with.
 */
#include "toolbar.h"

namespace {

// Red sits in the low byte, as in a COLORREF, so the Windows code uses these values unconverted.
constexpr ThemeColor rgb(int r, int g, int b) { return (ThemeColor)(r | g << 8 | b << 16); }

struct IconColors {
    ThemeColor dark, light;
};
const IconColors icon_colors[TOOLBAR_ICON_COUNT] = {
    {rgb(245, 184, 61), rgb(185, 120, 0)},   {rgb(76, 199, 100), rgb(30, 138, 58)},
    {rgb(76, 199, 100), rgb(30, 138, 58)},   {rgb(255, 107, 107), rgb(198, 40, 40)},
    {rgb(255, 169, 77), rgb(196, 106, 0)},   {rgb(255, 169, 77), rgb(196, 106, 0)},
    {rgb(56, 189, 248), rgb(3, 105, 161)},   {rgb(255, 92, 122), rgb(192, 38, 74)},
    {rgb(45, 212, 191), rgb(15, 118, 110)},  {rgb(56, 189, 248), rgb(3, 105, 161)},
    {rgb(244, 114, 182), rgb(176, 48, 110)}, {rgb(163, 230, 53), rgb(92, 138, 0)},
    {rgb(250, 204, 21), rgb(161, 98, 7)},    {rgb(250, 204, 21), rgb(161, 98, 7)},
    {rgb(77, 163, 255), rgb(11, 98, 196)},   {rgb(76, 199, 100), rgb(30, 138, 58)},
    {rgb(122, 162, 247), rgb(59, 99, 201)},
};

int px(int size, int dpi) { return theme_px(size, dpi); }

}  // namespace

int toolbar_icon_size_px(int size_setting, int large, int dpi)
{
    static const int bases[3] = {20, 26, 32};
    int base = size_setting >= 0 && size_setting <= 2 ? bases[size_setting] : 20;
    // Adds 17.5 percent, rounded to nearest: 20, 26 and 32 become 24, 31 and 38 before DPI
    // scaling.
    if (large) base = (base * 1175 + 500) / 1000;
    return px(base, dpi);
}

int toolbar_label_height_px(int labels, int large, int dpi, int font_height)
{
    if (!labels) return 0;
    int h = px(large ? 18 : 15, dpi);
    // A font too tall for the standard height wins: against 15, a font height of 12 keeps 15, but
    // 13 gives 16.
    return font_height + 2 >= h ? font_height + 3 : h;
}

int toolbar_row_height_px(int icon_size, int label_height, int large, int dpi)
{
    return icon_size + px(large ? 14 : 12, dpi) + label_height;
}

int toolbar_height_for_rows_px(int rows, int row_height, int large, int dpi)
{
    if (rows < 1) rows = 1;
    return rows * row_height + (rows - 1) * px(2, dpi) + px(large ? 9 : 8, dpi);
}

int toolbar_button_width_px(int icon_size, int label_width, int large, int dpi)
{
    int w = icon_size + px(large ? 19 : 16, dpi);
    // Zero still counts as a label; only a negative width leaves the icon alone to decide.
    if (label_width >= 0) {
        int with_label = label_width + px(large ? 16 : 14, dpi);
        if (with_label > w) w = with_label;
    }
    return w;
}

ThemeColor toolbar_icon_color_of(int icon, int dark)
{
    const IconColors &c = icon_colors[icon >= 0 && icon < TOOLBAR_ICON_COUNT ? icon : TOOLBAR_ICON_COUNT - 1];
    return dark ? c.dark : c.light;
}

ThemeColor toolbar_highlight_of(const ThemeLook &look, ToolbarButtonState s, ThemeColor background)
{
    // The order of the tests sets the priority, and the result indexes the three-colour tables
    // below.
    int state = s.pressed ? 0 : s.hot ? 1 : s.checked ? 2 : -1;
    if (state < 0) return background;
    int dark = theme_look_is_dark(look);
    static const ThemeColor modern_light[3] = {rgb(205, 214, 230), rgb(224, 230, 241), rgb(214, 224, 242)};
    static const ThemeColor modern_dark[3] = {rgb(70, 76, 92), rgb(56, 60, 72), rgb(50, 58, 78)};
    static const ThemeColor classic_light[3] = {rgb(196, 196, 196), rgb(222, 222, 222), rgb(214, 214, 214)};
    static const ThemeColor classic_dark[3] = {rgb(92, 92, 92), rgb(68, 68, 68), rgb(62, 62, 62)};
    if (look.ui_style == 1) return dark ? theme_look_tint(look, modern_dark[state]) : modern_light[state];
    return dark ? theme_look_tint(look, classic_dark[state]) : classic_light[state];
}

int toolbar_highlight_radius(int width, int height, int large, int dpi)
{
    int r = px(large ? 5 : 4, dpi);
    if (r > width / 2) r = width / 2;
    // Keeps opposite corners from overlapping; a negative size ends as radius 0.
    if (height < 2 * r) r = height / 2;
    return r < 0 ? 0 : r;
}

int toolbar_highlight_coverage(int x, int y, int width, int height, int r)
{
    if (r <= 0) return 255;
    // The corner square the pixel lies in, and the centre of its circle.
    double cx, cy;
    if (x < r) cx = r;
    else if (x >= width - r) cx = width - r;
    else return 255;
    if (y < r) cy = r;
    else if (y >= height - r) cy = height - r;
    else return 255;
    static const double offsets[4] = {0.125, 0.375, 0.625, 0.875};
    int inside = 0;
    for (double oy : offsets)
        for (double ox : offsets) {
            double dx = x + ox - cx, dy = y + oy - cy;
            if (dx * dx + dy * dy <= (double)r * r) inside++;
        }
    // With r = 4, pixel (1, 1) has 15 of 16 samples inside and gets 239, while pixel (0, 0) has
    // none and gets 0.
    return inside * 255 / 16;
}

int toolbar_grid_px(double v, int size) { return (int)(v * 4.0 * size / 24.0 + 0.5); }
