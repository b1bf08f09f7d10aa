// Colours and geometry of the themed painters.
#include "theme_paint.h"

namespace {

// Shift 0 is red, 8 green and 16 blue, so channel(0x625652, 0) gives 0x52.
int channel(ThemeColor c, int shift) { return (int)((c >> shift) & 0xFF); }

// Each channel is clamped on its own, so a large step cannot carry into the next one: 250 + 14
// gives 255, not 264. The top byte of the result is zero.
ThemeColor add_to_channels(ThemeColor c, int delta)
{
    ThemeColor out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int x = channel(c, shift) + delta;
        x = x < 0 ? 0 : x > 255 ? 255 : x;
        out |= (ThemeColor)x << shift;
    }
    return out;
}

bool dark_look(const ThemeLook &l, int dark) { return dark && !l.high_contrast_active; }

}  // namespace

// The first matching branch wins: an enabled default button, then the dark look, then the light
// one; inside each, disabled beats pressed and pressed beats hot. A disabled default button falls
// through to the ordinary colours and so does get a border.
ThemeButtonColors theme_button_colors(const ThemeLook &l, int dark, int hot, int pressed, int disabled, int is_default)
{
    auto t = [&](ThemeColor c) { return theme_look_tint(l, c); };
    if (is_default && !disabled) {
        ThemeColor accent = theme_look_tab_accent(l);
        // Perceived brightness on a scale of 0 to 25500. For 0xD77800 it is 0 * 30 + 120 * 59 +
        // 215 * 11 = 9445, under 15100, so the text is white; brighter accents get near-black
        // text. It is taken from the accent, not the fill, so the text does not change colour on
        // hover or press.
        int weight = channel(accent, 0) * 30 + channel(accent, 8) * 59 + channel(accent, 16) * 11;
        ThemeColor fill = pressed ? add_to_channels(accent, -22) : hot ? add_to_channels(accent, 14) : accent;
        return {fill, weight < 15100 ? 0xFFFFFFu : 0x0A0A0Au, THEME_NO_COLOR};
    }
    if (dark_look(l, dark)) {
        if (disabled) return {t(0x322C2A), t(0x787878), t(0x423C3A)};
        if (pressed) return {t(0x342E2C), t(0xF0F0F0), t(hot ? 0x7E6E68 : 0x625652)};
        if (hot) return {t(0x544844), t(0xF0F0F0), t(0x7E6E68)};
        return {t(0x423936), t(0xF0F0F0), t(0x625652)};
    }
    // In the light look only the text is tinted; fills and borders are used as written.
    if (disabled) return {0xF7F6F6, t(0xA5A0A0), 0xE6E2E2};
    if (pressed) return {0xF0E4DE, t(0x1B1B1B), hot ? 0xE0B296u : 0xD2C8C4u};
    if (hot) return {0xFBF3EE, t(0x1B1B1B), 0xE0B296};
    return {0xFCFBFB, t(0x1B1B1B), 0xD2C8C4};
}

ThemeCheckColors theme_check_colors(const ThemeLook &l, int dark, int hot, int enabled, int focused, int check)
{
    bool d = dark_look(l, dark);
    ThemeCheckColors c = {};
    if (enabled) {
        c.tick = theme_look_tab_accent(l);
        c.border = theme_look_tint(l, d ? (hot ? 0xCDC2BE : 0x9B908C) : (hot ? 0x423C3C : 0x706969));
        // A ticked or indeterminate box keeps its normal border when focused. Disabled boxes
        // ignore focus, hover and check state.
        if (focused && check == 0) c.border = c.tick;
        c.text = theme_look_tint(l, d ? 0xF0F0F0 : 0x1B1B1B);
    } else {
        c.tick = theme_look_tint(l, d ? 0x5A4C46 : 0xCDBEB4);
        c.border = theme_look_tint(l, d ? 0x5A5250 : 0xC4BEBE);
        c.text = theme_look_tint(l, d ? 0x787878 : 0xA5A0A0);
    }
    return c;
}

