// Tool and modal dialogs, message boxes and their placement hooks, cursor forcing, the
// dialogs' tooltips and trackbars, popup menus, the column-fit header menu, and the Open,
// Save and folder pickers.
#include "dialogs_win32.h"

#include <commctrl.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>

#include "core/host.h"
#include "scroll_area_win32.h"
#include "theme_menus_win32.h"
#include "theme_win32.h"
#include "translation_win32.h"

DialogHost dialog_host;

namespace {

// Bounds the loop in cursor_show_for_ui, which would otherwise run until the display count reached
// 0, however far below it started.
constexpr int CURSOR_SHOW_LIMIT = 64;
constexpr int TITLE_CHARS = 127;

// The window being opened by run_modal_dialog, show_message_box or run_task_dialog: the
// first dialog made after the hook went in, placed when it is about to show.
struct Placement {
    HHOOK hook;
    // Set once, at the first dialog-class WM_NCCREATE, so dialogs created later under the same
    // hook are not taken for the one to place.
    HWND dialog;
    HWND over;       // what it is centred over, null for the main window's monitor
    int tool_frame;  // tool dialogs get init_dialog_frame
};
Placement placement;
// Set by run_tool_dialog right before it calls run_modal_dialog, which reads and clears it. A
// dialog opened from inside the tool dialog therefore does not inherit the frame.
int tool_frame_request;
ComboAnimationNesting combo_nesting;
HICON small_icon, large_icon;

const GUID open_kind_guids[5] = {
    {0x6F1A5C10, 0x3B7E, 0x4C1A, {0x9A, 0x21, 0x5D, 0x0E, 0x7B, 0x11, 0xA0, 0x01}},
    {0x6F1A5C10, 0x3B7E, 0x4C1A, {0x9A, 0x21, 0x5D, 0x0E, 0x7B, 0x11, 0xA0, 0x02}},
    {0x6F1A5C10, 0x3B7E, 0x4C1A, {0x9A, 0x21, 0x5D, 0x0E, 0x7B, 0x11, 0xA0, 0x03}},
    {0x6F1A5C10, 0x3B7E, 0x4C1A, {0x9A, 0x21, 0x5D, 0x0E, 0x7B, 0x11, 0xA0, 0x04}},
    {0x6F1A5C10, 0x3B7E, 0x4C1A, {0x9A, 0x21, 0x5D, 0x0E, 0x7B, 0x11, 0xA0, 0x05}},
};
const GUID folder_picker_guid = {0x2C8B0D71, 0x6F43, 0x4A8E, {0x9D, 0x5B, 0x1A, 0x7E, 0x33, 0xC4, 0x0F, 0x92}};

// The host holds a pointer to the program's window handle, so each call reads the current value;
// null while either is unset.
HWND main_window_of_host(void) { return theme_host.main_window ? *theme_host.main_window : nullptr; }
int large_interface(void) { return theme_settings.large_ui && *theme_settings.large_ui; }

// "#32770" is the system's class for dialog boxes, message boxes included, so one test serves
// template dialogs and boxes alike.
bool is_dialog_class(HWND window)
{
    char cls[16] = "";
    GetClassNameA(window, cls, sizeof cls);
    return std::strcmp(cls, "#32770") == 0;
}

// A minimised window is ruled out because its rectangle lies off the screen and would be no use
// for centring.
bool usable_owner(HWND w) { return w && IsWindow(w) && IsWindowVisible(w) && !IsIconic(w); }

DialogRect dialog_rect(const RECT &r) { return {r.left, r.top, r.right, r.bottom}; }

// Centres window over owner, clamped into the work area of the owner's monitor; 0 when a
// rectangle cannot be read.
int center_over(HWND window, HWND owner)
{
    RECT o, w;
    if (!GetWindowRect(owner, &o) || !GetWindowRect(window, &w)) return 0;
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    DialogRect work = {};
    bool have_work = GetMonitorInfoA(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &mi);
    if (have_work) work = dialog_rect(mi.rcWork);
    int x = 0, y = 0;
    // For an owner from 1700 to 1900 across and a window 600 wide, x starts as 1700 + (200 - 600)
    // / 2 = 1500. With a work area ending at 1920 the right edge of 2100 is too far, so x becomes
    // 1320.
    dialog_center_over(dialog_rect(o), w.right - w.left, w.bottom - w.top, have_work ? &work : nullptr, &x, &y);
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 1;
}

// Fitted into the work area and centred over the window it belongs to.
void place_dialog(HWND dialog, HWND over)
{
    // Fitting comes before centring because it may change the size that centring reads.
    fit_window_to_work_area(dialog);
    if (!(usable_owner(over) && center_over(dialog, over))) center_on_owner_monitor(dialog);
}

// Placed on the return of its WM_SHOWWINDOW, after the translation layer refitted it and
// before it is visible: every dialog shows once, whether or not it is ever activated.
LRESULT CALLBACK placement_hook(int code, WPARAM wp, LPARAM lp)
{
    // The rest of the hook chain runs first and its result is returned on every path, so this hook
    // only observes.
    LRESULT next = CallNextHookEx(nullptr, code, wp, lp);
    const CWPRETSTRUCT *m = (const CWPRETSTRUCT *)lp;
    if (code != HC_ACTION || !placement.hook || !m) return next;
    if (!placement.dialog && m->message == WM_NCCREATE && is_dialog_class(m->hwnd)) placement.dialog = m->hwnd;
    // A nonzero wParam means the window is being shown; the same message with zero announces
    // hiding and is ignored.
    if (m->hwnd == placement.dialog && m->message == WM_SHOWWINDOW && m->wParam) {
        place_dialog(m->hwnd, placement.over);
        if (placement.tool_frame) init_dialog_frame(m->hwnd);
        // The hook has done its work after one placement and removes itself. Clearing the handle
        // stops placement_end from unhooking a second time and makes any further call return
        // early.
        UnhookWindowsHookEx(placement.hook);
        placement.hook = nullptr;
    }
    return next;
}

// What a message box for owner is centred over: the top-level window of the popup it
// belongs to, else the main window.
HWND box_centre_window(HWND owner)
{
    HWND main = main_window_of_host();
    HWND popup = dialog_owner_popup(owner);
    // The popup may be a control inside another window, so its top-level ancestor is taken.
    HWND over = popup ? GetAncestor(popup, GA_ROOT) : nullptr;
    return over && usable_owner(over) ? over : main;
}

// Places the next dialog over `over`; the state before is kept for nested calls.
Placement placement_begin(HWND over, int tool_frame)
{
    Placement saved = placement;
    placement = Placement{};
    placement.over = over;
    placement.tool_frame = tool_frame;
    // Limited to the current thread, so the dialog must be created on the thread that calls this.
    // The returned state has to go back to placement_end once the dialog has closed.
    placement.hook = SetWindowsHookExA(WH_CALLWNDPROCRET, placement_hook, nullptr, GetCurrentThreadId());
    return saved;
}

void placement_end(const Placement &saved)
{
    // The hook is still in place here when no dialog was shown, for instance because creation
    // failed. It must go before the saved state overwrites the handle, or nothing could remove it
    // afterwards.
    if (placement.hook) UnhookWindowsHookEx(placement.hook);
    placement = saved;
}

void load_icons(void)
{
    // The icons are kept once loaded and shared by the dialogs that get a frame; one that failed
    // to load is tried again on the next call.
    if (small_icon && large_icon) return;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!small_icon)
        small_icon = (HICON)LoadImageA(instance, MAKEINTRESOURCEA(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                       GetSystemMetrics(SM_CYSMICON), 0);
    if (!large_icon) large_icon = LoadIconA(instance, MAKEINTRESOURCEA(1));
}

// UTF-8 to wide into out (size characters); an empty text when it does not convert.
void wide_of(const char *text, wchar_t *out, int size)
{
    // The length of -1 converts the terminator too. A text too long for out counts as a failure,
    // so it comes out empty rather than cut.
    if (!MultiByteToWideChar(CP_UTF8, 0, text ? text : "", -1, out, size)) out[0] = 0;
}

// The translated title, at most 127 characters.
void title_of(const char *title, wchar_t *out)
{
    // Converted into a larger buffer first, because a direct conversion into 128 characters would
    // fail on a long title instead of cutting it. wcsncpy writes no terminator when it fills its
    // limit, hence the explicit one. out must hold TITLE_CHARS + 1 characters.
    wchar_t wide[1024];
    wide_of(title ? tr(title) : "", wide, 1024);
    wcsncpy(out, wide, TITLE_CHARS);
    out[TITLE_CHARS] = 0;
}

// A chosen file-system path into path: a file's in UTF-8, the form the file layer opens
// every name in; a folder's in the ANSI code page, as the game list reads folders. 0 (and
// the status message) when it does not fit.
int store_path(const wchar_t *chosen, char *path, int size, UINT code_page)
{
    // The length is tested after the conversion has succeeded, since a failed one may leave path
    // without a terminator. The limit of 511 bytes holds even when the caller's buffer is larger.
    if (WideCharToMultiByte(code_page, 0, chosen, -1, path, size, nullptr, nullptr) > 0 && std::strlen(path) <= 511)
        return 1;
    path[0] = 0;
    if (dialog_host.notify) dialog_host.notify("That path is too long for the program");
    return 0;
}

// The file-system path of the item a dialog returned, released; 0 when it has none or
// it does not fit.
int take_chosen_path(IShellItem *chosen, char *path, int size, UINT code_page)
{
    // Takes over the caller's reference to chosen and releases it whether or not a path was found,
    // so the caller must not touch the item afterwards. The name string belongs to COM's allocator
    // and is freed with CoTaskMemFree.
    wchar_t *file = nullptr;
    int result = 0;
    if (SUCCEEDED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &file))) {
        result = store_path(file, path, size, code_page);
        CoTaskMemFree(file);
    }
    chosen->Release();
    return result;
}

