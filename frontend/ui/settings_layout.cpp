/*
 * Works out the place of each row, group frame and shader area of a Settings page from the tab's
 * table, measuring text through the caller's callback. One pass counts lines and breaks to choose
 * the columns, the next fits the label column to the labels, and the last walks the entries in
 * order with a running row count and extra height. Each pass needs the results of the one before
 * it. Two further functions estimate the window width from the labels of all tabs, with the same
 * proportions.
 */
#include "settings_layout.h"

#include <cstring>

namespace {

struct Sizes {
    int margin, pitch, gap, frame_above, title_band, indent, frame_after, label_spare, label_extra;
    int label_less, label_height, check_extra, check_height, button_height, combo_height;
    int area_gap, area_height;
};

Sizes sizes_for(int large, int dpi)
{
    auto s = [&](int n, int l) { return settings_px(n, l, large, dpi); };
    // Values are matched to the fields of Sizes by position, so a field added or moved there needs
    // the same change here.
    return Sizes{s(12, 14), s(30, 35), s(16, 19), s(6, 7),   s(22, 26), s(12, 14), s(12, 14), s(24, 28),  s(14, 16),
                 s(6, 7),   s(26, 31), s(34, 40), s(22, 26), s(24, 28), s(24, 28), s(4, 5),   s(110, 129)};
}

// Without a measuring callback or a text the width is 0, and callers fall back to their minimum
// sizes.
int width_of(SettingsTextWidth text_width, void *context, const char *text)
{
    return text_width && text ? text_width(text, context) : 0;
}

bool has_label_column(int type)
{
    return type == SETTINGS_CHOICE || type == SETTINGS_RENDER_FILTER || type == SETTINGS_RUNTIME_LIST;
}

// Vertically centred in a line of the pitch.
int centred(int y, int pitch, int height) { return y + (pitch - height) / 2; }

}  // namespace

// Rounds halves away from zero: 30 at 120 dpi is 37.5 and gives 38, and -30 gives -38. A dpi of 0
// or less counts as 96.
int settings_px(int normal, int large_size, int large, int dpi)
{
    long long v = large ? large_size : normal;
    if (dpi <= 0) dpi = 96;
    return (int)((v * dpi + (v >= 0 ? 48 : -48)) / 96);
}

