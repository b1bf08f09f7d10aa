// The translation layer's Windows side: the text wrappers, the wide calls for non-ASCII
// UTF-8, the Languages folder, the menus and the dialog hook that translates and refits.
#include "translation_win32.h"

#include <commctrl.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/host.h"
#include "base/command_ids.h"
#include "frontend/base/text_nocase.h"
#include "frontend/base/utf8_text.h"
#include "refit.h"

// The lowest edge found by the latest top-level refit. tr_refit_window sets it on each run,
// tr_refit_children only when its caller asks for the rightmost edge, so nested refits of
// containers leave it alone.
int tr_last_refit_bottom;

namespace {

// The one hook handle. install_hook leaves an installed hook in place, so repeated catalogue loads
// do not stack hooks.
HHOOK dialog_hook;
// Set while tr_refit_window runs. Moving and resizing windows sends WM_SIZE, which tr_dialog_hook
// would otherwise answer with another refit inside the current one.
bool refit_guard;

// Takes a byte count because drawing calls pass texts without a terminator. A null text counts as
// ASCII, whatever n says.
bool non_ascii_n(const char *text, size_t n)
{
    for (size_t i = 0; text && i < n; i++)
        if ((unsigned char)text[i] >= 0x80) return true;
    return false;
}

bool non_ascii(const char *text) { return text && non_ascii_n(text, std::strlen(text)); }

// UTF-16 of the first n bytes of a UTF-8 text: the fixed buffer, or the heap for long
// texts; null when the text does not convert strictly.
struct Wide {
    // Holds 699 UTF-16 units and the terminator; longer texts go to the heap. The returned pointer
    // lives only as long as the Wide, so callers keep it in scope until the Windows call returns,
    // and each object serves a single conversion.
    wchar_t fixed[700];
    wchar_t *heap = nullptr;
    ~Wide() { std::free(heap); }
    const wchar_t *of_n(const char *text, size_t n)
    {
        // Keeps n within int for the API and the size sum below from overflowing.
        if (n > 0x7FFFFFF) return nullptr;
        // The first call only counts units. An empty text skips it, as MultiByteToWideChar fails
        // on a length of zero, and ends up as a lone terminator. Invalid UTF-8 fails here, and
        // most callers then fall back to the ANSI call.
        int m = n ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, (int)n, nullptr, 0) : 0;
        if (n && m <= 0) return nullptr;
        wchar_t *out = fixed;
        if (m + 1 > 700) {
            heap = (wchar_t *)std::malloc(sizeof(wchar_t) * (size_t)(m + 1));
            if (!heap) return nullptr;
            out = heap;
        }
        if (n && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, (int)n, out, m) != m) return nullptr;
        // With an explicit length the API writes no terminator, so m units are followed by one
        // added here.
        out[m] = 0;
        return out;
    }
    const wchar_t *of(const char *text) { return of_n(text, std::strlen(text)); }
};

// UTF-8 of a wide text, cut at a character boundary to size.
void utf8_of(const wchar_t *text, char *out, int size)
{
    if (size <= 0) return;
    // Callers pass at most 699 units and a terminator. At up to 3 bytes per unit that is 2098
    // bytes, so the conversion fits.
    char buffer[2200];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) buffer[0] = 0;
    buffer[sizeof buffer - 1] = 0;
    std::snprintf(out, (size_t)size, "%s", buffer);
    // snprintf cuts by bytes and may split a multi-byte character, so a text that did not fit has
    // its partial tail removed. One that fitted is left alone.
    if (std::strlen(buffer) >= (size_t)size) utf8_trim_partial(out);
}

void class_of(HWND window, char *out, int size)
{
    // A null window, or one that cannot be queried, gives an empty class name, which callers can
    // compare without a separate check.
    out[0] = 0;
    if (window) GetClassNameA(window, out, size);
}

// Returns the very same pointer when there is no active catalogue or no entry. Callers rely on
// this and compare pointers, not contents, to see whether anything changed.
const char *translated(const char *text)
{
    if (!tr_catalogue_active || !text || !text[0]) return text;
    const char *t = tr_lookup(text);
    return t ? t : text;
}

BOOL set_text(HWND window, const char *text)
{
    // ASCII reads the same in each Windows ANSI code page and takes the direct call. Other text
    // goes wide; if it is not valid UTF-8 its bytes are passed to the ANSI call unchanged.
    if (non_ascii(text)) {
        Wide w;
        if (const wchar_t *t = w.of(text)) return SetWindowTextW(window, t);
    }
    return SetWindowTextA(window, text);
}

// ---- Languages folder ----------------------------------------------------------------

// The Languages folder through the host's path_resolve; names and paths are UTF-8.
void languages_path(const char *file, wchar_t *out, int size)
{
    char path[600];
    std::snprintf(path, sizeof path, "%s\\%s", path_resolve("Languages"), file);
    // A failed conversion, for instance a path longer than the buffer, leaves an empty path, and
    // opening that fails like a missing file.
    if (MultiByteToWideChar(CP_UTF8, 0, path, -1, out, size) <= 0) out[0] = 0;
}