// A path given to a dialog: UTF-8, or the ANSI code page for a text that is not UTF-8.
void wide_path_of(const char *text, wchar_t *out, int size)
{
    // The strict flag makes the fallback work: without it, invalid bytes would be replaced and the
    // call would still succeed, so ANSI text would never reach the second conversion.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text ? text : "", -1, out, size) > 0) return;
    if (!MultiByteToWideChar(CP_ACP, 0, text ? text : "", -1, out, size)) out[0] = 0;
}

// A filter list ("name\0pattern\0...\0\0", UTF-8) in UTF-16.
void wide_filter_of(const char *filter, wchar_t *out, int size)
{
    // Stops at the first of two zero bytes in a row. For "A\0*.a\0\0" length ends at 5, and length
    // + 2 = 7 bytes are converted, both closing zeros included.
    int length = 0;
    while (length + 1 < 1024 && (filter[length] || filter[length + 1])) length++;
    // Two characters of out are held back for the closing zeros written below, which also turn a
    // failed conversion into an empty list.
    int n = MultiByteToWideChar(CP_UTF8, 0, filter, length + 2, out, size - 2);
    if (n <= 0) n = 0;
    out[n] = out[n + 1] = 0;
}

// The dialogs of old Windows versions, in their wide form: a path in UTF-8 back in path.
int run_old_file_dialog(HWND owner, bool save, const char *title, const char *filter, int filter_index,
                        const char *default_extension, const char *folder, char *path, int size)
{
    // Static, so the next call overwrites them; the dialog structure points into wide_filter while
    // the dialog is open.
    static char translated_filter[1024];
    static wchar_t wide_filter[1100];
    wchar_t file[1100], wide_title[TITLE_CHARS + 1], wide_folder[1100], wide_extension[16];
    // path works both ways: its text on entry is the name the dialog starts with, and the chosen
    // name replaces it on success.
    wide_path_of(path, file, 1100);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    if (filter) {
        tr_file_filter(filter, translated_filter, sizeof translated_filter);
        wide_filter_of(translated_filter, wide_filter, 1100);
        ofn.lpstrFilter = wide_filter;
    }
    // Filter indexes count from 1 here, and 0 would select the custom filter, which is not
    // supplied.
    ofn.nFilterIndex = filter_index < 1 ? 1 : filter_index;
    if (default_extension) {
        wide_of(default_extension, wide_extension, 16);
        ofn.lpstrDefExt = wide_extension;
    }
    ofn.lpstrFile = file;
    ofn.nMaxFile = 1100;
    if (folder && folder[0]) {
        wide_path_of(folder, wide_folder, 1100);
        ofn.lpstrInitialDir = wide_folder;
    }
    if (title) {
        title_of(title, wide_title);
        ofn.lpstrTitle = wide_title;
    }
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    // Cancelling, a dialog error and a path that does not fit all end alike, with an empty path
    // and 0.
    if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn)) || !store_path(file, path, size, CP_UTF8)) {
        path[0] = 0;
        return 0;
    }
    // A Save dialog leaves the index of the last Open dialog alone.
    if (!save) last_open_filter_index = (int32_t)ofn.nFilterIndex;
    return 1;
}

