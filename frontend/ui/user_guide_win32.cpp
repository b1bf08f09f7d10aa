/*
 * Runs a dialog that shows marked guide text one topic at a time in a rich edit. WM_INITDIALOG
 * builds the text and the topic list; each selection then goes through user_guide_show_topic,
 * which gets plain text plus paragraph records and formats those ranges in the control. The
 * functions share one static state, so the code serves a single open window at a time. The logo is
 * a child window laid over the rich edit's text, so the edit's subclass procedure moves it after
 * messages that may scroll. WM_INITDIALOG clears the state and has to run before the rest, and
 * WM_DESTROY frees the text and the bitmap.
 */
#include "user_guide_win32.h"

#include <commctrl.h>
#include <richedit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/host.h"
#include "dialogs_win32.h"
#include "frontend/base/environment_log.h"
#include "help_windows.h"
#include "theme.h"
#include "theme_win32.h"
#include "base/translation.h"
#include "translation_win32.h"
#include "user_guide.h"

// A global, so its entries start out null: until the program fills them in, the window opens
// without a logo.
UserGuideHost user_guide_host;

namespace {

// Timers and subclasses have separate id spaces, so both can be 1. One subclass id serves both
// procedures because a subclass is identified by the procedure together with the id.
constexpr UINT_PTR SUBCLASS_ID = 1, WOBBLE_TIMER = 1;
constexpr int EDIT_MARGIN = 12;

// State of the open window. init clears it with memset, so it has to stay plain data without
// constructors.
struct GuideWindow {
    // Owned here: allocated by user_guide_mark and released with free in WM_DESTROY.
    char *text;  // marked
    GuideTopic topics[GUIDE_TOPICS];
    int topic_count;
    // logo is a child of edit, made the first time a bitmap is ready and null until then.
    HWND edit, logo;
    // Both are 0 when no bitmap could be built; user_guide_place_logo takes a height of 0 as a
    // reason to hide the logo.
    int logo_width, logo_height;  // the logo with its padding
    // Current sideways offset in pixels, added to the centred position.
    int wobble;
    DWORD wobble_start;
    // tracking lasts from the first mouse move until the wobble ends; left tells the next timer
    // tick to stop early.
    bool tracking, left;
    // Sizes at opening. A width of 0 means they are not measured yet, and the size handlers then
    // do nothing with them.
    SIZE client0, window0;
    // Places of the controls at opening, in the dialog's client coordinates; relayout starts from
    // these.
    RECT list0, edit0, close0;
    COLORREF text_color, accent, background;
} guide;

// The text and paragraphs of the topic shown; static, they are large.
char joined[262144];
// Starts and lengths count bytes in joined, not rich edit positions; format_paragraphs converts
// them.
GuideParagraph paragraphs[GUIDE_PARAGRAPHS];

// The setting is reached through a pointer, and a null pointer counts as the normal interface.
bool large_ui(void) { return theme_settings.large_ui && *theme_settings.large_ui; }
int scaled(int px, int large_px) { return theme_scale(large_ui() ? large_px : px); }

// A control the dialog lacks is skipped, and a negative size, which relayout's subtraction can
// give, becomes 0.
void move_child(HWND dialog, int id, int x, int y, int w, int h)
{
    if (HWND child = GetDlgItem(dialog, id))
        SetWindowPos(child, nullptr, x, y, w > 0 ? w : 0, h > 0 ? h : 0, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Has to run before build_logo, which blends the logo into guide.background.
void pick_colours(void)
{
    if (theme_is_dark()) {
        guide.text_color = theme_tint_color(RGB(0xF0, 0xF0, 0xF0));
        guide.accent = theme_selection_color();
        guide.background = theme_tint_color(RGB(0x24, 0x24, 0x24));
    } else {
        guide.text_color = GetSysColor(COLOR_WINDOWTEXT);
        guide.accent = theme_accent_color();
        guide.background = GetSysColor(COLOR_WINDOW);
    }
}

// The logo over the background colour, with its padding rows; the static's bitmap.
HBITMAP build_logo(void)
{
    // With theme_scale leaving sizes as they are, the bitmap has 96 + 2 x 12 = 120 rows, or 113 +
    // 2 x 14 = 141 in the Large interface.
    int h = scaled(96, 113), pad = scaled(12, 14);
    if (!user_guide_host.load_logo) return nullptr;
    int w = 0;
    HBITMAP source = user_guide_host.load_logo(h, &w);
    if (!source) return nullptr;
    DIBSECTION info = {};
    // GetObject fills a whole DIBSECTION only for a DIB section; other bitmaps give a smaller size
    // and no readable pixels. The bitmap may be larger than w by h, as the loop reads just that
    // part.
    if (GetObjectA(source, sizeof info, &info) != sizeof info || !info.dsBm.bmBits || w <= 0 || info.dsBm.bmWidth < w ||
        info.dsBm.bmHeight < h || info.dsBm.bmBitsPixel != 32) {
        DeleteObject(source);
        return nullptr;
    }
    HDC dc = GetDC(nullptr);
    uint32_t *bits = nullptr;
    HBITMAP out = theme_make_dib(dc, w, h + 2 * pad, &bits);
    ReleaseDC(nullptr, dc);
    if (out && bits) {
        // A COLORREF keeps red in the low byte while the DIB pixel keeps blue there, so the
        // channels are swapped: red 0x10, green 0x20, blue 0x30 becomes 0x102030.
        uint32_t bg =
            (GetRValue(guide.background) << 16) | (GetGValue(guide.background) << 8) | GetBValue(guide.background);
        const uint8_t *src = (const uint8_t *)info.dsBm.bmBits;
        for (int y = 0; y < h + 2 * pad; y++)
            for (int x = 0; x < w; x++) {
                uint32_t &d = bits[(size_t)y * w + x];
                if (y < pad || y >= pad + h) {
                    d = 0xFF000000u | bg;
                    continue;
                }
                // Source rows are stepped by their own byte width, which can be more than w x 4;
                // the output rows are exactly w pixels.
                const uint8_t *s = src + (size_t)(y - pad) * info.dsBm.bmWidthBytes + (size_t)x * 4;
                uint32_t a = s[3], c = 0xFF000000u;
                for (int k = 0; k < 3; k++) {
                    uint32_t back = (bg >> (8 * k)) & 0xFF;
                    // The source colour is already multiplied by its alpha, so just the background
                    // is weighted: background 36, alpha 128 and source 100 give 36 x 127 / 255 =
                    // 17, plus 100 = 117.
                    uint32_t v = back * (255 - a) / 255 + s[k];
                    // Without the clamp, a colour larger than its alpha allows could carry into
                    // the next channel.
                    c |= (v > 255 ? 255 : v) << (8 * k);
                }
                d = c;
            }
        guide.logo_width = w;
        guide.logo_height = h + 2 * pad;
    } else if (out) {
        DeleteObject(out);
        out = nullptr;
    }
    // The bitmap from load_logo belongs to this function, which also deletes it on the early
    // return above.
    DeleteObject(source);
    return out;
}

// Rebuilds the bitmap whenever the Introduction is shown, so it follows the current background,
// but keeps the static once made. On failure the sizes become 0, which also closes the gap that
// format_paragraphs reserves.
void make_logo(HWND edit)
{
    HBITMAP bitmap = build_logo();
    if (!bitmap) {
        log_printf("User Guide: the logo could not be made");
        if (guide.logo) ShowWindow(guide.logo, SW_HIDE);
        guide.logo_width = guide.logo_height = 0;
        return;
    }
    if (!guide.logo) {
        // Keeps the edit from painting its text over the child window.
        SetWindowLongPtrA(edit, GWL_STYLE, GetWindowLongPtrA(edit, GWL_STYLE) | WS_CLIPCHILDREN);
        // SS_NOTIFY lets the static receive the mouse; without it hovering and clicks would fall
        // through to the edit. It starts hidden, and user_guide_place_logo shows it once it has a
        // position.
        guide.logo = CreateWindowExA(0, "STATIC", "", WS_CHILD | SS_BITMAP | SS_NOTIFY, 0, 0, guide.logo_width,
                                     guide.logo_height, edit, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (guide.logo) SetWindowSubclass(guide.logo, user_guide_logo_proc, SUBCLASS_ID, 0);
    }
    if (!guide.logo) {
        // No control took the bitmap, so it is still this function's to delete.
        DeleteObject(bitmap);
        return;
    }
    // The static hands back its previous bitmap and does not delete it. The new one stays with it
    // until the next call or WM_DESTROY.
    HBITMAP old = (HBITMAP)SendMessageA(guide.logo, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bitmap);
    if (old && old != bitmap) DeleteObject(old);
}

// Shown by its own style: the window is laid out before the dialog itself appears.
bool logo_shown(void) { return (GetWindowLongPtrA(guide.logo, GWL_STYLE) & WS_VISIBLE) != 0; }

// No selection or an index out of range falls back to 0, the Introduction. That is also the answer
// with no topics at all, so the result must be checked against topic_count before indexing.
int selected_topic(HWND dialog)
{
    LRESULT i = SendDlgItemMessageA(dialog, USER_GUIDE_TOPIC_LIST, LB_GETCURSEL, 0, 0);
    return i == LB_ERR || i < 0 || i >= guide.topic_count ? 0 : (int)i;
}

// Rich edit positions count UTF-16 units, and each paragraph break is one CR.
LONG units(const char *text, size_t bytes)
{
    // With an explicit length no terminator is counted. A two-byte "é" gives 1 unit and a
    // four-byte emoji gives 2.
    return bytes ? MultiByteToWideChar(CP_UTF8, 0, text, (int)bytes, nullptr, 0) : 0;
}

// Sizes are in twips, 20 to the point, so 200 is 10 points. The bold bit is in the mask each time,
// so passing false clears bold; the face is left alone unless set_face is given.
void char_format(HWND edit, DWORD scope, int twips, COLORREF color, bool bold, bool set_face)
{
    CHARFORMAT2W f = {};
    f.cbSize = sizeof f;
    f.dwMask = CFM_SIZE | CFM_COLOR | CFM_BOLD | (set_face ? CFM_FACE : 0);
    f.yHeight = twips;
    f.crTextColor = color;
    f.dwEffects = bold ? CFE_BOLD : 0;
    if (set_face) wcscpy(f.szFaceName, L"Segoe UI");
    SendMessageW(edit, EM_SETCHARFORMAT, scope, (LPARAM)&f);
}

// Acts on the paragraphs of the current selection, so select must come first. Distances are in
// twips, and a tab of 0 sets no tab stop.
void para_format(HWND edit, int start_indent, int offset, int tab, int before, int after, WORD align)
{
    PARAFORMAT2 f = {};
    f.cbSize = sizeof f;
    f.dwMask = PFM_STARTINDENT | PFM_OFFSET | PFM_TABSTOPS | PFM_SPACEBEFORE | PFM_SPACEAFTER | PFM_ALIGNMENT;
    f.dxStartIndent = start_indent;
    f.dxOffset = offset;
    f.cTabCount = tab ? 1 : 0;
    f.rgxTabs[0] = tab;
    f.dySpaceBefore = before;
    f.dySpaceAfter = after;
    f.wAlignment = align;
    SendMessageW(edit, EM_SETPARAFORMAT, 0, (LPARAM)&f);
}

// From 0 to -1 selects the whole text.
void select(HWND edit, LONG from, LONG to)
{
    CHARRANGE r = {from, to};
    SendMessageW(edit, EM_EXSETSEL, 0, (LPARAM)&r);
}

// Applies fonts and spacing range by range through the selection, which ends on the last
// paragraph; the caller resets it. The text must already be in the control, and the paragraphs
// must be in ascending order because positions are carried forward.
void format_paragraphs(HWND edit, int count)
{
    int pt = large_ui() ? 2 : 0;  // the Large interface's extra points
    LONG at = 0;
    size_t byte_at = 0;
    bool first_plain_after_credits = true;
    for (int i = 0; i < count; i++) {
        const GuideParagraph &p = paragraphs[i];
        // Advances over the previous paragraph and its break. If the first paragraph is "Été" (5
        // bytes, 3 units) and a one-byte break follows, the second starts at byte 6 but position
        // 4.
        at += units(joined + byte_at, p.start - byte_at);
        byte_at = p.start;
        LONG length = units(joined + p.start, p.length);
        select(edit, at, at + length);
        switch (p.kind) {
        case GUIDE_PARA_HEADING:
            char_format(edit, SCF_SELECTION, (15 + (pt ? 3 : 0)) * 20, guide.accent, true, false);
            // The first paragraph gets no space above, so a topic starts at the top edge; later
            // headings get 520 twips, or 26 points.
            para_format(edit, 0, 0, 0, i == 0 ? 0 : 520, 140, PFA_LEFT);
            break;
        case GUIDE_PARA_SUB_HEADING:
            char_format(edit, SCF_SELECTION, (11 + pt) * 20, guide.text_color, true, false);
            para_format(edit, 0, 0, 0, 240, 20, PFA_LEFT);
            break;
        case GUIDE_PARA_ROW: {
            bool header = user_guide_row_is_header(joined, p) != 0;
            // A header row is bold throughout, other rows just in their name part.
            LONG name = header ? length : units(joined + p.start, p.name_length);
            if (name > 0) {
                select(edit, at, at + name);
                char_format(edit, SCF_SELECTION, (10 + pt) * 20, guide.text_color, true, false);
                select(edit, at, at + length);
            }
            // Wrapped lines start at 200 + 3300 = 3500 twips, the same place as the tab stop, so
            // text after a tab keeps to one column.
            para_format(edit, 200, 3300, 3500, 40, header ? 280 : 40, PFA_LEFT);
            break;
        }
        case GUIDE_PARA_LOGO_SPACER:
            // A one-point font makes the line itself almost flat; the space above it holds the
            // logo. Pixels become twips at 1440 to the inch: 120 pixels at 96 dpi are 1800.
            char_format(edit, SCF_SELECTION, 20, guide.text_color, false, false);
            para_format(edit, 0, 0, 0, MulDiv(guide.logo_height, 1440, theme_dpi()), 0, PFA_CENTER);
            break;
        case GUIDE_PARA_TITLE:
            char_format(edit, SCF_SELECTION, (14 + (pt ? 3 : 0)) * 20, guide.text_color, true, false);
            para_format(edit, 0, 0, 0, 0, 120, PFA_CENTER);
            break;
        case GUIDE_PARA_CREDIT: para_format(edit, 0, 0, 0, 0, 20, PFA_CENTER); break;
        default: {
            // Just the first plain paragraph can get the wide gap, and only directly after a
            // credit line.
            bool after_intro = first_plain_after_credits && i > 0 && paragraphs[i - 1].kind == GUIDE_PARA_CREDIT;
            para_format(edit, 200, 0, 0, after_intro ? 420 : 0, 80, PFA_LEFT);
            first_plain_after_credits = false;
            break;
        }
        }
    }
}

// Works from the places at opening, not the current ones, so repeated resizing adds up no errors.
// A window 100 wider and 50 taller makes the text grow by both, the list by 50 in height, and the
// button move by both at its old size.
void relayout(HWND dialog, int width, int height)
{
    int dx = width - guide.client0.cx, dy = height - guide.client0.cy;
    const RECT &l = guide.list0, &e = guide.edit0, &c = guide.close0;
    move_child(dialog, USER_GUIDE_TOPIC_LIST, l.left, l.top, l.right - l.left, l.bottom - l.top + dy);
    move_child(dialog, USER_GUIDE_TEXT, e.left, e.top, e.right - e.left + dx, e.bottom - e.top + dy);
    move_child(dialog, IDOK, c.left + dx, c.top + dy, c.right - c.left, c.bottom - c.top);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void init(HWND dialog)
{
    // Values of an earlier opening, such as the wobble and the sizes, are still here.
    std::memset(&guide, 0, sizeof guide);
    RECT client, window;
    GetClientRect(dialog, &client);
    GetWindowRect(dialog, &window);
    guide.client0 = {client.right, client.bottom};
    guide.window0 = {window.right - window.left, window.bottom - window.top};
    guide.list0 = window_rect_in_parent(GetDlgItem(dialog, USER_GUIDE_TOPIC_LIST), dialog);
    guide.edit0 = window_rect_in_parent(GetDlgItem(dialog, USER_GUIDE_TEXT), dialog);
    guide.close0 = window_rect_in_parent(GetDlgItem(dialog, IDOK), dialog);
    guide.edit = GetDlgItem(dialog, USER_GUIDE_TEXT);

    static const DialogTooltip tips[] = {
        {USER_GUIDE_TOPIC_LIST, nullptr, "Pick a menu or window to read about it."},
        {USER_GUIDE_TEXT, nullptr, "What each menu item and each window does."},
        {IDOK, nullptr, "Close this window."},
    };
    dialog_create_tooltips(dialog, tips, 3);
    theme_apply_window(dialog);

    if (guide.edit) {
        SendMessageW(guide.edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(EDIT_MARGIN, EDIT_MARGIN));
        SetWindowSubclass(guide.edit, user_guide_edit_proc, SUBCLASS_ID, 0);
    }
    char *raw = user_guide_build_text();
    // The marked text is a buffer of its own, since raw is freed right after; freeing a null raw
    // does nothing.
    guide.text = raw ? user_guide_mark(raw) : nullptr;
    std::free(raw);
    if (guide.text) {
        guide.topic_count = user_guide_topics(guide.text, guide.topics);
        for (int i = 0; i < guide.topic_count; i++)
            send_dlg_item_message_tr(dialog, USER_GUIDE_TOPIC_LIST, LB_ADDSTRING, 0, (LPARAM)guide.topics[i].title);
        SendDlgItemMessageA(dialog, USER_GUIDE_TOPIC_LIST, LB_SETCURSEL, 0, 0);
    }
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the first topic is shown by hand. Without a text
    // this still sets the colours and leaves the edit empty.
    user_guide_show_topic(dialog);
}

void draw_topic(const DRAWITEMSTRUCT *d)
{
    // An item of -1 is how an empty list box asks for its focus to be drawn.
    if (d->itemID == (UINT)-1) return;
    bool dark = theme_is_dark() != 0, selected = (d->itemState & ODS_SELECTED) != 0;
    COLORREF fill, ink;
    if (selected) {
        fill = theme_accent_color();
        ink = dark ? RGB(255, 255, 255) : GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else if (dark) {
        fill = theme_tint_color(RGB(0x2D, 0x2D, 0x2D));
        ink = theme_tint_color(RGB(0xF0, 0xF0, 0xF0));
    } else {
        fill = GetSysColor(COLOR_WINDOW);
        ink = GetSysColor(COLOR_WINDOWTEXT);
    }
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(d->hDC, &d->rcItem, brush);
    DeleteObject(brush);
    // Tested after the fill, so a row without a topic still gets its background.
    if (d->itemID >= (UINT)guide.topic_count) return;
    RECT r = d->rcItem;
    r.left += large_ui() ? MulDiv(theme_scale(5), 121, 100) : theme_scale(4);
    SetBkMode(d->hDC, TRANSPARENT);
    SetTextColor(d->hDC, ink);
    // The titles are translated already.
    draw_text_tr(d->hDC, guide.topics[d->itemID].title, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void context_menu(HWND edit, LPARAM lparam)
{
    // The casts to short keep negative coordinates, which occur on monitors left of or above the
    // main one.
    POINT at = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
    // A value of -1 means the menu was opened from the keyboard, so it carries no mouse point.
    if (lparam == -1) {
        CHARRANGE r = {};
        SendMessageW(edit, EM_EXGETSEL, 0, (LPARAM)&r);
        LRESULT pos = SendMessageW(edit, EM_POSFROMCHAR, (WPARAM)r.cpMin, 0);
        at = {(short)LOWORD(pos), (short)HIWORD(pos)};
        ClientToScreen(edit, &at);
    }
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    CHARRANGE sel = {};
    SendMessageW(edit, EM_EXGETSEL, 0, (LPARAM)&sel);
    append_menu_tr(menu, MF_STRING | (sel.cpMax > sel.cpMin ? 0 : MF_GRAYED), USER_GUIDE_COPY, "&Copy");
    append_menu_tr(menu, MF_STRING, USER_GUIDE_SELECT_ALL, "Select &All");
    // The choice comes back as the return value, so the menu can be destroyed before the command
    // is carried out.
    int command = show_popup_menu(menu, TPM_RIGHTBUTTON, at.x, at.y);
    DestroyMenu(menu);
    if (command == USER_GUIDE_COPY) SendMessageW(edit, WM_COPY, 0, 0);
    if (command == USER_GUIDE_SELECT_ALL) select(edit, 0, -1);
}

}  // namespace

// Rebuilds the edit for the selected topic. Colours come first because the logo is blended with
// them, and the logo comes before the formatting because the spacer paragraph takes its height.
void user_guide_show_topic(HWND dialog)
{
    HWND edit = GetDlgItem(dialog, USER_GUIDE_TEXT);
    if (!edit) return;
    pick_colours();
    int topic = selected_topic(dialog);
    int intro = topic == 0 && guide.text;
    if (intro) make_logo(edit);
    char title[64];
    std::snprintf(title, sizeof title, "Vantrel v%s (%s)", PROGRAM_VERSION, sizeof(void *) == 8 ? "64-bit" : "32-bit");
    int count = 0;
    // Leaves an empty string for the edit when there is no topic to show.
    joined[0] = 0;
    if (guide.text && topic < guide.topic_count)
        count = user_guide_paragraphs(guide.text, guide.topics[topic], intro, title, about_credit_lines,
                                      ABOUT_CREDIT_LINES, joined, sizeof joined, paragraphs, GUIDE_PARAGRAPHS);

    // Keeps the many selection and format steps below from being painted one by one.
    SendMessageW(edit, WM_SETREDRAW, FALSE, 0);
    SendMessageW(edit, EM_SETBKGNDCOLOR, 0, (LPARAM)guide.background);
    set_window_text_tr(edit, joined);
    // The base format of 10 or 12 points for the whole text, and the one place the face is set. It
    // must precede format_paragraphs, whose ranges it would otherwise overwrite.
    char_format(edit, SCF_ALL, large_ui() ? 240 : 200, guide.text_color, false, true);
    format_paragraphs(edit, count);
    select(edit, 0, 0);
    SendMessageW(edit, EM_HIDESELECTION, TRUE, 0);
    SendMessageW(edit, WM_SETREDRAW, TRUE, 0);
    POINT top = {0, 0};
    SendMessageW(edit, EM_SETSCROLLPOS, 0, (LPARAM)&top);
    // Nothing was painted while redrawing was off, so the whole control is due.
    InvalidateRect(edit, nullptr, TRUE);
    user_guide_place_logo(edit);
}

// Places the logo as if it were part of the scrolled text, or hides it outside the Introduction.
// Safe to call often, as it does nothing when the logo is already in place.
void user_guide_place_logo(HWND edit)
{
    if (!guide.logo || !edit) return;
    HWND dialog = GetParent(edit);
    bool intro = dialog && selected_topic(dialog) == 0 && guide.logo_height > 0;
    POINT scroll = {};
    RECT client;
    GetClientRect(edit, &client);
    if (intro) SendMessageW(edit, EM_GETSCROLLPOS, 0, (LPARAM)&scroll);
    // With a logo 120 high, scrolling by 50 puts it at -50 with 70 rows left in view; from 120 on
    // it is hidden.
    if (!intro || scroll.y >= guide.logo_height || -scroll.y >= client.bottom) {
        if (logo_shown()) ShowWindow(guide.logo, SW_HIDE);
        return;
    }
    int x = (client.right - guide.logo_width) / 2 + guide.wobble, y = -scroll.y;
    RECT now = window_rect_in_parent(guide.logo, edit);
    // This runs after each WM_PAINT of the edit, and the InvalidateRect below causes another one;
    // without this return the two would repaint forever.
    if (logo_shown() && now.left == x && now.top == y && now.right - now.left == guide.logo_width &&
        now.bottom - now.top == guide.logo_height)
        return;
    SetWindowPos(guide.logo, nullptr, x, y, guide.logo_width, guide.logo_height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(edit, nullptr, FALSE);
}

// Hovering starts a wobble: the first mouse move sets a 16 ms timer, each tick asks the host for
// an offset, and the run ends after 700 ms or when the mouse leaves. A mouse move after that
// starts a new one.
LRESULT CALLBACK user_guide_logo_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR)
{
    switch (msg) {
    // Returning TRUE stops the default handling, which would let the parent edit choose the
    // cursor.
    case WM_SETCURSOR: SetCursor(LoadCursor(nullptr, IDC_ARROW)); return TRUE;
    case WM_MOUSEMOVE:
        if (!guide.tracking) {
            TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, window, 0};
            // A request gives a single WM_MOUSELEAVE, so it is made anew for each wobble.
            TrackMouseEvent(&t);
            guide.tracking = true;
            guide.left = false;
            guide.wobble_start = GetTickCount();
            SetTimer(window, WOBBLE_TIMER, 16, nullptr);
        }
        break;
    case WM_MOUSELEAVE: guide.left = true; break;
    case WM_TIMER:
        if (wparam == WOBBLE_TIMER) {
            // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
            // is 32 ms.
            DWORD elapsed = GetTickCount() - guide.wobble_start;
            int offset = 0;
            // offset stays 0 here, so the last tick puts the logo back in the centre.
            if (elapsed >= 700 || guide.left) {
                KillTimer(window, WOBBLE_TIMER);
                guide.tracking = false;
            } else if (user_guide_host.logo_wobble) {
                offset = user_guide_host.logo_wobble((int)elapsed, scaled(10, 12));
            }
            if (offset != guide.wobble) {
                guide.wobble = offset;
                user_guide_place_logo(guide.edit);
            }
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click, so it counts as a click too.
    case WM_LBUTTONDBLCLK:
        if (user_guide_host.logo_click) user_guide_host.logo_click();
        break;
    case WM_NCDESTROY:
        KillTimer(window, WOBBLE_TIMER);
        RemoveWindowSubclass(window, user_guide_logo_proc, SUBCLASS_ID);
        break;
    }
    return DefSubclassProc(window, msg, wparam, lparam);
}

LRESULT CALLBACK user_guide_edit_proc(HWND edit, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR)
{
    if (msg == WM_CONTEXTMENU) {
        context_menu(edit, lparam);
        return 0;
    }
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(edit, user_guide_edit_proc, SUBCLASS_ID);
    // The control goes first, so the scroll position read below is the one after the message.
    LRESULT result = DefSubclassProc(edit, msg, wparam, lparam);
    switch (msg) {
    case WM_PAINT:
    case WM_SIZE:
    case WM_KEYDOWN:
    case WM_VSCROLL:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_MOUSEWHEEL: user_guide_place_logo(edit); break;
    }
    return result;
}

INT_PTR CALLBACK user_guide_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG: init(dialog); return TRUE;
    // Arrives while the list box is being created, before WM_INITDIALOG, so it may use the theme
    // but nothing from guide.
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT *m = (MEASUREITEMSTRUCT *)lparam;
        if (m->CtlID != USER_GUIDE_TOPIC_LIST) break;
        m->itemHeight = large_ui() ? MulDiv(theme_scale(20), 121, 100) : theme_scale(17);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *d = (const DRAWITEMSTRUCT *)lparam;
        if (d->CtlID != USER_GUIDE_TOPIC_LIST) break;
        draw_topic(d);
        return TRUE;
    }
    case WM_CTLCOLORLISTBOX: return (INT_PTR)theme_ctl_brush_color((HDC)wparam, RGB(0x2D, 0x2D, 0x2D), 2);
    case WM_GETMINMAXINFO: {
        MINMAXINFO *m = (MINMAXINFO *)lparam;
        // The size at opening is also the smallest the window can be dragged to.
        if (guide.window0.cx > 0) {
            m->ptMinTrackSize.x = guide.window0.cx;
            m->ptMinTrackSize.y = guide.window0.cy;
        }
        return 0;
    }
    case WM_SIZE:
        // A minimised window reports no client area, which would squash the controls.
        if (wparam != SIZE_MINIMIZED && guide.client0.cx > 0) relayout(dialog, LOWORD(lparam), HIWORD(lparam));
        return 0;
    case WM_COMMAND:
        if (LOWORD(wparam) == USER_GUIDE_TOPIC_LIST && HIWORD(wparam) == LBN_SELCHANGE) {
            user_guide_show_topic(dialog);
            return TRUE;
        }
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        break;
    // The dialog gets this before its children are destroyed, so the logo can still hand back its
    // bitmap.
    case WM_DESTROY:
        std::free(guide.text);
        guide.text = nullptr;
        guide.topic_count = 0;
        if (guide.logo) {
            HBITMAP old = (HBITMAP)SendMessageA(guide.logo, STM_SETIMAGE, IMAGE_BITMAP, 0);
            if (old) DeleteObject(old);
            guide.logo = nullptr;
        }
        // A late timer tick of the logo then passes null, which user_guide_place_logo ignores.
        guide.edit = nullptr;
        break;
    }
    return (INT_PTR)theme_ctlcolor_message(msg, wparam, lparam);
}

INT_PTR open_user_guide(HWND parent)
{
    // The library registers the rich edit window class, so it must be loaded before the dialog is
    // created. Loading is tried once; after a failure later calls return -1 too.
    static HMODULE rich_edit = LoadLibraryA("Msftedit.dll");  // kept for the program's life
    if (!rich_edit) return -1;
    return run_tool_dialog(large_ui() ? USER_GUIDE_TEMPLATE_LARGE : USER_GUIDE_TEMPLATE, parent,
                           user_guide_dialog_proc);
}