// Returns 0 only when the search cannot start; a folder without entries still returns 1. The
// visitor gets a name that lives only during its call, and 1 for a folder or 0 for a file.
int list_languages(void (*visit)(void *, const char *, int), void *context)
{
    wchar_t pattern[600];
    languages_path("*", pattern, 600);
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(pattern, &entry);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        char name[260];
        // In a do-while loop, continue jumps to the condition, so skipped entries still advance
        // the search.
        if (!wcscmp(entry.cFileName, L".") || !wcscmp(entry.cFileName, L"..")) continue;
        // A name that needs more than 260 bytes in UTF-8 is skipped, not cut, as a cut name would
        // not open.
        if (WideCharToMultiByte(CP_UTF8, 0, entry.cFileName, -1, name, sizeof name, nullptr, nullptr) <= 0) continue;
        visit(context, name, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return 1;
}

// Returns a heap buffer the caller frees, with a zero byte after the data that is not counted in
// length. A limit of 0 reads the whole file; a longer file is cut at the limit. On failure the
// result is null and length stays untouched.
char *read_language_file(const char *file, size_t limit, size_t *length)
{
    wchar_t path[600];
    languages_path(file, path, 600);
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size;
    char *buffer = nullptr;
    if (GetFileSizeEx(f, &size) && size.QuadPart >= 0) {
        unsigned long long want = (unsigned long long)size.QuadPart;
        if (limit && want > limit) want = limit;
        // Leaves room for the extra byte and keeps a 64-bit file size from wrapping when size_t
        // has 32 bits.
        buffer = want < ((size_t)-1) / 2 ? (char *)std::malloc((size_t)want + 1) : nullptr;
        DWORD got = 0;
        // An empty file is a success and needs no read. Otherwise a short read counts as failure,
        // so a partly read catalogue is not handed on.
        if (buffer && (want == 0 || (ReadFile(f, buffer, (DWORD)want, &got, nullptr) && got == want))) {
            buffer[want] = 0;
            *length = (size_t)want;
        } else {
            std::free(buffer);
            buffer = nullptr;
        }
    }
    CloseHandle(f);
    return buffer;
}

int user_locale(char *out, int size)
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH];
    if (!GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH)) return 0;
    int n = WideCharToMultiByte(CP_ACP, 0, name, -1, out, size, nullptr, nullptr);
    if (n <= 0) return 0;
    out[size - 1] = 0;
    return 1;
}

LRESULT CALLBACK tr_dialog_hook(int code, WPARAM wp, LPARAM lp);

// Installed for the calling thread only, so it must run on the thread that owns the windows.
// WH_CALLWNDPROCRET reports a message after the window procedure has handled it, so a dialog has
// already filled in its texts in WM_INITDIALOG when translation starts.
void install_hook(void)
{
    if (!dialog_hook) dialog_hook = SetWindowsHookExA(WH_CALLWNDPROCRET, tr_dialog_hook, nullptr, GetCurrentThreadId());
}

// ---- Refit: collecting and applying child records ---------------------------------------

struct Collected {
    // The three arrays run in parallel: index i is the same child in each. The refit changes the
    // rectangles in records, while before keeps them as found so that apply can tell what moved.
    RefitChild records[REFIT_MAX_CHILDREN];
    HWND windows[REFIT_MAX_CHILDREN];
    RefitRect before[REFIT_MAX_CHILDREN];
    int count;
    int dpi;
};