int open_with_old_dialog(HWND owner, const char *title, const char *filter, const char *folder, char *path, int size)
{
    // The request is used up before the dialog runs, so it counts for this one dialog even if the
    // user cancels. There is no packed pair count here to check it against, unlike in the newer
    // dialog.
    int request = open_filter_index_request;
    open_filter_index_request = 1;
    return run_old_file_dialog(owner, false, title, filter, request, nullptr, folder, path, size);
}

// Runs the shell's item dialog, or the older one when that object cannot be created. Both report
// through path and last_open_filter_index, so callers need not know which was shown.
int open_file_dialog_show(HWND owner, int kind, const char *title, const char *filter, const char *folder, char *path,
                          int size)
{
    if (!path || size < 1) return 0;
    path[0] = 0;
    // An unknown kind shares the first identity, which keeps the index inside the five GUIDs.
    if (kind < 0 || kind > 4) kind = 0;
    // Each successful initialisation needs one CoUninitialize, also when COM was already up on
    // this thread. A failure, such as a thread already in another mode, must not be balanced, so
    // com is tested at both exits.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IFileOpenDialog *dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                (void **)&dialog))) {
        if (SUCCEEDED(com)) CoUninitialize();
        return open_with_old_dialog(owner, title, filter, folder, path, size);
    }
    // The order matters: ClearClientData drops the state stored under the identity just set, so a
    // folder or size remembered from an earlier run does not come back.
    dialog->SetClientGuid(open_kind_guids[kind]);
    dialog->ClearClientData();
    wchar_t wide_title[TITLE_CHARS + 1];
    title_of(title, wide_title);
    dialog->SetTitle(wide_title);
    if (filter) {
        static char translated[1024];
        static OpenFilterPair pairs[OPEN_FILTER_PAIRS];
        static wchar_t names[OPEN_FILTER_PAIRS][128], patterns[OPEN_FILTER_PAIRS][256];
        tr_file_filter(filter, translated, sizeof translated);
        int count = open_filter_pack(translated, sizeof translated, pairs);
        // The entries hold pointers into names and patterns, so those arrays must stay alive while
        // the dialog reads them.
        COMDLG_FILTERSPEC specs[OPEN_FILTER_PAIRS];
        for (int i = 0; i < count; i++) {
            wide_of(pairs[i].name, names[i], 128);
            wide_of(pairs[i].pattern, patterns[i], 256);
            specs[i] = {names[i], patterns[i]};
        }
        if (count) {
            // The types go in before the index, which refers to that list.
            dialog->SetFileTypes((UINT)count, specs);
            dialog->SetFileTypeIndex((UINT)open_filter_take_index(count));
        }
    }
    // Also needed when there was no filter or no usable pair, because open_filter_take_index was
    // not called then and the old request would pass to the next dialog.
    open_filter_index_request = 1;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // FOS_FORCEFILESYSTEM restricts the choice to items with a file-system path, which
    // take_chosen_path asks for. The dialog's existing options are kept.
    dialog->SetOptions(options | FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST);
    if (folder && folder[0]) {
        wchar_t wide_folder[MAX_PATH * 2];
        IShellItem *item = nullptr;
        wide_path_of(folder, wide_folder, MAX_PATH * 2);
        // A folder that cannot be resolved is passed over, and the dialog opens where it would
        // without one.
        if (wide_folder[0] &&
            SUCCEEDED(SHCreateItemFromParsingName(wide_folder, nullptr, IID_IShellItem, (void **)&item))) {
            dialog->SetFolder(item);
            item->Release();
        }
    }
    int result = 0;
    IShellItem *chosen = nullptr;
    // Show reports cancelling as a failure, so the result stays 0 and last_open_filter_index keeps
    // its value.
    if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&chosen))) {
        UINT index = 1;
        if (FAILED(dialog->GetFileTypeIndex(&index)) || index < 1) index = 1;
        // Recorded before the path is stored, so it changes even when the chosen path turns out
        // too long.
        last_open_filter_index = (int32_t)index;
        result = take_chosen_path(chosen, path, size, CP_UTF8);
    }
    dialog->Release();
    if (SUCCEEDED(com)) CoUninitialize();
    if (!result) path[0] = 0;
    return result;
}

