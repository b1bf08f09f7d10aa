// The game list's image lists and views: the one-pixel list whose height sets the rows,
// the grid's list of covers with its placeholder and blank pictures, the switch between
// report list and grid, and the list's subclass: Ctrl + wheel cover sizes, the finished
// covers of WM_APP+52, the hand over stars, and the grid's timers and tidy top.
#include <new>

#include "base/app_settings.h"
#include "browser_grid.h"
#include "browser_list_win32.h"
#include "browser_system.h"
#include "cover_files.h"
#include "game_list.h"
#include "ui/theme_win32.h"

namespace {

BrowserControls &c = browser_controls;
BrowserImages &im = browser_images;

constexpr UINT_PTR LIST_SUBCLASS = 1;
// The wheel timer reaches the subclass as WM_TIMER; the other two are set with their own
// callbacks. All three run on the list window, so their ids must differ.
constexpr UINT_PTR WHEEL_TIMER = 1, REGROUP_TIMER = 27165, OVERLAY_TIMER = 27166;
constexpr UINT COVERS_READY = WM_APP + 52;

HIMAGELIST row_images, grid_images;
int row_images_height;
// Written only by browser_keep_top_band_hidden; 0 when there is no band to hide.
int empty_band;

int grid(void) { return app_settings.browser_grid_view != 0; }

int text_height(HFONT font)
{
    // With no font the DC's own font is measured. The old font goes back in before the DC is
    // released.
    HDC dc = GetDC(c.list);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(c.list, dc);
    return tm.tmHeight;
}

// A picture of the grid image list: a size x size top-down DIB, premultiplied.
int add_picture(int size, int placeholder)
{
    uint32_t *bits = nullptr;
    HBITMAP dib = theme_make_dib(nullptr, size, size, &bits);
    if (!dib || !bits) {
        if (dib) DeleteObject(dib);
        return -1;
    }
    // The blank picture is the DIB just as it was made; only the placeholder is drawn, an opaque
    // grey box with a two-pixel edge and rounded corners.
    if (placeholder) {
        int x, y, w, h, dark = theme_is_dark();
        cover_frame_rect(size, &x, &y, &w, &h);
        uint32_t edge = dark ? 110 : 140, inside = dark ? 70 : 190;
        for (int r = y; r < y + h; r++)
            for (int k = x; k < x + w; k++) {
                int outer = r < y + 2 || r >= y + h - 2 || k < x + 2 || k >= x + w - 2;
                uint32_t v = outer ? edge : inside;
                bits[r * size + k] = 0xFF000000u | v << 16 | v << 8 | v;
            }
        cover_round_corners((uint8_t *)bits, size, x, y, w, h);
    }
    // The image list copies the pixels, so the DIB is deleted whether or not the add worked.
    int index = ImageList_Add(grid_images, dib, nullptr);
    DeleteObject(dib);
    return index;
}

int add_cover(void *, void *bitmap) { return grid_images ? ImageList_Add(grid_images, (HBITMAP)bitmap, nullptr) : -1; }

int over_ceiling(void)
{
    // The count includes the placeholder and the blank, and im.side is the size the present list
    // was built with.
    return grid_images && grid_images_over_ceiling(im.side, ImageList_GetImageCount(grid_images));
}

int item_y(void *, int item, int *y)
{
    POINT p;
    if (!SendMessageA(c.list, LVM_GETITEMPOSITION, (WPARAM)item, (LPARAM)&p)) return 0;
    *y = p.y;
    return 1;
}

int favourite_cell_under_cursor(void)
{
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(c.list, &p);
    LVHITTESTINFO hit = {};
    hit.pt = p;
    if (SendMessageA(c.list, LVM_SUBITEMHITTEST, 0, (LPARAM)&hit) < 0 || hit.iSubItem != COLUMN_FAVORITE) return 0;
    // Negative rows are headings and fillers, which have no star to click.
    return hit.iItem >= 0 && hit.iItem < game_list.row_count && game_list.rows[hit.iItem] >= 0;
}

LRESULT CALLBACK list_subclass(HWND list, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    switch (msg) {
    case WM_MOUSEWHEEL: {
        if (GET_KEYSTATE_WPARAM(wp) & MK_CONTROL) {
            // Ctrl + wheel is swallowed in the report list too, where it changes nothing.
            if (!grid()) return 0;
            int size = grid_wheel_size(app_settings.browser_grid_size, GET_WHEEL_DELTA_WPARAM(wp));
            if (size != app_settings.browser_grid_size) {
                app_settings.browser_grid_size = size;
                // Setting the same timer again restarts it, so a quick spin of the wheel rebuilds
                // the pictures and saves the settings once, 150 ms after the last change of size.
                SetTimer(list, WHEEL_TIMER, 150, nullptr);
            }
            return 0;
        }
        // The list scrolls first; only then can the new position be checked against the empty
        // band. The messages below follow the same order.
        LRESULT r = DefSubclassProc(list, msg, wp, lp);
        if (grid()) browser_keep_top_band_hidden();
        return r;
    }
    case WM_SIZE:
    case WM_KEYDOWN:
    case WM_VSCROLL: {
        LRESULT r = DefSubclassProc(list, msg, wp, lp);
        if (grid()) browser_keep_top_band_hidden();
        return r;
    }
    case WM_SETCURSOR:
        if (!grid() && LOWORD(lp) == HTCLIENT && !browser_columns.column_hidden[COLUMN_FAVORITE] &&
            favourite_cell_under_cursor()) {
            SetCursor(LoadCursorA(nullptr, IDC_HAND));
            return TRUE;
        }
        return DefSubclassProc(list, msg, wp, lp);
    case COVERS_READY: browser_take_covers(); return 0;
    case WM_TIMER:
        if (wp != WHEEL_TIMER) break;
        KillTimer(list, WHEEL_TIMER);
        browser_rebuild_grid_images();
        browser_system.settings_save();
        return 0;
    // The subclass must be removed before the window is gone; the message still goes on to the
    // default procedure.
    case WM_NCDESTROY: RemoveWindowSubclass(list, list_subclass, LIST_SUBCLASS); break;
    }
    return DefSubclassProc(list, msg, wp, lp);
}

// The first game at or after a row, as its entry index; -1 none.
int first_game_from(int row)
{
    for (int r = row < 0 ? 0 : row; r < game_list.row_count; r++)
        if (game_list.rows[r] >= 0) return game_list.rows[r];
    return -1;
}

}  // namespace