int screen_dpi(void)
{
    // Falls back to 96, the Windows default of 100% scaling, when no screen DC or no usable value
    // is available.
    HDC screen = GetDC(nullptr);
    if (!screen) return 96;
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// Width of a text with its "&" markers removed ("&&" is one "&"), wide measured.
int text_width_without_mnemonics(HDC dc, const char *text)
{
    char plain[512];
    int n = 0;
    for (const char *p = text; *p && n < 511; p++) {
        if (*p == '&') {
            // A single marker is dropped and a pair keeps its second character: "&Save && E&xit"
            // is measured as "Save & Exit".
            if (p[1] != '&') continue;
            p++;
        }
        plain[n++] = *p;
    }
    plain[n] = 0;
    if (!n) return 0;
    SIZE s = {};
    Wide w;
    // The ANSI measurement serves text that is not valid UTF-8, including one whose last character
    // was split by the 511-byte limit.
    if (const wchar_t *t = w.of(plain)) GetTextExtentPoint32W(dc, t, (int)wcslen(t), &s);
    else GetTextExtentPoint32A(dc, plain, n, &s);
    return s.cx;
}

void read_text(HWND window, char *out, int size)
{
    // Read wide so that characters outside the ANSI code page survive; callers get UTF-8. Text
    // beyond 511 units is cut.
    wchar_t wide[512];
    out[0] = 0;
    if (GetWindowTextW(window, wide, 512) > 0) utf8_of(wide, out, size);
}

// Fills in the text and font measurements of a record. class_name and rect must be set first,
// since they choose the class-specific part and the wrapping width. Without a DC, measurable stays
// unset.
void measure(HWND window, RefitChild &c)
{
    HDC dc = GetDC(window);
    if (!dc) return;
    c.measurable = 1;
    // Widths only mean something in the control's own font, so it is selected before any measuring
    // and the former one restored before the DC is released.
    HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessageA(window, WM_GETFONT, 0, 0));
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    c.font_height = tm.tmHeight;
    char text[512];
    read_text(window, text, sizeof text);
    c.has_text = text[0] != 0;
    c.one_line = !std::strchr(text, '\n');
    c.text_width = text_width_without_mnemonics(dc, text);
    if (same_nocase(c.class_name, "Static") && c.has_text) {
        Wide w;
        const wchar_t *t = w.of(text);
        int width = c.rect.right - c.rect.left;
        // Wraps slightly narrower than the control: a width of 100 wraps at 96, while one of 8 is
        // used as it is. DT_CALCRECT draws nothing and moves the bottom edge to the height needed.
        RECT r = {0, 0, width >= 9 ? width - 4 : width, 0};
        if (t) DrawTextW(dc, t, -1, &r, DT_CALCRECT | DT_WORDBREAK);
        c.wrapped_height = r.bottom - r.top;
    }
    if (same_nocase(c.class_name, "ComboBox")) {
        int items = (int)SendMessageA(window, CB_GETCOUNT, 0, 0);
        int selected = (int)SendMessageA(window, CB_GETCURSEL, 0, 0);
        // CB_GETCOUNT returns a negative value on error, which becomes an empty list.
        c.combo_items = items > 0 ? items : 0;
        c.scroll_width = GetSystemMetrics(SM_CXVSCROLL);
        // Measures at most the first 200 items, which bounds the messages sent for a long list.
        for (int i = 0; i < c.combo_items && i < 200; i++) {
            int n = (int)SendMessageA(window, CB_GETLBTEXTLEN, (WPARAM)i, 0);
            // Skips empty items, errors and texts that would not fit in the 500-byte buffer with
            // their terminator.
            if (n < 1 || n > 499) continue;
            char item[500];
            SendMessageA(window, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
            int w = text_width_without_mnemonics(dc, item);
            if (w > c.combo_widest_width) c.combo_widest_width = w;
            if (i == selected) c.combo_selected_width = w;
        }
    }
    SelectObject(dc, old);
    ReleaseDC(window, dc);
}

// Takes the visible direct children in z-order, up to REFIT_MAX_CHILDREN. Only standard controls
// are measured; other classes are recorded by position and size and, if they have children, are
// refitted inside first.
void collect(HWND parent, Collected *out)
{
    out->count = 0;
    out->dpi = screen_dpi();
    for (HWND w = GetWindow(parent, GW_CHILD); w && out->count < REFIT_MAX_CHILDREN; w = GetWindow(w, GW_HWNDNEXT)) {
        LONG style = GetWindowLongA(w, GWL_STYLE);
        // Tests the child's own style bit. IsWindowVisible would also look at the parents and
        // report false for all children of a dialog that is not yet shown, as during
        // WM_INITDIALOG.
        if (!(style & WS_VISIBLE)) continue;
        RefitChild &c = out->records[out->count];
        c = RefitChild{};
        class_of(w, c.class_name, sizeof c.class_name);
        c.style = (uint32_t)style;
        c.id = GetDlgCtrlID(w);
        RECT r;
        GetWindowRect(w, &r);
        // Screen to parent client coordinates, which SetWindowPos expects for a child. Passing the
        // rectangle as a pair of points lets Windows swap left and right when the parent is
        // mirrored.
        MapWindowPoints(nullptr, parent, (POINT *)&r, 2);
        c.rect = {r.left, r.top, r.right, r.bottom};
        c.standard = is_standard_control_class(c.class_name);
        if (!c.standard) {
            // A container lays out its own children in its own coordinates. The null pointer marks
            // the nested call, so it does not overwrite tr_last_refit_bottom.
            if (GetWindow(w, GW_CHILD)) tr_refit_children(w, nullptr, 0);
        } else {
            measure(w, c);
        }
        out->windows[out->count] = w;
        out->before[out->count] = c.rect;
        out->count++;
    }
}

void apply(Collected *in)
{
    for (int i = 0; i < in->count; i++) {
        const RefitChild &c = in->records[i];
        const RefitRect &b = in->before[i];
        HWND w = in->windows[i];
        // Only children whose rectangle changed are moved, which spares the others a needless
        // WM_SIZE and repaint.
        if (c.rect.left != b.left || c.rect.top != b.top || c.rect.right != b.right || c.rect.bottom != b.bottom)
            SetWindowPos(w, nullptr, c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        if (c.dropped_width) SendMessageA(w, CB_SETDROPPEDWIDTH, (WPARAM)c.dropped_width, 0);
        if (c.add_end_ellipsis) {
            // Adds to the style read in collect. A style change alone does not redraw a static
            // control, hence the invalidation.
            SetWindowLongA(w, GWL_STYLE, (LONG)(c.style | SS_ENDELLIPSIS));
            InvalidateRect(w, nullptr, TRUE);
        }
    }
}

bool dialog_is_message_box_like(HWND dialog)
{
    int ids[7], n = 0;
    for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        // An eighth child settles the answer, so the array cannot overflow and larger dialogs stop
        // early.
        if (n == 7) return false;
        ids[n++] = GetDlgCtrlID(w);
    }
    return is_message_box_like(ids, n);
}

// Runs after the dialog's own WM_INITDIALOG. The order is mirroring, then texts, then refit,
// because the refit must measure the translated texts in the final layout direction.
void translate_dialog(HWND dialog)
{
    if (tr_layout_rtl)
        SetWindowLongA(dialog, GWL_EXSTYLE, GetWindowLongA(dialog, GWL_EXSTYLE) | WS_EX_LAYOUTRTL | WS_EX_RTLREADING);
    char text[512];
    read_text(dialog, text, sizeof text);
    const char *t = translated(text);
    if (t != text) set_text(dialog, t);
    for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char cls[32];
        class_of(w, cls, sizeof cls);
        // Only button and static texts are replaced. Edit, list and other controls hold contents,
        // not labels.
        if (!same_nocase(cls, "Button") && !same_nocase(cls, "Static")) continue;
        read_text(w, text, sizeof text);
        t = translated(text);
        if (t != text) set_text(w, t);
    }
    // Dialogs built like a message box get their texts translated but keep the size and positions
    // they came with.
    if (!dialog_is_message_box_like(dialog)) tr_refit_window(dialog, 1);
}

LRESULT CALLBACK tr_dialog_hook(int code, WPARAM wp, LPARAM lp)
{
    // Negative codes must be passed on unprocessed, and the call at the end passes the others on
    // too.
    if (code == HC_ACTION) {
        const CWPRETSTRUCT *m = (const CWPRETSTRUCT *)lp;
        if (m->message == WM_INITDIALOG) {
            // Apart from dialog creation, a refit follows when a window is shown, and when a child
            // window such as a tab page is resized. Top-level windows are not refitted on
            // resizing, and minimizing is ignored as it leaves no usable client area.
            translate_dialog(m->hwnd);
        } else if (!refit_guard && ((m->message == WM_SHOWWINDOW && m->wParam) ||
                                    (m->message == WM_SIZE && m->wParam != SIZE_MINIMIZED &&
                                     (GetWindowLongA(m->hwnd, GWL_STYLE) & WS_CHILD)))) {
            char cls[32];
            class_of(m->hwnd, cls, sizeof cls);
            // Standard controls are laid out by their parent's refit, and a window without
            // children has nothing to arrange.
            if (!is_standard_control_class(cls) && GetWindow(m->hwnd, GW_CHILD)) {
                bool dialog = std::strcmp(cls, "#32770") == 0;
                if (!(dialog && dialog_is_message_box_like(m->hwnd))) tr_refit_window(m->hwnd, dialog ? 1 : 0);
            }
        }
    }
    return CallNextHookEx(dialog_hook, code, wp, lp);
}

