// The game list's own look through NM_CUSTOMDRAW: heading rows, the program's selection
// colours, cell lines, favourite stars and region flags in the list; console badges,
// flags on the covers, the cover card and the rounded selection in the grid.
#include <windows.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <cstdlib>
#include <cstring>

#include <stb/stb_image.h>

#include "base/app_settings.h"
#include "browser_list_win32.h"
#include "browser_rows.h"
#include "cover_files.h"
#include "devices/pad_picture.h"
#include "game_list.h"
#include "ui/theme_win32.h"
#include "ui/toolbar_win32.h"
#include "ui/translation_win32.h"

// Filled by the first item that gives a usable icon rectangle and then applied to the others. It
// does not record the cell size it was taken at, so valid must be cleared when cell size or icon
// placement changes.
CoverRectCache browser_cover_cache;
// Starts at 0; until it is set, grid_label_height falls back on its least text height.
int browser_label_text_height;

namespace {

BrowserControls &c = browser_controls;

// One picture per flag, kept at the last height asked for. failed stays set, so a picture that
// could not be made is not tried again on each paint.
struct FlagPicture {
    HBITMAP bitmap;
    int width, height, failed;
};
FlagPicture flag_pictures[REGION_FLAGS];

// These objects outlive a paint and are replaced when the height, or for the pen the dark setting,
// differs from the one they were made for.
HFONT heading_font, badge_font;
int heading_font_height, badge_font_height;
HPEN card_pen;
int card_pen_dark = -1;

int large(void) { return list_large(); }
int px(int normal, int big) { return list_px(normal, big); }
int dark(void) { return theme_is_dark(); }

// rows holds an index into entries for a game and a negative code for a heading or filler, so
// those give null just as an item out of range does.
const GameListEntry *entry_of_item(int item)
{
    const GameList &g = game_list;
    if (item < 0 || item >= g.row_count || g.rows[item] < 0 || !g.entries) return nullptr;
    return &g.entries[g.rows[item]];
}

// An item out of range gives 0, which reads as a game row and so ends the walk back in
// grid_heading_cell.
int row_value(int item) { return item >= 0 && item < game_list.row_count ? game_list.rows[item] : 0; }

void fill(HDC dc, const RECT &r, COLORREF color)
{
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void line(HDC dc, int x0, int y0, int x1, int y1, COLORREF color)
{
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// A colour the list reports; CLR_NONE and CLR_DEFAULT (the system's own) give the fallback.
COLORREF list_colour(UINT message, COLORREF fallback)
{
    COLORREF color = (COLORREF)SendMessageA(c.list, message, 0, 0);
    return color == CLR_NONE || color == CLR_DEFAULT ? fallback : color;
}

COLORREF heading_colour(void)
{
    // The first case that applies wins: the accent setting, then style 1, then a gem theme, then
    // the text colour of the system's list theme. Literal colours are COLORREFs with blue in the
    // high byte, so 0xBE5A3C is red 0x3C, green 0x5A, blue 0xBE.
    const AppSettings &s = app_settings;
    if (s.accent) return dark() ? theme_selection_color() : theme_accent_color();
    if (s.ui_style == 1) {
        if (!dark()) return theme_tab_accent_color();
        return theme_get_mode() <= 2 ? 0xFFAE6C : theme_tab_accent_color();
    }
    if (theme_is_gem()) return theme_selection_color();
    COLORREF color = 0;
    int found = 0;
    // Without visual styles there is no theme handle, found stays 0 and one of the two fixed
    // colours is used.
    if (HTHEME visual = OpenThemeData(c.list, L"LISTVIEW")) {
        found = SUCCEEDED(GetThemeColor(visual, 6, 1, TMT_TEXTCOLOR, &color));
        CloseThemeData(visual);
    }
    return found ? color : dark() ? 0xBE5A3C : 0x87321E;
}

const char *heading_text(int code)
{
    // Group codes count downwards from ROW_GROUP_FIRST: the code one below it gives name 1. The
    // modulo keeps the index under GAME_LIST_GROUPS.
    if (code <= ROW_GROUP_FIRST) return game_list.group_names[(ROW_GROUP_FIRST - code) % GAME_LIST_GROUPS];
    if (code == ROW_RECENT_HEADER) return "Recently Played";
    return app_settings.favorites_only && !browser_search_active() ? "Favorites" : "All Games";
}

// Derives the heading font from the list's own font and makes it again only when the height
// changes. When the list font cannot be had, the last heading font is returned, which may still be
// null; browser_draw_group_heading allows for that.
HFONT list_heading_font(void)
{
    HFONT list_font = (HFONT)SendMessageA(c.list, WM_GETFONT, 0, 0);
    if (!list_font) return heading_font;
    LOGFONTA lf;
    if (!GetObjectA(list_font, sizeof lf, &lf)) return heading_font;
    // A height of -12 becomes -14, since the division cuts towards zero.
    if (large()) lf.lfHeight = lf.lfHeight * 12 / 10;
    if (!heading_font || heading_font_height != lf.lfHeight) {
        if (heading_font) DeleteObject(heading_font);
        // A width of 0 lets GDI choose the one that suits the new height.
        lf.lfWidth = 0;
        heading_font = CreateFontIndirectA(&lf);
        heading_font_height = lf.lfHeight;
    }
    return heading_font;
}

// The Region cell of a list row: flags, and the region text when a flag stands for more.
void paint_region_cell(HDC dc, int item, const RECT &cell, const GameListEntry &e, const int *codes, int count,
                       int inexact)
{
    const AppSettings &s = app_settings;
    // Falls back in steps: the text background, then the list's background, then the system's
    // window colour.
    COLORREF back = list_colour(LVM_GETTEXTBKCOLOR, list_colour(LVM_GETBKCOLOR, GetSysColor(COLOR_WINDOW)));
    int flag_h = list_flag_height(list_dpi(), large());
    int saved = SaveDC(dc);
    COLORREF text = list_colour(LVM_GETTEXTCOLOR, GetSysColor(COLOR_WINDOWTEXT));
    COLORREF top_edge = CLR_NONE, bottom_edge = CLR_NONE;
    if (list_item_selected(item)) {
        // With the program's own colours or a dark theme the selection looks the same with and
        // without focus; the system's colours differ between the two.
        int own = list_own_colours() || dark();
        int focus = GetFocus() == c.list;
        back = own ? theme_accent_color() : GetSysColor(focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
        text = own ? 0xFFFFFF : GetSysColor(focus ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
        if (dark() && s.ui_style == 0 && !s.accent && !theme_is_gem() && cell.left >= 5) {
            // Takes over the selection colour and edge lines already on screen 3 pixels to the
            // left, so the cell continues its neighbour. This has to come before the clip to the
            // cell below: outside the clip region GetPixel returns CLR_INVALID.
            COLORREF p = GetPixel(dc, cell.left - 3, cell.top + 1);
            if (p != CLR_INVALID) back = p;
            top_edge = GetPixel(dc, cell.left - 3, cell.top);
            bottom_edge = GetPixel(dc, cell.left - 3, cell.bottom - 1);
        }
    }
    int cell_h = cell.bottom - cell.top;
    // Leaves at least a pixel above and below: a flag of 17 in a cell 18 high shrinks to 16.
    if (flag_h >= cell_h - 1) flag_h = cell_h - 2;
    IntersectClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
    fill(dc, cell, back);
    if (top_edge != CLR_INVALID && top_edge != CLR_NONE && top_edge != back)
        line(dc, cell.left, cell.top, cell.right, cell.top, top_edge);
    if (bottom_edge != CLR_INVALID && bottom_edge != CLR_NONE && bottom_edge != back)
        line(dc, cell.left, cell.bottom - 1, cell.right, cell.bottom - 1, bottom_edge);
    int x = cell.left + px(6, 7);
    int drawn = draw_region_flags(dc, x, cell.top + (cell_h - flag_h) / 2, flag_h, codes, count);
    if (inexact) {
        // The text starts after the width the flags cover, which includes room kept for a missing
        // picture.
        RECT t = {x + drawn + px(6, 7), cell.top, cell.right - px(4, 5), cell.bottom};
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, text);
        draw_text_tr(dc, e.region, -1, &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    // Drawn after the fill, which would otherwise cover the lines.
    browser_draw_cell_lines(dc, item, COLUMN_REGION);
    RestoreDC(dc, saved);
}

void draw_star(HDC dc, int item, const GameListEntry &e)
{
    // The header's rectangle is used so that the star follows the column when it is moved or
    // resized.
    RECT cell;
    if (!browser_subitem_rect(c.list, item, COLUMN_FAVORITE, &cell)) return;
    int size = px(16, 19);
    int x = (cell.left + cell.right - size) / 2, y = (cell.top + cell.bottom - size) / 2;
    if (e.favorite) {
        COLORREF color = app_settings.color_icons ? toolbar_icon_color(13) : dark() ? 0xFFFFFF : 0x000000;
        draw_toolbar_icon(dc, x, y, size, 13, color);
    } else {
        draw_toolbar_icon(dc, x, y, size, 12, theme_tint_color(dark() ? 0x787878 : 0x969696));
    }
}

// Handles one cell before the list paints it, in three cases: the Region cell is painted here
// entirely, a selected cell in the program's colours gets its background here and its text from
// the list, and in a light theme the first cell of a selected row has the gap before its label
// filled. Each return asks for the post-paint stage, where list_draw adds lines and stars.
LRESULT list_subitem_prepaint(NMLVCUSTOMDRAW *d)
{
    int item = (int)d->nmcd.dwItemSpec, sub = d->iSubItem;
    const GameListEntry *e = entry_of_item(item);
    HDC dc = d->nmcd.hdc;
    if (app_settings.region_flags && sub == COLUMN_REGION && e) {
        int codes[REGION_FLAG_CODES_MAX], inexact = 0;
        // The fallback of 1 means that a region without a known name shows the question mark
        // instead of an empty cell.
        int count = region_flag_codes(e->region, codes, 1, &inexact);
        RECT cell;
        if (count > 0 && browser_subitem_rect(c.list, item, sub, &cell) && cell.right > cell.left) {
            paint_region_cell(dc, item, cell, *e, codes, count, inexact);
            return CDRF_SKIPDEFAULT | CDRF_NOTIFYPOSTPAINT;
        }
    }
    int selected = list_item_selected(item);
    if (list_own_colours() && selected) {
        RECT cell;
        if (browser_subitem_rect(c.list, item, sub, &cell)) fill(dc, cell, theme_accent_color());
        // With these bits left in place the list would paint its own selection over the accent
        // colour. CDRF_NEWFONT below makes it take up the changed colours.
        d->nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_FOCUS);
        d->clrTextBk = theme_accent_color();
        d->clrText = 0xFFFFFF;
        return CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT;
    }
    if (sub != 0 || dark()) return CDRF_NOTIFYPOSTPAINT;
    RECT cell, label = {};
    // LVM_GETITEMRECT reads the wanted part of the item from the left field before it overwrites
    // the rectangle, so this must be set anew for each call.
    label.left = LVIR_LABEL;
    if (selected && browser_subitem_rect(c.list, item, 0, &cell) &&
        SendMessageA(c.list, LVM_GETITEMRECT, (WPARAM)item, (LPARAM)&label) && label.left > cell.left) {
        // The strip between the cell's left edge and the label gets the system's selection colour,
        // so that the highlight reaches the start of the row.
        RECT gap = {cell.left, cell.top, label.left, cell.bottom};
        FillRect(dc, &gap, GetSysColorBrush(GetFocus() == c.list ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    }
    return CDRF_NOTIFYPOSTPAINT;
}

LRESULT list_draw(NMLVCUSTOMDRAW *d)
{
    int item = (int)d->nmcd.dwItemSpec;
    // Each stage arrives only if the one before asked for it: the list's pre-paint asks for items,
    // an item for its cells, and a cell for its post-paint. A return without its flag silently
    // ends the chain there.
    switch (d->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        // A heading is painted whole and returns CDRF_SKIPDEFAULT, so the cell stages are not
        // requested for it.
        if (item < game_list.row_count && game_list.rows[item] < 0)
            return browser_draw_group_heading(d->nmcd.hdc, &d->nmcd.rc, game_list.rows[item], 0);
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: return list_subitem_prepaint(d);
    case CDDS_ITEMPOSTPAINT | CDDS_SUBITEM: {
        browser_draw_cell_lines(d->nmcd.hdc, item, d->iSubItem);
        const GameListEntry *e = entry_of_item(item);
        // Drawn after the list's own painting, which would cover it; a hidden column gets no star.
        if (d->iSubItem == COLUMN_FAVORITE && e && !browser_columns.column_hidden[COLUMN_FAVORITE])
            draw_star(d->nmcd.hdc, item, *e);
        return CDRF_DODEFAULT;
    }
    default: return CDRF_DODEFAULT;
    }
}

// The rounded accent cell of the selected cover.
LRESULT paint_selected_cell(NMLVCUSTOMDRAW *d)
{
    // Since the default painting is skipped, all of the cell is painted here, from back to front:
    // rounded rectangle, cover picture, label.
    HDC dc = d->nmcd.hdc;
    int item = (int)d->nmcd.dwItemSpec;
    HBRUSH brush = CreateSolidBrush(theme_accent_color());
    HPEN pen = CreatePen(PS_SOLID, 1, theme_selection_color());
    HGDIOBJ old_brush = SelectObject(dc, brush), old_pen = SelectObject(dc, pen), old_font = nullptr;
    if (HFONT font = (HFONT)SendMessageA(c.list, WM_GETFONT, 0, 0)) old_font = SelectObject(dc, font);
    RECT bounds = {};
    bounds.left = LVIR_BOUNDS;
    SendMessageA(c.list, LVM_GETITEMRECT, (WPARAM)item, (LPARAM)&bounds);
    InflateRect(&bounds, -2, -2);
    int corner = px(10, 12);
    RoundRect(dc, bounds.left, bounds.top, bounds.right, bounds.bottom, corner, corner);
    // Room for 260 characters and the terminator; a longer name is cut by the list.
    char text[261] = "";
    LVITEMA it = {};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = item;
    it.pszText = text;
    it.cchTextMax = sizeof text;
    SendMessageA(c.list, LVM_GETITEMA, 0, (LPARAM)&it);
    HIMAGELIST images = (HIMAGELIST)SendMessageA(c.list, LVM_GETIMAGELIST, LVSIL_NORMAL, 0);
    if (images && it.iImage >= 0) {
        RECT icon = {};
        icon.left = LVIR_ICON;
        SendMessageA(c.list, LVM_GETITEMRECT, (WPARAM)item, (LPARAM)&icon);
        int w = 0, h = 0;
        ImageList_GetIconSize(images, &w, &h);
        // The picture is centred in the icon rectangle by its own size, as the two can differ.
        ImageList_Draw(images, it.iImage, dc, (icon.left + icon.right - w) / 2, (icon.top + icon.bottom - h) / 2,
                       ILD_NORMAL);
    }
    if (text[0]) {
        RECT label = {};
        label.left = LVIR_LABEL;
        SendMessageA(c.list, LVM_GETITEMRECT, (WPARAM)item, (LPARAM)&label);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0xFFFFFF);
        draw_text_tr(dc, text, -1, &label, DT_CENTER | DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    // The old objects go back first, because GDI does not delete a pen or brush properly while it
    // is selected into a device context.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    if (old_font) SelectObject(dc, old_font);
    DeleteObject(brush);
    DeleteObject(pen);
    // Post-paint is asked for so that a selected cover gets its badge, flags and card like the
    // others.
    return CDRF_SKIPDEFAULT | (grid_overlays_on() ? CDRF_NOTIFYPOSTPAINT : 0);
}

// A heading or filler cell: the heading's band across the list, painted by every item of
// its row; nothing of their own.
LRESULT grid_heading_cell(NMLVCUSTOMDRAW *d)
{
    // Fillers follow their heading in the same row, so walking back over them finds it: with a
    // heading at item 10 and fillers at 11 to 13, item 12 ends at 10.
    int item = (int)d->nmcd.dwItemSpec, heading = item;
    while (heading > 0 && row_value(heading) == ROW_FILLER) heading--;
    int code = row_value(heading);
    // Stops when the walk ended on something other than a heading, or when the item lies a full
    // row or more behind it.
    if (code >= 0 || code == ROW_FILLER || item - heading >= game_list.grid_columns_used) return CDRF_SKIPDEFAULT;
    RECT bounds = {}, client;
    bounds.left = LVIR_BOUNDS;
    if (!SendMessageA(c.list, LVM_GETITEMRECT, (WPARAM)heading, (LPARAM)&bounds)) return CDRF_SKIPDEFAULT;
    GetClientRect(c.list, &client);
    // The band takes its height from the heading item but spans the whole client width; each cell
    // of the row paints it again, so repainting any one of them restores it.
    RECT band = {0, bounds.top, client.right, bounds.bottom};
    if (band.bottom <= d->nmcd.rc.top || band.top >= d->nmcd.rc.bottom) return CDRF_SKIPDEFAULT;
    // The limit keeps the text in the lower part of the band, which is as tall as a cover cell.
    return browser_draw_group_heading(d->nmcd.hdc, &band, code, px(34, 40));
}

void draw_badge(HDC dc, const RECT &cover, int centre, int cell, const CoverFrame &frame, const ConsoleBadge &badge)
{
    int h = grid_badge_height(cell, list_dpi(), large());
    // The font depends only on the badge height, so it is kept until that changes.
    if (!badge_font || badge_font_height != h) {
        if (badge_font) DeleteObject(badge_font);
        badge_font = CreateFontA(grid_badge_font_height(h), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FF_SWISS, "Segoe UI");
        badge_font_height = h;
    }
    // Selected before the text is measured, because the badge's width follows from this font.
    HGDIOBJ old_font = SelectObject(dc, badge_font);
    SIZE extent = {};
    text_extent_tr(dc, badge.text, (int)std::strlen(badge.text), &extent);
    DrawRect at = {cover.left, cover.top, cover.right, cover.bottom};
    DrawRect b = grid_badge_rect(at, centre, cell, frame, extent.cx, h, list_dpi(), large());
    HBRUSH brush = CreateSolidBrush(badge.fill);
    HPEN pen = CreatePen(PS_SOLID, 1, 0xFFFFFF);
    HGDIOBJ old_brush = SelectObject(dc, brush), old_pen = SelectObject(dc, pen);
    RoundRect(dc, b.left, b.top, b.right, b.bottom, h / 3, h / 3);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(brush);
    DeleteObject(pen);
    RECT r = {b.left, b.top, b.right, b.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0xFFFFFF);
    draw_text_tr(dc, badge.text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old_font);
}

void grid_overlays(NMLVCUSTOMDRAW *d)
{
    const AppSettings &s = app_settings;
    const GameListEntry *e = entry_of_item((int)d->nmcd.dwItemSpec);
    RECT cover;
    // Headings and fillers have no entry, and an item without a usable cover rectangle gets no
    // overlay at all, not even the card.
    if (!e || !browser_cover_rect(d, &cover)) return;
    HDC dc = d->nmcd.hdc;
    int cell = grid_cell_size(), centre = (d->nmcd.rc.left + d->nmcd.rc.right) / 2;
    if (s.region_flags || s.console_badge) {
        CoverFrame frame;
        // Badge and flags are placed by the cover's frame inside the cell, not by the cell's own
        // corners.
        cover_frame_rect(cell, &frame.x, &frame.y, &frame.width, &frame.height);
        int saved = SaveDC(dc);
        IntersectClipRect(dc, d->nmcd.rc.left, d->nmcd.rc.top, d->nmcd.rc.right, d->nmcd.rc.bottom);
        const ConsoleBadge *badge = s.console_badge ? console_badge_for(e->console) : nullptr;
        if (badge) draw_badge(dc, cover, centre, cell, frame, *badge);
        if (s.region_flags) {
            int codes[REGION_FLAG_CODES_MAX];
            // Unlike in the list, there is no fallback: a cover whose region has no known name
            // carries no flag.
            int count = region_flag_codes(e->region, codes, 0, nullptr);
            int h = grid_flag_height(cell, list_dpi(), large()), x = 0, y = 0;
            DrawRect at = {cover.left, cover.top, cover.right, cover.bottom};
            grid_flags_origin(at, centre, cell, frame, h, list_dpi(), large(), &x, &y);
            if (count > 0) draw_region_flags(dc, x, y, h, codes, count);
        }
        // Ends the clip to the item before the card is drawn, since the card is wider than the
        // cell.
        RestoreDC(dc, saved);
    }
    if (s.cover_card) {
        RECT client;
        GetClientRect(c.list, &client);
        DrawRect at = {cover.left, cover.top, cover.right, cover.bottom}, card;
        if (!grid_card_rect(at, centre, cell, browser_grid_label_height(), client.right, list_dpi(), large(), &card))
            return;
        // The pen's grey depends on the dark setting, so a switch of theme makes a new pen.
        if (!card_pen || card_pen_dark != dark()) {
            if (card_pen) DeleteObject(card_pen);
            card_pen = CreatePen(PS_SOLID, 1, theme_tint_color(dark() ? 0x5A5A5A : 0xB8B8B8));
            card_pen_dark = dark();
        }
        // The empty brush leaves the cover and label inside the card as they are; only the outline
        // is drawn.
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH)), old_pen = SelectObject(dc, card_pen);
        int corner = px(10, 12);
        RoundRect(dc, card.left, card.top, card.right, card.bottom, corner, corner);
        SelectObject(dc, old_brush);
        SelectObject(dc, old_pen);
    }
}

LRESULT grid_draw(NMLVCUSTOMDRAW *d)
{
    const AppSettings &s = app_settings;
    int item = (int)d->nmcd.dwItemSpec;
    switch (d->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        // With no overlay, heading or colour of the program's own to paint, no item stages are
        // asked for and the list draws by itself.
        return grid_overlays_on() || game_list.grid_sectioned || list_own_colours() ? CDRF_NOTIFYITEMDRAW
                                                                                    : CDRF_DODEFAULT;
    case CDDS_ITEMPREPAINT:
        // Headings come before the selection test, so a selected heading or filler is not painted
        // as a cover.
        if (item < game_list.row_count && game_list.rows[item] < 0) return grid_heading_cell(d);
        if (list_own_colours() && list_item_selected(item)) return paint_selected_cell(d);
        return s.cover_card || s.region_flags || s.console_badge ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT;
    case CDDS_ITEMPOSTPAINT: grid_overlays(d); return CDRF_DODEFAULT;
    default: return CDRF_DODEFAULT;
    }
}

// The callback that cover_rect_of uses to fill its cache; context is the item's index carried in
// the pointer, not an address.
int icon_rect(void *context, DrawRect *out)
{
    RECT r = {};
    r.left = LVIR_ICON;
    if (!SendMessageA(c.list, LVM_GETITEMRECT, (WPARAM)(INT_PTR)context, (LPARAM)&r)) return 0;
    *out = DrawRect{r.left, r.top, r.right, r.bottom};
    return 1;
}

}  // namespace

int list_item_selected(int item)
{
    // Asks the list itself, so the answer does not depend on uItemState, whose selection bits
    // list_subitem_prepaint clears.
    return c.list && (SendMessageA(c.list, LVM_GETITEMSTATE, (WPARAM)item, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// Returns 1 and sets result only for custom draw messages of the game list; for others result is
// left untouched and the caller carries on.
int browser_list_custom_draw(NMHDR *n, LRESULT *result)
{
    if (!n || n->code != NM_CUSTOMDRAW || !c.list || n->hwndFrom != c.list) return 0;
    NMLVCUSTOMDRAW *d = (NMLVCUSTOMDRAW *)n;
    *result = app_settings.browser_grid_view ? grid_draw(d) : list_draw(d);
    return 1;
}

LRESULT browser_draw_group_heading(HDC dc, const RECT *r, int code, int limit)
{
    COLORREF color = heading_colour();
    fill(dc, *r, list_colour(LVM_GETBKCOLOR, GetSysColor(COLOR_WINDOW)));
    HFONT font = list_heading_font();
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    RECT t = {r->left + px(8, 9), r->top, r->right - 2, r->bottom};
    // A positive limit moves the text into the last limit pixels: a band from 100 to 260 with a
    // limit of 34 centres it between 226 and 260. 0 uses the full height.
    if (limit > 0 && limit < r->bottom - r->top) t.top = r->bottom - limit;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    draw_text_tr(dc, heading_text(code), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    line(dc, r->left + px(8, 9), r->bottom - 1, r->right - px(8, 9), r->bottom - 1, color);
    if (old) SelectObject(dc, old);
    return CDRF_SKIPDEFAULT;
}

void browser_draw_cell_lines(HDC dc, int item, int subitem)
{
    // A hidden column has a width of 0 and gets no lines.
    if (SendMessageA(c.list, LVM_GETCOLUMNWIDTH, (WPARAM)subitem, 0) <= 0) return;
    RECT cell;
    if (!browser_subitem_rect(c.list, item, subitem, &cell)) return;
    HWND header = (HWND)SendMessageA(c.list, LVM_GETHEADER, 0, 0);
    int count = header ? (int)SendMessageA(header, HDM_GETITEMCOUNT, 0, 0) : 0;
    // The plain order stands in when the header or its count cannot be had. The cap below keeps
    // the list from writing past the array.
    int order[BROWSER_COLUMNS] = {0, 1, 2, 3, 4, 5, 6};
    if (count > BROWSER_COLUMNS) count = BROWSER_COLUMNS;
    if (count > 0) SendMessageA(c.list, LVM_GETCOLUMNORDERARRAY, (WPARAM)count, (LPARAM)order);
    else count = BROWSER_COLUMNS;
    int last = -1;
    for (int i = 0; i < count; i++)
        if (SendMessageA(c.list, LVM_GETCOLUMNWIDTH, (WPARAM)order[i], 0) > 0) last = order[i];
    COLORREF color = theme_tint_color(dark() ? 0x3A3A3A : 0xDDDDDD);
    if (subitem != last) line(dc, cell.right - 1, cell.top, cell.right - 1, cell.bottom, color);
    if (app_settings.browser_row_lines) line(dc, cell.left, cell.bottom - 1, cell.right, cell.bottom - 1, color);
}

// Combines the header's left and right with the item's top and bottom. LVM_GETSUBITEMRECT would
// not do for column 0, where it returns the bounds of the whole row.
int browser_subitem_rect(HWND list, int item, int subitem, RECT *out)
{
    HWND header = list ? (HWND)SendMessageA(list, LVM_GETHEADER, 0, 0) : nullptr;
    if (!header) return 0;
    RECT bounds = {}, column;
    bounds.left = LVIR_BOUNDS;
    if (!SendMessageA(list, LVM_GETITEMRECT, (WPARAM)item, (LPARAM)&bounds) ||
        !SendMessageA(header, HDM_GETITEMRECT, (WPARAM)subitem, (LPARAM)&column))
        return 0;
    // Treats the rectangle as two points and moves them from the header's coordinates to the
    // list's, which takes in horizontal scrolling.
    MapWindowPoints(header, list, (POINT *)&column, 2);
    *out = RECT{column.left, bounds.top, column.right, bounds.bottom};
    return 1;
}

int browser_cover_rect(const NMLVCUSTOMDRAW *d, RECT *out)
{
    RECT client;
    // A right edge of -1 makes cover_rect_of refuse the item.
    int right = GetClientRect(c.list, &client) ? client.right : -1;
    const RECT &i = d->nmcd.rc;
    DrawRect item = {i.left, i.top, i.right, i.bottom}, r;
    if (!cover_rect_of(item, right, grid_cell_size(), &browser_cover_cache, icon_rect,
                       (void *)(INT_PTR)d->nmcd.dwItemSpec, &r))
        return 0;
    *out = RECT{r.left, r.top, r.right, r.bottom};
    return 1;
}

int browser_grid_label_height(void) { return grid_label_height(browser_label_text_height, list_dpi(), large()); }

// The bitmap returned belongs to flag_pictures, so callers must not delete it. It lasts until the
// same flag is asked for at another height, so the handle should not be kept between paints.
HBITMAP region_flag_bitmap(int code, int height, int *width)
{
    if (width) *width = 0;
    if (code < 0 || code >= REGION_FLAGS || height <= 0) return nullptr;
    FlagPicture &f = flag_pictures[code];
    if (f.failed) return nullptr;
    if (f.bitmap && f.height == height) {
        if (width) *width = f.width;
        return f.bitmap;
    }
    if (f.bitmap) DeleteObject(f.bitmap);
    f.bitmap = nullptr;
    HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(BROWSER_FLAG_RESOURCE + code), MAKEINTRESOURCEA(10));
    HGLOBAL data = resource ? LoadResource(nullptr, resource) : nullptr;
    const stbi_uc *bytes = data ? (const stbi_uc *)LockResource(data) : nullptr;
    int w = 0, h = 0, channels = 0, scaled = 0;
    stbi_uc *rgba =
        bytes ? stbi_load_from_memory(bytes, (int)SizeofResource(nullptr, resource), &w, &h, &channels, 4) : nullptr;
    // Scaled to the wanted height, with the width that results in scaled; the decoded picture is
    // not needed after this.
    uint8_t *pixels = rgba ? scale_image_to_dib(rgba, w, h, height, &scaled) : nullptr;
    if (rgba) stbi_image_free(rgba);
    uint32_t *bits = nullptr;
    HBITMAP bitmap = pixels ? theme_make_dib(nullptr, scaled, height, &bits) : nullptr;
    // Four bytes per pixel with no padding between rows.
    if (bitmap && bits) std::memcpy(bits, pixels, (size_t)scaled * height * 4);
    std::free(pixels);
    // Also reached when the resource, the decoding or the scaling failed, as each leaves a null
    // that passes down to here.
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        f.failed = 1;
        return nullptr;
    }
    f = FlagPicture{bitmap, scaled, height, 0};
    if (width) *width = scaled;
    return bitmap;
}

// Returns the width covered, from which paint_region_cell places its text. Flags beyond
// REGION_FLAG_CODES_MAX are dropped.
int draw_region_flags(HDC dc, int x, int y, int height, const int *codes, int count)
{
    if (count <= 0) return 0;
    int widths[REGION_FLAG_CODES_MAX] = {}, xs[REGION_FLAG_CODES_MAX];
    HBITMAP bitmaps[REGION_FLAG_CODES_MAX] = {};
    if (count > REGION_FLAG_CODES_MAX) count = REGION_FLAG_CODES_MAX;
    // One height for the whole row, so a later call in this loop cannot delete a bitmap fetched
    // earlier. A missing picture leaves its width at 0, for which flag_row_layout keeps 1.5 flag
    // heights free.
    for (int i = 0; i < count; i++) bitmaps[i] = region_flag_bitmap(codes[i], height, &widths[i]);
    int total = flag_row_layout(widths, count, height, xs);
    HDC memory = CreateCompatibleDC(dc);
    for (int i = 0; i < count && memory; i++) {
        if (!bitmaps[i]) continue;
        HGDIOBJ old = SelectObject(memory, bitmaps[i]);
        // AC_SRC_ALPHA takes colours already multiplied by their alpha, so the pixels that
        // scale_image_to_dib delivers have to be in that form.
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(dc, x + xs[i], y, widths[i], height, memory, 0, 0, widths[i], height, blend);
        SelectObject(memory, old);
        RECT frame = {x + xs[i], y, x + xs[i] + widths[i], y + height};
        // The stock DC brush takes its colour from the device context, so the outline needs no
        // brush to be made or deleted.
        SetDCBrushColor(dc, 0x6E6E6E);
        FrameRect(dc, &frame, (HBRUSH)GetStockObject(DC_BRUSH));
    }
    if (memory) DeleteDC(memory);
    return total;
}