// Subclass procedure of a list view's header; data carries the list view's handle. It answers the
// right click itself and passes other messages on.
LRESULT CALLBACK column_fit_menu_proc(HWND header, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data)
{
    if (msg == WM_CONTEXTMENU) {
        HWND list = (HWND)data;
        HMENU menu = CreatePopupMenu();
        if (!menu) return 0;
        append_menu_tr(menu, MF_STRING, COLUMN_FIT_COMMAND, "Size All Columns to Fit");
        // The casts to short keep the sign: monitors left of or above the primary one have
        // negative coordinates. A position of -1 means the menu was asked for from the keyboard,
        // and the cursor position is used instead.
        POINT pt = {(short)LOWORD(lp), (short)HIWORD(lp)};
        if (lp == -1) GetCursorPos(&pt);
        int command = show_popup_menu(menu, TPM_RIGHTBUTTON, pt.x, pt.y);
        DestroyMenu(menu);
        if (command == COLUMN_FIT_COMMAND) {
            int columns = (int)SendMessageA(header, HDM_GETITEMCOUNT, 0, 0);
            for (int i = 0; i < columns; i++) {
                // The automatic width measures the cells, not the header, so it is read back and
                // compared with the header text. Cells of 60 under a header of 90 give a column of
                // 90 + 8 = 98.
                SendMessageA(list, LVM_SETCOLUMNWIDTH, (WPARAM)i, MAKELPARAM(LVSCW_AUTOSIZE, 0));
                int w = (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, (WPARAM)i, 0);
                int h = listview_header_text_width(list, i);
                SendMessageA(list, LVM_SETCOLUMNWIDTH, (WPARAM)i, MAKELPARAM((w > h ? w : h) + 8, 0));
            }
        }
        return 0;
    }
    // The subclass must come off before the window is gone. The procedure and the id 1 have to
    // match those used in add_column_fit_menu.
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(header, column_fit_menu_proc, 1);
    return DefSubclassProc(header, msg, wp, lp);
}

}  // namespace