// ---- Menus --------------------------------------------------------------------------

struct SubmenuNameRecord {
    // Keeps the name a submenu had before translation, keyed by its handle, since
    // tr_translate_menu overwrites the text in the menu itself.
    HMENU menu;
    char english[96];
};
SubmenuNameRecord submenu_names[512];
int submenu_name_count;

void remember_submenu(HMENU sub, const char *text)
{
    SubmenuNameRecord *slot = nullptr;
    // An existing entry for the handle is reused, which also replaces the name when Windows gives
    // a destroyed menu's handle to a new one.
    for (int i = 0; i < submenu_name_count && !slot; i++)
        if (submenu_names[i].menu == sub) slot = &submenu_names[i];
    // A full table is first compacted by dropping destroyed menus. If all 512 are still alive, the
    // first entry is overwritten below.
    if (!slot && submenu_name_count == 512) {
        int kept = 0;
        for (int i = 0; i < submenu_name_count; i++)
            if (IsMenu(submenu_names[i].menu)) submenu_names[kept++] = submenu_names[i];
        submenu_name_count = kept;
    }
    if (!slot) slot = submenu_name_count < 512 ? &submenu_names[submenu_name_count++] : &submenu_names[0];
    slot->menu = sub;
    std::snprintf(slot->english, sizeof slot->english, "%s", text);
    tr_utf8_cut(slot->english, sizeof slot->english);
}

// Searches depth first and returns the menu that directly holds CMD_LANGUAGE_SYSTEM, which may be
// the one passed in, or null when none does.
HMENU find_language_submenu(HMENU menu)
{
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        if (GetMenuItemID(menu, i) == CMD_LANGUAGE_SYSTEM) return menu;
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            HMENU found = find_language_submenu(sub);
            if (found) return found;
        }
    }
    return nullptr;
}

// MFT_STRING is zero and cannot be tested as a bit, so a string item is known by the absence of
// the other types.
bool plain_string_item(UINT type) { return !(type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)); }

// The type and submenu of the item at a position.
bool item_kind(HMENU menu, int position, MENUITEMINFOW *info)
{
    *info = MENUITEMINFOW{};
    info->cbSize = sizeof *info;
    info->fMask = MIIM_FTYPE | MIIM_SUBMENU;
    return GetMenuItemInfoW(menu, (UINT)position, TRUE, info) != 0;
}

// ---- Tooltips -------------------------------------------------------------------------

struct TipPair {
    // Both strings are heap copies owned by the table and kept for the life of the process, so a
    // returned pointer stays valid.
    char *english, *translated;
};
TipPair *tips;
int tip_count, tip_size;

// Looks the tip up by its English text and, on first use, translates it with tr_lines, adds
// carriage returns and stores the pair. Each failure returns the English text itself, so callers
// get a usable string.
const char *multi_line_tip(const char *english)
{
    for (int i = 0; i < tip_count; i++)
        if (std::strcmp(tips[i].english, english) == 0) return tips[i].translated;
    char *lines = tr_lines(english);
    if (!lines) return english;
    size_t n = 0, extra = 0;
    // Counts the line feeds that lack a carriage return. For "a\nb", n is 3 and extra is 1, so 5
    // bytes hold "a\r\nb" and its terminator; an existing "\r\n" is left as it is.
    for (const char *p = lines; *p; p++, n++)
        if (*p == '\n' && (p == lines || p[-1] != '\r')) extra++;
    char *crlf = (char *)std::malloc(n + extra + 1);
    char *copy = (char *)std::malloc(std::strlen(english) + 1);
    if (!crlf || !copy) {
        std::free(crlf);
        std::free(copy);
        std::free(lines);
        return english;
    }
    size_t k = 0;
    for (const char *p = lines; *p; p++) {
        if (*p == '\n' && (p == lines || p[-1] != '\r')) crlf[k++] = '\r';
        crlf[k++] = *p;
    }
    crlf[k] = 0;
    std::free(lines);
    std::strcpy(copy, english);
    if (tip_count == tip_size) {
        int bigger = tip_size ? tip_size * 2 : 32;
        // The result goes to a separate pointer because a failed realloc leaves the old table
        // allocated and in use.
        TipPair *grown = (TipPair *)std::realloc(tips, sizeof(TipPair) * (size_t)bigger);
        if (!grown) {
            std::free(crlf);
            std::free(copy);
            return english;
        }
        tips = grown;
        tip_size = bigger;
    }
    tips[tip_count++] = {copy, crlf};
    return crlf;
}

// A copy of a combo or list item in the ANSI code page when that is not UTF-8.
char ansi_buffers[8][700];
// The next of eight buffers used in turn. A converted text stays valid until eight more
// conversions, enough for the message sent right after it.
int ansi_next;

const char *ansi_copy(const char *text)
{
    if (GetACP() == CP_UTF8 || !non_ascii(text)) return text;
    Wide w;
    const wchar_t *t = w.of(text);
    if (!t) return text;
    char *out = ansi_buffers[ansi_next];
    ansi_next = (ansi_next + 1) & 7;
    BOOL lost = FALSE;
    // Without WC_NO_BEST_FIT_CHARS, characters missing from the code page could silently become
    // lookalikes. With it they set lost, and the original text is returned, as it also is when 700
    // bytes do not suffice.
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, t, -1, out, 700, nullptr, &lost);
    if (n <= 0 || lost) return text;
    out[699] = 0;
    return out;
}

