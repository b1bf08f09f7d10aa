// The Shader Preset Browser and the Shader Parameters window.
#include "shader_windows_win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_settings.h"
#include "base/notify.h"
#include "base/paths.h"
#include "shader_commands.h"
#include "shader_host.h"
#include "shader_presets.h"
#include "base/text_nocase.h"
#include "ui/dialogs_win32.h"
#include "ui/theme.h"
#include "ui/theme_win32.h"
#include "base/translation.h"
#include "ui/translation_win32.h"
#include "video_output.h"

namespace {

// Runs two dialogs that change the shader while the picture is showing. In the browser a selection
// starts a short timer, its expiry loads the preset, and a successful load is committed to the
// menus, rows and status; Cancel loads the preset from the opening again. The parameters dialog
// writes each slider move straight to the loaded shader and keeps the opening values for Cancel.
// Each dialog keeps its state in one global, reset in WM_INITDIALOG. Changes the program makes to
// a list send the same notices as the user's, so flags in that state mark them to be ignored.
constexpr UINT_PTR PICK_TIMER = 1;

int large_ui(void) { return theme_settings.large_ui && *theme_settings.large_ui; }

// Null becomes an empty string, which this window uses for "no shader".
void copy_path(char (&out)[512], const char *path) { std::snprintf(out, sizeof out, "%s", path ? path : ""); }

// One column as wide as the list less a vertical scroll bar, full-row selection.
void setup_list(HWND list)
{
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT rc;
    GetClientRect(list, &rc);
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH;
    // Both windows call this before adding rows, so the width leaves room for the scroll bar that
    // a long list brings up later.
    column.cx = rc.right - rc.left - GetSystemMetrics(SM_CXVSCROLL) - 2;
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, (LPARAM)&column);
}

// Gives -1 when no row is selected.
int selected_row(HWND list) { return (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); }

// The list sends LVN_ITEMCHANGED before this returns, so callers that must not react to it set
// their guard first.
void select_row(HWND list, int row)
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item);
    SendMessageA(list, LVM_ENSUREVISIBLE, (WPARAM)row, FALSE);
}

void insert_row(HWND list, int row, const char *text, LPARAM param)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = (char *)text;
    // Holds the index of the entry or parameter, which differs from the row number once a filter
    // hides rows.
    item.lParam = param;
    send_message_tr(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
}

void filter_of(HWND dialog, int edit, ShaderFilter *f)
{
    char text[SHADER_FILTER_TEXT] = "";
    GetDlgItemTextA(dialog, edit, text, sizeof text);
    shader_filter_parse(text, f);
}

// A newly selected row of a list-view change notice.
bool newly_selected(const NMLISTVIEW *n)
{
    // The same notice also comes for focus changes and for rows losing the selection; only the
    // change from unselected to selected counts.
    return n->hdr.code == LVN_ITEMCHANGED && (n->uChanged & LVIF_STATE) && (n->uNewState & LVIS_SELECTED) &&
           !(n->uOldState & LVIS_SELECTED) && n->iItem >= 0;
}

// ---- the Shader Preset Browser ------------------------------------------------------------

struct Browser {
    HWND dialog, list;
    ShaderPresetEntry *entries;  // SHADER_PRESETS_MAX, for the open window
    int *row_entry;              // the entry each row shows
    int count, rows;
    char folder[512];
    // in_use is the committed preset, opening the one Cancel returns to, and picked the one last
    // loaded; picked is empty for none.
    char in_use[512], opening[512], picked[512];
    // Set to 0 when both a pick and the return to in_use failed to load; OK and Cancel then load a
    // preset again before closing.
    int applied;
    int pending;  // 0 none, 1 a selection waits for its timer, -1 the program changes the selection
};
Browser B;