// ShowCursor raises a display count and the cursor is visible from 0 up. From -3 it takes three
// calls, returning -2, -1 and 0; from 0 it still takes one. The number returned must be handed to
// cursor_hide_after_ui, which lowers the count by as much.
int cursor_show_for_ui(void)
{
    ui_modal_depth_enter();
    int count = 0;
    while (count < CURSOR_SHOW_LIMIT) {
        count++;
        if (ShowCursor(TRUE) >= 0) break;
    }
    return count;
}

void cursor_hide_after_ui(int count)
{
    ui_modal_depth_leave();
    for (int i = 0; i < count; i++) ShowCursor(FALSE);
}

RECT window_rect_in_parent(HWND window, HWND parent)
{
    RECT r = {};
    // The rectangle is mapped as two points in one call, which lets the system keep left and right
    // in order for a mirrored parent. A null or failing window gives an all-zero rectangle.
    if (window && GetWindowRect(window, &r)) MapWindowPoints(nullptr, parent, (POINT *)&r, 2);
    return r;
}

HWND dialog_owner_popup(HWND parent)
{
    HWND main = main_window_of_host();
    // Only the main window is exchanged for its active popup; any other parent, null included,
    // comes back unchanged.
    if (!parent || parent != main) return parent;
    HWND popup = GetLastActivePopup(main);
    return popup && popup != main && IsWindowVisible(popup) && !IsIconic(popup) ? popup : main;
}

int center_on_owner_monitor(HWND window)
{
    // Done before the rectangle is read below, so that the centring uses the fitted size.
    fit_window_to_work_area(window);
    HWND main = main_window_of_host();
    RECT r;
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    if (!GetWindowRect(window, &r) ||
        !GetMonitorInfoA(MonitorFromWindow(main ? main : window, MONITOR_DEFAULTTONEAREST), &mi))
        return 0;
    // Adding both edges makes this work for monitors that do not start at 0: from 1920 to 3840
    // with a window 500 wide, x is (5760 - 500) / 2 = 2630, leaving 710 on either side.
    int x = (mi.rcWork.left + mi.rcWork.right - (r.right - r.left)) / 2;
    int y = (mi.rcWork.top + mi.rcWork.bottom - (r.bottom - r.top)) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 1;
}