ThemeDropButtonColors theme_drop_button_colors(const ThemeLook &l, int dark, int pressed, int hot, int disabled)
{
    auto t = [&](ThemeColor c) { return theme_look_tint(l, c); };
    ThemeDropButtonColors c = {};
    if (dark_look(l, dark)) {
        c.fill = t(pressed ? 0x555555 : hot ? 0x4A4A4A : 0x383838);
        c.border = t(0x6B6B6B);
        c.text = disabled ? t(0x808080) : 0xF0F0F0;
    } else {
        c.fill = pressed ? 0xF7E4CC : hot ? 0xFBF1E5 : 0xE1E1E1;
        // The light border follows hot alone, so a button pressed without hover keeps the grey
        // border under the pressed fill.
        c.border = hot ? 0xD77800 : t(0xADADAD);
        c.text = disabled ? t(0x808080) : 0x000000;
    }
    return c;
}

// For an item from 0 to 100 with 40 pixels of text in the small layout, (100 - 8 - 40 - 10) / 2
// puts the text at 21 and the arrow from 69 to 79, which leaves 21 on the right as well.
ThemeDropButtonLayout theme_drop_button_layout(ThemeRect item, int text_width, int large_ui)
{
    const int arrow_w = large_ui ? 12 : 10, arrow_h = large_ui ? 7 : 6, gap = large_ui ? 9 : 8;
    ThemeDropButtonLayout out = {};
    const int width = item.right - item.left;
    out.text_x = item.left + (width - gap - text_width - arrow_w) / 2;
    const int middle = item.top + (item.bottom - item.top) / 2;
    const int ax = out.text_x + text_width + gap, ay = middle - arrow_h / 2;
    out.arrow[0] = {ax, ay};
    out.arrow[1] = {ax + arrow_w, ay};
    out.arrow[2] = {ax + arrow_w / 2, ay + arrow_h};
    out.focus_inset = large_ui ? 4 : 3;
    return out;
}

ThemeComboColors theme_combo_colors(const ThemeLook &l, int dark, int enabled, int hot, int focused)
{
    auto t = [&](ThemeColor c) { return theme_look_tint(l, c); };
    ThemeComboColors c = {};
    if (dark_look(l, dark)) {
        c.fill = enabled ? t(hot ? 0x443A36 : 0x39312E) : t(0x2E2826);
        c.border = t(hot ? 0x7E6E68 : 0x625652);
        c.text = t(enabled ? 0xF0F0F0 : 0x787878);
        c.chevron = enabled ? 0xD6CCC8 : t(0x645C5A);
    } else {
        c.fill = enabled ? (hot ? 0xFCF7F4 : 0xFFFFFF) : 0xF7F6F6;
        c.border = hot ? 0xE0B296 : 0xD2C8C4;
        c.text = t(enabled ? 0x1B1B1B : 0xA5A0A0);
        c.chevron = t(enabled ? 0x5E5450 : 0xC4BEBE);
    }
    if (focused) c.border = theme_look_tab_accent(l);
    return c;
}

ThemeCtlSlot theme_ctlcolor_slot(const ThemeLook &l, int is_edit, int disabled_or_read_only)
{
    // This test must come before the plain edit one, which would also match. For other controls
    // the disabled flag has no effect.
    if (is_edit && disabled_or_read_only) return {2, theme_look_tint(l, 0x2D2D2D)};
    if (is_edit) return {1, theme_look_tint(l, 0x383838)};
    return {-1, theme_look_tint(l, 0x202020)};
}

int theme_fit_check_box(const ThemeLook &l, ThemeRect b, int text_width, int dpi, int parent_client_width,
                        const ThemeRect *siblings, int sibling_count)
{
    int current = b.right - b.left;
    // Room for the box, the text and a margin: at 96 dpi a 100 pixel text needs 24 + 100 + 8 =
    // 132.
    int needed = theme_px(24, dpi) + text_width + theme_px(8, dpi);
    if (l.ui_style != 1) return needed < current ? needed : -1;
    int limit = parent_client_width - 4;
    for (int i = 0; i < sibling_count; i++) {
        const ThemeRect &s = siblings[i];
        bool same_row = s.top < b.bottom && b.top < s.bottom;
        // Siblings starting within the box's own 24 scaled pixels, or to its left, do not limit
        // it. With the button at 10 and a neighbour at 120, the limit is 114, so a needed 132 is
        // cut to 104.
        if (same_row && s.left >= b.left + theme_px(24, dpi) && s.left - 6 < limit) limit = s.left - 6;
    }
    int width = needed < limit - b.left ? needed : limit - b.left;
    if (width < theme_px(24, dpi) || width == current) return -1;
    return width;
}

