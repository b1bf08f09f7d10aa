/*
 * Runs the Win32 windows around the chip view records: a toolbar band on top, scrolled content
 * below, and the modal dialog that edits a video register. Each view index ties one record in
 * chip_views to one set of child controls in C, and the window procedure finds both through the
 * index kept in the window's user data. Input changes the record first, then update_scroll clamps
 * and publishes the positions, then the affected part is invalidated and paint draws it from the
 * record. A 250 ms timer drives the refresh while the window is visible. The measurements have to
 * be taken before layout or paint use them, and again when the font or DPI changes.
 */
#include "chip_view_win32.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <cstdio>
#include <cstring>

#include "chip_view.h"
#include "debugger_shared.h"
#include "debugger_tools_win32.h"
#include "debugger_window_win32.h"
#include "shell/game_session.h"
#include "ui/program_windows_win32.h"
#include "memory_spaces.h"
#include "ui/dialogs_win32.h"
#include "ui/theme.h"
#include "ui/theme_win32.h"
#include "base/translation.h"
#include "ui/translation_win32.h"
#include "vdp_view.h"

namespace {

// Control ids as they arrive in WM_COMMAND. The four page buttons take FIRST_BUTTON to
// FIRST_BUTTON + 3, that is 110 to 113, so no other control may use that range.
constexpr int PAGE_BOX = 101, OPTION_BOX = 102, ZOOM_BOX = 103, FIRST_BUTTON = 110, TIMER_ID = 1;
const char view_class[] = "VTRLDebugView";
const char edit_class[] = "VTRLVdpRegEdit";
// The count of paints, kept as a window property where a test driver reads it.
const char PAINTS_PROP[] = "vn_paints";

// The child windows of one view. seen_font is the UI font the controls were last checked against;
// on_timer compares it with the current one to notice a replaced font.
struct ViewControls {
    HWND page_box, option_box, zoom_box, buttons[4], tooltip;
    HFONT seen_font;
};
// Parallel to chip_views: the same index names the record and its controls. An entry is cleared
// when its window is created and again when it is destroyed.
ViewControls C[CHIP_VIEWS];
bool class_registered;
bool edit_registered;
// ChooseColorA reads and writes the user's custom colors here, so the array has to outlive a
// single call for them to be there the next time.
COLORREF custom_colors[16];

// The user data holds the index plus one, because a window without user data reads as 0. View 2 is
// stored as 3 and comes back as 2; an unset window gives -1, which the window procedure rejects.
int index_of(HWND hwnd) { return (int)GetWindowLongPtrA(hwnd, GWLP_USERDATA) - 1; }

// Turns the unit lengths into pixels at the current scale and reads the monospaced font's metrics.
// The results are cached in the record, so they go stale unless this runs again after the fonts or
// the DPI change.
void measure(ChipView &v)
{
    ChipViewMetrics &m = v.m;
    m.band = debugger_scale(38);
    m.unit2 = debugger_scale(2);
    m.unit3 = debugger_scale(3);
    m.unit4 = debugger_scale(4);
    m.unit6 = debugger_scale(6);
    m.unit8 = debugger_scale(8);
    m.unit16 = debugger_scale(16);
    m.unit48 = debugger_scale(48);
    TEXTMETRICA tm = debugger_font_metrics(debugger_mono_font());
    m.char_width = tm.tmAveCharWidth > 0 ? (int)tm.tmAveCharWidth : debugger_scale(8);
    m.line_height = (int)tm.tmHeight + debugger_scale(2);
    if (m.line_height < 1) m.line_height = debugger_scale(16);
}

RECT client_of(HWND hwnd)
{
    RECT r = {};
    GetClientRect(hwnd, &r);
    return r;
}

// Repaints only the area below the band. The erase flag is FALSE since paint fills the whole
// client area itself; erasing first would only flicker.
void invalidate_content(HWND hwnd, const ChipView &v)
{
    RECT r = client_of(hwnd);
    r.top = v.m.band;
    InvalidateRect(hwnd, &r, FALSE);
}

void invalidate_band(HWND hwnd, const ChipView &v)
{
    RECT r = client_of(hwnd);
    r.bottom = v.m.band;
    InvalidateRect(hwnd, &r, FALSE);
}

// Has to follow whatever changes the content size, the zoom, a position or the client size. It
// clamps the positions in the record first, because those are the values then given to the scroll
// bars.
void update_scroll(HWND hwnd, ChipView &v)
{
    RECT c = client_of(hwnd);
    int page_h = c.bottom - v.m.band;
    // A window shorter than the band would otherwise give a zero or negative page height.
    if (page_h < 1) page_h = 1;
    chip_view_clamp(v, c.right, page_h);
    int w = 0, h = 0;
    chip_view_content_size(v, &w, &h);
    // nMax is the last position, inclusive, hence the size less one. With content 1024 wide and a
    // client width of 760, Windows lets the thumb reach 1023 - 760 + 1 = 264, which is exactly
    // 1024 - 760. SIF_DISABLENOSCROLL keeps a bar in place but disabled when everything fits, so
    // the client size does not jump.
    SCROLLINFO si = {
        sizeof si, SIF_ALL | SIF_DISABLENOSCROLL, 0, w > 0 ? w - 1 : 0, (UINT)(c.right > 0 ? c.right : 0), v.scroll_x,
        0};
    SetScrollInfo(hwnd, SB_HORZ, &si, TRUE);
    si.nMax = h > 0 ? h - 1 : 0;
    si.nPage = (UINT)page_h;
    si.nPos = v.scroll_y;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Looked up by the page's untranslated name, so renaming a page in its description loses the tip
// here. Returns null for a page without one.
const char *option_tip(const char *page)
{
    if (!std::strcmp(page, "Tiles")) return "Which memory the tiles are read from, and which palette line colors them.";
    if (!std::strcmp(page, "Sprites"))
        return "The order of the list: along the sprite links (the order they are drawn in) or as the table holds them.";
    if (!std::strcmp(page, "Sprite Preview")) return "Which sprite to show.";
    if (!std::strcmp(page, "FM Channel")) return "Which of the FM chip's channels to show.";
    return nullptr;
}

// The label has to match byte for byte as the page description holds it, including the doubled
// ampersand that a button shows as a single one.
const char *button_tip(const char *label)
{
    static const char *const tips[][2] = {
        {"Dump Pal", "Save the 64 colors as the game wrote them to a file."},
        {"Load Pal", "Put the colors of a file into the palette (they change at once; the game may write them again)."},
        {"YY-CHR Pal", "Save the palette as a .pal file for the YY-CHR tile editor."},
        {"Gray && Rainbow",
         "Fill the palette with grays and a rainbow, to see which tiles use which colors. The game may write its own colors again."},
        {"Dump VRAM", "Save the whole video memory to a file."},
        {"Load VRAM", "Put the bytes of a file into the video memory."},
        {"Dump", "Save the list of sprites as a text file."},
        {"Edit Register...", "Change the register picked in the list (or the line clicked) the way a game would."},
    };
    for (auto &t : tips)
        if (!std::strcmp(t[0], label)) return t[1];
    return nullptr;
}

// Places the toolbar controls from left to right for the current page, with x as the running left
// edge. It runs after the page has changed, and also sets where the status text starts, which
// therefore differs from page to page.
void layout(HWND hwnd, ChipView &v, ViewControls &k)
{
    const ChipViewPage &p = chip_view_current(v);
    HFONT font = debugger_ui_font();
    int x = debugger_scale(8), h = debugger_scale(24), y = (debugger_scale(38) - debugger_scale(24)) / 2;
    // For a drop-down combo box the height given to SetWindowPos includes the opened list, so this
    // sets the room for the list and not the height of the closed box.
    int drop = debugger_scale(300);
    // A hidden control does not advance x, so the ones after it close up. The font is sent even to
    // hidden controls, so it is right when a later page shows them.
    auto place = [&](HWND w, int width, bool show, int gap) {
        SendMessageA(w, WM_SETFONT, (WPARAM)font, FALSE);
        if (!show) {
            ShowWindow(w, SW_HIDE);
            return;
        }
        SetWindowPos(w, nullptr, x, y, width, drop, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(w, SW_SHOW);
        x += width + gap;
    };
    place(k.page_box, debugger_scale(150), true, debugger_scale(10));
    place(k.option_box, debugger_scale(110), p.option_count > 0, debugger_scale(10));
    place(k.zoom_box, debugger_scale(70), chip_view_is_picture_page(v), debugger_scale(14));
    for (int i = 0; i < 4; i++) {
        HWND b = k.buttons[i];
        SendMessageA(b, WM_SETFONT, (WPARAM)font, FALSE);
        if (i >= p.button_count) {
            ShowWindow(b, SW_HIDE);
            continue;
        }
        set_window_text_tr(b, p.buttons[i]);
        // The width is estimated from the translated label's length in bytes: a label of 9 bytes
        // gets 26 + 6 * 9 = 80 units.
        int width = debugger_scale(26) + debugger_scale(6) * (int)std::strlen(tr(p.buttons[i]));
        SetWindowPos(b, nullptr, x, y, width, h, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(b, SW_SHOW);
        x += width + debugger_scale(6);
    }
    v.status_x = x + debugger_scale(8);
    debugger_tooltip_set(k.tooltip, hwnd, k.page_box, "Pick what to look at.");
    debugger_tooltip_set(k.tooltip, hwnd, k.zoom_box, "How big the picture is drawn (1x to 8x).");
    const char *tip = option_tip(p.name);
    // Set on each layout even when there is no tip, since the same box serves all pages and would
    // otherwise keep the text of the page before.
    debugger_tooltip_set(k.tooltip, hwnd, k.option_box, tip ? tip : "");
    for (int i = 0; i < 4; i++) {
        const char *bt = i < p.button_count ? button_tip(p.buttons[i]) : nullptr;
        debugger_tooltip_set(k.tooltip, hwnd, k.buttons[i], bt ? bt : "");
    }
}

// The status text lies in the band, so a change repaints the band alone and leaves the content as
// it is.
void refresh_status(HWND hwnd, ChipView &v)
{
    if (chip_view_update_status(v)) invalidate_band(hwnd, v);
}

// Rebuilds the controls and content for a page; a page that chip_view_switch_state refuses leaves
// everything as it was. The page box is not touched, so a caller other than the box itself has to
// set its selection.
void switch_page(HWND hwnd, ChipView &v, ViewControls &k, int page)
{
    if (!chip_view_switch_state(v, page)) return;
    const ChipViewPage &p = chip_view_current(v);
    SendMessageA(k.option_box, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < p.option_count; i++) send_message_tr(k.option_box, CB_ADDSTRING, 0, (LPARAM)p.options[i]);
    if (p.option_count > 0) SendMessageA(k.option_box, CB_SETCURSEL, 0, 0);
    // The list entries 0 to 7 stand for the zooms 1x to 8x, so the index is the zoom less one.
    // Setting a selection by message sends no CBN_SELCHANGE, so this does not come back through
    // on_command.
    SendMessageA(k.zoom_box, CB_SETCURSEL, (WPARAM)(v.zoom[page] - 1), 0);
    layout(hwnd, v, k);
    // Runs before update_scroll because the scroll ranges depend on the size of the new content.
    // The result is not needed, as the whole window is invalidated either way.
    chip_view_refresh(v);
    invalidate_band(hwnd, v);
    update_scroll(hwnd, v);
    invalidate_content(hwnd, v);
}

// Handles WM_CREATE: builds the child controls, fills the lists that stay the same for the
// window's life and shows page 0. It relies on chip_view_open having reset the record, since
// v.desc is read here.
void on_create(HWND hwnd, int index)
{
    ChipView &v = chip_views[index];
    ViewControls &k = C[index];
    k = ViewControls{};
    v.window = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, index + 1);
    measure(v);
    k.seen_font = debugger_ui_font();
    HINSTANCE inst = GetModuleHandleA(nullptr);
    // No WS_VISIBLE here: the option and zoom boxes start hidden, and layout shows them on the
    // pages that use them.
    DWORD box = WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    k.page_box = create_window_tr(0, "COMBOBOX", "", box | WS_VISIBLE, 0, 0, 10, 10, hwnd, (HMENU)(INT_PTR)PAGE_BOX,
                                  inst, nullptr);
    k.option_box =
        create_window_tr(0, "COMBOBOX", "", box, 0, 0, 10, 10, hwnd, (HMENU)(INT_PTR)OPTION_BOX, inst, nullptr);
    k.zoom_box = create_window_tr(0, "COMBOBOX", "", box, 0, 0, 10, 10, hwnd, (HMENU)(INT_PTR)ZOOM_BOX, inst, nullptr);
    for (int i = 0; i < 4; i++)
        k.buttons[i] = create_window_tr(0, "BUTTON", "", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 10, 10, hwnd,
                                        (HMENU)(INT_PTR)(FIRST_BUTTON + i), inst, nullptr);
    // Has to exist before switch_page below, because layout attaches the tips to it.
    k.tooltip = debugger_tooltip_create(hwnd);
    for (int p = 0; p < v.desc->page_count; p++)
        send_message_tr(k.page_box, CB_ADDSTRING, 0, (LPARAM)v.desc->pages[p].name);
    for (int z = 1; z <= CHIP_VIEW_ZOOM_MAX; z++) {
        char text[8];
        std::snprintf(text, sizeof text, "%dx", z);
        SendMessageA(k.zoom_box, CB_ADDSTRING, 0, (LPARAM)text);
    }
    SendMessageA(k.page_box, CB_SETCURSEL, 0, 0);
    theme_apply_window(hwnd);
    switch_page(hwnd, v, k, 0);
    // Started last, so the first tick finds the controls and the first page in place.
    SetTimer(hwnd, TIMER_ID, 250, nullptr);
}

// Draws the whole client area into a memory bitmap and copies it to the screen in one step, so no
// half-drawn state is seen. The content goes first under a clip, then the band on top.
void paint(HWND hwnd, ChipView &v)
{
    PAINTSTRUCT ps;
    HDC screen = BeginPaint(hwnd, &ps);
    RECT c = client_of(hwnd);
    int cw = c.right, ch = c.bottom;
    // EndPaint is needed even when there is nothing to draw, as it pairs with BeginPaint.
    if (cw <= 0 || ch <= 0) {
        EndPaint(hwnd, &ps);
        return;
    }
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, cw, ch);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    DebuggerColors colors = debugger_colors(dc);
    HBRUSH bg = CreateSolidBrush(colors.window), band_brush = CreateSolidBrush(colors.face);
    FillRect(dc, &c, bg);
    RECT band = {0, 0, cw, v.m.band};
    FillRect(dc, &band, band_brush);
    HGDIOBJ old_font = SelectObject(dc, debugger_mono_font());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colors.text);
    // Keeps scrolled content out of the band: a picture or line moved up by the scroll position
    // starts above the content's top edge. The clip is lifted again before the status is drawn.
    IntersectClipRect(dc, 0, v.m.band, cw, ch);
    const ChipViewPage &p = chip_view_current(v);
    COLORREF accent = theme_accent_color();
    if (p.custom && v.desc->draw) {
        v.desc->draw(dc, ChipViewRect{0, v.m.band, cw, ch}, v.page, v.option);
    } else if (chip_view_shows_picture(v)) {
        int zoom = v.zoom[v.page];
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = v.width;
        // A negative height tells GDI that the first row in memory is the top one; a positive one
        // would show the picture upside down.
        bi.bmiHeader.biHeight = -v.height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        // COLORONCOLOR copies pixels without blending, so at a whole-number zoom each source pixel
        // stays a sharp square.
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, -v.scroll_x, v.m.band - v.scroll_y, v.width * zoom, v.height * zoom, 0, 0, v.width, v.height,
                      v.pixels, &bi, DIB_RGB_COLORS, SRCCOPY);
        int size = p.cell_size * zoom;
        // Rectangle leaves out its right and bottom edge, hence the + 1. With 8-pixel cells at 3x,
        // size is 24; column 2 at scroll_x 10 starts at 38 and its right border is drawn at 62,
        // the first column of the next cell. The null brush leaves the cell's pixels visible.
        auto outline = [&](int col, int row, HPEN pen) {
            HGDIOBJ old = SelectObject(dc, pen);
            HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            int l = col * size - v.scroll_x, t = v.m.band + row * size - v.scroll_y;
            Rectangle(dc, l, t, l + size + 1, t + size + 1);
            SelectObject(dc, old_brush);
            SelectObject(dc, old);
        };
        // The outline is drawn twice, solid black and then dotted white, so it shows on dark and
        // on light pixels. The transparent background mode keeps the black visible in the gaps of
        // the dots.
        if (p.cell_size > 0 && v.pointed_col >= 0) {
            HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0)), white = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
            outline(v.pointed_col, v.pointed_row, black);
            SetBkMode(dc, TRANSPARENT);
            outline(v.pointed_col, v.pointed_row, white);
            DeleteObject(black);
            DeleteObject(white);
        }
        // Drawn after the pointed cell, so the lock's outline stays on top when both are the same
        // cell.
        if (p.cell_size > 0 && v.locked_col >= 0) {
            HPEN pen = CreatePen(PS_SOLID, 2, accent);
            outline(v.locked_col, v.locked_row, pen);
            DeleteObject(pen);
        }
    } else if (v.lines) {
        for (int j = chip_view_first_line(v); j < v.line_count; j++) {
            int y = v.m.band + v.m.unit4 + j * v.m.line_height - v.scroll_y;
            if (y > ch) break;
            bool selected = j == v.selected_line;
            if (selected) {
                RECT r = {0, y - debugger_scale(1), cw, y + v.m.line_height - debugger_scale(1)};
                HBRUSH b = CreateSolidBrush(accent);
                FillRect(dc, &r, b);
                DeleteObject(b);
                SetTextColor(dc, RGB(255, 255, 255));
            }
            text_out_tr(dc, v.m.unit8 - v.scroll_x, y, v.lines[j], (int)std::strlen(v.lines[j]));
            if (selected) SetTextColor(dc, colors.text);
        }
    }
    // Lifts the content clip; without this the separator and the status text would be cut away.
    SelectClipRgn(dc, nullptr);
    RECT sep = {0, v.m.band - 1, cw, v.m.band};
    HBRUSH sep_brush = CreateSolidBrush(colors.dim);
    FillRect(dc, &sep, sep_brush);
    DeleteObject(sep_brush);
    if (v.status[0] && v.status_x < cw) {
        RECT r = {v.status_x, 0, cw - v.m.unit8, v.m.band - 1};
        int size = 0, x0 = 0, y0 = 0;
        // When there is a tile preview, the status text gives way to it: the right edge of the
        // text moves to the left of the preview.
        if (chip_view_preview(v, cw, &size, &x0, &y0)) {
            uint32_t block[64];
            chip_view_preview_pixels(v, block);
            for (int i = 0; i < 64; i++) {
                uint32_t px = block[i];
                // The picture holds 0x00RRGGBB, but a COLORREF has red in the low byte, so the
                // channels are taken apart and put together again: 0x00FF8000 becomes RGB(255,
                // 128, 0).
                HBRUSH b = CreateSolidBrush(RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF));
                // The 64 pixels run row by row, eight to a row: i = 10 is column 2 of row 1.
                RECT cell = {x0 + (i % 8) * size, y0 + (i / 8) * size, x0 + (i % 8 + 1) * size,
                             y0 + (i / 8 + 1) * size};
                FillRect(dc, &cell, b);
                DeleteObject(b);
            }
            r.right = x0 - v.m.unit8;
        }
        SelectObject(dc, debugger_ui_font());
        SetTextColor(dc, colors.text);
        // DT_NOPREFIX shows an ampersand in the text as it is, and a text too long for the space
        // ends in an ellipsis.
        if (r.right > r.left)
            DrawTextA(dc, v.status, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    BitBlt(screen, 0, 0, cw, ch, dc, 0, 0, SRCCOPY);
    // The old font and bitmap go back in before the clean-up, because a bitmap cannot be deleted
    // while it is selected into a device context.
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteObject(bg);
    DeleteObject(band_brush);
    DeleteDC(dc);
    EndPaint(hwnd, &ps);
    v.paints++;
    SetPropA(hwnd, PAINTS_PROP, (HANDLE)(INT_PTR)v.paints);
}