// A missing dpi, or one below 96, counts as 96.
int list_dpi(void) { return browser_host.dpi && *browser_host.dpi >= 96 ? *browser_host.dpi : 96; }
int list_large(void) { return app_settings.large_ui != 0; }
int list_px(int normal, int big) { return browser_px(normal, big, list_dpi(), list_large()); }
int list_own_colours(void) { return app_settings.accent != 0 || app_settings.ui_style == 1 || theme_is_gem(); }
int grid_overlays_on(void)
{
    const AppSettings &s = app_settings;
    return s.cover_card || s.region_flags || s.console_badge;
}
int grid_cell_size(void)
{
    // The same size is passed twice with large 0, so covers grow with the dpi but not with the
    // Large interface.
    return browser_px(app_settings.browser_grid_size, app_settings.browser_grid_size, list_dpi(), 0);
}

HIMAGELIST browser_grid_image_list(void) { return grid_images; }

void browser_list_row_height(void)
{
    if (!c.list) return;
    HFONT font = (HFONT)SendMessageA(c.list, WM_GETFONT, 0, 0);
    int h = list_row_height(app_settings.row_density, text_height(font), list_dpi());
    // The control is asked as well as the stored height, so a list it no longer holds is put back
    // even when the height is unchanged.
    if (row_images && row_images_height == h &&
        (HIMAGELIST)SendMessageA(c.list, LVM_GETIMAGELIST, LVSIL_SMALL, 0) == row_images)
        return;
    // Detached before it is destroyed, so the control never holds a dead handle.
    SendMessageA(c.list, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    if (row_images) ImageList_Destroy(row_images);
    row_images = ImageList_Create(1, h, ILC_COLOR32, 1, 1);
    row_images_height = row_images ? h : 0;
    if (!row_images) return;
    // One picture is counted in without being drawn; only the height matters.
    ImageList_SetImageCount(row_images, 1);
    SendMessageA(c.list, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)row_images);
}