void init_dialog_frame(HWND window)
{
    LONG ex = GetWindowLongA(window, GWL_EXSTYLE);
    if (ex & WS_EX_DLGMODALFRAME) {
        // A window with the modal frame style shows no icon in its caption, so the style goes
        // before the icons are set. Windows caches frame data, and SWP_FRAMECHANGED makes it apply
        // the new style.
        SetWindowLongA(window, GWL_EXSTYLE, ex & ~WS_EX_DLGMODALFRAME);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    load_icons();
    send_message_tr(window, WM_SETICON, ICON_SMALL, (LPARAM)small_icon);
    send_message_tr(window, WM_SETICON, ICON_BIG, (LPARAM)large_icon);
}

void restore_combo_animation(void)
{
    // Works at any nesting level. Clearing the flag keeps the later combo_animation_leave from
    // asking for the same switch again.
    if (!combo_nesting.switched_off) return;
    SystemParametersInfoA(SPI_SETCOMBOBOXANIMATION, 0, (PVOID)(INT_PTR)TRUE, 0);
    combo_nesting.switched_off = 0;
}

INT_PTR run_modal_dialog(int template_id, HWND parent, DLGPROC procedure, LPARAM param)
{
    int tool_frame = tool_frame_request;
    tool_frame_request = 0;
    Placement saved = placement_begin(dialog_owner_popup(parent), tool_frame);
    // Remembered for the whole dialog, so the pump is turned off exactly when it was turned on,
    // even if the game's state changes in between.
    int pumped = dialog_host.game_running && dialog_host.game_running() && dialog_host.modal_pump_enable;
    if (pumped) dialog_host.modal_pump_enable(1);
    BOOL on = FALSE;
    // Must be read before combo_animation_enter raises the level. A nested dialog skips the query,
    // as it would see the setting this code has already switched off.
    int query_ok = combo_nesting.level == 0 && SystemParametersInfoA(SPI_GETCOMBOBOXANIMATION, 0, &on, 0);
    if (combo_animation_enter(&combo_nesting, query_ok, on))
        SystemParametersInfoA(SPI_SETCOMBOBOXANIMATION, 0, (PVOID)(INT_PTR)FALSE, 0);
    INT_PTR result =
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(template_id), parent, procedure, param);
    // Reached only after the dialog has closed. The steps from here undo those above in reverse
    // order, and nested dialogs depend on that for the saved placement.
    if (combo_animation_leave(&combo_nesting))
        SystemParametersInfoA(SPI_SETCOMBOBOXANIMATION, 0, (PVOID)(INT_PTR)TRUE, 0);
    if (pumped) dialog_host.modal_pump_enable(0);
    placement_end(saved);
    return result;
}

INT_PTR run_tool_dialog(int template_id, HWND parent, DLGPROC procedure)
{
    int shows = cursor_show_for_ui();
    DWORD start = GetTickCount();
    const char *name = dialog_log_name(template_id);
    log_printf("Window opened: %s (%d)", name, template_id);
    // Disabled for as long as the modal dialog runs and enabled again before the cursor is
    // released.
    if (dialog_host.tool_windows_enable) dialog_host.tool_windows_enable(0);
    tool_frame_request = 1;
    INT_PTR result = run_modal_dialog(template_id, parent, procedure, 0);
    if (dialog_host.tool_windows_enable) dialog_host.tool_windows_enable(1);
    cursor_hide_after_ui(shows);
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
    // gives 32 ms.
    log_printf("Window closed: %s (%d) after %lu ms, result %d", name, template_id,
               (unsigned long)(GetTickCount() - start), (int)result);
    if (dialog_host.log_window_geometry) dialog_host.log_window_geometry();
    return result;
}

int show_message_box(HWND owner, const char *text, const char *caption, UINT flags)
{
    char line[MESSAGE_BOX_LOG_TEXT + 1];
    // The log gets the text as passed in, before translation, so its lines do not depend on the
    // interface language.
    message_box_log_text(text, line, sizeof line);
    log_printf("Message box \"%s\": %s", caption ? caption : "", line);
    // A box owned by a window that is gone (the main window at exit) would not show.
    if (owner && !IsWindow(owner)) owner = nullptr;
    HWND main = main_window_of_host();
    HWND parent = owner;
    if (owner && owner == main) {
        // The innermost visible popup of the main window owns the box (a bounded walk).
        for (int i = 0; i < 32; i++) {
            HWND popup = GetLastActivePopup(parent);
            if (!popup || popup == parent || !IsWindowVisible(popup) || IsIconic(popup)) break;
            parent = popup;
        }
    }
    // Centred by the owner passed in, while parent, possibly a popup further in, is the window the
    // box blocks.
    Placement saved = placement_begin(box_centre_window(owner), 0);
    static wchar_t wide_text[4096], wide_caption[256];
    wide_of(text ? tr(text) : "", wide_text, 4096);
    wide_of(caption ? tr(caption) : "", wide_caption, 256);
    // A null caption is passed on as null, which gives the system's default title; an empty string
    // would leave the title blank.
    int answer = MessageBoxW(parent, wide_text, caption ? wide_caption : nullptr, flags | MB_SETFOREGROUND);
    placement_end(saved);
    log_printf("Message box answered: %d", answer);
    return answer;
}