// Windows passes atoms and resource identifiers as values up to 0xFFFF in place of pointers; these
// must not be read as text.
bool pointer_text(LPARAM p) { return (ULONG_PTR)p > 0xFFFF; }
// LPSTR_TEXTCALLBACKA is a marker telling the control to ask its parent for the text, not an
// address.
bool item_text(const char *p) { return (ULONG_PTR)p > 0xFFFF && p != LPSTR_TEXTCALLBACKA; }

// Sends the wide form of a list-view, column or tab message: a copy of the record with
// its text pointer replaced by the UTF-16 text.
LRESULT send_wide_record(HWND window, UINT wide_msg, WPARAM wp, const void *record, size_t size, size_t text_at,
                         const wchar_t *text)
{
    // Sized to hold any of the three records. The ANSI and wide forms have the same layout and
    // differ only in the type of the text pointer, so the bytes can be copied as they are.
    alignas(8) unsigned char copy[sizeof(LVITEMW) + sizeof(LVCOLUMNW) + sizeof(TCITEMW)];
    std::memcpy(copy, record, size);
    // Copies the pointer, not the characters, so text must stay alive until SendMessageW returns.
    std::memcpy(copy + text_at, &text, sizeof text);
    return SendMessageW(window, wide_msg, wp, (LPARAM)copy);
}

// An owner-drawn list or combo without its strings bit stores the parameter as item data, so it
// must not be read as text. Other lists and combos hold strings.
bool has_strings(HWND window, LONG owner_draw_bits, LONG strings_bit)
{
    LONG style = GetWindowLongA(window, GWL_STYLE);
    return !(style & owner_draw_bits) || (style & strings_bit);
}

}  // namespace

// ---- Wrappers ---------------------------------------------------------------------------

int is_translatable_text_window(HWND window)
{
    char cls[32];
    class_of(window, cls, sizeof cls);
    return is_translatable_text_class(cls);
}