// out needs room for the clamped count. With rights {100, -1} and a client 300 wide, the parts are
// 4 to 100 and 104 to 300. A count below 1 gives one part, and null rights make it span the
// client.
int theme_status_part_rects(const int *rights, int count, ThemeRect client, ThemeRect *out)
{
    if (count < 1) count = 1;
    if (count > THEME_STATUS_MAX_PARTS) count = THEME_STATUS_MAX_PARTS;
    int left = client.left + 4;
    for (int i = 0; i < count; i++) {
        int right = rights ? rights[i] : -1;
        if (right == -1) right = client.right;
        out[i] = {left, client.top, right, client.bottom};
        left = right + 4;
    }
    return count;
}

void theme_status_grip_dots(int w, int h, int dpi, int large_ui, ThemeRect out[THEME_GRIP_DOTS])
{
    int d = theme_px(2, dpi);
    if (d < 2) d = 2;
    int s = theme_px(large_ui ? 5 : 4, dpi);
    // Keeps at least one pixel between dots when scaling rounds the step down.
    if (s < d + 1) s = d + 1;
    int n = 0;
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3 - row; col++) {
            int right = w - 2 - col * s, bottom = h - 2 - row * s;
            out[n++] = {right - d, bottom - d, right, bottom};
        }
}

// Narrow items return early with the other fields zero, so callers must test fill_only first. For
// an item from 0 to 100 with a 16 pixel image and a sort arrow, the image is at 6, the text runs
// from 28 to 80, the arrow from 84 to 92 and the separator is at 99.
ThemeHeaderItem theme_header_item_layout(ThemeRect item, int image_width, int sort)
{
    ThemeHeaderItem h = {};
    if (item.right - item.left <= 13) {
        h.fill_only = 1;
        return h;
    }
    h.text = item;
    h.text.left += 6;
    if (image_width > 0) {
        h.image_left = h.text.left;
        h.text.left += image_width + 6;
    }
    h.arrow = sort == 1 || sort == 2;
    h.text.right -= h.arrow ? 20 : 6;
    if (h.arrow) {
        int m = (item.top + item.bottom) / 2, r = item.right;
        // y grows downwards, so for sort 1 the tip lies 2 above the middle and the base 2 below,
        // which points the arrow up.
        int tip = sort == 1 ? m - 2 : m + 2, base = sort == 1 ? m + 2 : m - 2;
        h.arrow_points[0] = {r - 16, base};
        h.arrow_points[1] = {r - 8, base};
        h.arrow_points[2] = {r - 12, tip};
    }
    h.separator_x = item.right - 1;
    h.separator_top = item.top + 3;
    h.separator_bottom = item.bottom - 3;
    return h;
}

ThemeColor theme_trackbar_thumb_color(const ThemeLook &l, int enabled, int pressed, int hot)
{
    bool dark = theme_look_is_dark(l) != 0;
    if (!enabled) return theme_look_tint(l, dark ? 0x5A5A5A : 0xB8B8B8);
    ThemeColor c = theme_look_tab_accent(l);
    if (pressed) return theme_shade_color(c, dark ? 40 : -30);
    if (hot) return theme_shade_color(c, dark ? 20 : -12);
    return c;
}

ThemeColor theme_trackbar_channel_color(const ThemeLook &l)
{
    return theme_look_tint(l, theme_look_is_dark(l) ? 0x444444 : 0xD0D0D0);
}

// For a thumb from (0, 0) to (11, 20) the points are (0, 0), (10, 0), (10, 14), (5, 19) and (0,
// 14). The right and bottom edges are exclusive, hence the -1.
void theme_trackbar_thumb_points(ThemeRect r, int top_style, ThemePoint out[5])
{
    int w = r.right - r.left, mid = (r.left + r.right) / 2;
    ThemePoint p[5] = {{r.left, r.top},
                       {r.right - 1, r.top},
                       {r.right - 1, r.bottom - 1 - w / 2},
                       {mid, r.bottom - 1},
                       {r.left, r.bottom - 1 - w / 2}};
    for (int i = 0; i < 5; i++) {
        out[i] = p[i];
        // Mirrors the shape vertically inside the same rectangle: with top 0 and bottom 20, the
        // tip moves from 19 to 0 and the shoulders from 14 to 5.
        if (top_style) out[i].y = r.top + (r.bottom - 1) - p[i].y;
    }
}