// Entries keep their old indexes, but with grid_list at 0 display requests are left untouched and
// arriving covers are deleted, until a rebuild starts a new generation.
void browser_destroy_grid_images(void)
{
    if (c.list) SendMessageA(c.list, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    if (grid_images) ImageList_Destroy(grid_images);
    grid_images = nullptr;
    im.grid_list = 0;
}

// Replaces the whole image list: the old one is destroyed, the new one gets its placeholder and
// blank, the generation is raised and only then is the list attached. Every cover is therefore
// requested again as it is shown. If the new list cannot be created, the grid stays without
// pictures and grid_list stays 0.
void browser_rebuild_grid_images(void)
{
    int size = grid_cell_size();
    browser_cover_cache.valid = 0;
    if (!c.list) return;
    HFONT font = (HFONT)SendMessageA(c.list, WM_GETFONT, 0, 0);
    browser_label_text_height = text_height(font ? font : (HFONT)GetStockObject(DEFAULT_GUI_FONT));
    browser_destroy_grid_images();
    grid_images = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 64, 64);
    if (!grid_images) return;
    im.grid_list = 1;
    im.side = size;
    int placeholder = add_picture(size, 1);
    im.placeholder = placeholder >= 0 ? placeholder : 0;
    int blank = add_picture(size, 0);
    // A blank that could not be made is replaced by the placeholder.
    im.blank = blank >= 0 ? blank : im.placeholder;
    // Indexes stored in the entries belong to the destroyed list; the new generation voids them,
    // along with covers still being loaded for it.
    browser_images_new_generation();
    SendMessageA(c.list, LVM_SETIMAGELIST, LVSIL_NORMAL, (LPARAM)grid_images);
    int card = app_settings.cover_card != 0;
    // The spacing is the whole cell, picture included: a 128 cover at 96 dpi, Normal, gives 152
    // across, or 160 with the card. The message takes both values as 16-bit halves of one
    // parameter.
    int across = size + list_px(24, 28) + (card ? list_px(8, 8) : 0);
    int down = size + browser_grid_label_height() + (card ? list_px(16, 16) : 0);
    SendMessageA(c.list, LVM_SETICONSPACING, 0, MAKELPARAM(across & 0xFFFF, down & 0xFFFF));
    // New spacing can change how many items fit in a row, which the fillers of a sectioned grid
    // depend on.
    if (grid() && game_list.grid_sectioned) browser_regroup_soon();
    // Arranging moves the items without measuring the scroll range again (Wine's list view
    // keeps the one of the view before); drawing switched on again measures it.
    SendMessageA(c.list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(c.list, LVM_ARRANGE, LVA_DEFAULT, 0);
    SendMessageA(c.list, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(c.list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    browser_schedule_overlay_redraw();
}

void browser_apply_view_mode(void)
{
    if (!c.list) return;
    SendMessageA(c.list, LVM_SETVIEW, grid() ? LV_VIEW_ICON : LV_VIEW_DETAILS, 0);
    browser_apply_cover_options();
    browser_list_row_height();
    const AppSettings &s = app_settings;
    // The grid fills heading rows and group ends with fillers; the list has none.
    if (s.recent_mode || s.group_by_console || s.favorites_only) browser_apply_filters();
    // Leaving the grid frees its covers; coming back loads them anew.
    if (grid()) browser_rebuild_grid_images();
    else browser_destroy_grid_images();
}

void browser_grid_redraw_items(void)
{
    if (!c.list) return;
    browser_list_row_height();
    // The rebuild also picks up a changed font, dpi or theme, since the cells and the placeholder
    // are made from them.
    if (grid() && grid_images) browser_rebuild_grid_images();
    InvalidateRect(c.list, nullptr, TRUE);
    int n = (int)SendMessageA(c.list, LVM_GETITEMCOUNT, 0, 0);
    if (n > 0) SendMessageA(c.list, LVM_REDRAWITEMS, 0, n - 1);
}

void browser_invalidate_list(void)
{
    if (c.list) InvalidateRect(c.list, nullptr, FALSE);
}

void browser_erase_list(void)
{
    if (c.list) InvalidateRect(c.list, nullptr, TRUE);
}

void browser_subclass_list(HWND list) { SetWindowSubclass(list, list_subclass, LIST_SUBCLASS, 0); }

void browser_take_covers(void)
{
    // Cleared before the results are taken, and also when the function returns early. Cleared
    // afterwards, it could wipe out a notice for a cover that arrived in between.
    cover_queues.notice_posted.exchange(0);
    if (!cover_loader_running()) return;
    CoverResult *batch = new (std::nothrow) CoverResult[COVER_QUEUE_MAX];
    if (!batch) return;  // the results wait for the next notice
    int n = cover_results_take(batch, COVER_QUEUE_MAX);
    if (n) browser_take_cover_results(batch, n, add_cover, nullptr);
    delete[] batch;
    // Past the ceiling the pictures of games scrolled away go; the shown ones come again.
    if (over_ceiling()) browser_rebuild_grid_images();
    else if (n && c.list) InvalidateRect(c.list, nullptr, FALSE);
}

int browser_grid_items_per_row(void)
{
    if (!c.list) return 0;
    return grid_items_per_row_of((int)SendMessageA(c.list, LVM_GETITEMCOUNT, 0, 0), item_y, nullptr);
}

// Scrolls a sectioned grid down past the empty space above its first heading. It must run after
// anything that may move the view, as the subclass does.
void browser_keep_top_band_hidden(void)
{
    // Reset first, so each early return reports no band.
    empty_band = 0;
    const GameList &g = game_list;
    if (!c.list || !grid() || !g.grid_sectioned || g.row_count <= 0 || g.rows[0] >= 0) return;
    RECT bounds = {};
    // The message reads the wanted rectangle kind from left before it fills the structure.
    bounds.left = LVIR_BOUNDS;
    if (!SendMessageA(c.list, LVM_GETITEMRECT, 0, (LPARAM)&bounds)) return;
    int band = grid_top_band(bounds.bottom - bounds.top, list_dpi(), list_large());
    if (band <= 0) return;
    empty_band = band;
    // The view's top from the scroll bar: the origin a list view reports is not the same
    // sign on every system.
    int top = GetScrollPos(c.list, SB_VERT);
    // Scrolls by the missing part only: a band of 118 with the top at 50 moves 68. A view already
    // past the band is left alone.
    if (top < band) SendMessageA(c.list, LVM_SCROLL, 0, band - top);
}

int browser_grid_empty_band(void) { return empty_band; }

void browser_regroup_soon(void)
{
    // The same id restarts the wait, so several rebuilds in a row lead to one regrouping.
    if (c.list) SetTimer(c.list, REGROUP_TIMER, 200, browser_regroup_timer);
}

void CALLBACK browser_regroup_timer(HWND window, UINT, UINT_PTR, DWORD)
{
    KillTimer(window, REGROUP_TIMER);
    GameList &g = game_list;
    if (!c.list || !grid() || !g.grid_sectioned || !IsWindowVisible(c.list)) return;
    int per_row = browser_grid_items_per_row();
    // 0 means the row length could not be told. Stopping when it equals the columns already used
    // keeps the regrouping from repeating itself.
    if (per_row == 0 || per_row == g.grid_columns_used) return;
    // Remembered by entry index, as filtering builds the rows again and the game may land on
    // another one. If it is no longer listed, the loop below ends without scrolling.
    int keep = first_game_from((int)SendMessageA(c.list, LVM_GETTOPINDEX, 0, 0));
    g.grid_columns = 0;
    browser_apply_filters();
    if (keep < 0) return;
    for (int r = 0; r < g.row_count; r++) {
        if (g.rows[r] != keep) continue;
        POINT p;
        if (SendMessageA(c.list, LVM_GETITEMPOSITION, (WPARAM)r, (LPARAM)&p) && p.y > 0)
            SendMessageA(c.list, LVM_SCROLL, 0, p.y);
        break;
    }
}

void browser_schedule_overlay_redraw(void)
{
    // Restarting the timer merges a burst of requests into one redraw, 150 ms after the last.
    if (c.list && grid() && grid_overlays_on()) SetTimer(c.list, OVERLAY_TIMER, 150, browser_overlay_redraw_timer);
}

void CALLBACK browser_overlay_redraw_timer(HWND window, UINT, UINT_PTR, DWORD)
{
    // Windows timers repeat until killed. The view is checked again because it may have changed
    // during the wait.
    KillTimer(window, OVERLAY_TIMER);
    if (c.list && grid() && IsWindowVisible(c.list))
        RedrawWindow(c.list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}