HWND create_window_tr(DWORD ex_style, const char *class_name, const char *title, DWORD style, int x, int y, int w,
                      int h, HWND parent, HMENU menu, HINSTANCE instance, void *param)
{
    // A class may be given as an atom, which has no name to compare; such windows get neither
    // translation nor mirroring.
    bool by_name = (ULONG_PTR)class_name > 0xFFFF;
    // The title of an edit control is its contents, so it is passed on untranslated.
    if (by_name && !same_nocase(class_name, "EDIT") && std::strncmp(class_name, "RichEdit", 8) != 0)
        title = translated(title);
    if (by_name && tr_layout_rtl) {
        // -1 means no owner. For an owned window this becomes 1 or 0 as the owner's top-level
        // window is mirrored or not; the walk upwards is needed because the parent given may be a
        // child control.
        int owner_top = -1;
        if (parent && !(style & WS_CHILD)) {
            HWND top = parent;
            while (top && (GetWindowLongA(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
            if (top) owner_top = (GetWindowLongA(top, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) ? 1 : 0;
        }
        ex_style |= tr_rtl_ex_style(class_name, style, parent != nullptr, owner_top);
    }
    return CreateWindowExA(ex_style, class_name, title, style, x, y, w, h, parent, menu, instance, param);
}

BOOL set_window_text_tr(HWND window, const char *text)
{
    if (!text || !is_translatable_text_window(window)) return SetWindowTextA(window, text);
    // Texts over 300 bytes go through tr_lines instead of one lookup. Its result is heap memory,
    // or null for no change, and can be freed once the window has taken its copy.
    if (std::strlen(text) > 300 && tr_catalogue_active) {
        char *lines = tr_lines(text);
        BOOL done = set_text(window, lines ? lines : text);
        std::free(lines);
        return done;
    }
    return set_text(window, translated(text));
}

BOOL set_dlg_item_text_tr(HWND dialog, int id, const char *text)
{
    HWND control = GetDlgItem(dialog, id);
    // Left to Windows, so a missing control gives the caller the usual failure result and error
    // code.
    if (!control) return SetDlgItemTextA(dialog, id, text);
    return set_window_text_tr(control, text);
}

// Handles the messages that carry a text. A case that does not apply breaks out to the plain send
// at the end, so the control receives the caller's parameters unchanged.
LRESULT send_message_tr(HWND window, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_SETTEXT:
        if (tr_catalogue_active && pointer_text(lp) && is_translatable_text_window(window)) {
            const char *t = translated((const char *)lp);
            if (non_ascii(t)) {
                Wide w;
                if (const wchar_t *wt = w.of(t)) return SendMessageW(window, WM_SETTEXT, wp, (LPARAM)wt);
            }
            return SendMessageA(window, msg, wp, (LPARAM)t);
        }
        break;
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_FINDSTRING:
    case CB_SELECTSTRING:
    case CB_FINDSTRINGEXACT:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_SELECTSTRING:
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: {
        // The message range tells combos from list boxes, whose owner-draw and strings styles are
        // different bits.
        bool combo = msg >= CB_GETEDITSEL && msg <= CB_MSGMAX;
        if (!tr_catalogue_active || (ULONG_PTR)lp < 0x10000) break;
        if (combo ? !has_strings(window, CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE, CBS_HASSTRINGS)
                  : !has_strings(window, LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE, LBS_HASSTRINGS))
            break;
        // Searches are translated as well as additions, because the list holds translated items
        // and the English text would miss them.
        const char *t = translated((const char *)lp);
        if (msg == CB_ADDSTRING || msg == CB_INSERTSTRING || msg == LB_ADDSTRING || msg == LB_INSERTSTRING)
            t = ansi_copy(t);
        return SendMessageA(window, msg, wp, (LPARAM)t);
    }
    case LVM_SETITEMA:
    case LVM_INSERTITEMA:
    case LVM_SETITEMTEXTA: {
        const LVITEMA *item = (const LVITEMA *)lp;
        // LVM_SETITEMTEXTA ignores the mask, so LVIF_TEXT is only required of the other two
        // messages.
        if (!item || !item_text(item->pszText) || (msg != LVM_SETITEMTEXTA && !(item->mask & LVIF_TEXT))) break;
        const char *t = translated(item->pszText);
        char cls[32];
        class_of(window, cls, sizeof cls);
        // Does not depend on an active catalogue: an untranslated item with UTF-8 text also goes
        // wide, or it would be read in the ANSI code page.
        if (std::strcmp(cls, "SysListView32") == 0 && (non_ascii(item->pszText) || non_ascii(t))) {
            Wide w;
            if (const wchar_t *wt = w.of(t)) {
                UINT wide_msg = msg == LVM_SETITEMA      ? LVM_SETITEMW
                                : msg == LVM_INSERTITEMA ? LVM_INSERTITEMW
                                                         : LVM_SETITEMTEXTW;
                return send_wide_record(window, wide_msg, wp, item, sizeof *item, offsetof(LVITEMA, pszText), wt);
            }
        }
        if (t == item->pszText) break;
        // The text is swapped in a copy, so the caller's record keeps its own pointer.
        LVITEMA copy = *item;
        copy.pszText = (LPSTR)t;
        return SendMessageA(window, msg, wp, (LPARAM)&copy);
    }
    case LVM_SETCOLUMNA:
    case LVM_INSERTCOLUMNA: {
        const LVCOLUMNA *col = (const LVCOLUMNA *)lp;
        if (!tr_catalogue_active || !col || !(col->mask & LVCF_TEXT) || !item_text(col->pszText)) break;
        Wide w;
        if (const wchar_t *wt = w.of(translated(col->pszText)))
            return send_wide_record(window, msg == LVM_SETCOLUMNA ? LVM_SETCOLUMNW : LVM_INSERTCOLUMNW, wp, col,
                                    sizeof *col, offsetof(LVCOLUMNA, pszText), wt);
        break;
    }
    case TCM_SETITEMA:
    case TCM_INSERTITEMA: {
        const TCITEMA *tab = (const TCITEMA *)lp;
        if (!tr_catalogue_active || !tab || !(tab->mask & TCIF_TEXT) || !item_text(tab->pszText)) break;
        Wide w;
        if (const wchar_t *wt = w.of(translated(tab->pszText)))
            return send_wide_record(window, msg == TCM_SETITEMA ? TCM_SETITEMW : TCM_INSERTITEMW, wp, tab, sizeof *tab,
                                    offsetof(TCITEMA, pszText), wt);
        break;
    }
    case TTM_ADDTOOLA:
    case TTM_SETTOOLINFOA:
    case TTM_UPDATETIPTEXTA: {
        const TTTOOLINFOA *info = (const TTTOOLINFOA *)lp;
        char cls[32];
        class_of(window, cls, sizeof cls);
        // cbSize differs between versions of the structure. A smaller one is accepted and the rest
        // of the copy stays zero; a larger one would overrun the copy and is passed through
        // untouched.
        if (!tr_catalogue_active || !info || info->cbSize > sizeof(TTTOOLINFOA) || !item_text(info->lpszText) ||
            std::strcmp(cls, "tooltips_class32") != 0)
            break;
        TTTOOLINFOA copy = {};
        std::memcpy(&copy, info, info->cbSize);
        copy.lpszText =
            (LPSTR)(std::strchr(info->lpszText, '\n') ? multi_line_tip(info->lpszText) : tr(info->lpszText));
        return SendMessageA(window, msg, wp, (LPARAM)&copy);
    }
    case SB_SETTEXTA: {
        char cls[32];
        class_of(window, cls, sizeof cls);
        // Only text with non-ASCII bytes is handled here; pure ASCII goes on unchanged.
        if (!pointer_text(lp) || !non_ascii((const char *)lp) || !same_nocase(cls, STATUSCLASSNAMEA)) break;
        Wide w;
        const wchar_t *wt = w.of(translated((const char *)lp));
        if (wt) return SendMessageW(window, SB_SETTEXTW, wp, (LPARAM)wt);
        break;
    }
    default: break;
    }
    return SendMessageA(window, msg, wp, lp);
}

LRESULT send_dlg_item_message_tr(HWND dialog, int id, UINT msg, WPARAM wparam, LPARAM lparam)
{
    HWND control = GetDlgItem(dialog, id);
    return control ? send_message_tr(control, msg, wparam, lparam) : 0;
}

namespace {

BOOL menu_call(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char *text, bool insert)
{
    char out[300];
    // For owner-drawn, bitmap and separator items the last parameter is item data, a handle or
    // unused, so it is neither translated nor read. The menu copies a string item's text, so the
    // local buffer suffices.
    bool string_item = text && !(flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP));
    if (string_item) {
        tr_menu_text(text, out);
        text = out;
    }
    if (string_item && non_ascii(text)) {
        Wide w;
        if (const wchar_t *t = w.of(text))
            return insert ? InsertMenuW(menu, position, flags, id, t) : AppendMenuW(menu, flags, id, t);
    }
    return insert ? InsertMenuA(menu, position, flags, id, text) : AppendMenuA(menu, flags, id, text);
}

}  // namespace

BOOL append_menu_tr(HMENU menu, UINT flags, UINT_PTR id, const char *text)
{
    return menu_call(menu, 0, flags, id, text, false);
}

BOOL insert_menu_tr(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char *text)
{
    return menu_call(menu, position, flags, id, text, true);
}

BOOL set_menu_item_info_tr(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFOA *info)
{
    // Without MIIM_FTYPE the type is not being set, and the item is taken to be a string. The text
    // is not translated here; callers pass the final wording.
    bool string_type = !(info->fMask & MIIM_FTYPE) || plain_string_item(info->fType);
    if ((info->fMask & MIIM_STRING) && string_type && non_ascii(info->dwTypeData)) {
        Wide w;
        if (const wchar_t *t = w.of(info->dwTypeData)) {
            MENUITEMINFOW copy;
            std::memcpy(&copy, info, sizeof copy);
            copy.cbSize = sizeof copy;
            copy.dwTypeData = (LPWSTR)t;
            return SetMenuItemInfoW(menu, item, by_position, &copy);
        }
    }
    return SetMenuItemInfoA(menu, item, by_position, info);
}

BOOL get_menu_item_info_tr(HMENU menu, UINT item, BOOL by_position, MENUITEMINFOA *info)
{
    // Queries that want no text, or only its length, have no buffer to convert into and go
    // straight to Windows.
    if (!(info->fMask & MIIM_STRING) || !info->dwTypeData || info->cch <= 1)
        return GetMenuItemInfoA(menu, item, by_position, info);
    char *out = info->dwTypeData;
    int size = (int)info->cch;
    wchar_t text[700];
    MENUITEMINFOW w = {};
    std::memcpy(&w, info, sizeof w);
    w.cbSize = sizeof w;
    // Also asks for the type, since only that tells whether the returned data is text.
    w.fMask |= MIIM_FTYPE;
    w.dwTypeData = text;
    w.cch = 699;
    if (!GetMenuItemInfoW(menu, item, by_position, &w)) return FALSE;
    UINT mask = info->fMask;
    // Copies all returned fields back, then restores the caller's size, mask and buffer pointer;
    // otherwise dwTypeData would point at the local array after the return.
    std::memcpy(info, &w, sizeof w);
    info->cbSize = sizeof *info;
    info->fMask = mask;
    info->dwTypeData = out;
    if (!plain_string_item(w.fType)) {
        out[0] = 0;
        info->cch = 0;
    } else {
        text[699] = 0;
        utf8_of(text, out, size);
        // Counts UTF-8 bytes in the caller's buffer, not characters.
        info->cch = (UINT)std::strlen(out);
    }
    return TRUE;
}

int get_menu_string_tr(HMENU menu, UINT item, char *out, int size, UINT flags)
{
    if (!out || size <= 1) return GetMenuStringA(menu, item, out, size, flags);
    wchar_t text[700];
    int n = GetMenuStringW(menu, item, text, 699, flags);
    if (n <= 0) {
        out[0] = 0;
        return n;
    }
    utf8_of(text, out, size);
    // The length is that of the UTF-8 text as stored, after any cut to size.
    return (int)std::strlen(out);
}

BOOL text_out_tr(HDC dc, int x, int y, const char *text, int count)
{
    // A replacement is zero-terminated, so its own length takes the place of count; the original
    // may have no terminator.
    if (const char *t = tr_for_text_out(text, count)) {
        text = t;
        count = (int)std::strlen(t);
    }
    Wide w;
    const wchar_t *t = count > 0 && non_ascii_n(text, (size_t)count) ? w.of_n(text, (size_t)count) : nullptr;
    return t ? TextOutW(dc, x, y, t, (int)wcslen(t)) : TextOutA(dc, x, y, text, count);
}

int draw_text_tr(HDC dc, const char *text, int length, RECT *rect, UINT format)
{
    if (const char *t = tr_for_draw_text(text, length)) {
        text = t;
        length = -1;
    }
    // A negative length means a zero-terminated text, as in DrawText itself. The wide copy is
    // terminated, so it can be drawn with -1.
    size_t n = !text ? 0 : length < 0 ? std::strlen(text) : (size_t)length;
    Wide w;
    const wchar_t *t = non_ascii_n(text, n) ? w.of_n(text, n) : nullptr;
    return t ? DrawTextW(dc, t, -1, rect, format) : DrawTextA(dc, text, length, rect, format);
}

// Measures the text as given. Unlike text_out_tr and draw_text_tr it does not translate, so the
// caller must pass the text that will be shown.
BOOL text_extent_tr(HDC dc, const char *text, int count, SIZE *size)
{
    Wide w;
    const wchar_t *t = count > 0 && non_ascii_n(text, (size_t)count) ? w.of_n(text, (size_t)count) : nullptr;
    return t ? GetTextExtentPoint32W(dc, t, (int)wcslen(t), size) : GetTextExtentPoint32A(dc, text, count, size);
}

// ---- Menus ----------------------------------------------------------------------------

void fill_language_menu(HMENU menu, const char *current)
{
    // The submenu is found by its CMD_LANGUAGE_SYSTEM item, so the menu must contain that item
    // before this call.
    HMENU sub = menu ? find_language_submenu(menu) : nullptr;
    if (!sub) return;
    while (GetMenuItemCount(sub) > 0) DeleteMenu(sub, 0, MF_BYPOSITION);
    LanguageMenuItem items[LANGUAGE_MENU_ITEMS];
    // English stays checked unless tr_language_menu_items chooses another entry. An id of 0 in the
    // list stands for a separator.
    int checked = CMD_LANGUAGE_ENGLISH;
    int n = tr_language_menu_items(items, current, &checked);
    for (int i = 0; i < n; i++) {
        if (!items[i].id) AppendMenuA(sub, MF_SEPARATOR, 0, nullptr);
        else append_menu_tr(sub, MF_STRING, (UINT_PTR)items[i].id, items[i].text);
    }
    CheckMenuRadioItem(sub, CMD_LANGUAGE_SYSTEM, CMD_LANGUAGE_LAST, (UINT)checked, MF_BYCOMMAND);
}

void tr_translate_menu(HMENU menu)
{
    if (!tr_catalogue_active || !menu) return;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        MENUITEMINFOW info;
        if (!item_kind(menu, i, &info)) continue;
        if (info.hSubMenu) tr_translate_menu(info.hSubMenu);
        if (!plain_string_item(info.fType)) continue;
        wchar_t wide[700];
        if (GetMenuStringW(menu, (UINT)i, wide, 699, MF_BYPOSITION) <= 0) continue;
        char text[256];
        utf8_of(wide, text, sizeof text);
        // Recorded before the text is replaced below, and also when the translation turns out to
        // be the same.
        if (info.hSubMenu) remember_submenu(info.hSubMenu, text);
        char out[300];
        tr_menu_text(text, out);
        if (std::strcmp(out, text) == 0) continue;
        MENUITEMINFOA set = {};
        set.cbSize = sizeof set;
        // Only the string is set, so the item's id, state and submenu are kept.
        set.fMask = MIIM_STRING;
        set.dwTypeData = out;
        set_menu_item_info_tr(menu, (UINT)i, TRUE, &set);
    }
}

// The name points into the table and can change when entries are compacted or replaced, so use it
// at once. The IsMenu test rejects handles of destroyed menus.
const char *tr_submenu_english_name(HMENU menu)
{
    if (!menu || !IsMenu(menu)) return nullptr;
    for (int i = 0; i < submenu_name_count; i++)
        if (submenu_names[i].menu == menu) return submenu_names[i].english;
    return nullptr;
}

void tr_menu_apply_rtl(HMENU menu)
{
    if (!tr_layout_rtl || !menu) return;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        MENUITEMINFOW info;
        if (!item_kind(menu, i, &info)) continue;
        if (!(info.fType & MFT_RIGHTORDER)) {
            // Narrows the mask so that only the type is written back, not the submenu handle read
            // with it.
            info.fMask = MIIM_FTYPE;
            info.fType |= MFT_RIGHTORDER;
            SetMenuItemInfoW(menu, (UINT)i, TRUE, &info);
        }
        if (info.hSubMenu) tr_menu_apply_rtl(info.hSubMenu);
    }
}