// The lister given to shader_preset_scan. Its find handle stays open while visit goes down into
// subfolders, so one handle is open for each level.
int list_folder(const char *pattern, void (*visit)(void *, const ShaderFolderItem &), void *context)
{
    FindDataA fd;
    void *find = path_find_first(pattern, &fd);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        ShaderFolderItem item = {};
        std::snprintf(item.name, sizeof item.name, "%s", fd.file_name);
        item.is_folder = (fd.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        item.is_link = (fd.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        visit(context, item);
    } while (path_find_next(find, &fd));
    FindClose((HANDLE)find);
    return 1;
}

void browser_message(const char *text) { set_dlg_item_text_tr(B.dialog, SHADER_BROWSER_MESSAGE, text); }

void browser_in_use_line(void)
{
    char name[512], text[600];
    shader_preset_in_use_name(B.in_use, B.folder, name, sizeof name);
    format_string(text, sizeof text, "In use: %s", name);
    set_dlg_item_text_tr(B.dialog, SHADER_BROWSER_IN_USE, text);
    // Parameters can be opened only with a loaded preset that has some.
    EnableWindow(GetDlgItem(B.dialog, SHADER_BROWSER_PARAMETERS), B.applied && B.picked[0] && shader_param_count() > 0);
}

void browser_row_text(int row)
{
    char text[300];
    shader_preset_row_text(B.entries[B.row_entry[row]], B.in_use, text, sizeof text);
    LVITEMA item = {};
    item.pszText = text;
    send_message_tr(B.list, LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
}

void browser_fill(void)
{
    ShaderFilter f;
    filter_of(B.dialog, SHADER_BROWSER_SEARCH, &f);
    // Deleting and selecting rows below sends change notices; -1 keeps browser_proc from starting
    // the timer for them. The old value comes back at the end, so a waiting pick still counts as
    // waiting.
    int pending = B.pending;
    B.pending = -1;
    // Drawing is off while the rows are rebuilt, as there can be thousands; it has to be turned on
    // again before the list is invalidated.
    SendMessageA(B.list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(B.list, LVM_DELETEALLITEMS, 0, 0);
    B.rows = 0;
    int pick = -1;
    for (int i = 0; i < B.count; i++) {
        if (!shader_filter_matches(f, B.entries[i].name, sizeof B.entries[i].name - 1)) continue;
        char text[300];
        shader_preset_row_text(B.entries[i], B.in_use, text, sizeof text);
        insert_row(B.list, B.rows, text, i);
        // Ties the row to its entry; with a filter on, row 0 may show entry 40.
        B.row_entry[B.rows] = i;
        if (B.picked[0] && same_nocase(B.entries[i].path, B.picked)) pick = B.rows;
        B.rows++;
    }
    SendMessageA(B.list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(B.list, nullptr, TRUE);
    // The picked preset is selected again if the filter still shows it; otherwise no row is
    // selected.
    if (pick >= 0) select_row(B.list, pick);
    B.pending = pending;
}

// The picked preset becomes the one in use: menus, rows, status and picture follow.
void browser_commit(void)
{
    menu_refresh_and_save();
    char old[512];
    // The old path is kept so that both rows can be rewritten: one loses its "(in use)" mark and
    // the other gains it.
    copy_path(old, B.in_use);
    copy_path(B.in_use, B.picked);
    for (int row = 0; row < B.rows; row++) {
        const char *path = B.entries[B.row_entry[row]].path;
        if ((old[0] && same_nocase(path, old)) || (B.in_use[0] && same_nocase(path, B.in_use))) browser_row_text(row);
    }
    if (B.in_use[0]) {
        char name[260];
        shader_preset_short_name(B.in_use, name, sizeof name);
        notify("Shader: %s", name);
    } else {
        notify("Shader: None");
    }
    browser_in_use_line();
    video_redraw_now();
}

void browser_stop_timer(void)
{
    KillTimer(B.dialog, PICK_TIMER);
    // Only a waiting pick is cleared; -1 belongs to a list change in progress and stays.
    if (B.pending == 1) B.pending = 0;
}

// Loads the selected row's preset and commits it if it differs from the one in use. Reached from
// the timer, or directly when OK or Parameters cannot wait for it.
void browser_apply_pick(void)
{
    // A window timer repeats until it is killed, so without this the preset would be loaded again
    // at each interval.
    browser_stop_timer();
    int row = selected_row(B.list);
    // A search typed since the selection may have left no row selected.
    if (row < 0 || row >= B.rows) return;
    const ShaderPresetEntry &e = B.entries[B.row_entry[row]];
    HCURSOR cursor = SetCursor(LoadCursorA(nullptr, (LPCSTR)IDC_WAIT));
    char error[SHADER_ERROR_TEXT];
    B.applied = shader_preset_try_apply(e.path, error, sizeof error);
    if (B.applied) {
        copy_path(B.picked, e.path);
        browser_message("");
    } else {
        char text[SHADER_ERROR_TEXT + 64];
        format_string(text, sizeof text, "Could not load it: %s", error);
        browser_message(text);
        // After a failed load the preset in use is loaded again, so the picture keeps its shader.
        // If that fails too, picked is emptied and applied stays 0.
        if (shader_preset_try_apply(B.in_use, nullptr, 0)) {
            copy_path(B.picked, B.in_use);
            B.applied = 1;
        } else {
            B.picked[0] = 0;
        }
    }
    SetCursor(cursor);
    browser_in_use_line();
    // After a return to the old preset, picked equals in_use, so nothing is committed and the
    // error message stays.
    if (B.applied && !same_nocase(B.picked, B.in_use)) browser_commit();
}

void browser_ok(void)
{
    // A selection whose timer has not expired yet is loaded now, so a quick OK does not lose it.
    if (B.pending == 1) browser_apply_pick();
    if (!B.applied) {
        shader_preset_try_apply(B.in_use, nullptr, 0);
        menu_refresh_and_save();
    }
    EndDialog(B.dialog, IDOK);
}

void browser_cancel(void)
{
    browser_stop_timer();
    // Reloads only when another preset was committed or none could be loaded; a pick still waiting
    // for its timer is simply dropped.
    if (!same_nocase(B.in_use, B.opening) || !B.applied) {
        shader_preset_try_apply(B.opening, nullptr, 0);
        menu_refresh_and_save();
    }
    EndDialog(B.dialog, IDCANCEL);
}

void browser_none(void)
{
    browser_stop_timer();
    shader_preset_try_apply(nullptr, nullptr, 0);
    B.picked[0] = 0;
    B.applied = 1;
    browser_message("");
    int pending = B.pending;
    // Keeps the notices from clearing the selection from being treated as a pick.
    B.pending = -1;
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    // Row -1 addresses all rows; the state is 0 under the LVIS_SELECTED mask, so the selection is
    // cleared.
    SendMessageA(B.list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&item);
    B.pending = pending;
    browser_in_use_line();
    // picked is empty here, so the commit makes "no shader" the one in use. When that was already
    // so, there is nothing to commit.
    if (B.in_use[0]) browser_commit();
}

const DialogTooltip browser_tips[] = {
    {SHADER_BROWSER_SEARCH,
     "Search:", "Type part of a preset's name. Several words narrow the list: every word has to be in the name."},
    {SHADER_BROWSER_LIST, nullptr,
     "The presets (.slangp) of the Shaders folder and the folders below it. The one you pick is used on the running "
     "game at once."},
    {SHADER_BROWSER_OPEN_FOLDER, nullptr, "Open the Shaders folder in Explorer, to add presets."},
    {IDOK, nullptr, "Close the window and keep the preset in use."},
    {SHADER_BROWSER_PARAMETERS, nullptr, "Change the picked preset's own settings while it runs."},
    {SHADER_BROWSER_NONE, nullptr, "Switch shaders off."},
    {IDCANCEL, nullptr, "Close the window and put back the preset that was in use when it opened."},
};

void browser_open(HWND dialog)
{
    B = Browser{};
    B.dialog = dialog;
    B.list = GetDlgItem(dialog, SHADER_BROWSER_LIST);
    B.entries = (ShaderPresetEntry *)std::calloc(SHADER_PRESETS_MAX, sizeof *B.entries);
    B.row_entry = (int *)std::calloc(SHADER_PRESETS_MAX, sizeof *B.row_entry);
    // The two arrays are used together, so if one allocation fails the other is freed too. The
    // count then stays 0, and no row reads them.
    if (!B.entries || !B.row_entry) {
        std::free(B.entries);
        std::free(B.row_entry);
        B.entries = nullptr;
        B.row_entry = nullptr;
    }
    std::snprintf(B.folder, sizeof B.folder, "%s", path_resolve("Shaders"));
    copy_path(B.in_use, app_settings.shader_preset_path);
    copy_path(B.opening, B.in_use);
    copy_path(B.picked, B.in_use);
    B.applied = 1;
    theme_apply_window(dialog);
    setup_list(B.list);
    // One less than the buffer filter_of reads into, which leaves room for the terminator.
    SendDlgItemMessageA(dialog, SHADER_BROWSER_SEARCH, EM_LIMITTEXT, SHADER_FILTER_TEXT - 1, 0);
    if (B.entries) B.count = shader_preset_scan(B.folder, B.entries, SHADER_PRESETS_MAX, list_folder);
    char text[700];
    if (B.count) format_string(text, sizeof text, "%d presets in %s", B.count, B.folder);
    else
        format_string(text, sizeof text, "No presets (.slangp files) found in %s\nPut the slang-shaders folders there.",
                      B.folder);
    browser_message(text);
    browser_fill();
    browser_in_use_line();
    dialog_create_tooltips(dialog, browser_tips, (int)(sizeof browser_tips / sizeof browser_tips[0]));
}

INT_PTR CALLBACK browser_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG: browser_open(dialog); return TRUE;
    case WM_TIMER:
        if (wparam == PICK_TIMER) browser_apply_pick();
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR *n = (const NMHDR *)lparam;
        if (n->idFrom != SHADER_BROWSER_LIST) return FALSE;
        if (newly_selected((const NMLISTVIEW *)lparam) && B.pending != -1) {
            B.pending = 1;
            // Setting the same timer id again restarts it, so moving through the list with the
            // arrow keys loads only the preset where the selection rests.
            SetTimer(dialog, PICK_TIMER, SHADER_BROWSER_PICK_MS, nullptr);
        } else if (n->code == NM_DBLCLK && ((const NMITEMACTIVATE *)lparam)->iItem >= 0 && selected_row(B.list) >= 0) {
            browser_ok();
        }
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case SHADER_BROWSER_SEARCH:
            if (HIWORD(wparam) == EN_CHANGE) browser_fill();
            return TRUE;
        case IDOK:
            // Enter in the search box arrives as IDOK; it moves to the list instead of closing the
            // window.
            if (GetFocus() == GetDlgItem(dialog, SHADER_BROWSER_SEARCH)) SetFocus(B.list);
            else browser_ok();
            return TRUE;
        case IDCANCEL: browser_cancel(); return TRUE;
        case SHADER_BROWSER_NONE: browser_none(); return TRUE;
        case SHADER_BROWSER_PARAMETERS:
            // A waiting pick is loaded first, so the parameters shown belong to the selected
            // preset.
            if (B.pending == 1) browser_apply_pick();
            if (shader_param_count() > 0) shader_params_dialog_open(dialog);
            browser_in_use_line();
            return TRUE;
        case SHADER_BROWSER_OPEN_FOLDER:
            ShellExecuteA(dialog, "open", B.folder, nullptr, nullptr, SW_SHOWNORMAL);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE: browser_cancel(); return TRUE;
    case WM_DESTROY:
        KillTimer(dialog, PICK_TIMER);
        std::free(B.entries);
        std::free(B.row_entry);
        B.entries = nullptr;
        B.row_entry = nullptr;
        // With both counts at 0, no loop touches the freed arrays.
        B.count = B.rows = 0;
        return FALSE;
    }
    return (INT_PTR)theme_ctlcolor_message(msg, wparam, lparam);
}

// ---- the Shader Parameters window ---------------------------------------------------------

struct Params {
    HWND dialog, list;
    // Index of the parameter the slider controls, not its row in the filtered list.
    int current;
    int opening_count;
    // Values at the opening, by parameter index, for Cancel. The parameter count must not exceed
    // SHADER_PARAMS_MAX.
    float opening[SHADER_PARAMS_MAX];
    // 1 while params_fill rebuilds the list; selection notices are ignored meanwhile.
    int filling;
};
Params P;

void params_value_text(const ShaderParameter &p)
{
    char text[48];
    std::snprintf(text, sizeof text, "%g", (double)p.value);
    set_dlg_item_text_tr(P.dialog, SHADER_PARAMS_VALUE, text);
}

void params_slider(void)
{
    const ShaderParameter *p = shader_param_get(P.current);
    HWND bar = GetDlgItem(P.dialog, SHADER_PARAMS_SLIDER);
    EnableWindow(bar, p != nullptr);
    // With no parameter at the current index the slider is disabled and keeps its last range.
    if (!p) return;
    ShaderSlider s = shader_slider_for(*p, p->value);
    SendMessageA(bar, TBM_SETRANGEMIN, FALSE, 0);
    SendMessageA(bar, TBM_SETRANGEMAX, TRUE, s.max);
    SendMessageA(bar, TBM_SETPAGESIZE, 0, s.page);
    SendMessageA(bar, TBM_SETLINESIZE, 0, s.line);
    // Sent after the range, because a trackbar limits the position to the range it has at that
    // moment.
    SendMessageA(bar, TBM_SETPOS, TRUE, s.position);
    params_value_text(*p);
}

void params_fill(void)
{
    ShaderFilter f;
    filter_of(P.dialog, SHADER_PARAMS_SEARCH, &f);
    P.filling = 1;
    SendMessageA(P.list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(P.list, LVM_DELETEALLITEMS, 0, 0);
    int rows = 0, current_row = -1, first = -1;
    for (int i = 0; i < shader_param_count(); i++) {
        const ShaderParameter &p = *shader_param_get(i);
        if (!shader_param_matches(p, f)) continue;
        char text[200];
        shader_param_row_text(p, text, sizeof text);
        insert_row(P.list, rows, text, i);
        if (first < 0) first = i;
        if (i == P.current) current_row = rows;
        rows++;
    }
    SendMessageA(P.list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(P.list, nullptr, TRUE);
    // If the filter hides the current parameter, the first one shown takes its place. With no rows
    // at all the current one stays, and the slider still controls it.
    if (current_row < 0 && rows) {
        current_row = 0;
        P.current = first;
    }
    if (current_row >= 0) select_row(P.list, current_row);
    P.filling = 0;
    // The selection notice was ignored while filling, so the slider is brought up to date here.
    params_slider();
}

void params_moved(void)
{
    const ShaderParameter *p = shader_param_get(P.current);
    if (!p) return;
    int k = (int)SendDlgItemMessageA(P.dialog, SHADER_PARAMS_SLIDER, TBM_GETPOS, 0, 0);
    // Takes effect at once on the loaded shader; OK has nothing left to store, and only Cancel
    // undoes it.
    shader_param_set(P.current, shader_slider_value(*p, k));
    video_redraw_now();
    params_value_text(*p);
}

void params_reset(int all)
{
    for (int i = 0; i < shader_param_count(); i++)
        if (all || i == P.current) shader_param_set(i, shader_param_get(i)->initial);
    video_redraw_now();
    // Moves the slider to the current parameter's value, which the reset may have changed.
    params_slider();
}

void params_cancel(void)
{
    // Values go back by index, so the smaller of the two counts keeps the loop within both lists.
    int n = shader_param_count() < P.opening_count ? shader_param_count() : P.opening_count;
    for (int i = 0; i < n; i++) shader_param_set(i, P.opening[i]);
    video_redraw_now();
    EndDialog(P.dialog, IDCANCEL);
}

INT_PTR CALLBACK params_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG:
        P = Params{};
        P.dialog = dialog;
        P.list = GetDlgItem(dialog, SHADER_PARAMS_LIST);
        P.opening_count = shader_param_count();
        for (int i = 0; i < P.opening_count; i++) P.opening[i] = shader_param_get(i)->value;
        theme_apply_window(dialog);
        setup_list(P.list);
        SendDlgItemMessageA(dialog, SHADER_PARAMS_SEARCH, EM_LIMITTEXT, SHADER_FILTER_TEXT - 1, 0);
        params_fill();
        return TRUE;
    case WM_NOTIFY: {
        const NMLISTVIEW *n = (const NMLISTVIEW *)lparam;
        if (n->hdr.idFrom == SHADER_PARAMS_LIST && newly_selected(n) && !P.filling) {
            LVITEMA item = {};
            item.mask = LVIF_PARAM;
            item.iItem = n->iItem;
            SendMessageA(P.list, LVM_GETITEMA, 0, (LPARAM)&item);
            // Read back from the item data stored by insert_row, as the row number is not the
            // parameter index under a filter.
            P.current = (int)item.lParam;
            params_slider();
        }
        return TRUE;
    }
    case WM_HSCROLL:
        // For this message lparam is the window handle of the control that moved.
        if ((HWND)lparam == GetDlgItem(dialog, SHADER_PARAMS_SLIDER)) params_moved();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case SHADER_PARAMS_SEARCH:
            if (HIWORD(wparam) == EN_CHANGE) params_fill();
            return TRUE;
        case SHADER_PARAMS_RESET_THIS: params_reset(0); return TRUE;
        case SHADER_PARAMS_RESET_ALL: params_reset(1); return TRUE;
        case IDOK:
            if (GetFocus() == GetDlgItem(dialog, SHADER_PARAMS_SEARCH)) SetFocus(P.list);
            else EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL: params_cancel(); return TRUE;
        }
        return FALSE;
    case WM_CLOSE: params_cancel(); return TRUE;
    }
    return (INT_PTR)theme_ctlcolor_message(msg, wparam, lparam);
}

}  // namespace

INT_PTR shader_preset_browser_open(HWND parent)
{
    return run_tool_dialog(large_ui() ? SHADER_BROWSER_TEMPLATE_LARGE : SHADER_BROWSER_TEMPLATE, parent, browser_proc);
}

INT_PTR shader_params_dialog_open(HWND parent)
{
    // Without parameters there would be nothing to list, so a message is shown and the caller gets
    // the same result as after Cancel.
    if (shader_param_count() <= 0) {
        show_message_box(parent, "The loaded shader has no settings of its own (or no shader is loaded).", "Vantrel",
                         MB_OK | MB_ICONINFORMATION);
        return IDCANCEL;
    }
    return run_tool_dialog(large_ui() ? SHADER_PARAMS_TEMPLATE_LARGE : SHADER_PARAMS_TEMPLATE, parent, params_proc);
}