// The periodic work of a visible window: a font check, the content's tick and the status. A hidden
// window does nothing, so its content waits until the first tick after it is shown.
void on_timer(HWND hwnd, ChipView &v, ViewControls &k)
{
    if (!IsWindowVisible(hwnd)) return;
    HFONT font = debugger_ui_font();
    // The fonts are shared by the views and are also refreshed when another view opens or changes
    // DPI. A different handle means that the cached metrics and the fonts set in the controls are
    // out of date.
    if (font != k.seen_font) {
        k.seen_font = font;
        measure(v);
        layout(hwnd, v, k);
        update_scroll(hwnd, v);
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    if (chip_view_tick(v, game_is_running() != 0)) {
        update_scroll(hwnd, v);
        invalidate_content(hwnd, v);
    }
    if (v.status[0] || chip_view_shows_picture(v)) refresh_status(hwnd, v);
}

// Moves one position through a reference into the record. No case checks its range, since
// update_scroll clamps afterwards: a line up from 0 gives a negative value that comes back as 0,
// and SB_BOTTOM may overshoot to nMax.
void on_scroll(HWND hwnd, ChipView &v, int bar, int code)
{
    // The thumb's position is taken from nTrackPos because the scroll message itself carries only
    // 16 bits, too few for long content.
    SCROLLINFO si = {sizeof si, SIF_ALL};
    GetScrollInfo(hwnd, bar, &si);
    int &pos = bar == SB_VERT ? v.scroll_y : v.scroll_x;
    // Vertically, a text or custom page moves by whole lines; a picture page and the horizontal
    // direction move by 16 units.
    int step = bar == SB_VERT && !chip_view_is_picture_page(v) ? v.m.line_height : v.m.unit16;
    switch (code) {
    case SB_LINEUP: pos -= step; break;
    case SB_LINEDOWN: pos += step; break;
    case SB_PAGEUP: pos -= (int)si.nPage; break;
    case SB_PAGEDOWN: pos += (int)si.nPage; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = si.nMax; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    default: return;
    }
    update_scroll(hwnd, v);
    invalidate_content(hwnd, v);
}

void on_mouse_move(HWND hwnd, ChipView &v, int x, int y)
{
    // The content follows the hand: moving 5 pixels to the right lowers scroll_x by 5. The anchor
    // moves along, so each message adds only the distance since the one before.
    if (v.dragging) {
        v.scroll_x -= x - v.anchor_x;
        v.scroll_y -= y - v.anchor_y;
        v.anchor_x = x, v.anchor_y = y;
        update_scroll(hwnd, v);
        invalidate_content(hwnd, v);
        return;
    }
    int col = -1, row = -1;
    if (!chip_view_hit_cell(v, x, y, &col, &row)) col = row = -1;
    // Moves within one cell end here, which avoids a repaint of the content for each mouse
    // message.
    if (col == v.pointed_col && row == v.pointed_row) return;
    v.pointed_col = col, v.pointed_row = row;
    // A leave request is used up once WM_MOUSELEAVE has been sent, so it is made again on each
    // change of cell. Without it the outline would stay when the pointer leaves the window.
    TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, hwnd, 0};
    TrackMouseEvent(&t);
    refresh_status(hwnd, v);
    invalidate_content(hwnd, v);
}

