// Widening and heightening controls whose translated texts no longer fit, moving their
// neighbours and growing their group boxes.
#include "refit.h"

#include <cstring>

#include "frontend/base/text_nocase.h"
#include "base/translation.h"

namespace {

// Window styles as Windows defines them.
constexpr uint32_t bs_typemask = 0xF, bs_groupbox = 7, bs_ownerdraw = 0xB;
constexpr uint32_t ss_typemask = 0x1F, ss_left = 0, ss_center = 1, ss_right = 2, ss_leftnowordwrap = 0xC;
constexpr uint32_t ss_ellipsismask = 0xC000;
constexpr uint32_t cbs_typemask = 3, cbs_simple = 1, cbs_ownerdraw = 0x30, cbs_hasstrings = 0x200;

bool is_button(const RefitChild &c) { return same_nocase(c.class_name, "Button"); }
bool is_static(const RefitChild &c) { return same_nocase(c.class_name, "Static"); }
bool is_combo(const RefitChild &c) { return same_nocase(c.class_name, "ComboBox"); }
bool is_group_box(const RefitChild &c) { return is_button(c) && (c.style & bs_typemask) == bs_groupbox; }
int width(const RefitRect &r) { return r.right - r.left; }
int height(const RefitRect &r) { return r.bottom - r.top; }
// Edges that merely touch don't overlap: a bottom of 20 and a top of 20 are separate rows.
bool rows_overlap(const RefitRect &a, const RefitRect &b) { return a.top < b.bottom && b.top < a.bottom; }
bool columns_overlap(const RefitRect &a, const RefitRect &b) { return a.left < b.right && b.left < a.right; }

// Limits this to left-aligned labels lower than 26 pixels at 96 DPI. They grow in width, whereas
// taller labels wrap and grow in height.
bool is_single_line_static(const RefitChild &c, int dpi)
{
    uint32_t t = c.style & ss_typemask;
    return is_static(c) && (t == ss_left || t == ss_leftnowordwrap) && c.one_line && height(c.rect) < 26 * dpi / 96;
}

void move_by(RefitRect &r, int dx, int dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// Needed width and height of one child (0 where nothing is needed).
void needs(const RefitChild &c, int dpi, int *w, int *h)
{
    *w = *h = 0;
    if (is_button(c)) {
        uint32_t t = c.style & bs_typemask;
        // Types 0 and 1 are push buttons and get 16 pixels of padding at 96 DPI; higher types,
        // such as check boxes, get 26, which leaves room for the mark. A text of 60 needs 76 or
        // 86.
        if (t != bs_groupbox && c.has_text) *w = c.text_width + (t > 1 ? 26 * dpi / 96 : dpi / 6);
    } else if (is_static(c)) {
        uint32_t t = c.style & ss_typemask;
        if (is_single_line_static(c, dpi)) {
            *w = c.text_width + dpi / 24;
        } else if ((t == ss_left || t == ss_center || t == ss_right) && !(c.style & ss_ellipsismask) &&
                   height(c.rect) >= 26 * dpi / 96 && c.has_text) {
            *h = c.wrapped_height + c.font_height / 2 + dpi / 48;
        }
    } else if (is_combo(c)) {
        // An owner-drawn combo box without strings has no item text to measure.
        bool owner_no_strings = (c.style & cbs_ownerdraw) && !(c.style & cbs_hasstrings);
        if ((c.style & cbs_typemask) != cbs_simple && !owner_no_strings && c.combo_items > 0)
            *w = c.combo_selected_width + c.scroll_width + dpi / 8;
    }
}

// Makes one control taller. In a dialog, group boxes around it grow by the same amount and
// controls below it in overlapping columns move down; elsewhere the neighbours stay put.
void grow_height(RefitChild *ch, int count, int k, int needed, int dpi, int is_dialog)
{
    RefitChild &c = ch[k];
    int delta = needed - height(c.rect);
    // Neighbours are compared with the place before the growth, as the new bottom edge would
    // already reach into those below.
    RefitRect old = c.rect;
    c.rect.bottom += delta;
    if (!is_dialog) return;
    for (int i = 0; i < count; i++) {
        if (i == k) continue;
        RefitRect &o = ch[i].rect;
        if (is_group_box(ch[i]) && o.left <= old.left && o.right >= old.right && o.top < old.top &&
            o.bottom >= old.bottom)
            o.bottom += delta;
        else if (o.top >= old.bottom - dpi / 48 && columns_overlap(o, old)) move_by(o, 0, delta);
    }
}

// Widens in two stages: first into the free space up to the nearest neighbour in the row, then, in
// a dialog only, by pushing everything on the right aside.
void grow_width(RefitChild *ch, int count, int k, int needed, int client_right, int dpi, int is_dialog)
{
    RefitChild &c = ch[k];
    int limit = client_right - dpi / 16;
    for (int i = 0; i < count; i++) {
        const RefitRect &o = ch[i].rect;
        // The small tolerance, 2 pixels at 96 DPI, accepts neighbours that slightly overlap the
        // right edge. A gap of 4 pixels is kept before the nearest.
        if (i != k && o.left >= c.rect.right - dpi / 48 && rows_overlap(o, c.rect) && o.left - 3 <= limit &&
            o.left - dpi / 24 < limit)
            limit = o.left - dpi / 24;
    }
    // A control from 10 to 60 that needs 80, with a neighbour at 80, first stops at 76. It still
    // lacks 14, so the neighbour moves to 94 and the control ends at 90, which keeps the gap of 4.
    int right = c.rect.left + needed < limit ? c.rect.left + needed : limit;
    // A limit left of the present edge never makes the control narrower.
    if (right > c.rect.right) c.rect.right = right;
    if (needed <= width(c.rect)) return;
    if (!is_dialog) {
        // Outside a dialog nothing may be pushed, so a label that is still too narrow is marked
        // for an ellipsis.
        if (is_single_line_static(c, dpi)) c.add_end_ellipsis = 1;
        return;
    }
    if (!is_button(c) && !is_single_line_static(c, dpi) && !is_combo(c)) return;
    int missing = needed - width(c.rect);
    bool moved[REFIT_MAX_CHILDREN] = {};
    // Set only for entries marked in moved; the others are uninitialised and must not be read.
    RefitRect before[REFIT_MAX_CHILDREN];
    for (int i = 0; i < count; i++) {
        RefitRect &o = ch[i].rect;
        // Everything to the right in this row moves by the same distance, so the gaps among those
        // controls stay as they were.
        if (i == k || o.left < c.rect.right - dpi / 48 || !rows_overlap(o, c.rect)) continue;
        before[i] = o;
        move_by(o, missing, 0);
        moved[i] = true;
    }
    for (int g = 0; g < count; g++) {
        // A group box that was itself pushed has kept its width and moved whole, so it isn't
        // widened as well.
        if (!is_group_box(ch[g]) || moved[g] || g == k) continue;
        RefitRect &r = ch[g].rect;
        for (int i = 0; i < count; i++) {
            if (!moved[i]) continue;
            const RefitRect &m = ch[i].rect;
            // Tests the right edge from before the move, since the moved control may already stick
            // out of its box. The break keeps a box with several moved controls from growing more
            // than once.
            if (r.left <= m.left && r.right >= before[i].right && r.top < m.top && r.bottom > m.bottom) {
                r.right += missing;
                break;
            }
        }
    }
    c.rect.right = c.rect.left + needed;
}

// Moves the members of each column that lag behind its largest shift.
void align_columns(RefitChild *ch, int count, const int *first_left, int dpi)
{
    // Each control belongs to one column only. Every round takes at least the leftmost one left,
    // so the loop ends.
    bool handled[REFIT_MAX_CHILDREN] = {};
    for (;;) {
        int start = -1;
        for (int i = 0; i < count; i++)
            if (!handled[i] && (start < 0 || first_left[i] < first_left[start])) start = i;
        if (start < 0) return;
        int edge = first_left[start];
        bool member[REFIT_MAX_CHILDREN] = {};
        int largest = 0;
        for (int i = 0; i < count; i++) {
            // Columns are found by the original left edges, with 3 pixels of slack at 96 DPI: of
            // 100, 102 and 160, the first two form one column and 160 starts the next.
            if (handled[i] || first_left[i] > edge + dpi / 32) continue;
            member[i] = handled[i] = true;
            int shift = ch[i].rect.left - first_left[i];
            if (shift > largest) largest = shift;
        }
        for (int i = 0; i < count; i++) {
            // Worked out again here, because aligning an earlier member may have moved this one.
            // If one edit was pushed by 20 and the edit below it by 0, the lower one moves 20.
            int shift = ch[i].rect.left - first_left[i];
            if (!member[i] || is_group_box(ch[i]) || shift >= largest) continue;
            int dx = largest - shift;
            // A copy of the place before the move, used to find what stands to the right in the
            // same row and must move along.
            RefitRect row = ch[i].rect;
            for (int j = 0; j < count; j++)
                if (j != i && ch[j].rect.left >= row.right - dpi / 48 && rows_overlap(ch[j].rect, row))
                    move_by(ch[j].rect, dx, 0);
            move_by(ch[i].rect, dx, 0);
        }
    }
}

}  // namespace

int is_standard_control_class(const char *name)
{
    static const char *const exact[] = {"Button", "Static", "Edit", "ComboBox", "ListBox"};
    static const char *const prefixes[] = {"SysListView", "msctls",   "SysTab",    "SysHeader",
                                           "RichEdit",    "tooltips", "ComboLBox", "SysTreeView"};
    for (const char *e : exact)
        if (same_nocase(name, e)) return 1;
    // Prefixes take in whole families, such as msctls_trackbar32 and msctls_statusbar32. Unlike
    // the exact names, they are matched with regard to case.
    for (const char *p : prefixes)
        if (std::strncmp(name, p, std::strlen(p)) == 0) return 1;
    return 0;
}

int is_translatable_text_class(const char *name)
{
    // These classes hold entered or chosen content rather than captions; the prefix also covers
    // names such as RichEdit20A.
    return !same_nocase(name, "Edit") && !same_nocase(name, "ComboBox") && std::strncmp(name, "RichEdit", 8) != 0;
}

// A message box holds its buttons (ids 1-11), its text (0xFFFF) and its icon: 20 in
// Windows' template, 0x440 in Wine's.
int is_message_box_like(const int *ids, int count)
{
    // An empty window doesn't count, nor does one with more than six children; a single foreign id
    // rules it out too.
    if (count < 1 || count > 6) return 0;
    for (int i = 0; i < count; i++)
        if (!((ids[i] >= 0 && ids[i] <= 11) || ids[i] == 20 || ids[i] == 0x440 || ids[i] == 0xFFFF)) return 0;
    return 1;
}

int refit_children(RefitChild *ch, int count, int client_right, int dpi, int is_dialog, int *rightmost)
{
    // The work arrays have a fixed size, so children past the limit are neither measured nor
    // moved.
    if (count > REFIT_MAX_CHILDREN) count = REFIT_MAX_CHILDREN;
    if (dpi <= 0) dpi = 96;
    int first_left[REFIT_MAX_CHILDREN];
    // Taken before anything moves, because align_columns measures each control's shift against
    // these edges.
    for (int i = 0; i < count; i++) first_left[i] = ch[i].rect.left;
    // Controls are handled in order and in place, so a later one sees the moves and growth caused
    // by the earlier ones.
    for (int k = 0; k < count; k++) {
        if (!ch[k].standard || !ch[k].measurable) continue;
        int w, h;
        needs(ch[k], dpi, &w, &h);
        // The drop-down list has to fit the widest item, while the box itself need only fit the
        // selected one. At 96 DPI, an item of 120 and a scroll bar of 17 give 147, set only if the
        // box is narrower.
        if (is_combo(ch[k]) && ch[k].combo_items > 0 &&
            ch[k].combo_widest_width + ch[k].scroll_width + 10 * dpi / 96 > width(ch[k].rect))
            ch[k].dropped_width = ch[k].combo_widest_width + ch[k].scroll_width + 10 * dpi / 96;
        if (h > height(ch[k].rect)) grow_height(ch, count, k, h, dpi, is_dialog);
        if (w > width(ch[k].rect)) grow_width(ch, count, k, w, client_right, dpi, is_dialog);
    }
    if (is_dialog) align_columns(ch, count, first_left, dpi);
    // The far edges of all children after the refit, never below 0; refit_dialog_size takes them
    // as rightmost and lowest.
    int right = 0, bottom = 0;
    for (int i = 0; i < count; i++) {
        if (ch[i].rect.right > right) right = ch[i].rect.right;
        if (ch[i].rect.bottom > bottom) bottom = ch[i].rect.bottom;
    }
    if (rightmost) *rightmost = right;
    return bottom;
}

void refit_dialog_size(RefitChild *ch, int count, int client_right, int client_bottom, int rightmost, int lowest,
                       int *new_width, int *new_height)
{
    *new_width = client_right;
    *new_height = client_bottom;
    // Grows the dialog only when its content reaches the bottom edge, and leaves 8 pixels below
    // it. With a client height of 200 and a lowest edge of 210, buttons in the bottom 30 pixels
    // move down 18 and the height becomes 218.
    if (lowest >= client_bottom - 1) {
        for (int i = 0; i < count; i++)
            if (is_button(ch[i]) && !is_group_box(ch[i]) && ch[i].rect.bottom >= client_bottom - 30)
                move_by(ch[i].rect, 0, lowest + 8 - client_bottom);
        *new_height = lowest + 8;
    }
    if (rightmost >= client_right - 3) *new_width = rightmost + 8;
}

// Finds the control whose text is tightest and returns the width it would need as a percentage of
// its present one, from 100 to 180. Without an active catalogue the answer is 100.
int refit_text_width_percent(const RefitChild *ch, int count, int dpi)
{
    if (!tr_catalogue_active || count <= 0) return 100;
    if (dpi <= 0) dpi = 96;
    int best = 100;
    for (int i = 0; i < count; i++) {
        const RefitChild &c = ch[i];
        int w = width(c.rect);
        // Widths up to 7 are skipped, which also keeps zero and negative ones out of the division
        // below.
        if (!c.standard || w <= 7 || !c.has_text || !c.one_line) continue;
        int margin;
        if (is_button(c) && !is_group_box(c)) {
            uint32_t t = c.style & bs_typemask;
            margin = (t <= 1 || t == bs_ownerdraw) ? 18 * dpi / 96 : dpi / 4;
        } else if (is_static(c) &&
                   ((c.style & ss_typemask) == ss_left || (c.style & ss_typemask) == ss_leftnowordwrap)) {
            margin = dpi / 24;
        } else {
            continue;
        }
        // At 96 DPI, a push button 80 wide with a text of 110 and a margin of 18 gives 128 * 100 /
        // 80 = 160.
        int ratio = (c.text_width + margin) * 100 / w;
        if (ratio > best) best = ratio;
    }
    return best > 180 ? 180 : best;
}
