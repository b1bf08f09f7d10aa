/*
 * Runs the Settings dialog from the table in settings_tabs. A page is built from its tab's rows
 * the first time it is needed, and each control made for a row gets an entry in win.rows, whose
 * index also gives the control its id. A change by the user goes through control_command and
 * row_changed, which send the row's menu command at once; settings_refresh_controls then reads the
 * program's state back into the controls. Values recorded when a page is built let Cancel send
 * commands that undo the changes. The state is kept in the single object win, which init_dialog
 * must reset and fill before the other steps run.
 */
#include "settings_window_win32.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "core/host.h"
#include "dialogs_win32.h"
#include "base/command_ids.h"
#include "scroll_area_win32.h"
#include "settings_layout.h"
#include "tab_strip_win32.h"
#include "theme.h"
#include "theme_buttons_win32.h"
#include "theme_combos_win32.h"
#include "theme_win32.h"
#include "base/translation.h"
#include "translation_win32.h"

// The callbacks into the program. Each one called in this code is tested for null first, so a
// callback left unset gives a fallback value or no action.
SettingsWindowHost settings_window_host;

namespace {

// Timer id for the short run of repeated refreshes that start_refresh_timer begins.
constexpr int REFRESH_TIMER = 91;
// Private message to the dialog. It is posted when a drop-down changes the theme or style, so the
// restyling waits until that notification is finished.
constexpr UINT RETHEME = WM_APP + 1;
// Shared by the group frames of all pages together; build_page leaves out frames beyond this
// number.
constexpr int FRAMES_MAX = 32;
// Size in bytes with the terminator, so a path holds at most 511 characters.
constexpr int PATH_TEXT = 512;

// The list's own twenty choices have indexes 0 to 19, so the hidden accent, appended after them,
// lands on index 20.
constexpr int ACCENT_HIDDEN = SETTINGS_ACCENT_HIDDEN;

// One built table row. Rows are only appended while the window is open, because the control id is
// SETTINGS_ROW_ID plus the index here and other code keeps indexes into this list.
struct Row {
    int tab;
    const SettingsEntry *entry;
    HWND label, control;
    // The value from entry_value when the row's page was first built; Cancel returns to it. It
    // stays 0 until record_first_values runs.
    int first;
};

// A titled frame that paint_page draws, since it is no control. The rectangle is in page
// coordinates before scrolling.
struct GroupFrame {
    RECT rect;
    const char *title;
    HWND page;
};

// Cleared with memset in init_dialog, so it must hold plain data only: a member with a constructor
// or owned memory would be overwritten.
struct Window {
    HWND dialog, strip, tip;
    // Null until the tab is built; build_tab uses this to tell whether there is work to do.
    HWND pages[SETTINGS_TAB_COUNT];
    int content[SETTINGS_TAB_COUNT];
    int tallest;
    // The area between the tab strip and the OK button, in the dialog's client coordinates. Every
    // page is created with this rectangle.
    RECT page_rect;
    HFONT font;
    int large, dpi, current_tab, start_tab, timer_ticks;
    int row_count;
    Row rows[SETTINGS_ROWS_MAX];
    int frame_count;
    GroupFrame frames[FRAMES_MAX];
    RECT shader_area;
    HWND shader_page, shader_box, path_box, clear_mark, browse;
    // Set while the shader box is ticked but no preset is active. Without it the next refresh
    // would untick the box and disable the path field before a path could be typed.
    int enabled_without_path;
    // The last text of the path field, kept from EN_CHANGE. It is shown again when no preset is
    // active, so unticking the shader does not lose the path.
    char path_text[PATH_TEXT];
    // Cancel compares the active preset with this and applies it again if they differ.
    char preset_at_open[PATH_TEXT];
    HWND restore_dialog;  // the Auto Resume row's second button
    HWND stick_tip;       // explains the Stick Directions item under the mouse
    int making_command;   // the row whose drop-down is being made (its items are measured then)
};
Window win;
// Keeps the answers of list_fetch between refreshes. It is cleared wherever a change may alter
// what the run-time lists offer, and when the window opens.
SettingsListCache list_cache[SETTINGS_LIST_CACHES];
int open_tab;  // the tab settings_window_open_at asked for

// Declared early because row_changed calls it when a list closes.
void stick_tip_hide(void);

// The order must follow settings_tabs: the strip's tab index is used directly as the index into
// settings_tabs and win.pages.
const char *const tab_names[SETTINGS_TAB_COUNT] = {"General", "Video", "Audio", "Input", "Emulation", "OSD"};

// Takes a size for the normal and one for the large interface. It depends on win.large and
// win.dpi, so it may only be called once init_dialog has set them.
int px(int normal, int large_size) { return settings_px(normal, large_size, win.large, win.dpi); }

// Returns 0 without a callback, so callers cannot tell a missing value from a real 0.
int host_value(const char *name)
{
    return settings_window_host.state.value ? settings_window_host.state.value(name) : 0;
}

// Turns a null into an empty string, so callers can compare the result directly. Empty means that
// no shader preset is active.
const char *preset_path(void)
{
    const char *p = settings_window_host.shader_preset ? settings_window_host.shader_preset() : nullptr;
    return p ? p : "";
}

int library_loaded(void)
{
    return settings_window_host.shader_library_loaded && settings_window_host.shader_library_loaded();
}

void apply_preset(const char *path)
{
    if (settings_window_host.shader_preset_apply) settings_window_host.shader_preset_apply(path);
}

unsigned long now_ms(void) { return settings_window_host.ticks ? settings_window_host.ticks() : GetTickCount(); }

// Both ways are direct calls, SendMessageA included, so the command's handler has returned before
// the caller goes on to refresh the controls.
void send(int command)
{
    if (settings_window_host.send_command) {
        settings_window_host.send_command(command);
        return;
    }
    HWND main = theme_host.main_window ? *theme_host.main_window : nullptr;
    if (main) SendMessageA(main, WM_COMMAND, (WPARAM)command, 0);
}

// Width of the translated text.
int text_width(const char *english, void *context)
{
    // The context is the HDC of a Measure, which must already have the right font selected. The
    // layout code gets this function as its callback.
    SIZE size = {};
    const char *shown = tr(english);
    text_extent_tr((HDC)context, shown, (int)std::strlen(shown), &size);
    return size.cx;
}

// A device context with the font selected, for measuring.
struct Measure {
    HDC dc;
    HGDIOBJ old;
    explicit Measure(HFONT font) : dc(CreateCompatibleDC(nullptr)), old(SelectObject(dc, font)) {}
    ~Measure()
    {
        // The font must be out of the device context before that is deleted; it belongs to the
        // dialog and stays in use.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
};

// The fetch function given to settings_list_cached. Without a callback the list is empty and the
// current index is 0.
int list_fetch(int command, char (*items)[SETTINGS_LIST_TEXT], int capacity, int *current)
{
    *current = 0;
    return settings_window_host.list_items ? settings_window_host.list_items(command, items, capacity, current) : 0;
}

// Gives -1 for controls that stand for no table row, such as the path field, Browse or Restore
// Dialog; control_command then goes by their id.
int row_index_of(HWND control)
{
    for (int i = 0; i < win.row_count; i++)
        if (win.rows[i].control == control) return i;
    return -1;
}

// Only built pages are searched, so -1 can also mean that the row's tab has not been opened yet.
// Group rows are passed over even if their command number matches.
int row_by_command(int command)
{
    for (int i = 0; i < win.row_count; i++)
        if (win.rows[i].entry->command == command && win.rows[i].entry->type != SETTINGS_GROUP) return i;
    return -1;
}

// --- Reading the rows -------------------------------------------------------------------

int choice_checked(const SettingsEntry *e)
{
    // Choice i has the command e->command + i, so the first checked command gives the index: if
    // command + 2 is checked the result is 2. With none checked it is -1.
    for (int c = 0; c < e->choice_count; c++)
        if (settings_command_checked(settings_window_host.state, e->command + c)) return c;
    return -1;
}

// Reduces a row to one number, read from the program and not from the control, so the first,
// current and default values of a row can be compared.
int entry_value(const Row &r)
{
    const SettingsEntry *e = r.entry;
    switch (e->type) {
    case SETTINGS_CHECK: return settings_command_checked(settings_window_host.state, e->command);
    case SETTINGS_CHOICE: {
        int c = choice_checked(e);
        // The hidden accent lies past the table's choices, so the loop in choice_checked cannot
        // find it. With 20 choices and an accent value of 20, the row's value becomes 20.
        if (c < 0 && e->command == CMD_ACCENT && host_value("accent") >= e->choice_count) c = host_value("accent");
        return c;
    }
    case SETTINGS_RENDER_FILTER:
        return settings_window_host.filter_current ? settings_window_host.filter_current() : -1;
    case SETTINGS_RUNTIME_LIST: {
        char items[SETTINGS_LIST_ITEMS][SETTINGS_LIST_TEXT];
        int current = 0;
        // Only the current index is wanted here; the item texts go into a scratch buffer.
        settings_list_cached(list_cache, list_fetch, e->command, items, &current);
        return current;
    }
    // Tells only whether a preset is active. Which one it is cannot be held in a number, so
    // revert_changes leaves this row out and compares the path itself.
    case SETTINGS_SHADER: return preset_path()[0] != 0;
    default: return 0;
    }
}

// --- Tooltips ---------------------------------------------------------------------------

void add_tooltip(HWND control, const char *text)
{
    // One tooltip window serves all controls and is made at the first call. If it cannot be made,
    // the controls simply go without tips.
    if (!control || !text || !text[0]) return;
    if (!win.tip) {
        win.tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0,
                                  0, 0, 0, win.dialog, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!win.tip) return;
        // Setting a maximum width is what makes a tooltip wrap and obey line breaks.
        SendMessageA(win.tip, TTM_SETMAXTIPWIDTH, 0, px(320, 376));
        SendMessageA(win.tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
        SendMessageA(win.tip, TTM_SETDELAYTIME, TTDT_INITIAL, 400);
        SendMessageA(win.tip, WM_SETFONT, (WPARAM)win.font, FALSE);
    }
    // Tip lines end in CR LF. A translation is looked up line by line, so the English
    // text is sent so already.
    char lines[2048];
    size_t n = 0;
    // Each pass may write two bytes and the terminator needs a third. With n at 2045 the pass
    // still runs, fills 2045 and 2046 at most, and leaves 2047 for the terminator; longer text is
    // cut.
    for (const char *p = text; *p && n + 2 < sizeof lines; p++) {
        // A line feed that already follows a carriage return gets no second one.
        if (*p == '\n' && (p == text || p[-1] != '\r')) lines[n++] = '\r';
        lines[n++] = *p;
    }
    lines[n] = 0;
    TOOLINFOA info = {};
    info.cbSize = sizeof info;
    // The tool is identified by the control's window handle, and the tooltip subclasses the
    // control to see the mouse by itself, so no mouse messages need relaying.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = win.dialog;
    info.uId = (UINT_PTR)control;
    info.lpszText = lines;
    send_message_tr(win.tip, TTM_ADDTOOLA, 0, (LPARAM)&info);
}

// The shared way to make a control: translated text, visible, in the dialog's font. Returns null
// on failure, which the callers store and the refresh code skips.
HWND child(HWND page, DWORD ex_style, const char *cls, const char *text, DWORD style, RECT r, int id)
{
    // For a child window the menu argument carries the control id.
    HWND w = create_window_tr(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, page, (HMENU)(INT_PTR)id, GetModuleHandleA(nullptr), nullptr);
    if (w) SendMessageA(w, WM_SETFONT, (WPARAM)win.font, FALSE);
    return w;
}

RECT rect_of(const SettingsRect &r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// The label is translated first and then loses its trailing colon and spaces, so "Speed:" with the
// value "Fast" gives "Speed: Fast". The value is shown as passed, so it must already be
// translated.
void option_message(const char *label, const char *value)
{
    if (!host_value("option_messages") || !settings_window_host.notify || !label) return;
    char name[96];
    std::snprintf(name, sizeof name, "%s", tr(label));
    size_t n = std::strlen(name);
    while (n && (name[n - 1] == ':' || name[n - 1] == ' ')) name[--n] = 0;
    char line[300];
    std::snprintf(line, sizeof line, "%s: %s", name, value);
    settings_window_host.notify(line);
}

// --- Building a page --------------------------------------------------------------------

int add_row(int tab, const SettingsEntry *e, HWND label, HWND control)
{
    // A full table gives -1 and stores nothing; the control then has no row and row_index_of will
    // not find it.
    if (win.row_count >= SETTINGS_ROWS_MAX) return -1;
    Row &r = win.rows[win.row_count];
    r = {tab, e, label, control, 0};
    return win.row_count++;
}

// Call this before add_row: with 5 rows stored it gives SETTINGS_ROW_ID + 5, and add_row then puts
// the row at index 5. measure_item relies on that match.
int next_id(void) { return SETTINGS_ROW_ID + win.row_count; }

void fill_choice(HWND combo, const SettingsEntry *e)
{
    // The items go in table order and the box does not sort, so an item's index is also its offset
    // from the row's first command.
    for (int c = 0; c < e->choice_count; c++) send_message_tr(combo, CB_ADDSTRING, 0, (LPARAM)e->choices[c]);
    // Added only while the hidden accent is in use, so that refresh_choice has an item 20 to
    // select.
    if (e->command == CMD_ACCENT && host_value("accent") == ACCENT_HIDDEN)
        send_message_tr(combo, CB_ADDSTRING, 0, (LPARAM) "Chaos Emerald");
}

void fill_filters(HWND combo)
{
    // "None" takes index 0, so filter f sits at index f + 1. The refresh and row_changed both
    // convert by this rule.
    send_message_tr(combo, CB_ADDSTRING, 0, (LPARAM) "None");
    int n = settings_window_host.filter_count ? settings_window_host.filter_count() : 0;
    for (int f = 0; f < n; f++) {
        const char *name = settings_window_host.filter_name ? settings_window_host.filter_name(f) : "";
        // A filter without a name still gets an empty item; leaving it out would shift the index
        // of the filters after it.
        send_message_tr(combo, CB_ADDSTRING, 0, (LPARAM)(name ? name : ""));
    }
}

void build_shader_area(HWND page, const SettingsTab &t, int shader_row, const SettingsPageLayout &layout)
{
    // The controls here are placed by fixed offsets from the corner of the area and not by the row
    // layout. The tab number for the new rows comes from win.current_tab, which build_page sets
    // for the time of the build.
    win.shader_page = page;
    win.shader_area = rect_of(layout.shader_area);
    const int L = layout.shader_area.left, T = layout.shader_area.top, R = layout.shader_area.right;
    const int column = R - L;
    int id = next_id();
    win.shader_box =
        child(page, 0, "BUTTON", "Enable Shader", BS_AUTOCHECKBOX | WS_TABSTOP,
              RECT{L + px(10, 12), T + px(18, 21), L + px(10, 12) + px(120, 141), T + px(18, 21) + px(20, 24)}, id);
    add_row(win.current_tab, &t.entries[shader_row], nullptr, win.shader_box);
    add_tooltip(win.shader_box, t.entries[shader_row].tooltip);

    // The column less its margins, the Browse button and a gap. Unscaled at normal size, a column
    // of 300 gives 300 - 20 - 30 - 6 = 244, so the field ends at 254 and the button starts at 260.
    int box_w = column - px(20, 24) - px(30, 35) - px(6, 7);
    win.path_box = child(page, WS_EX_CLIENTEDGE, "EDIT", "", ES_AUTOHSCROLL | WS_TABSTOP,
                         RECT{L + px(10, 12), T + px(44, 52), L + px(10, 12) + box_w, T + px(44, 52) + px(23, 27)},
                         SETTINGS_SHADER_PATH);
    // One less than the buffers, which need room for the terminator.
    SendMessageA(win.path_box, EM_LIMITTEXT, PATH_TEXT - 1, 0);
    // Keeps the text clear of the "x" mark that lies over the right end of the field.
    SendMessageA(win.path_box, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, px(26, 31)));
    add_tooltip(win.path_box, "The shader preset (.slangp) to run.");
    // Made without WS_VISIBLE, unlike the controls from child: shader_row_refresh shows it only
    // when there is a path to clear. SS_NOTIFY makes a static control report clicks.
    win.clear_mark = create_window_tr(0, "STATIC", "x", WS_CHILD | SS_CENTER | SS_CENTERIMAGE | SS_NOTIFY,
                                      R - px(70, 83), T + px(46, 54), px(18, 21), px(19, 22), page,
                                      (HMENU)(INT_PTR)SETTINGS_SHADER_CLEAR, GetModuleHandleA(nullptr), nullptr);
    if (win.clear_mark) {
        SendMessageA(win.clear_mark, WM_SETFONT, (WPARAM)win.font, FALSE);
        // The mark overlaps the path field, so it has to be above it in the window order.
        SetWindowPos(win.clear_mark, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    add_tooltip(win.clear_mark, "Clear the shader path (this turns the shader off).");
    win.browse = child(page, 0, "BUTTON", "...", WS_TABSTOP,
                       RECT{R - px(40, 47), T + px(43, 51), R - px(40, 47) + px(30, 35), T + px(43, 51) + px(25, 29)},
                       SETTINGS_SHADER_BROWSE);
    add_tooltip(win.browse, "Choose a shader preset file.");

    // The two rows after the shader row: Shader Parameters and Skip Render Filter.
    int button_right = L + px(10, 12);
    // Only the next two rows are looked at, and they are told apart by command. The Skip Render
    // Filter box starts where the Shader Parameters button ends, so that button's row must come
    // first for the two not to overlap.
    for (int i = shader_row + 1; i < t.count && i <= shader_row + 2; i++) {
        const SettingsEntry *e = &t.entries[i];
        if (e->command == CMD_SHADER_PARAMS) {
            Measure m(win.font);
            int w = text_width(e->label, m.dc) + px(24, 28);
            if (w < px(116, 136)) w = px(116, 136);
            // This upper limit of 55 percent comes last and wins over the minimum: in a column of
            // 200, unscaled, the limit is 110 although the minimum is 116.
            if (w > column * 11 / 20) w = column * 11 / 20;
            RECT r = {L + px(10, 12), T + px(77, 90), L + px(10, 12) + w, T + px(77, 90) + px(24, 28)};
            HWND b = child(page, 0, "BUTTON", e->label, WS_TABSTOP, r, next_id());
            if (add_row(win.current_tab, e, nullptr, b) >= 0) add_tooltip(b, e->tooltip);
            button_right = r.right;
        } else if (e->command == CMD_SHADER_SKIP_FILTER) {
            RECT r = {button_right + px(8, 9), T + px(72, 85), R - px(10, 12), T + px(72, 85) + px(34, 40)};
            HWND b = child(page, 0, "BUTTON", e->label, BS_AUTOCHECKBOX | BS_MULTILINE | BS_VCENTER | WS_TABSTOP, r,
                           next_id());
            if (add_row(win.current_tab, e, nullptr, b) >= 0) add_tooltip(b, e->tooltip);
        }
    }
}

// Lays out (and unless measuring builds) the page of a tab; returns its content height.
int build_page(int tab, int measure_only)
{
    const SettingsTab &t = settings_tabs[tab];
    const int page_w = win.page_rect.right - win.page_rect.left;
    // One layout shared by all calls and overwritten by each, so a pointer into it must not be
    // kept after the next build or measurement.
    static SettingsPageLayout layout;
    {
        Measure m(win.font);
        settings_layout_page(t, page_w, win.large, win.dpi, text_width, m.dc, &layout);
    }
    // Measuring stops here, before anything in win is changed, so grow_to_content can run it for
    // every tab.
    if (measure_only) return layout.content_height;

    // WS_EX_CONTROLPARENT lets the Tab key step into the controls on the page. Only the first tab
    // is created visible; for the others show_tab does it.
    HWND page = CreateWindowExA(WS_EX_CONTROLPARENT, "VNSettingsPage", "",
                                WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (tab == 0 ? WS_VISIBLE : 0),
                                win.page_rect.left, win.page_rect.top, page_w, win.page_rect.bottom - win.page_rect.top,
                                win.dialog, nullptr, GetModuleHandleA(nullptr), nullptr);
    win.pages[tab] = page;
    if (!page) return layout.content_height;
    // build_shader_area reads the tab from win.current_tab, so it is set for the build and put
    // back at the end. The user may still be on another tab, as when Restore Defaults builds the
    // missing pages.
    const int saved_tab = win.current_tab;
    win.current_tab = tab;

    // The closed height of the first drop-down made, used to give the Restore Dialog button the
    // same height.
    int first_combo_height = 0;
    for (int k = 0; k < layout.row_count; k++) {
        const SettingsRowPlace &p = layout.rows[k];
        const SettingsEntry *e = &t.entries[p.row];
        // Stops before making a control that could not get a row.
        if (win.row_count >= SETTINGS_ROWS_MAX) break;
        const int id = next_id();
        RECT c = rect_of(p.control);
        if (e->type == SETTINGS_CHECK) {
            HWND b = child(page, 0, "BUTTON", e->label, BS_AUTOCHECKBOX | WS_TABSTOP, c, id);
            add_row(tab, e, nullptr, b);
            add_tooltip(b, e->tooltip);
            if (e->command == CMD_AUTO_RESUME) {
                int h = first_combo_height ? first_combo_height : px(24, 28);
                int label_x = p.x + layout.label_column;
                // Lines the button up with the drop-downs if the check box ends early enough.
                // Unscaled, a column at 150 is used when the box ends at 120; if it ends at 160,
                // the button goes to 168.
                int left = label_x >= c.right + px(6, 7) ? label_x : c.right + px(8, 9);
                // Centres the button in a row 30 high: a height of 24 gives an offset of 3.
                int top = p.y + (px(30, 35) - h) / 2;
                win.restore_dialog = child(page, 0, "BUTTON", "Restore Dialog", WS_TABSTOP,
                                           RECT{left, top, p.x + p.inner_width, top + h}, SETTINGS_RESTORE_DIALOG);
                add_tooltip(win.restore_dialog,
                            "Bring back the \"Resume where you left off?\" question if you ticked \"Do not ask "
                            "again\". Grayed while the question is already switched on.");
            }
        } else if (e->type == SETTINGS_BUTTON) {
            HWND b = child(page, 0, "BUTTON", e->label, WS_TABSTOP, c, id);
            add_row(tab, e, nullptr, b);
            add_tooltip(b, e->tooltip);
        } else {
            // Without SS_NOTIFY a static control lets the mouse pass through and its tooltip would
            // not appear.
            HWND label = child(page, 0, "STATIC", e->label, SS_NOTIFY | SS_CENTERIMAGE, rect_of(p.label), -1);
            RECT list = c;
            // For a drop-down the window height covers the opened list, not the closed field.
            list.bottom = list.top + px(240, 282);
            // Windows asks for the item height while the box is being created, before add_row has
            // stored its row. measure_item then takes the command from here.
            win.making_command = e->command;
            HWND combo =
                child(page, 0, "COMBOBOX", "",
                      CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP, list, id);
            win.making_command = 0;
            add_row(tab, e, label, combo);
            add_tooltip(label, e->tooltip);
            add_tooltip(combo, e->tooltip);
            // A run-time list stays empty at this point; refresh_runtime_list fills it at the next
            // refresh.
            if (e->type == SETTINGS_CHOICE) fill_choice(combo, e);
            if (e->type == SETTINGS_RENDER_FILTER) fill_filters(combo);
            if (combo && !first_combo_height) {
                RECT r;
                GetWindowRect(combo, &r);
                first_combo_height = r.bottom - r.top;
            }
        }
    }
    // The page is stored with the frame because the frames of all pages share one array.
    for (int f = 0; f < layout.frame_count && win.frame_count < FRAMES_MAX; f++)
        win.frames[win.frame_count++] = {rect_of(layout.frames[f].rect), layout.frames[f].title, page};
    if (layout.has_shader_area)
        for (int i = 0; i < t.count; i++)
            if (t.entries[i].type == SETTINGS_SHADER) {
                build_shader_area(page, t, i, layout);
                break;
            }
    win.current_tab = saved_tab;
    return layout.content_height;
}

// --- Refreshing -------------------------------------------------------------------------

void shader_row_refresh(void)
{
    // Null until the page with the shader area has been built. After that there are three states:
    // a preset is active, the box is ticked without a preset, or the shader is off with its path
    // field disabled.
    if (!win.shader_box) return;
    const char *preset = preset_path();
    const int set = preset[0] != 0, loaded = library_loaded();
    int path_on;
    char shown[PATH_TEXT];
    if (set) {
        SendMessageA(win.shader_box, BM_SETCHECK, BST_CHECKED, 0);
        std::snprintf(shown, sizeof shown, "%s", preset);
        path_on = 1;
        EnableWindow(win.browse, loaded);
    } else {
        SendMessageA(win.shader_box, BM_SETCHECK, win.enabled_without_path ? BST_CHECKED : BST_UNCHECKED, 0);
        std::snprintf(shown, sizeof shown, "%s", win.path_text);
        path_on = win.enabled_without_path;
        // Without a preset, Browse needs both the ticked box and a loaded library.
        EnableWindow(win.browse, win.enabled_without_path && loaded);
    }
    char now[PATH_TEXT] = "";
    GetWindowTextA(win.path_box, now, sizeof now);
    // The text is set only when it differs. Setting it moves the caret and raises EN_CHANGE, which
    // would disturb typing, since the refresh timer may call this several times a second.
    if (std::strcmp(now, shown) != 0) SetWindowTextA(win.path_box, shown);
    EnableWindow(win.path_box, path_on);
    ShowWindow(win.clear_mark, path_on && shown[0] ? SW_SHOWNA : SW_HIDE);
    int skip = row_by_command(CMD_SHADER_SKIP_FILTER);
    // Skipping the render filter can be chosen only while a preset is active.
    if (skip >= 0) EnableWindow(win.rows[skip].control, set);
}

void refresh_runtime_list(const Row &r)
{
    static char items[SETTINGS_LIST_ITEMS][SETTINGS_LIST_TEXT];
    int current = 0;
    int count = settings_list_cached(list_cache, list_fetch, r.entry->command, items, &current);
    // The item buffer has no more slots than this.
    if (count > SETTINGS_LIST_ITEMS) count = SETTINGS_LIST_ITEMS;
    if ((int)SendMessageA(r.control, CB_GETCOUNT, 0, 0) != count) {
        SendMessageA(r.control, CB_RESETCONTENT, 0, 0);
        for (int i = 0; i < count; i++) send_message_tr(r.control, CB_ADDSTRING, 0, (LPARAM)items[i]);
        theme_fit_combo_dropped_width(r.control);
    }
    // An index outside the list becomes -1, which leaves the box with nothing selected.
    SendMessageA(r.control, CB_SETCURSEL, current >= 0 && current < count ? current : -1, 0);
}

// Brings one fixed drop-down in line with the program: the selected item, then whether it and its
// label are enabled.
void refresh_choice(const Row &r)
{
    const SettingsEntry *e = r.entry;
    int c = choice_checked(e);
    int count = (int)SendMessageA(r.control, CB_GETCOUNT, 0, 0);
    if (c < 0 && e->command == CMD_ACCENT) {
        int accent = host_value("accent");
        // The hidden accent is selected only if its item was added: with 21 items index 20 is
        // accepted, with 20 it is not.
        if (accent >= e->choice_count && accent < count) c = accent;
    }
    if ((int)SendMessageA(r.control, CB_GETCURSEL, 0, 0) != c) SendMessageA(r.control, CB_SETCURSEL, c, 0);
    int state = settings_command_state(settings_window_host.state, e->command);
    // A negative state leaves the control enabled. The mask is compared as a whole, so each of its
    // bits must be set for the row to be grey.
    int enabled = state < 0 || (state & SETTINGS_STATE_GREYED) != SETTINGS_STATE_GREYED;
    // The two rewind rows are also greyed while rewinding is off, whatever their own command state
    // says.
    if ((e->command == CMD_REWIND_SPEED || e->command == CMD_REWIND_SIZE_128) && !host_value("rewind_enabled"))
        enabled = 0;
    EnableWindow(r.control, enabled);
    if (r.label) EnableWindow(r.label, enabled);
    // Which scaling items look disabled depends on the renderer, as draw_item shows, so the box is
    // repainted even when its selection stays the same.
    if (e->command == CMD_SCALING_NEAREST) InvalidateRect(r.control, nullptr, TRUE);
}

}  // namespace

int settings_window_command_state(int command) { return settings_command_state(settings_window_host.state, command); }

// Call this after anything that may change a setting; it only reads the program and writes the
// controls. Setting a check or a selection by message raises no click or change notification, so
// it does not trigger row_changed. The window argument is not used.
void settings_refresh_controls(HWND)
{
    // Null until the page with the Auto Resume row is built.
    if (win.restore_dialog) EnableWindow(win.restore_dialog, host_value("resume_choice") != 0);
    for (int i = 0; i < win.row_count; i++) {
        const Row &r = win.rows[i];
        if (!r.control) continue;
        switch (r.entry->type) {
        case SETTINGS_CHECK: {
            if (r.entry->command == CMD_SHADER_SKIP_FILTER) {
                // Enabled by the shader area; the check by its own state.
                int state = settings_command_state(settings_window_host.state, r.entry->command);
                SendMessageA(r.control, BM_SETCHECK, state > 0 && (state & SETTINGS_STATE_CHECKED) ? BST_CHECKED : 0,
                             0);
                break;
            }
            int state = settings_command_state(settings_window_host.state, r.entry->command);
            // The sign is tested first because a negative number has high bits set and could pass
            // the mask test by accident.
            int checked = state > 0 && (state & SETTINGS_STATE_CHECKED);
            SendMessageA(r.control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
            EnableWindow(r.control, state < 0 || (state & SETTINGS_STATE_GREYED) != SETTINGS_STATE_GREYED);
            break;
        }
        case SETTINGS_CHOICE: refresh_choice(r); break;
        case SETTINGS_BUTTON: {
            int state = settings_command_state(settings_window_host.state, r.entry->command);
            EnableWindow(r.control, state < 0 || (state & SETTINGS_STATE_GREYED) != SETTINGS_STATE_GREYED);
            break;
        }
        case SETTINGS_RENDER_FILTER: {
            int f = settings_window_host.filter_current ? settings_window_host.filter_current() : -1;
            // No filter is -1 and selects "None" at 0; filter 4 selects item 5.
            SendMessageA(r.control, CB_SETCURSEL, f + 1, 0);
            break;
        }
        case SETTINGS_RUNTIME_LIST: refresh_runtime_list(r); break;
        default: break;
        }
    }
    // The shader row depends on the path and the library as well as on its box, so it is handled
    // apart from the loop.
    shader_row_refresh();
}

namespace {

// Starts at the first new row, so rows of pages built earlier keep the values Cancel should return
// to.
void record_first_values(int from)
{
    for (int i = from; i < win.row_count; i++) win.rows[i].first = entry_value(win.rows[i]);
}

void show_tab(int tab)
{
    for (int t = 0; t < SETTINGS_TAB_COUNT; t++)
        if (win.pages[t]) ShowWindow(win.pages[t], t == tab ? SW_SHOW : SW_HIDE);
}

// Builds a tab's page on its first showing.
void build_tab(int tab)
{
    // Returns at once for a page that already exists, so select_tab may call it on every switch.
    if (tab < 0 || tab >= SETTINGS_TAB_COUNT || win.pages[tab]) return;
    int from = win.row_count;
    win.content[tab] = build_page(tab, 0);
    if (!win.pages[tab]) return;
    scroll_area_attach(win.pages[tab], win.content[tab]);
    theme_apply_window(win.pages[tab]);
    // Fills the new run-time lists and sets the checks before the page is shown.
    settings_refresh_controls(win.dialog);
    record_first_values(from);
}

void select_tab(int tab)
{
    build_tab(tab);
    // Set before the page is shown, because paint_page uses it to find the gap under the current
    // tab.
    win.current_tab = tab;
    show_tab(tab);
    if (win.dialog) InvalidateRect(win.dialog, nullptr, FALSE);
}

void move_by(HWND control, int dx, int dy, int dw)
{
    if (!control) return;
    RECT r;
    GetWindowRect(control, &r);
    // SetWindowPos wants a child's position relative to its parent, so both corners are converted
    // from screen coordinates.
    MapWindowPoints(nullptr, GetParent(control), (POINT *)&r, 2);
    SetWindowPos(control, nullptr, r.left + dx, r.top + dy, r.right - r.left + dw, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Widens the window by dx keeping its centre; the strip widens, OK and Cancel move right.
void widen(int dx)
{
    if (dx <= 0) return;
    RECT r;
    GetWindowRect(win.dialog, &r);
    // Half of the added width goes to the left: for 101 the left edge moves by 50 and the right
    // edge by 51.
    SetWindowPos(win.dialog, nullptr, r.left - dx / 2, r.top, r.right - r.left + dx, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    move_by(win.strip, 0, 0, dx);
    move_by(GetDlgItem(win.dialog, IDOK), dx, 0, 0);
    move_by(GetDlgItem(win.dialog, IDCANCEL), dx, 0, 0);
}

int client_width(void)
{
    RECT c;
    GetClientRect(win.dialog, &c);
    return c.right;
}

int work_area_height(void)
{
    HWND main = theme_host.main_window ? *theme_host.main_window : nullptr;
    HMONITOR monitor = MonitorFromWindow(main ? main : win.dialog, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    // If the monitor cannot be read, a height of 2000 is assumed so that the window may still
    // grow.
    if (!monitor || !GetMonitorInfoA(monitor, &info)) return 2000;
    return info.rcWork.bottom - info.rcWork.top;
}

void place_pages(void)
{
    // Must run after the window has been widened and before pages are measured or built, since
    // those take their width from win.page_rect.
    RECT strip, ok;
    GetWindowRect(win.strip, &strip);
    MapWindowPoints(nullptr, win.dialog, (POINT *)&strip, 2);
    SetWindowPos(win.strip, nullptr, 0, 0, strip.right - strip.left, tab_strip_height(),
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    GetWindowRect(GetDlgItem(win.dialog, IDOK), &ok);
    MapWindowPoints(nullptr, win.dialog, (POINT *)&ok, 2);
    win.page_rect = {strip.left, strip.top + tab_strip_height(), strip.right, ok.top - px(8, 9)};
}

void grow_to_content(void)
{
    // Measures every tab up front, so the window gets one height that suits the tallest and does
    // not change size when the tab is switched.
    win.tallest = 0;
    for (int t = 0; t < SETTINGS_TAB_COUNT; t++) {
        int h = build_page(t, 1);
        if (h > win.tallest) win.tallest = h;
    }
    int room = win.page_rect.bottom - win.page_rect.top;
    if (win.tallest <= room) return;
    RECT r;
    GetWindowRect(win.dialog, &r);
    // Unscaled example: room 400 and tallest 520 ask for 120 more, but a window 600 high in a work
    // area of 680 gets only 80. The pages scroll for the rest.
    int grow = win.tallest - room, most = work_area_height() - (r.bottom - r.top);
    if (grow > most) grow = most;
    // A window already taller than the work area makes the limit negative and is left as it is.
    if (grow <= 0) return;
    SetWindowPos(win.dialog, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + grow,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    move_by(GetDlgItem(win.dialog, IDOK), 0, grow, 0);
    move_by(GetDlgItem(win.dialog, IDCANCEL), 0, grow, 0);
    win.page_rect.bottom += grow;
}

// Placed on the line of the OK button at the left edge of the pages, so it needs the final
// win.page_rect. The button is owner-drawn, and settings_dialog_proc paints it on WM_DRAWITEM.
void make_restore_button(void)
{
    RECT ok;
    GetWindowRect(GetDlgItem(win.dialog, IDOK), &ok);
    MapWindowPoints(nullptr, win.dialog, (POINT *)&ok, 2);
    int w = 0;
    {
        Measure m(win.font);
        w = text_width("Restore Defaults", m.dc) + px(18, 21) + px(16, 19);
    }
    // At least as wide as OK, even when the translated text is short.
    if (w < ok.right - ok.left) w = ok.right - ok.left;
    HWND b = child(win.dialog, 0, "BUTTON", "Restore Defaults", BS_OWNERDRAW | WS_TABSTOP,
                   RECT{win.page_rect.left, ok.top, win.page_rect.left + w, ok.bottom}, SETTINGS_RESTORE);
    add_tooltip(b, "Choose This Tab or All Tabs to put those settings back to their defaults. Controls, game "
                   "folders and cheats are kept.");
}

void init_dialog(HWND dialog)
{
    const unsigned long t0 = now_ms();
    // Removes the handles and rows of an earlier opening. It must come before anything is stored
    // in win.
    std::memset(&win, 0, sizeof win);
    settings_list_cache_clear(list_cache);
    win.dialog = dialog;
    win.strip = GetDlgItem(dialog, SETTINGS_TAB_STRIP);
    win.font = (HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0);
    // A window that uses the system font answers WM_GETFONT with null.
    if (!win.font) win.font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    win.large = theme_settings.large_ui && *theme_settings.large_ui;
    win.dpi = theme_dpi();
    win.start_tab = open_tab >= 1 && open_tab < SETTINGS_TAB_COUNT ? open_tab : 0;
    std::snprintf(win.preset_at_open, sizeof win.preset_at_open, "%s", preset_path());

    if (win.large && client_width() < 871) widen(871 - client_width());
    // Translated labels can be longer than the English ones, so the widest row of the table
    // decides whether the window has to be wider.
    if (tr_catalogue_active) {
        int widest;
        {
            Measure m(theme_modern_font(win.font));
            widest = settings_widest_row_need(text_width, m.dc, win.large, win.dpi);
        }
        int need = settings_window_width_need(widest, win.large, win.dpi, GetSystemMetrics(SM_CXSCREEN));
        if (need > client_width()) widen(need - client_width());
    }
    if (win.strip) tab_strip_set_tabs(win.strip, tab_names, SETTINGS_TAB_COUNT);
    // The order matters: the widths are now final, place_pages works out the page area from them,
    // and grow_to_content measures the tabs in that area.
    place_pages();
    grow_to_content();

    int tab = win.start_tab;
    win.current_tab = tab;
    // Calls build_page and not build_tab, because the theme, the refresh and the first values
    // follow below once for the whole dialog.
    win.content[tab] = build_page(tab, 0);
    if (win.pages[tab]) scroll_area_attach(win.pages[tab], win.content[tab]);
    make_restore_button();
    if (win.strip) tab_strip_select(win.strip, tab);
    show_tab(tab);
    const unsigned long t1 = now_ms();
    theme_apply_window(dialog);
    const unsigned long t2 = now_ms();
    settings_refresh_controls(dialog);
    record_first_values(0);
    const unsigned long t3 = now_ms();
    log_printf("Settings: window made in %lu ms (the controls %lu, the theme %lu, the lists and values %lu)", t3 - t0,
               t1 - t0, t2 - t1, t3 - t2);
    // Comes last because the size of the window has only now been settled.
    center_on_owner_monitor(dialog);
}

// --- Cancel and Restore Defaults ---------------------------------------------------------

void revert_changes(void)
{
    // Static to keep a large array off the stack.
    static SettingsRowValue values[SETTINGS_ROWS_MAX];
    int n = 0;
    for (int i = 0; i < win.row_count; i++) {
        const Row &r = win.rows[i];
        if (r.entry->type == SETTINGS_SHADER) continue;
        // All values are collected before a command is sent, since one command may change what
        // another row reads. The last field, the default, plays no part in Cancel and is 0.
        values[n++] = {r.entry, r.first, entry_value(r), 0};
    }
    int commands[SETTINGS_ROWS_MAX];
    int count = settings_revert_commands(values, n, commands, SETTINGS_ROWS_MAX);
    for (int k = 0; k < count; k++) send(commands[k]);
    // Comes after the commands and applies the preset only if it changed, so an unchanged shader
    // is not loaded again.
    if (std::strcmp(preset_path(), win.preset_at_open) != 0) apply_preset(win.preset_at_open);
}

// The values use the same indexes as win.rows. Rows that are neither a check box nor a fixed
// choice keep 0.
struct Defaults {
    int tab;  // -1 all
    int values[SETTINGS_ROWS_MAX];
};

bool row_affected(const Row &r, int tab) { return tab < 0 || r.tab == tab; }

// Run through with_defaults, it reads the rows with the same functions as usual, so it notes
// whatever state is in force during that call. No separate list of defaults is needed here.
void note_defaults(void *context)
{
    Defaults *d = (Defaults *)context;
    for (int i = 0; i < win.row_count; i++) {
        const Row &r = win.rows[i];
        if (!row_affected(r, d->tab)) continue;
        if (r.entry->type == SETTINGS_CHECK) {
            d->values[i] = settings_command_checked(settings_window_host.state, r.entry->command);
        } else if (r.entry->type == SETTINGS_CHOICE) {
            int c = choice_checked(r.entry);
            // A row with no checked choice counts as its first choice.
            d->values[i] = c < 0 ? 0 : c;
        }
    }
}

}  // namespace

// Puts one tab back to its defaults, or all tabs when the number is negative. After the question
// it builds the pages that are still missing, notes the defaults, and sends the commands that lead
// from the current values to them.
void settings_restore_defaults(HWND, int tab)
{
    if (!win.dialog) return;
    const char *text = tab < 0 ? "Put every setting in this window back to its default?\n\nYour controls, game folders "
                                 "and cheats are kept."
                               : "Put every setting on this tab back to its default?\n\nThe other tabs are left as "
                                 "they are.";
    if (show_message_box(win.dialog, text, tab < 0 ? "Restore Defaults" : "Restore Tab Defaults",
                         MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Stops drawing while pages are built and values change. Each path from here must reach the
    // call with null below, or the window would stay frozen.
    LockWindowUpdate(win.dialog);
    // Rows exist only for built pages, so a tab that was not opened yet would otherwise be left
    // out.
    for (int t = 0; t < SETTINGS_TAB_COUNT; t++)
        if (!win.pages[t]) {
            int from = win.row_count;
            win.content[t] = build_page(t, 0);
            if (win.pages[t]) {
                // build_page creates the first tab's page visible, so it must be hidden here if
                // another tab is current.
                ShowWindow(win.pages[t], t == win.current_tab ? SW_SHOW : SW_HIDE);
                scroll_area_attach(win.pages[t], win.content[t]);
                theme_apply_window(win.pages[t]);
                settings_refresh_controls(win.dialog);
                record_first_values(from);
            }
        }
    static Defaults d;
    std::memset(&d, 0, sizeof d);
    d.tab = tab;
    const int theme_before = host_value("theme_mode"), style_before = host_value("ui_style");
    // Without the callback the current state is noted as the default, for the check boxes and
    // fixed choices.
    if (settings_window_host.with_defaults) settings_window_host.with_defaults(note_defaults, &d);
    else note_defaults(&d);

    static SettingsRowValue values[SETTINGS_ROWS_MAX];
    int n = 0;
    for (int i = 0; i < win.row_count; i++) {
        const Row &r = win.rows[i];
        if (!row_affected(r, tab)) continue;
        if (r.entry->type == SETTINGS_SHADER) {
            // The default of the shader row is no preset. It is applied directly, since no command
            // stands for it.
            if (preset_path()[0]) apply_preset("");
            continue;
        }
        // The defaults are found by row index i, while values is packed by n: if row 0 is not
        // affected, row 1 goes into values[0] with d.values[1].
        values[n++] = {r.entry, r.first, entry_value(r), d.values[i]};
    }
    int commands[SETTINGS_ROWS_MAX];
    int count = settings_restore_commands(values, n, commands, SETTINGS_ROWS_MAX);
    for (int k = 0; k < count; k++) send(commands[k]);
    // Sent and not posted, so the restyling is done before the window is unlocked and redrawn.
    if (host_value("theme_mode") != theme_before || host_value("ui_style") != style_before)
        SendMessageA(win.dialog, RETHEME, 0, 0);
    settings_refresh_controls(win.dialog);
    LockWindowUpdate(nullptr);
    RedrawWindow(win.dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

namespace {

void restore_menu(void)
{
    HWND button = GetDlgItem(win.dialog, SETTINGS_RESTORE);
    RECT r;
    GetWindowRect(button, &r);
    HMENU menu = CreatePopupMenu();
    append_menu_tr(menu, MF_STRING, 1, "This Tab");
    append_menu_tr(menu, MF_STRING, 2, "All Tabs");
    // The result is the item's id. When the menu is dismissed it matches neither 1 nor 2 and
    // nothing happens.
    int chosen = show_popup_menu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom);
    DestroyMenu(menu);
    if (chosen == 1) settings_restore_defaults(win.dialog, win.current_tab);
    if (chosen == 2) settings_restore_defaults(win.dialog, -1);
}

// --- Changes by the user -------------------------------------------------------------

void start_refresh_timer(void)
{
    // Refreshes 16 times at 250 ms, about four seconds, so a state that settles only after a
    // command has returned still reaches the controls. Starting again resets the count and reuses
    // the same timer.
    win.timer_ticks = 0;
    SetTimer(win.dialog, REFRESH_TIMER, 250, nullptr);
}

void item_text(HWND combo, int index, char *out, int size)
{
    out[0] = 0;
    LRESULT n = SendMessageA(combo, CB_GETLBTEXTLEN, index, 0);
    // The length excludes the terminator, so with a size of 64 a text of 63 fits and one of 64 is
    // refused. The output is then the empty string set above.
    if (n == CB_ERR || n >= size) return;
    SendMessageA(combo, CB_GETLBTEXT, index, (LPARAM)out);
}

void shader_box_clicked(void)
{
    // A check box of this style has already toggled itself when the click arrives, so this is the
    // new state.
    int ticked = SendMessageA(win.shader_box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (ticked && !library_loaded()) {
        // The shader cannot be turned on without its library. The reason is shown, and the refresh
        // below unticks the box again.
        char text[660] = "";
        if (settings_window_host.shader_load_error) settings_window_host.shader_load_error(text, sizeof text);
        show_message_box(win.dialog, text, "Enable Shader", MB_OK | MB_ICONINFORMATION);
        win.enabled_without_path = 0;
    } else if (ticked) {
        char path[PATH_TEXT] = "";
        GetWindowTextA(win.path_box, path, sizeof path);
        // A path left in the field from before is applied at once; with an empty field the box
        // stays ticked and waits for one.
        if (path[0]) apply_preset(path);
        else win.enabled_without_path = 1;
    } else {
        win.enabled_without_path = 0;
        apply_preset("");
    }
    settings_refresh_controls(win.dialog);
    start_refresh_timer();
}

// Handles the notifications of all row controls. Check boxes, buttons and the shader box are
// finished in the switch; the code after it deals with drop-downs.
void row_changed(int index, int code)
{
    Row &r = win.rows[index];
    const SettingsEntry *e = r.entry;
    // These rows may change what the run-time lists contain, so the stored answers are dropped
    // before the refresh below asks again.
    if (e->type == SETTINGS_RUNTIME_LIST || e->command == CMD_AUDIO_BACKEND || e->command == CMD_FULLSCREEN_MODE)
        settings_list_cache_clear(list_cache);
    switch (e->type) {
    case SETTINGS_CHECK:
        if (code != BN_CLICKED) return;
        send(e->command);
        settings_refresh_controls(win.dialog);
        // Read after the refresh, so the message tells the state the program really took and not
        // merely what was clicked.
        option_message(e->label, SendMessageA(r.control, BM_GETCHECK, 0, 0) == BST_CHECKED ? tr("On") : tr("Off"));
        return;
    case SETTINGS_SHADER:
        if (code == BN_CLICKED) shader_box_clicked();
        return;
    case SETTINGS_BUTTON:
        if (code != BN_CLICKED) return;
        // The command may open a window of its own. Settings is disabled until it returns, so the
        // user cannot change rows in the meantime, and is then brought to the front again.
        EnableWindow(win.dialog, FALSE);
        send(e->command);
        EnableWindow(win.dialog, TRUE);
        SetForegroundWindow(win.dialog);
        settings_refresh_controls(win.dialog);
        return;
    default: break;
    }
    if (code == CBN_CLOSEUP) stick_tip_hide();
    if (code != CBN_SELCHANGE) return;
    int c = (int)SendMessageA(r.control, CB_GETCURSEL, 0, 0);
    char text[SETTINGS_LIST_TEXT * 2];
    if (e->type == SETTINGS_RUNTIME_LIST) {
        if (c >= 0) send(e->command + c);
        settings_refresh_controls(win.dialog);
        if (c >= 0) {
            item_text(r.control, c, text, sizeof text);
            option_message(e->label, text);
        }
        return;
    }
    if (c < 0) return;
    // With renderer 0 the items 0 to 3 are allowed. draw_item greys the later ones by the same
    // limit, so the two tests must be changed together.
    if (e->command == CMD_SCALING_NEAREST && c > 3 && host_value("renderer") == 0) {
        refresh_choice(r);  // Bicubic and above need a graphics card renderer
        return;
    }
    // Item 0 is "None" and item 1 gives CMD_RENDER_FILTER_FIRST, the command of filter 0. Other
    // rows add the index to their first command, so the hidden accent sends command + 20.
    int command = e->type == SETTINGS_RENDER_FILTER
                      ? (c == 0 ? CMD_RENDER_FILTER_NONE : CMD_RENDER_FILTER_FIRST - 1 + c)
                      : e->command + c;
    send(command);
    if (e->command == CMD_THEME_SYSTEM || e->command == CMD_STYLE_CLASSIC) PostMessageA(win.dialog, RETHEME, 0, 0);
    settings_refresh_controls(win.dialog);
    item_text(r.control, c, text, sizeof text);
    option_message(e->label, text);
}

// Row controls are found by their handle. What remains are the extra controls without a row, which
// are told apart by id.
void control_command(HWND control, int id, int code)
{
    int index = row_index_of(control);
    if (index < 0) settings_list_cache_clear(list_cache);
    if (index >= 0) {
        row_changed(index, code);
        return;
    }
    if (id == SETTINGS_SHADER_PATH) {
        char text[PATH_TEXT] = "";
        GetWindowTextA(win.path_box, text, sizeof text);
        if (code == EN_KILLFOCUS) {
            // A typed path is applied when the field loses the focus, and only if the box is
            // ticked and the path is new; otherwise each visit to the field would load the shader
            // again.
            if (SendMessageA(win.shader_box, BM_GETCHECK, 0, 0) == BST_CHECKED && text[0] &&
                std::strcmp(text, preset_path()) != 0)
                apply_preset(text);
        } else if (code == EN_CHANGE) {
            std::snprintf(win.path_text, sizeof win.path_text, "%s", text);
            ShowWindow(win.clear_mark, IsWindowEnabled(win.path_box) && text[0] ? SW_SHOWNA : SW_HIDE);
            // Returns without a refresh, as this runs for every character typed.
            return;
        } else {
            return;
        }
    } else if (id == SETTINGS_SHADER_CLEAR && code == STN_CLICKED) {
        apply_preset("");
        win.path_text[0] = 0;
        SetWindowTextA(win.path_box, "");
        // Keeps the box ticked and the field enabled after clearing, so the user can type another
        // path at once. It must be set before the refresh, and the field must be enabled before it
        // can take the focus.
        win.enabled_without_path = 1;
        settings_refresh_controls(win.dialog);
        start_refresh_timer();
        SetFocus(win.path_box);
        return;
    } else if (id == SETTINGS_SHADER_BROWSE && code == BN_CLICKED) {
        EnableWindow(win.dialog, FALSE);
        send(CMD_SHADER_PRESET);
        EnableWindow(win.dialog, TRUE);
        SetForegroundWindow(win.dialog);
    } else if (id == SETTINGS_RESTORE_DIALOG && code == BN_CLICKED) {
        if (settings_window_host.resume_ask_again) settings_window_host.resume_ask_again();
    } else {
        return;
    }
    // Reached after a path was left, Browse, or Restore Dialog; the other cases have returned
    // above.
    settings_refresh_controls(win.dialog);
    start_refresh_timer();
}

void retheme(void)
{
    theme_apply_window(win.dialog);
    for (int i = 0; i < win.row_count; i++) {
        const Row &r = win.rows[i];
        if (r.label == nullptr || !r.control) continue;  // the drop-downs have labels
        // SWP_FRAMECHANGED makes the drop-down work out its border again, which may differ between
        // themes; a repaint alone would not do that.
        SetWindowPos(r.control, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        InvalidateRect(r.control, nullptr, TRUE);
    }
    RedrawWindow(win.dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

// --- Painting ----------------------------------------------------------------------------

COLORREF group_pen_color(void) { return theme_is_dark() ? theme_tint_color(0x555555) : 0xCDCDCD; }

// Writes the title over the top line of a frame. The background band hides the line behind the
// text and a little to each side.
void frame_caption(HDC dc, const RECT &rect, const char *title, HFONT font, COLORREF patch, COLORREF text, int left,
                   int spare)
{
    if (!title) return;
    HGDIOBJ old = SelectObject(dc, font ? font : (HFONT)GetStockObject(DEFAULT_GUI_FONT));
    SIZE size = {};
    const char *shown = tr(title);
    text_extent_tr(dc, shown, (int)std::strlen(shown), &size);
    // Centres the text on the line: with the top at 100 and a text height of 16 it runs from 92 to
    // 108.
    int y = rect.top - size.cy / 2;
    RECT band = {rect.left + left - spare, y, rect.left + left + size.cx + spare, y + size.cy};
    HBRUSH brush = CreateSolidBrush(patch);
    FillRect(dc, &band, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    text_out_tr(dc, rect.left + left, y, title, (int)std::strlen(title));
    SelectObject(dc, old);
}

// The null brush leaves the inside untouched, so what is already painted there stays.
void round_frame(HDC dc, const RECT &rect, int corner)
{
    HPEN pen = CreatePen(PS_SOLID, 1, group_pen_color());
    HGDIOBJ old_pen = SelectObject(dc, pen), old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, corner, corner);
    // The old objects go back first, because a pen must not be deleted while it is selected.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

// Paints the background and the outer line at fixed positions, then the group frames shifted by
// the scroll position. The controls paint themselves.
void paint_page(HWND page, HDC dc)
{
    SettingsColors colors;
    settings_colors(&colors);
    RECT client;
    GetClientRect(page, &client);
    HBRUSH back = CreateSolidBrush(colors.page);
    FillRect(dc, &client, back);
    DeleteObject(back);

    // The outline runs round the page and joins the current tab.
    int gap_left = 0, gap_right = 0;
    if (win.strip) {
        HDC strip_dc = GetDC(win.strip);
        HGDIOBJ old = SelectObject(strip_dc, win.font);
        // The gap for the current tab begins after the tabs before it. With widths 60 and 70 and
        // the second tab current, it runs from 62 to 132.
        int x = 2;
        for (int t = 0; t < win.current_tab; t++) x += tab_strip_tab_width(win.strip, strip_dc, t);
        gap_left = x;
        gap_right = x + tab_strip_tab_width(win.strip, strip_dc, win.current_tab);
        SelectObject(strip_dc, old);
        ReleaseDC(win.strip, strip_dc);
    }
    HPEN pen = CreatePen(PS_SOLID, 1, colors.frame);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    // Goes down the left side, along the bottom, up the right side and back to the gap, then draws
    // the piece of the top line left of the gap.
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 0, client.bottom - 1);
    LineTo(dc, client.right - 1, client.bottom - 1);
    LineTo(dc, client.right - 1, 0);
    LineTo(dc, gap_right, 0);
    MoveToEx(dc, gap_left, 0, nullptr);
    LineTo(dc, 0, 0);
    SelectObject(dc, old_pen);
    DeleteObject(pen);

    POINT origin;
    // The frame rectangles ignore scrolling, so the origin moves instead. It is put back at the
    // end because the device context belongs to the caller.
    OffsetViewportOrgEx(dc, -scroll_area_x(page), -scroll_area_y(page), &origin);
    const int corner = px(6, 7), left = px(12, 14), spare = px(4, 5);
    for (int f = 0; f < win.frame_count; f++) {
        if (win.frames[f].page != page) continue;
        round_frame(dc, win.frames[f].rect, corner);
        frame_caption(dc, win.frames[f].rect, win.frames[f].title, win.font, colors.page, colors.selected_text, left,
                      spare);
    }
    if (page == win.shader_page) {
        round_frame(dc, win.shader_area, corner);
        frame_caption(dc, win.shader_area, "Shaders", win.font, colors.page, colors.selected_text, left, spare);
    }
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

// Colour rows: a swatch before the item text.
int swatch_color(int command, int index, COLORREF *out)
{
    // Returns 0 for rows without colours, and draw_item then leaves the item to the theme.
    if (command == CMD_ACCENT) {
        *out = theme_accent_preview_color(index);
        return 1;
    }
    if (command != CMD_BORDER_COLOR && command != CMD_FONT_COLOR && command != CMD_CROSSHAIR_COLOR) return 0;
    return settings_window_host.choice_color && settings_window_host.choice_color(command, index, out);
}

// Indexed by the item number of the Stick Directions list, so the order must match that row's
// choices.
const char *const stick_explanations[] = {
    "Each direction is compared with the deadzone on its own, so a small push off a straight line already adds "
    "a second direction (up becomes up and left). The way the program has always worked.",
    "Up, down, left and right get wide zones and the diagonals narrow ones: a stick that drifts a little still "
    "runs straight (Sonic does not roll or crouch by accident).",
    "All eight directions get the same share of the circle: a balanced choice for games that use diagonals as "
    "much as straight lines.",
    "The diagonals get wide zones and the straight directions narrow ones: up-right, down-left and so on are easy "
    "to hit, for games that need diagonals.",
};

// The tracking tip beside the open Stick Directions list, explaining the selected item.
void stick_tip_show(const DRAWITEMSTRUCT *di)
{
    // The item number is unsigned, so this also turns away -1, which stands for no item.
    if (di->itemID >= sizeof stick_explanations / sizeof stick_explanations[0]) return;
    // The draw structure names the drop-down itself; the window of the opened list is reached
    // through its device context.
    HWND list = WindowFromDC(di->hDC);
    if (!list) return;
    if (!win.stick_tip) {
        win.stick_tip =
            CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0,
                            0, win.dialog, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!win.stick_tip) return;
        SendMessageA(win.stick_tip, TTM_SETMAXTIPWIDTH, 0, px(300, 353));
        SendMessageA(win.stick_tip, WM_SETFONT, (WPARAM)win.font, FALSE);
        TOOLINFOA info = {};
        info.cbSize = sizeof info;
        // A tracking tip at an absolute place: the code positions and shows it, not the mouse.
        info.uFlags = TTF_TRACK | TTF_ABSOLUTE;
        info.hwnd = win.dialog;
        info.lpszText = (LPSTR) "";
        SendMessageA(win.stick_tip, TTM_ADDTOOLA, 0, (LPARAM)&info);
    }
    // The tool is recognised by the dialog's handle and an id of 0, so these must stay the same as
    // when it was added.
    TOOLINFOA info = {};
    info.cbSize = sizeof info;
    info.hwnd = win.dialog;
    info.lpszText = (LPSTR)stick_explanations[di->itemID];
    send_message_tr(win.stick_tip, TTM_UPDATETIPTEXTA, 0, (LPARAM)&info);
    RECT list_rect;
    GetWindowRect(list, &list_rect);
    POINT at = {0, di->rcItem.top};
    ClientToScreen(list, &at);
    // Placed just right of the list, level with the item.
    SendMessageA(win.stick_tip, TTM_TRACKPOSITION, 0, MAKELPARAM(list_rect.right + px(8, 9), at.y));
    SendMessageA(win.stick_tip, TTM_TRACKACTIVATE, TRUE, (LPARAM)&info);
}

void stick_tip_hide(void)
{
    // The tip is only hidden and serves again for the next item; it is destroyed with the dialog.
    if (!win.stick_tip) return;
    TOOLINFOA info = {};
    info.cbSize = sizeof info;
    info.hwnd = win.dialog;
    SendMessageA(win.stick_tip, TTM_TRACKACTIVATE, FALSE, (LPARAM)&info);
}

// Paints one drop-down item and returns nonzero when it was drawn. Most items go to the theme; the
// special cases are disabled scaling items, crosshair shapes and colour swatches.
int draw_item(DRAWITEMSTRUCT *di)
{
    if (di->CtlType != ODT_COMBOBOX) return 0;
    int index = row_index_of(di->hwndItem);
    if (index < 0 || di->itemID == (UINT)-1) return theme_draw_combo_item(di);
    const SettingsEntry *e = win.rows[index].entry;
    const bool field = (di->itemState & ODS_COMBOBOXEDIT) != 0;
    // Changes a copy, so the item looks disabled and not highlighted while the caller's structure
    // stays as it was.
    if (e->command == CMD_SCALING_NEAREST && host_value("renderer") == 0 && di->itemID > 3) {
        DRAWITEMSTRUCT copy = *di;
        copy.itemState = (copy.itemState & ~ODS_SELECTED) | ODS_DISABLED;
        return theme_draw_combo_item(&copy);
    }
    // The list redraws an item as selected when the mouse or the keys reach it, so this drawing
    // call doubles as the signal to show its explanation.
    if (e->command == CMD_STICK_SHAPE && !field && (di->itemState & ODS_SELECTED)) stick_tip_show(di);
    if (e->command == CMD_CROSSHAIR_SHAPE) {
        int drawn = theme_draw_combo_item(di);
        if (!field && settings_window_host.crosshair_draw) {
            // The preview sits at the right end and is centred: unscaled, a box of 26 in an item
            // 30 high leaves 2 above and below.
            const int box = px(26, 31), right = di->rcItem.right - px(4, 5);
            settings_window_host.crosshair_draw(di->hDC, right - box, (di->rcItem.top + di->rcItem.bottom - box) / 2,
                                                box, (int)di->itemID);
        }
        return drawn;
    }
    COLORREF swatch;
    if (!swatch_color(e->command, (int)di->itemID, &swatch) || (field && *theme_settings.ui_style == 1))
        return theme_draw_combo_item(di);
    const bool dark = theme_is_dark() != 0, disabled = (di->itemState & ODS_DISABLED) != 0;
    // The closed field can also be marked as selected but is not painted in the accent colour.
    const bool selected = (di->itemState & ODS_SELECTED) && !field;
    COLORREF back, text;
    if (selected) {
        back = theme_accent_color();
        text = dark ? RGB(255, 255, 255) : GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else if (dark) {
        back = theme_tint_color(0x2D2D2D);
        text = 0xE0E0E0;
    } else {
        back = GetSysColor(COLOR_WINDOW);
        text = GetSysColor(COLOR_WINDOWTEXT);
    }
    // Comes after the choice of colours so that it overrides the text and the swatch in both
    // themes.
    if (disabled) {
        text = GetSysColor(COLOR_GRAYTEXT);
        swatch = 0x808080;
    }
    HBRUSH b = CreateSolidBrush(back);
    FillRect(di->hDC, &di->rcItem, b);
    DeleteObject(b);
    const int w = px(16, 19), h = px(10, 12), x = di->rcItem.left + px(5, 6);
    const int y = (di->rcItem.top + di->rcItem.bottom - h) / 2;
    RECT box = {x, y, x + w, y + h};
    b = CreateSolidBrush(swatch);
    FillRect(di->hDC, &box, b);
    DeleteObject(b);
    b = CreateSolidBrush(theme_tint_color(dark ? 0x909090 : 0x606060));
    FrameRect(di->hDC, &box, b);
    DeleteObject(b);
    char label[SETTINGS_LIST_TEXT * 2];
    item_text(di->hwndItem, (int)di->itemID, label, sizeof label);
    RECT tr_rect = di->rcItem;
    tr_rect.left = box.right + px(6, 7);
    SetBkMode(di->hDC, TRANSPARENT);
    SetTextColor(di->hDC, text);
    // DT_NOPREFIX shows an ampersand in the text as it is and not as an underline.
    DrawTextA(di->hDC, label, -1, &tr_rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    return 1;
}

int measure_item(MEASUREITEMSTRUCT *mi)
{
    if (mi->CtlType != ODT_COMBOBOX) return 0;
    int command = win.making_command;
    // During creation the new id is SETTINGS_ROW_ID + row_count, one past the stored rows, so
    // nothing matches and making_command is used.
    for (int i = 0; i < win.row_count; i++)
        if (SETTINGS_ROW_ID + i == (int)mi->CtlID) command = win.rows[i].entry->command;
    // Item -1 means the closed field, which keeps the usual height. Only the items of the opened
    // list are higher, to hold the shape preview.
    if (command == CMD_CROSSHAIR_SHAPE) mi->itemHeight = mi->itemID == (UINT)-1 ? px(18, 21) : px(30, 35);
    else mi->itemHeight = px(18, 21);
    return 1;
}

HBRUSH control_color(HDC dc, HWND control)
{
    if ((control == win.path_box || control == win.clear_mark) && theme_is_dark())
        return theme_ctl_brush_color(dc, theme_tint_color(0x2D2D2D), 0);
    // In the light theme the mark takes the window colour, so it blends in with the path field it
    // lies on.
    if (control == win.clear_mark) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return GetSysColorBrush(COLOR_WINDOW);
    }
    HBRUSH brush = theme_ctlcolor(dc, control);
    // Without a brush from the theme the normal system colours are used.
    if (brush) return brush;
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return GetSysColorBrush(COLOR_BTNFACE);
}

// The seventh quick right click on Accent Color shows and chooses the hidden accent.
void accent_right_click(HWND combo)
{
    int index = row_index_of(combo);
    if (index < 0 || win.rows[index].entry->command != CMD_ACCENT) return;
    if (!settings_window_host.accent_right_click || !settings_window_host.accent_right_click()) return;
    // With only the 20 normal items the hidden one is still missing; with 21 it must not be added
    // twice.
    if (SendMessageA(combo, CB_GETCOUNT, 0, 0) < ACCENT_HIDDEN + 1)
        send_message_tr(combo, CB_ADDSTRING, 0, (LPARAM) "Chaos Emerald");
    SendMessageA(combo, CB_SETCURSEL, ACCENT_HIDDEN, 0);
    // Selecting by message raises no CBN_SELCHANGE, so the change is handed on here to send the
    // command.
    row_changed(index, CBN_SELCHANGE);
}

void close_with_revert(void)
{
    // Used by Cancel and the close button. It needs the rows and their first values, so it runs
    // before the dialog ends.
    revert_changes();
    EndDialog(win.dialog, IDCANCEL);
}

}  // namespace

void draw_group_frame(HDC dc, HWND window, const RECT *rect, const char *title)
{
    if (!dc || !rect) return;
    // Reads the size settings directly and does not use px, because win holds valid values only
    // once the Settings window has been opened.
    const int large = theme_settings.large_ui && *theme_settings.large_ui, dpi = theme_dpi();
    auto s = [&](int n, int l) { return settings_px(n, l, large, dpi); };
    round_frame(dc, *rect, s(6, 7));
    HFONT font = window ? (HFONT)SendMessageA(window, WM_GETFONT, 0, 0) : nullptr;
    const bool dark = theme_is_dark() != 0;
    frame_caption(dc, *rect, title, font, dark ? theme_tint_color(0x202020) : GetSysColor(COLOR_BTNFACE),
                  dark ? theme_tint_color(0xF0F0F0) : GetSysColor(COLOR_WINDOWTEXT), s(12, 14), s(4, 5));
}

// The window procedure of the pages. They are the parents of the row controls and therefore
// receive their notifications, which are passed to the dialog to be handled in one place.
LRESULT CALLBACK settings_page_proc(HWND page, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    // All drawing happens here; returning 1 tells Windows that the background is done.
    case WM_ERASEBKGND: paint_page(page, (HDC)wp); return 1;
    case WM_PRINTCLIENT: paint_page(page, (HDC)wp); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint sends WM_ERASEBKGND where needed, and the pair marks the area as painted.
        // Without it WM_PAINT would come again and again.
        BeginPaint(page, &ps);
        EndPaint(page, &ps);
        return 0;
    }
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_NOTIFY:
        if (win.dialog) return SendMessageA(win.dialog, msg, wp, lp);
        break;
    // The message comes up from the control that was right-clicked, and wp is that control's
    // handle.
    case WM_CONTEXTMENU: accent_right_click((HWND)wp); return 0;
    }
    return DefWindowProcA(page, msg, wp, lp);
}

INT_PTR CALLBACK settings_dialog_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: init_dialog(dialog); return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wp), code = HIWORD(wp);
        if (id == SETTINGS_TAB_STRIP && code == TAB_STRIP_CHANGED) {
            // The strip keeps the index of its selected tab in its user data.
            select_tab((int)GetWindowLongPtrA(win.strip, GWLP_USERDATA));
            return TRUE;
        }
        if (id == IDOK && code == BN_CLICKED) {
            // Nothing is left to apply, because each change took effect when it was made.
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        // The notification code is not checked: the Escape key arrives with this id too.
        if (id == IDCANCEL) {
            close_with_revert();
            return TRUE;
        }
        if (id == SETTINGS_RESTORE && code == BN_CLICKED) {
            restore_menu();
            return TRUE;
        }
        // A page control's id is only mapped through its row, never passed on.
        if (lp) control_command((HWND)lp, id, code);
        return TRUE;
    }
    case WM_CLOSE: close_with_revert(); return TRUE;
    case WM_TIMER:
        if (wp != REFRESH_TIMER) return FALSE;
        settings_refresh_controls(dialog);
        // Ends the refreshes after the sixteenth tick.
        if (++win.timer_ticks >= 16) KillTimer(dialog, REFRESH_TIMER);
        return TRUE;
    case RETHEME: retheme(); return TRUE;
    case WM_DRAWITEM: {
        DRAWITEMSTRUCT *di = (DRAWITEMSTRUCT *)lp;
        if (di->CtlType == ODT_BUTTON && di->CtlID == SETTINGS_RESTORE) {
            theme_draw_push_button(di);
            return TRUE;
        }
        // A dialog procedure hands back the result of a message through DWLP_MSGRESULT; its own
        // return value only says that the message was handled.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, draw_item(di));
        return TRUE;
    }
    case WM_MEASUREITEM: SetWindowLongPtrA(dialog, DWLP_MSGRESULT, measure_item((MEASUREITEMSTRUCT *)lp)); return TRUE;
    case WM_NOTIFY: {
        NMHDR *h = (NMHDR *)lp;
        if (h->code == NM_CUSTOMDRAW) {
            char cls[32] = "";
            GetClassNameA(h->hwndFrom, cls, sizeof cls);
            if (lstrcmpiA(cls, TRACKBAR_CLASSA) == 0) {
                SetWindowLongPtrA(dialog, DWLP_MSGRESULT,
                                  theme_trackbar_custom_draw((NMCUSTOMDRAW *)lp, CDRF_DODEFAULT));
                return TRUE;
            }
        }
        return FALSE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    // The colour messages are an exception to that rule: the brush itself is the return value.
    case WM_CTLCOLORLISTBOX: return (INT_PTR)control_color((HDC)wp, (HWND)lp);
    case WM_DESTROY:
        KillTimer(dialog, REFRESH_TIMER);
        if (win.tip) DestroyWindow(win.tip);
        if (win.stick_tip) DestroyWindow(win.stick_tip);
        win.tip = win.stick_tip = nullptr;
        // The dialog gets this message before its children are destroyed. From here on the pages
        // no longer forward to it, and settings_restore_defaults does nothing.
        win.dialog = nullptr;
        return FALSE;
    }
    return FALSE;
}

void settings_window_register_classes(void)
{
    WNDCLASSA wc = {};
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpfnWndProc = settings_page_proc;
    wc.lpszClassName = "VNSettingsPage";
    RegisterClassA(&wc);
    // The same structure serves for both classes; only the procedure and the name change.
    // Registering them again at a later opening just fails and leaves the existing classes in
    // place.
    wc.lpfnWndProc = tab_strip_proc;
    wc.lpszClassName = "VNSettingsTabs";
    RegisterClassA(&wc);
}

INT_PTR settings_window_open_at(HWND owner, int tab)
{
    settings_window_register_classes();
    // Kept outside win, which init_dialog clears before it reads this. A number out of range opens
    // the first tab.
    open_tab = tab >= 1 && tab < SETTINGS_TAB_COUNT ? tab : 0;
    const int large = theme_settings.large_ui && *theme_settings.large_ui;
    // The template for the large interface has the next resource number. The call returns only
    // after the dialog has closed, so the lines below run afterwards.
    INT_PTR result = run_tool_dialog(SETTINGS_TEMPLATE + (large ? 1 : 0), owner, settings_dialog_proc);
    open_tab = 0;
    if (settings_window_host.menu_refresh) settings_window_host.menu_refresh();
    return result;
}

INT_PTR settings_window_open(HWND owner) { return settings_window_open_at(owner, 0); }