// ---- Refit ----------------------------------------------------------------------------

int tr_refit_children(HWND window, int *rightmost, int is_dialog)
{
    Collected *c = (Collected *)std::calloc(1, sizeof(Collected));
    if (!c) return 0;
    collect(window, c);
    RECT client;
    GetClientRect(window, &client);
    int right = 0;
    int lowest = refit_children(c->records, c->count, client.right, c->dpi, is_dialog, &right);
    apply(c);
    std::free(c);
    if (rightmost) {
        *rightmost = right;
        tr_last_refit_bottom = lowest;
    }
    return lowest;
}

void tr_refit_window(HWND window, int is_dialog)
{
    if (refit_guard || !window) return;
    refit_guard = true;
    Collected *c = (Collected *)std::calloc(1, sizeof(Collected));
    if (c) {
        collect(window, c);
        RECT client;
        GetClientRect(window, &client);
        int right = 0;
        int lowest = refit_children(c->records, c->count, client.right, c->dpi, is_dialog, &right);
        tr_last_refit_bottom = lowest;
        int w = client.right, h = client.bottom;
        // Only a dialog with recorded children may change size; otherwise w and h stay at the
        // client size and the resize below is skipped.
        if (is_dialog && c->count)
            refit_dialog_size(c->records, c->count, client.right, client.bottom, right, lowest, &w, &h);
        apply(c);
        std::free(c);
        if (w != client.right || h != client.bottom) {
            RECT outer;
            GetWindowRect(window, &outer);
            // Adds the client growth to the outer size, so borders and title bar are kept: a
            // client width of 400 in a 416 wide window growing to 450 gives 466.
            SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + w - client.right,
                         outer.bottom - outer.top + h - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    refit_guard = false;
}

// Only measures and moves nothing. Unlike collect it includes hidden children and does not enter
// containers. Without a catalogue, window or memory the answer is 100, meaning no change.
int tr_text_width_percent(HWND window)
{
    if (!tr_catalogue_active || !window) return 100;
    Collected *c = (Collected *)std::calloc(1, sizeof(Collected));
    if (!c) return 100;
    c->dpi = screen_dpi();
    for (HWND w = GetWindow(window, GW_CHILD); w && c->count < REFIT_MAX_CHILDREN; w = GetWindow(w, GW_HWNDNEXT)) {
        RefitChild &r = c->records[c->count++];
        r = RefitChild{};
        class_of(w, r.class_name, sizeof r.class_name);
        r.style = (uint32_t)GetWindowLongA(w, GWL_STYLE);
        RECT rect;
        GetWindowRect(w, &rect);
        MapWindowPoints(nullptr, window, (POINT *)&rect, 2);
        r.rect = {rect.left, rect.top, rect.right, rect.bottom};
        r.standard = is_standard_control_class(r.class_name);
        if (r.standard) measure(w, r);
    }
    int percent = refit_text_width_percent(c->records, c->count, c->dpi);
    std::free(c);
    return percent;
}

namespace {

void dump_menu(FILE *f, HMENU menu, int depth)
{
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        char text[700] = "";
        HMENU sub = GetSubMenu(menu, i);
        UINT id = GetMenuItemID(menu, i);
        get_menu_string_tr(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
        // One line per item: depth, command id or -1 for a submenu, and the text as UTF-8. A
        // submenu's items follow its own line, one level deeper.
        std::fprintf(f, "%d %d %s\n", depth, sub ? -1 : (int)id, text);
        if (sub) dump_menu(f, sub, depth + 1);
    }
}

}  // namespace

void tr_menu_test_dump(HMENU menu)
{
    wchar_t path[600];
    // Does nothing unless the environment variable names a file. Binary mode keeps the line ends
    // as written.
    if (!menu || !GetEnvironmentVariableW(L"VANTREL_TEST_MENU_FILE", path, 600)) return;
    FILE *f = _wfopen(path, L"wb");
    if (!f) return;
    dump_menu(f, menu, 0);
    std::fclose(f);
}

void translation_bind(void)
{
    // Cleared first so that operations not set here are null. The hook is not installed now but
    // when tr_loaded_hook is called.
    tr_file_ops = TrFileOps{};
    tr_file_ops.list = list_languages;
    tr_file_ops.read = read_language_file;
    tr_file_ops.user_locale = user_locale;
    tr_loaded_hook = install_hook;
}