void on_command(HWND hwnd, ChipView &v, ViewControls &k, int id, int code)
{
    if (id == PAGE_BOX && code == CBN_SELCHANGE) {
        int page = (int)SendMessageA(k.page_box, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL returns -1 when nothing is selected, hence this test and the ones for the
        // other boxes.
        if (page >= 0) switch_page(hwnd, v, k, page);
    } else if (id == OPTION_BOX && code == CBN_SELCHANGE) {
        int option = (int)SendMessageA(k.option_box, CB_GETCURSEL, 0, 0);
        if (option >= 0) v.option = option;
        chip_view_refresh(v);
        update_scroll(hwnd, v);
        invalidate_content(hwnd, v);
        refresh_status(hwnd, v);
    } else if (id == ZOOM_BOX && code == CBN_SELCHANGE) {
        int z = (int)SendMessageA(k.zoom_box, CB_GETCURSEL, 0, 0);
        if (z >= 0) v.zoom[v.page] = z + 1;
        update_scroll(hwnd, v);
        invalidate_content(hwnd, v);
    } else if (id >= FIRST_BUTTON && id < FIRST_BUTTON + 4 && code == BN_CLICKED) {
        if (v.desc->button) v.desc->button(hwnd, v.page, id - FIRST_BUTTON, v.lines, v.line_count);
        // The handler may run a dialog with its own message loop, during which this window can be
        // destroyed. So the window is tested first, and nothing after this touches the view.
        if (IsWindow(hwnd)) SetFocus(hwnd);
        return;
    } else {
        return;
    }
    // Takes the focus away from the combo box. Otherwise the box would receive the wheel and
    // change its selection, and Escape would not reach this window's WM_KEYDOWN.
    SetFocus(hwnd);
}

// Finds the view's record and controls from the window and hands each message on. Messages without
// a valid index get the default handling.
LRESULT CALLBACK chip_view_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Stores the index plus one that chip_view_open passed, before index_of reads it, so WM_CREATE
    // already finds its view. Messages that arrive even earlier, such as the first
    // WM_GETMINMAXINFO, see 0 and take the default path below.
    if (msg == WM_NCCREATE) {
        auto *cs = (CREATESTRUCTA *)lp;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)cs->lpCreateParams);
    }
    int index = index_of(hwnd);
    if (index < 0 || index >= CHIP_VIEWS) return DefWindowProcA(hwnd, msg, wp, lp);
    ChipView &v = chip_views[index];
    ViewControls &k = C[index];
    switch (msg) {
    case WM_CREATE: on_create(hwnd, index); return 0;
    // Ends the window's use of the record. chip_view_release clears the window pointer, so the
    // next chip_view_open creates a new window instead of raising this one.
    case WM_DESTROY:
        KillTimer(hwnd, TIMER_ID);
        if (k.tooltip) DestroyWindow(k.tooltip);
        RemovePropA(hwnd, PAINTS_PROP);
        k = ViewControls{};
        chip_view_release(v);
        return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    // Reports the background as erased, since paint covers the whole client area.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(hwnd, v); return 0;
    case WM_SIZE:
        update_scroll(hwnd, v);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETMINMAXINFO: {
        auto *mm = (MINMAXINFO *)lp;
        mm->ptMinTrackSize.x = debugger_scale(480);
        mm->ptMinTrackSize.y = debugger_scale(220);
        return 0;
    }
    // The fonts are refreshed before measure reads them, and layout uses the new scale. The
    // rectangle in lp is the one Windows suggests for the new DPI; a changed size brings a
    // WM_SIZE, which updates the scroll bars again.
    case WM_DPICHANGED: {
        debugger_fonts_refresh();
        measure(v);
        layout(hwnd, v, k);
        update_scroll(hwnd, v);
        const RECT *r = (const RECT *)lp;
        SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_TIMER:
        if (wp == TIMER_ID) on_timer(hwnd, v, k);
        return 0;
    case WM_HSCROLL: on_scroll(hwnd, v, SB_HORZ, LOWORD(wp)); return 0;
    case WM_VSCROLL: on_scroll(hwnd, v, SB_VERT, LOWORD(wp)); return 0;
    case WM_MOUSEMOVE: on_mouse_move(hwnd, v, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
    case WM_MOUSELEAVE:
        if (v.pointed_col >= 0) {
            v.pointed_col = v.pointed_row = -1;
            refresh_status(hwnd, v);
            invalidate_content(hwnd, v);
        }
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        chip_view_click(v, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        refresh_status(hwnd, v);
        invalidate_content(hwnd, v);
        return 0;
    // Arrives only because the class is registered with CS_DBLCLKS.
    case WM_LBUTTONDBLCLK:
        if (v.desc == &vdp_view_descriptor) vdp_view_double_click(v, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return 0;
    // Starts dragging a picture. The capture keeps the mouse messages coming while the pointer is
    // outside the window.
    case WM_MBUTTONDOWN:
        if (!chip_view_is_picture_page(v)) return 0;
        SetFocus(hwnd);
        SetCapture(hwnd);
        v.dragging = true;
        v.anchor_x = GET_X_LPARAM(lp), v.anchor_y = GET_Y_LPARAM(lp);
        return 0;
    case WM_MBUTTONUP:
    case WM_CAPTURECHANGED:
        if (v.dragging) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this case;
            // that nested call then finds nothing to do. Losing the capture in another way ends
            // the drag here too.
            v.dragging = false;
            if (msg == WM_MBUTTONUP) ReleaseCapture();
        }
        return 0;
    case WM_MOUSEWHEEL: {
        bool ctrl = (GET_KEYSTATE_WPARAM(wp) & MK_CONTROL) != 0;
        // The wheel can change the zoom without the zoom box, so the box is set to match.
        if (chip_view_wheel(v, GET_WHEEL_DELTA_WPARAM(wp), ctrl))
            SendMessageA(k.zoom_box, CB_SETCURSEL, (WPARAM)(v.zoom[v.page] - 1), 0);
        update_scroll(hwnd, v);
        invalidate_content(hwnd, v);
        return 0;
    }
    case WM_KEYDOWN:
        if (wp == VK_ESCAPE) {
            tool_window_close(hwnd);
            return 0;
        }
        break;
    case WM_COMMAND: on_command(hwnd, v, k, LOWORD(wp), HIWORD(wp)); return 0;
    default:
        if (HBRUSH b = theme_ctlcolor_message(msg, wp, lp)) return (LRESULT)b;
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// The Edit Video Register dialog.
constexpr int EDIT_LIST = 301, EDIT_VALUE = 302, EDIT_BIT0 = 310;
// The state of the running register dialog. value is a working copy that reaches the chip only
// after OK; done ends the message loop, ok tells whether to write, and updating marks changes made
// by the code itself. There is one instance, so only one such dialog can run at a time.
struct VdpRegEditState {
    int reg, value;
    bool done, ok, updating;
    HWND window, list, edit, boxes[8];
};
VdpRegEditState E;

// The boxes run from the high bit down: box 0 stands for bit 7 and box 7 for bit 0. The labels
// depend on the register, so this runs again whenever E.reg changes.
void edit_label_boxes(void)
{
    for (int i = 0; i < 8; i++) {
        char label[120];
        vdp_reg_bit_label(E.reg, 7 - i, label, sizeof label);
        SetWindowTextA(E.boxes[i], label);
    }
}

// Shows E.value in the boxes and, if asked, in the edit field. For 0x81, boxes 0 and 7 are
// checked. The field is left alone while the user types in it, since a typed 8 would at once turn
// into 08.
void edit_show_value(bool rewrite_edit)
{
    // SetWindowTextA sends EN_CHANGE before it returns; the flag keeps the dialog procedure from
    // taking that for typing.
    E.updating = true;
    for (int i = 0; i < 8; i++)
        SendMessageA(E.boxes[i], BM_SETCHECK, (E.value >> (7 - i)) & 1 ? BST_CHECKED : BST_UNCHECKED, 0);
    if (rewrite_edit) {
        char text[8];
        std::snprintf(text, sizeof text, "%02X", E.value & 0xFF);
        SetWindowTextA(E.edit, text);
    }
    E.updating = false;
}

// Keeps the list, the hex field and the bit boxes in step through E. It never destroys the window:
// it sets the flags, and the loop in vdp_reg_edit_run acts on them.
LRESULT CALLBACK vdp_reg_edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_COMMAND: {
        int id = LOWORD(wp), code = HIWORD(wp);
        if (id == EDIT_LIST && code == CBN_SELCHANGE) {
            int r = (int)SendMessageA(E.list, CB_GETCURSEL, 0, 0);
            if (r >= 0 && r < VDP_VIEW_REGISTERS) {
                // Picking another register loads its present value and drops what was edited for
                // the one before.
                E.reg = r;
                E.value = vdp_view_register_value(r);
                edit_label_boxes();
                edit_show_value(true);
            }
        } else if (id == EDIT_VALUE && code == EN_CHANGE && !E.updating) {
            char text[8] = {};
            GetWindowTextA(E.edit, text, sizeof text);
            E.value = vdp_reg_edit_parse(text);
            edit_show_value(false);
        } else if (id >= EDIT_BIT0 && id < EDIT_BIT0 + 8 && code == BN_CLICKED && !E.updating) {
            // Builds the value anew from all eight boxes instead of flipping one bit: boxes 0 and
            // 7 checked give 0x80 | 0x01 = 0x81.
            int value = 0;
            for (int i = 0; i < 8; i++)
                if (SendMessageA(E.boxes[i], BM_GETCHECK, 0, 0) == BST_CHECKED) value |= 1 << (7 - i);
            E.value = value;
            edit_show_value(true);
        } else if (id == IDOK) {
            E.ok = E.done = true;
        } else if (id == IDCANCEL) {
            E.done = true;
        }
        return 0;
    }
    // Not passed on, because the default handling would destroy the window before the loop has
    // enabled the owner again.
    case WM_CLOSE: E.done = true; return 0;
    case WM_ERASEBKGND: debugger_fill_background(hwnd, (HDC)wp); return 1;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        // The theme's brushes are tried first. Without one, labels and buttons get the dialog's
        // face color, while the edit field and list fall through to the system's default.
        if (HBRUSH b = theme_ctlcolor((HDC)wp, (HWND)lp)) return (LRESULT)b;
        if (HBRUSH b = theme_ctl_brush((HDC)wp)) return (LRESULT)b;
        if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN) return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
        break;
    }
    default: break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// Compares without regard to case, as Windows does for class names.
bool is_class(HWND w, const char *name)
{
    char cls[32] = {};
    GetClassNameA(w, cls, sizeof cls);
    return lstrcmpiA(cls, name) == 0;
}

bool save_through_dialog(void *owner, const char *title, const char *name, const char *filter, const void *data,
                         size_t length)
{
    return debugger_save_file((HWND)owner, title, name, filter, data, length);
}
uint8_t *load_through_dialog(void *owner, const char *title, const char *filter, uint32_t *length)
{
    return debugger_load_file((HWND)owner, title, filter, length);
}
int edit_through_dialog(void *owner, int line) { return vdp_reg_edit_run((HWND)owner, line); }
// Converts 0x00RRGGBB to a COLORREF for the dialog and back again. When the user cancels, it
// returns false and leaves *chosen untouched.
bool pick_through_dialog(void *owner, uint32_t rgb, uint32_t *chosen)
{
    CHOOSECOLORA cc = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = (HWND)owner;
    cc.rgbResult = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    cc.lpCustColors = custom_colors;
    cc.Flags = CC_FULLOPEN | CC_RGBINIT;
    if (!ChooseColorA(&cc)) return false;
    *chosen =
        (uint32_t)GetRValue(cc.rgbResult) << 16 | (uint32_t)GetGValue(cc.rgbResult) << 8 | GetBValue(cc.rgbResult);
    return true;
}

}  // namespace

// Gives the VDP view its dialogs as plain function pointers, so its code can ask for a file, a
// register or a color without Win32 types.
void chip_view_host_bind(void)
{
    vdp_view_host.save_file = save_through_dialog;
    vdp_view_host.load_file = load_through_dialog;
    vdp_view_host.reg_edit = edit_through_dialog;
    vdp_view_host.pick_color = pick_through_dialog;
}

// Opens a view, or raises its window if it is already open; an index out of range is ignored. If
// debugger_embed_parent is set, the view becomes a child of that window instead of a top-level
// one.
void chip_view_open(int view)
{
    if (view < 0 || view >= CHIP_VIEWS) return;
    ChipView &v = chip_views[view];
    if (v.window && IsWindow((HWND)v.window)) {
        debugger_bring_forward((HWND)v.window);
        return;
    }
    if (!class_registered) {
        register_own_class_name(view_class);
        WNDCLASSA wc = {};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = chip_view_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = view_class;
        // A class that is already registered counts as success; the flag then skips this step for
        // later windows.
        if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
        class_registered = true;
    }
    // The record has to be reset before the window is created, as its title and the work in
    // WM_CREATE read v.desc.
    chip_view_host_bind();
    chip_view_reset(v, view);
    debugger_fonts_refresh();
    measure(v);
    int w = debugger_scale(760), h = debugger_scale(38) + debugger_scale(430);
    LPVOID param = (LPVOID)(INT_PTR)(view + 1);
    HINSTANCE inst = GetModuleHandleA(nullptr);
    // The handle is left in debugger_embed_child. The child is created without WS_VISIBLE and is
    // neither centered nor shown here.
    if (debugger_embed_parent) {
        debugger_embed_child =
            create_window_tr(0, view_class, v.desc->title, WS_CHILD | WS_CLIPCHILDREN | WS_HSCROLL | WS_VSCROLL, 0, 0,
                             w, h, debugger_embed_parent, nullptr, inst, param);
        return;
    }
    HWND top =
        create_window_tr(0, view_class, v.desc->title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_HSCROLL | WS_VSCROLL,
                         CW_USEDEFAULT, CW_USEDEFAULT, w, h, main_window, nullptr, inst, param);
    if (!top) return;
    center_on_owner_monitor(top);
    init_dialog_frame(top);
    ShowWindow(top, SW_SHOW);
}

// Returns the window only if it still exists, otherwise null, so callers can use the result as the
// test for an open view.
void *chip_view_window(int view)
{
    if (view < 0 || view >= CHIP_VIEWS) return nullptr;
    HWND w = (HWND)chip_views[view].window;
    return w && IsWindow(w) ? w : nullptr;
}

int chip_view_page_count(int view)
{
    return view >= 0 && view < CHIP_VIEWS ? chip_view_descriptors[view]->page_count : 0;
}

// Gives an empty string, not null, for a view or page out of range.
const char *chip_view_page_name(int view, int page)
{
    if (page < 0 || page >= chip_view_page_count(view)) return "";
    return chip_view_descriptors[view]->pages[page].name;
}

int chip_view_current_page(int view) { return chip_view_window(view) ? chip_views[view].page : -1; }

// Switches the page from code. The selection message sends no notification to the parent, so the
// box and the page have to be set one after the other here.
void chip_view_select_page(int view, int page)
{
    HWND w = (HWND)chip_view_window(view);
    if (!w || page < 0 || page >= chip_view_page_count(view)) return;
    SendMessageA(C[view].page_box, CB_SETCURSEL, (WPARAM)page, 0);
    switch_page(w, chip_views[view], C[view], page);
}

// Takes position and size in unscaled units and scales them here, so callers must not scale them
// first.
HWND chip_view_create_control(HWND parent, const char *cls, const char *text, DWORD style, DWORD ex_style, int x, int y,
                              int w, int h, int id)
{
    HWND c = create_window_tr(ex_style, cls, text, style | WS_CHILD | WS_VISIBLE, debugger_scale(x), debugger_scale(y),
                              debugger_scale(w), debugger_scale(h), parent, (HMENU)(INT_PTR)id,
                              GetModuleHandleA(nullptr), nullptr);
    if (c) SendMessageA(c, WM_SETFONT, (WPARAM)debugger_ui_font(), FALSE);
    return c;
}

// Runs the dialog modally for the register that belongs to a text line. Returns 1 after writing
// the register, and 0 when the line is refused, the dialog cannot be made or the user cancels.
int vdp_reg_edit_run(HWND owner, int line)
{
    int reg = 0, value = 0;
    if (!vdp_reg_edit_begin(line, &reg, &value)) return 0;
    if (!edit_registered) {
        register_own_class_name(edit_class);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = vdp_reg_edit_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = edit_class;
        if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
        edit_registered = true;
    }
    // The owner may be a view embedded as a child, so the top-level window above it is the one to
    // disable and later activate.
    HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    RECT frame = {0, 0, debugger_scale(330), debugger_scale(330)};
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // The 330 by 330 units are meant for the client area, where the controls are placed; this adds
    // the caption and border.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND dialog = create_window_tr(0, edit_class, "Edit Video Register", style, 0, 0, frame.right - frame.left,
                                   frame.bottom - frame.top, root, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!dialog) return 0;
    // Filled before the controls are made, because their handles are stored in it and their labels
    // depend on E.reg.
    E = VdpRegEditState{};
    E.reg = reg, E.value = value, E.window = dialog;
    chip_view_create_control(dialog, "STATIC", "Register:", 0, 0, 12, 16, 70, 16, -1);
    E.list = chip_view_create_control(dialog, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 86, 12,
                                      230, 300, EDIT_LIST);
    chip_view_create_control(dialog, "STATIC", "Value (hex):", 0, 0, 12, 48, 70, 16, -1);
    E.edit = chip_view_create_control(dialog, "EDIT", "", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 86, 45, 60, 22,
                                      EDIT_VALUE);
    SendMessageA(E.edit, EM_LIMITTEXT, 2, 0);
    for (int i = 0; i < 8; i++)
        E.boxes[i] = chip_view_create_control(dialog, "BUTTON", "", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 16, 80 + 24 * i,
                                              300, 20, EDIT_BIT0 + i);
    chip_view_create_control(dialog, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 150, 290, 80, 26, IDOK);
    chip_view_create_control(dialog, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 0, 238, 290, 80, 26, IDCANCEL);
    for (int r = 0; r < VDP_VIEW_REGISTERS; r++) {
        char entry[64];
        vdp_reg_list_entry(r, entry, sizeof entry);
        SendMessageA(E.list, CB_ADDSTRING, 0, (LPARAM)entry);
    }
    SendMessageA(E.list, CB_SETCURSEL, (WPARAM)E.reg, 0);
    static const DialogTooltip tips[12] = {
        {EDIT_LIST, nullptr, "Which register of the video chip to change."},
        {EDIT_VALUE, nullptr, "The register's value in hex (two digits). The boxes below follow it."},
        {EDIT_BIT0 + 0, nullptr, "Bit 7 of the value."},
        {EDIT_BIT0 + 1, nullptr, "Bit 6 of the value."},
        {EDIT_BIT0 + 2, nullptr, "Bit 5 of the value."},
        {EDIT_BIT0 + 3, nullptr, "Bit 4 of the value."},
        {EDIT_BIT0 + 4, nullptr, "Bit 3 of the value."},
        {EDIT_BIT0 + 5, nullptr, "Bit 2 of the value."},
        {EDIT_BIT0 + 6, nullptr, "Bit 1 of the value."},
        {EDIT_BIT0 + 7, nullptr, "Bit 0 of the value."},
        {IDOK, nullptr, "Write the value to the register, the way a game would."},
        {IDCANCEL, nullptr, "Close without changing anything."},
    };
    dialog_create_tooltips(dialog, tips, 12);
    edit_label_boxes();
    edit_show_value(true);
    if (owner) {
        RECT over, mine;
        GetWindowRect(owner, &over);
        GetWindowRect(dialog, &mine);
        // Centers by the midpoints: an owner from 100 to 900 and a dialog 340 wide give (1000 -
        // 340) / 2 = 330, so both have their middle at 500.
        SetWindowPos(dialog, nullptr, (over.left + over.right - (mine.right - mine.left)) / 2,
                     (over.top + over.bottom - (mine.bottom - mine.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    theme_apply_window(dialog);
    init_dialog_frame(dialog);
    if (root) EnableWindow(root, FALSE);
    ShowWindow(dialog, SW_SHOW);
    SetFocus(E.edit);
    SendMessageA(E.edit, EM_SETSEL, 0, -1);
    while (!E.done && IsWindow(dialog)) {
        MSG m;
        // WM_QUIT ends this loop but is meant for the program's main loop, so it is posted again.
        // ok is still false then, unless OK was chosen, and the register is not written.
        if (!GetMessageA(&m, nullptr, 0, 0)) {
            PostQuitMessage((int)m.wParam);
            break;
        }
        // Handles Enter and Escape before the dialog handling sees them. Buttons are left out so
        // that Enter on Cancel is not taken for OK, and combo boxes so that these keys can close
        // an open list.
        if (m.message == WM_KEYDOWN && (m.wParam == VK_RETURN || m.wParam == VK_ESCAPE) && IsChild(dialog, m.hwnd) &&
            !is_class(m.hwnd, "Button") && !is_class(m.hwnd, "ComboBox") && !is_class(GetParent(m.hwnd), "ComboBox")) {
            E.ok = m.wParam == VK_RETURN;
            E.done = true;
            break;
        }
        if (!IsDialogMessageA(dialog, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    // Copied out first, since E is cleared below before the register is written.
    bool ok = E.ok;
    int r = E.reg, val = E.value;
    // The owner is enabled before the dialog goes away; if it were still disabled, Windows would
    // activate some other window instead.
    if (root) EnableWindow(root, TRUE);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    E = VdpRegEditState{};
    if (root) SetForegroundWindow(root);
    if (!ok) return 0;
    vdp_set_register(r, val);
    return 1;
}