// Returns 1 when the dialog ran, 0 when it failed and -1 when it cannot be shown at all. The -1
// exit comes before the cursor and the placement are touched, so there is nothing to undo.
int run_task_dialog(TASKDIALOGCONFIG *config, int *button, BOOL *ticked)
{
    typedef HRESULT(WINAPI * TaskDialogIndirectFn)(const TASKDIALOGCONFIG *, int *, int *, BOOL *);
    HMODULE cc = GetModuleHandleA("comctl32.dll");
    // Looked up at run time because only version 6 of the common controls exports it; a direct
    // import would keep the program from starting with an older one.
    TaskDialogIndirectFn run = cc ? (TaskDialogIndirectFn)(void *)GetProcAddress(cc, "TaskDialogIndirect") : nullptr;
    if (!run || !config) return -1;
    // The caller's config is changed in place, here and by the flag below.
    if (config->hwndParent && !IsWindow(config->hwndParent)) config->hwndParent = nullptr;
    config->dwFlags |= TDF_POSITION_RELATIVE_TO_WINDOW;
    int shows = cursor_show_for_ui();
    Placement saved = placement_begin(box_centre_window(config->hwndParent), 0);
    HRESULT hr = run(config, button, nullptr, ticked);
    placement_end(saved);
    cursor_hide_after_ui(shows);
    return SUCCEEDED(hr) ? 1 : 0;
}

