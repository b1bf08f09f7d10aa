// The game list's notifications: picture requests answered from the grid's image list or
// queued for the cover loader, the selection kept off heading rows, star clicks, double
// clicks, column widths after a drag and the sort keys of header clicks. Also the column
// widths applied to the list, the fit of Size All Columns to Fit, the cover options and
// the cover threads on Windows.
#include <algorithm>

#include "base/app_settings.h"
#include "browser_grid.h"
#include "browser_list_win32.h"
#include "browser_rows.h"
#include "browser_system.h"
#include "cover_files.h"
#include "game_list.h"
#include "thumbs_cache.h"
#include "ui/dialogs_win32.h"
#include "ui/translation_win32.h"

namespace {

BrowserControls &c = browser_controls;
BrowserColumns &cols = browser_columns;
// The last game row that was selected, -1 before the first. item_changed hands it to
// browser_selection_skip along with the heading row just reached, to get the game row to select
// instead.
int last_selected = -1;

void refresh_menus(void)
{
    if (browser_host.menu_refresh_state) browser_host.menu_refresh_state();
}

// browser_columns keeps the scale its pixel widths are worked out with, so this runs before widths
// are read, tracked, fitted or flipped; a stale value would give widths for another DPI.
void scale_columns(void)
{
    cols.dpi = list_dpi();
    cols.large = list_large();
}

// Uses the pointer's position at the time of the call, not one from the notification. Gives -1
// when no row is under it; the row is written in both cases, so test the column first.
int hit_column(int *row)
{
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(c.list, &p);
    LVHITTESTINFO hit = {};
    hit.pt = p;
    SendMessageA(c.list, LVM_SUBITEMHITTEST, 0, (LPARAM)&hit);
    *row = hit.iItem;
    return hit.iItem >= 0 ? hit.iSubItem : -1;
}

int on_visible_star(int *row) { return hit_column(row) == COLUMN_FAVORITE && !cols.column_hidden[COLUMN_FAVORITE]; }

void select_and_show(int row)
{
    LVITEMA state = {};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(c.list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
    SendMessageA(c.list, LVM_ENSUREVISIBLE, (WPARAM)row, FALSE);
}

void item_changed(const NMLISTVIEW *n)
{
    if (!(n->uChanged & LVIF_STATE)) return;
    browser_update_bar_states();
    int row = n->iItem;
    if ((n->uNewState & LVIS_SELECTED) && !(n->uOldState & LVIS_SELECTED) && row >= 0 && row < game_list.row_count) {
        if (game_list.rows[row] >= 0) {
            last_selected = row;
        } else {
            // Selecting the target raises LVN_ITEMCHANGED again, and that nested call is the one
            // that stores last_selected.
            int target = browser_selection_skip(row, last_selected);
            if (target >= 0) select_and_show(target);
        }
    }
    // The exclusive or leaves the selected bit only when it changed, so a move of the focus alone
    // does not refresh the menus.
    if ((n->uNewState ^ n->uOldState) & LVIS_SELECTED) refresh_menus();
}

// Serves the A and W requests through one struct, since only the mask, the row and the image index
// are used. IMAGE_UNTOUCHED leaves the value in the request as it came.
void image_request(NMLVDISPINFOA *d)
{
    if (!(d->item.mask & LVIF_IMAGE) || !browser_images.grid_list) return;
    int answer = browser_image_for_row(d->item.iItem, grid_cell_size());
    if (answer != IMAGE_UNTOUCHED) d->item.iImage = answer;
}

void column_tracked(const NMHEADERA *h)
{
    int column = h->iItem;
    if (column < 0 || column >= BROWSER_COLUMNS || cols.column_hidden[column]) return;
    // The notification may come without a width; the list view is then asked for its present one.
    int width = h->pitem && (h->pitem->mask & HDI_WIDTH)
                    ? h->pitem->cxy
                    : (int)SendMessageA(c.list, LVM_GETCOLUMNWIDTH, (WPARAM)column, 0);
    scale_columns();
    if (browser_column_tracked(column, width)) browser_system.settings_save();
}

void sort_clicked(int column)
{
    if (column < 0 || column >= BROWSER_COLUMNS) return;
    browser_sort_click(column, GetKeyState(VK_SHIFT) < 0);
    browser_update_sort_arrows();
    browser_apply_filters();
    browser_system.settings_save();
    refresh_menus();
}

}  // namespace

// Serves as the cover threads' notice. Posting returns at once, so the sender does not wait for
// the window's thread; 0 means there is no list or the message was not queued.
int browser_post_covers_ready(void) { return c.list && PostMessageA(c.list, WM_APP + 52, 0, 0); }

int browser_list_notify(NMHDR *n, LRESULT *)
{
    if (!n) return 0;
    if (c.list && n->hwndFrom == c.list) {
        switch (n->code) {
        case LVN_GETDISPINFOA:
        case LVN_GETDISPINFOW: image_request((NMLVDISPINFOA *)n); break;
        case LVN_ITEMCHANGED: item_changed((const NMLISTVIEW *)n); break;
        case NM_CLICK: {
            int row;
            if (!app_settings.browser_grid_view && on_visible_star(&row)) browser_toggle_favorite(row);
            break;
        }
        case NM_DBLCLK: {
            int row = -1;
            // The first click of a pair has already come in as NM_CLICK, so a double click on the
            // star flips the favorite twice and leaves it as it was, and it does not start the
            // game.
            if (!app_settings.browser_grid_view && on_visible_star(&row)) browser_toggle_favorite(row);
            else browser_play_selected();
            break;
        }
        default: break;
        }
        return 0;
    }
    switch (n->code) {
    case HDN_ENDTRACKA:
    case HDN_ENDTRACKW: column_tracked((const NMHEADERA *)n); break;
    case HDN_ITEMCLICKA:
    case HDN_ITEMCLICKW: sort_clicked(((const NMHEADERA *)n)->iItem); break;
    default: break;
    }
    return 0;
}

int browser_column_width(int column)
{
    scale_columns();
    return browser_column_pixels(column);
}

// A basis above 0 is the list width the columns are laid out for, and a new value drops the cached
// widths. Pass 0 to keep the last basis and only push the widths to the list.
void browser_apply_column_widths(int width_basis)
{
    if (width_basis > 0) {
        if (width_basis != cols.list_width_basis) cols.column_widths_valid = 0;
        cols.list_width_basis = width_basis;
        cols.columns_laid_out = 1;
    }
    if (!c.list) return;
    int changed = 0;
    for (int k = 0; k < BROWSER_COLUMNS; k++) {
        int w = browser_column_width(k);
        if (w == (int)SendMessageA(c.list, LVM_GETCOLUMNWIDTH, (WPARAM)k, 0)) continue;
        // Redrawing is held back from the first column that differs, so a call that changes
        // nothing causes no repaint, and several changes cause one.
        if (!changed) SendMessageA(c.list, WM_SETREDRAW, FALSE, 0);
        changed = 1;
        SendMessageA(c.list, LVM_SETCOLUMNWIDTH, (WPARAM)k, w);
    }
    if (!changed) return;
    SendMessageA(c.list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(c.list, nullptr, FALSE);
}

int browser_column_fit_width(int column)
{
    int h = listview_header_text_width(c.list, column);
    // Autosizing is done on the real column and read back, which leaves the list at this trial
    // width until browser_apply_column_widths sets the final one.
    SendMessageA(c.list, LVM_SETCOLUMNWIDTH, (WPARAM)column, LVSCW_AUTOSIZE);
    int w = (int)SendMessageA(c.list, LVM_GETCOLUMNWIDTH, (WPARAM)column, 0);
    // Autosize measures text, but this column shows flags, so the widest flag row is measured over
    // the game rows. A region the flags do not match exactly also needs room for its text, which
    // adds to the width.
    if (column == COLUMN_REGION && app_settings.region_flags) {
        int fh = list_px(17, 20), widest = 0;
        HDC dc = GetDC(c.list);
        HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(c.list, WM_GETFONT, 0, 0));
        for (int r = 0; r < game_list.row_count; r++) {
            if (game_list.rows[r] < 0) continue;
            const GameListEntry &e = game_list.entries[game_list.rows[r]];
            int codes[REGION_FLAG_CODES_MAX], widths[REGION_FLAG_CODES_MAX], inexact = 0;
            int count = region_flag_codes(e.region, codes, 1, &inexact);
            for (int i = 0; i < count; i++) region_flag_bitmap(codes[i], fh, &widths[i]);
            int sum = flag_row_layout(widths, count, fh, nullptr);
            if (inexact) {
                SIZE extent = {};
                text_extent_tr(dc, e.region, (int)strlen(e.region), &extent);
                sum += extent.cx + list_px(6, 7);
            }
            widest = std::max(widest, sum);
        }
        SelectObject(dc, old);
        ReleaseDC(c.list, dc);
        w = list_px(6, 7) + widest + list_px(10, 12);
    }
    return std::max(w, h);
}

void browser_fit_columns(void)
{
    if (!c.list) return;
    scale_columns();
    int fit[BROWSER_COLUMNS] = {};
    for (int k = 0; k < BROWSER_COLUMNS; k++)
        if (!cols.column_hidden[k]) fit[k] = browser_column_fit_width(k);
    browser_columns_fit(fit);
    browser_apply_column_widths(0);
    browser_system.settings_save();
}

void browser_flip_column_hidden(int column)
{
    scale_columns();
    browser_columns_flip(column);
    browser_apply_column_widths(0);
    browser_system.settings_save();
}

// Refuses the columns below COLUMN_CONSOLE, and browser_column_hidden reports those as shown.
void browser_toggle_column(int column)
{
    if (column >= COLUMN_CONSOLE && column < BROWSER_COLUMNS) browser_flip_column_hidden(column);
}

int browser_column_hidden(int column)
{
    return column >= COLUMN_CONSOLE && column < BROWSER_COLUMNS ? cols.column_hidden[column] : 0;
}

void browser_apply_cover_options(void)
{
    const AppSettings &s = app_settings;
    browser_cover_cache.valid = 0;
    cover_set_shape(s.cover_shape, s.cover_round);
    cover_cache_enable(s.cover_cache);
    if (c.list) {
        InvalidateRect(c.list, nullptr, TRUE);
        // The first value is a mask, so the other extended styles stay as they are.
        SendMessageA(c.list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_HIDELABELS, s.cover_caption ? 0 : LVS_EX_HIDELABELS);
    }
    if (!s.browser_grid_view || !browser_images.grid_list) return;
    // Every entry's mark is cleared before the rebuild, so no picture made with the former shape
    // or rounding is taken as current.
    for (int i = 0; game_list.entries && i < game_list.count; i++) game_list.entries[i].image_generation = 0;
    browser_rebuild_grid_images();
}

void browser_stop_list_cover_threads(void) { cover_threads_stop(); }

// Fills the tables through which the rest of the browser reaches these functions, so it must run
// before a hook is called. The cover threads' notice is set here too.
void browser_list_bind(void)
{
    BrowserListHost &h = browser_list_host;
    h.custom_draw = browser_list_custom_draw;
    h.list_notify = browser_list_notify;
    h.context_menu = browser_list_context_menu;
    h.subclass_list = browser_subclass_list;
    h.list_row_height = browser_list_row_height;
    h.apply_view_mode = browser_apply_view_mode;
    h.keep_top_band_hidden = browser_keep_top_band_hidden;
    h.schedule_overlay_redraw = browser_schedule_overlay_redraw;
    h.regroup_soon = browser_regroup_soon;
    h.grid_items_per_row = browser_grid_items_per_row;
    h.grid_empty_band = browser_grid_empty_band;
    h.column_width = browser_column_width;
    h.apply_column_widths = browser_apply_column_widths;
    h.redraw_items = browser_grid_redraw_items;
    h.erase_list = browser_erase_list;
    h.invalidate_list = browser_invalidate_list;
    h.rebuild_grid_images = browser_rebuild_grid_images;
    h.stop_cover_threads = browser_stop_list_cover_threads;
    cover_threads.post_notice = browser_post_covers_ready;
}