void settings_layout_page(const SettingsTab &t, int page_width, int large, int dpi, SettingsTextWidth text_width,
                          void *context, SettingsPageLayout *out)
{
    std::memset(out, 0, sizeof *out);
    const Sizes z = sizes_for(large, dpi);

    int lines = 0, breaks = 0;
    for (int i = 0; i < t.count; i++) {
        lines += settings_entry_takes_line(&t.entries[i]);
        breaks += t.entries[i].type == SETTINGS_COLUMN_BREAK;
    }
    out->columns = lines > 8 || breaks ? 2 : 1;
    // Normal size at 96 dpi, page 600 wide: two columns get (600 - 24 - 16) / 2 = 280 each.
    out->column_width = out->columns == 2 ? (page_width - 2 * z.margin - z.gap) / 2 : page_width - 2 * z.margin;
    if (out->column_width < 0) out->column_width = 0;

    // The label column takes what the widest label needs, held between 2/5 and 3/5 of the spare
    // width so that the controls keep room. A column of 280 leaves 256, so the limits are 102 and
    // 153; a label 120 wide asks for 134 and gets it.
    int spare = out->column_width - z.label_spare;
    int label_min = 2 * spare / 5, label_max = 3 * spare / 5;
    out->label_column = label_min;
    for (int i = 0; i < t.count; i++) {
        if (!has_label_column(t.entries[i].type)) continue;
        int need = width_of(text_width, context, t.entries[i].label) + z.label_extra;
        if (need > out->label_column) out->label_column = need;
    }
    if (out->label_column > label_max) out->label_column = label_max;
    if (out->label_column < label_min) out->label_column = label_min;

    // Breaks in the table decide the columns by themselves; otherwise the first column takes half
    // the lines, rounded up, so 9 lines split after 5. Zero turns the automatic split off.
    const int split = breaks || out->columns == 1 ? 0 : (lines + 1) / 2;
    int column = 0, rows = 0, extra = 0, indent = 0, group_top = 0, lowest = 0, first_column_end = 0;
    const char *group_title = nullptr;
    bool shader_area = false;
    auto column_left = [&](void) { return z.margin + column * (out->column_width + z.gap); };
    // The end of the first column has to be saved before rows and extra restart, because the
    // shader area is placed below it.
    auto next_column = [&](void) {
        if (column == 0) first_column_end = z.margin + rows * z.pitch + extra;
        column = 1;
        rows = 0;
        extra = 0;
    };

    for (int i = 0; i < t.count; i++) {
        const SettingsEntry &e = t.entries[i];
        switch (e.type) {
        case SETTINGS_COLUMN_BREAK: next_column(); continue;
        // A group title takes no row, only extra height. At the top of a column, Normal at 96 dpi,
        // the frame starts at 12 + 6 = 18 and the first row at 12 + 22 = 34.
        case SETTINGS_GROUP:
            group_top = z.margin + rows * z.pitch + extra + z.frame_above;
            group_title = e.label;
            extra += z.title_band;
            indent = z.indent;
            continue;
        case SETTINGS_GROUP_END:
            // A group beyond the frame limit loses its frame, but the spacing below still applies,
            // so its rows keep their places. With two rows in the example above, the frame ends at
            // 12 + 60 + 22 - 2 = 92.
            if (out->frame_count < SETTINGS_PAGE_FRAMES) {
                SettingsFrame &f = out->frames[out->frame_count++];
                f.rect = {column_left(), group_top, column_left() + out->column_width,
                          z.margin + rows * z.pitch + extra - 2};
                f.title = group_title;
            }
            extra += z.frame_after;
            indent = 0;
            if (z.margin + rows * z.pitch + extra > lowest) lowest = z.margin + rows * z.pitch + extra;
            continue;
        case SETTINGS_SHADER: shader_area = true; break;
        default: break;
        }
        if (e.type == SETTINGS_SHADER || !settings_entry_takes_line(&e)) continue;
        if (split && column == 0 && rows >= split) next_column();
        // A row beyond the limit is dropped before rows is raised, so it takes no height either.
        if (out->row_count >= SETTINGS_PAGE_ROWS) continue;
        SettingsRowPlace &p = out->rows[out->row_count++];
        p.row = i;
        p.x = column_left() + indent;
        p.y = z.margin + rows * z.pitch + extra;
        p.inner_width = out->column_width - 2 * indent;
        const int right = p.x + p.inner_width;
        // The label stops label_less short of the control, which leaves a gap between them; the
        // control fills the rest of the row.
        if (has_label_column(e.type)) {
            p.label = {p.x, centred(p.y, z.pitch, z.label_height), p.x + out->label_column - z.label_less,
                       centred(p.y, z.pitch, z.label_height) + z.label_height};
            p.control = {p.x + out->label_column, centred(p.y, z.pitch, z.combo_height), right,
                         centred(p.y, z.pitch, z.combo_height) + z.combo_height};
        } else if (e.type == SETTINGS_CHECK) {
            // A check box is only as wide as its text needs, and never wider than the row.
            int w = width_of(text_width, context, e.label) + z.check_extra;
            if (w > p.inner_width) w = p.inner_width;
            p.control = {p.x, centred(p.y, z.pitch, z.check_height), p.x + w,
                         centred(p.y, z.pitch, z.check_height) + z.check_height};
        } else {
            p.control = {p.x, centred(p.y, z.pitch, z.button_height), p.x + p.inner_width * 3 / 4,
                         centred(p.y, z.pitch, z.button_height) + z.button_height};
        }
        rows++;
        if (p.y + z.pitch > lowest) lowest = p.y + z.pitch;
    }
    // Still in the first column, so next_column has not saved its end.
    if (column == 0) first_column_end = z.margin + rows * z.pitch + extra;

    out->content_height = lowest + z.margin;
    // The area lies under the first column and may end above the second one, so the content height
    // is raised only when the area reaches lower.
    if (shader_area) {
        out->has_shader_area = 1;
        int top = first_column_end + z.area_gap;
        out->shader_area = {z.margin, top, z.margin + out->column_width, top + z.area_height};
        if (out->shader_area.bottom + z.margin > out->content_height)
            out->content_height = out->shader_area.bottom + z.margin;
    }
}

int settings_widest_row_need(SettingsTextWidth text_width, void *context, int large, int dpi)
{
    const int check_extra = settings_px(44, 52, large, dpi), label_extra = settings_px(14, 16, large, dpi);
    const int combo_least = settings_px(130, 153, large, dpi);
    int widest = 0;
    for (const SettingsTab &t : settings_tabs)
        for (int i = 0; i < t.count; i++) {
            const SettingsEntry &e = t.entries[i];
            if (!e.label) continue;
            int text = width_of(text_width, context, e.label), need;
            if (e.type == SETTINGS_CHECK) {
                need = text + check_extra;
            } else if (e.type == SETTINGS_CHOICE || e.type == SETTINGS_RUNTIME_LIST) {
                // The factor 5/3 undoes the 3/5 limit on the label column. At Normal size and 96
                // dpi a text of 200 needs 356 by the first rule and 344 by the second; a text of
                // 100 needs 190 and 244, so there the least width of the drop-down decides.
                int a = (text + label_extra) * 5 / 3, b = text + label_extra + combo_least;
                need = a > b ? a : b;
            } else {
                continue;
            }
            if (need > widest) widest = need;
        }
    return widest;
}

// Two columns with five margins each and one gap, plus 6 %. For a widest row of 256 at Normal size
// and 96 dpi: (256 + 60) * 2 + 16 = 648, which gives 686; a screen 640 wide limits that to 588.
int settings_window_width_need(int widest, int large, int dpi, int screen_width)
{
    const int margin = settings_px(12, 14, large, dpi), gap = settings_px(16, 19, large, dpi);
    long long need = ((long long)(widest + 5 * margin) * 2 + gap) * 106 / 100;
    long long most = (long long)screen_width * 92 / 100;
    return (int)(need < most ? need : most);
}