// A row can name a control by id, a label by its text, or both, and the same tip goes to each
// match. The tooltip window is owned by the dialog and is destroyed with it.
void dialog_create_tooltips(HWND dialog, const DialogTooltip *rows, int count)
{
    HWND tips = create_window_tr(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    if (!tips) return;
    // Widths are given for 96 dpi and scaled: at 144 dpi, 320 becomes 480. Setting a maximum width
    // also lets a tip break into several lines.
    SendMessageA(tips, TTM_SETMAXTIPWIDTH, 0, MulDiv(large_interface() ? 376 : 320, theme_dpi(), 96));
    SendMessageA(tips, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
    SendMessageA(tips, TTM_SETDELAYTIME, TTDT_INITIAL, 400);
    SendMessageA(tips, WM_SETFONT, (WPARAM)SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
    auto add_tool = [&](HWND control, const char *tip) {
        TOOLINFOA ti = {};
        ti.cbSize = sizeof ti;
        // TTF_IDISHWND says that uId is a window handle, and TTF_SUBCLASS lets the tooltip follow
        // that window's mouse messages without help from the dialog procedure.
        ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        ti.hwnd = dialog;
        ti.uId = (UINT_PTR)control;
        ti.lpszText = (LPSTR)tip;
        send_message_tr(tips, TTM_ADDTOOLA, 0, (LPARAM)&ti);
    };
    for (int r = 0; r < count; r++) {
        const DialogTooltip &row = rows[r];
        HWND control = row.control_id ? GetDlgItem(dialog, row.control_id) : nullptr;
        if (control && row.tip) add_tool(control, row.tip);
        if (!row.label) continue;
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            // plain needs no more room than text, because dropping the ampersands can only shorten
            // it.
            char cls[16] = "", text[97] = "", plain[97];
            GetClassNameA(child, cls, sizeof cls);
            if (lstrcmpiA(cls, "Static") != 0) continue;
            GetWindowTextA(child, text, sizeof text);
            int n = 0;
            for (const char *p = text; *p; p++)
                if (*p != '&') plain[n++] = *p;
            plain[n] = 0;
            // Compared without the mnemonic marks, so "&Volume" on the dialog matches a row
            // labelled "Volume". The loop goes on after a match, so several labels with that text
            // all get the tip.
            if (std::strcmp(plain, row.label) != 0) continue;
            // Without SS_NOTIFY a static control lets the mouse through to the dialog, and its tip
            // would never appear.
            SetWindowLongA(child, GWL_STYLE, GetWindowLongA(child, GWL_STYLE) | SS_NOTIFY);
            if (row.tip) add_tool(child, row.tip);
        }
    }
}

void dialog_setup_trackbar(HWND dialog, int trackbar_id, int label_id, int minimum, int maximum, int position,
                           const char *suffix)
{
    // The range goes first because the control limits the position to it. Both ends are packed
    // into 16 bits each.
    SendDlgItemMessageA(dialog, trackbar_id, TBM_SETRANGE, TRUE, MAKELONG(minimum, maximum));
    SendDlgItemMessageA(dialog, trackbar_id, TBM_SETTICFREQ, (WPARAM)dialog_trackbar_tick_frequency(minimum, maximum),
                        0);
    SendDlgItemMessageA(dialog, trackbar_id, TBM_SETPOS, TRUE, position);
    char text[64];
    format_string(text, sizeof text, "%d%s", position, suffix ? suffix : "");
    set_dlg_item_text_tr(dialog, label_id, text);
}

int show_popup_menu(HMENU menu, UINT flags, int x, int y)
{
    int shows = cursor_show_for_ui();
    tr_menu_apply_rtl(menu);
    if (theme_menus_owner_drawn()) theme_menu_prepare(menu);
    HWND owner = main_window_of_host();
    if (!owner) owner = GetActiveWindow();
    // TPM_RETURNCMD makes the call return the chosen command instead of posting it to the owner; 0
    // means nothing was chosen. The menu still belongs to the caller, who destroys it.
    UINT all = flags | TPM_RETURNCMD | (tr_layout_rtl ? TPM_LAYOUTRTL : 0);
    int command = (int)TrackPopupMenu(menu, all, x, y, 0, owner, nullptr);
    theme_menu_unprepare(menu);
    cursor_hide_after_ui(shows);
    return command;
}

void add_column_fit_menu(HWND list_view)
{
    HWND header = (HWND)SendMessageA(list_view, LVM_GETHEADER, 0, 0);
    // Calling this again for the same list replaces the stored handle instead of adding a second
    // subclass, since procedure and id are the same.
    if (header) SetWindowSubclass(header, column_fit_menu_proc, 1, (DWORD_PTR)list_view);
}

int listview_header_text_width(HWND list_view, int column)
{
    HWND header = (HWND)SendMessageA(list_view, LVM_GETHEADER, 0, 0);
    if (!header) return 0;
    char text[128] = "";
    HDITEMA item = {};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    // Each failure in this function gives 0, so the column-fit command falls back on the width of
    // the cells.
    if (!SendMessageA(header, HDM_GETITEMA, (WPARAM)column, (LPARAM)&item)) return 0;
    HDC dc = GetDC(header);
    if (!dc) return 0;
    // The text has to be measured in the header's own font. The previous font goes back in before
    // the device context is released.
    HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessageA(header, WM_GETFONT, 0, 0));
    SIZE size = {};
    text_extent_tr(dc, text, (int)std::strlen(text), &size);
    SelectObject(dc, old);
    ReleaseDC(header, dc);
    // Room around the text, scaled from 96 dpi: 28 becomes 42 at 144 dpi.
    return size.cx + MulDiv(large_interface() ? 33 : 28, theme_dpi(), 96);
}

int run_open_file_dialog(HWND owner, int kind, const char *title, const char *filter, const char *folder, char *path,
                         int size)
{
    int shows = cursor_show_for_ui();
    // Kept as a separate call so that its several early returns all pass through the one
    // cursor_hide_after_ui below.
    int result = open_file_dialog_show(owner, kind, title, filter, folder, path, size);
    cursor_hide_after_ui(shows);
    return result;
}

int run_save_file_dialog(HWND owner, const char *title, const char *filter, const char *default_extension,
                         const char *file_name, char *path, int size)
{
    if (!path || size < 1) return 0;
    int shows = cursor_show_for_ui();
    // path carries the suggested name into the dialog and the result out. file_name must not point
    // into path, since snprintf does not allow overlapping buffers.
    std::snprintf(path, (size_t)size, "%s", file_name ? file_name : "");
    int result = run_old_file_dialog(owner, true, title, filter, 1, default_extension, nullptr, path, size);
    cursor_hide_after_ui(shows);
    return result;
}

// Returns 1 with a path, 0 when cancelled or when the chosen path could not be stored, and -1 when
// the arguments or the dialog fail. path is empty unless the result is 1.
int pick_folder_dialog(HWND owner, const char *title, char *path, int size)
{
    if (!path || size <= 0) return -1;
    path[0] = 0;
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IFileOpenDialog *dialog = nullptr;
    int result = -1;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                   (void **)&dialog))) {
        dialog->SetClientGuid(folder_picker_guid);
        dialog->ClearClientData();
        wchar_t wide_title[TITLE_CHARS + 1], select[64];
        title_of(title, wide_title);
        dialog->SetTitle(wide_title);
        wide_of(tr("Select"), select, 64);
        dialog->SetOkButtonLabel(select);
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST);
        HRESULT shown = dialog->Show(owner);
        IShellItem *chosen = nullptr;
        // Cancelling arrives as an error code, so it is told apart first; other failures keep the
        // -1 set above.
        if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
            result = 0;
        } else if (SUCCEEDED(shown) && SUCCEEDED(dialog->GetResult(&chosen))) {
            result = take_chosen_path(chosen, path, size, CP_ACP);
        }
        dialog->Release();
    }
    if (SUCCEEDED(com)) CoUninitialize();
    if (result != 1) path[0] = 0;
    return result;
}
