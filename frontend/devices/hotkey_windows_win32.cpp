// The Hotkeys and Gamepad Hotkeys windows. The edits themselves (clashes, swaps, the
// button taken from other rows) are the portable rules of hotkeys.h and pad_hotkeys.h.
#include "hotkey_windows_win32.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "input_learn.h"
#include "pad_hotkeys.h"
#include "frontend/ui/dialogs_win32.h"
#include "frontend/ui/theme.h"
#include "frontend/ui/theme_win32.h"
#include "frontend/ui/translation_win32.h"

// Both hooks may be null: ask_box then shows the message box itself, and OK stores the edits
// without calling saved.
HotkeyWindowHost hotkey_window_host;

namespace {

int ask_box(HWND owner, const char *text, const char *caption, UINT flags)
{
    if (hotkey_window_host.ask) return hotkey_window_host.ask(owner, text, caption, flags);
    return show_message_box(owner, text, caption, flags);
}

// The setting is reached through a pointer; while that is null the normal-size dialogs are used.
int large_ui(void) { return theme_settings.large_ui && *theme_settings.large_ui; }

// Two report columns sharing the list's width by percent.
void list_setup(HWND dialog, int id, const char *first, int first_pct, const char *second, int second_pct)
{
    HWND list = GetDlgItem(dialog, id);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT r;
    GetClientRect(list, &r);
    int width = r.right - r.left;
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = (char *)first;
    // The shares need not add up to 100: with 62 and 34 percent, a list 400 pixels wide gets
    // columns of 248 and 136, leaving 16 free.
    column.cx = width * first_pct / 100;
    send_message_tr(list, LVM_INSERTCOLUMNA, 0, (LPARAM)&column);
    column.pszText = (char *)second;
    column.cx = width * second_pct / 100;
    send_message_tr(list, LVM_INSERTCOLUMNA, 1, (LPARAM)&column);
}

// A row must first be inserted with its column 0 text before column 1 can be set. An insert reads
// the row from the item, while LVM_SETITEMTEXTA takes it in wparam.
void list_set(HWND dialog, int id, int row, int column, const char *text, bool insert)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = (char *)text;
    send_dlg_item_message_tr(dialog, id, insert ? LVM_INSERTITEMA : LVM_SETITEMTEXTA, insert ? 0 : (WPARAM)row,
                             (LPARAM)&item);
}

// Starting at -1 searches from the first row. The result is -1 with nothing selected, so callers
// must check the range.
int list_selected(HWND dialog, int id)
{
    return (int)SendDlgItemMessageA(dialog, id, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
}

// Ends a capture with nothing changed: its timer stopped, its row shown again; 1 when
// one was running.
int end_capture(HWND dialog, UINT_PTR timer, int *capture_row, void (*show_row)(int))
{
    if (*capture_row < 0) return 0;
    KillTimer(dialog, timer);
    // capture_row is cleared before the row is drawn, because the show functions compare against
    // it and would otherwise print the "Press a ..." prompt again.
    int row = *capture_row;
    *capture_row = -1;
    show_row(row);
    return 1;
}

// Hotkeys window ----------------------------------------------------------------------

constexpr int ID_LIST = 1500, ID_RESTORE_DEFAULTS = 1503, ID_STATUS = 1504, ID_DISABLE = 1505;
constexpr UINT_PTR CAPTURE_TIMER = 1;
constexpr UINT CAPTURE_MS = 8000;

// Working copy of the shortcuts: edits stay in keys and reach hotkey_settings at OK, so Cancel
// just drops them.
struct HotkeysWindow {
    HWND dialog;
    int32_t keys[HOTKEY_COUNT];
    int capture_row;  // -1: no capture
    HHOOK hook;
};
// A single static instance, because the keyboard hook and the clash callback receive no window of
// their own to work from. Two Hotkeys windows at once would overwrite each other's state.
HotkeysWindow hk = {nullptr, {}, -1, nullptr};

void hotkeys_show_row(int row)
{
    char text[64];
    if (row == hk.capture_row) std::snprintf(text, sizeof text, "Press a key ...");
    else hotkey_key_text(hk.keys[row], text, sizeof text);
    list_set(hk.dialog, ID_LIST, row, 1, text, false);
}

void hotkeys_show_all(void)
{
    for (int row = 0; row < HOTKEY_COUNT; row++) hotkeys_show_row(row);
}

void hotkeys_status(const char *text) { set_dlg_item_text_tr(hk.dialog, ID_STATUS, text); }

// Ignored while another capture runs, and for row -1, which a double-click below the last item
// reports. capture_row is set before the row is drawn so that the prompt appears.
void capture_start(int row)
{
    if (hk.capture_row >= 0 || row < 0 || row >= HOTKEY_COUNT) return;
    hk.capture_row = row;
    hotkeys_show_row(row);
    SetTimer(hk.dialog, CAPTURE_TIMER, CAPTURE_MS, nullptr);
}

int capture_end(void) { return end_capture(hk.dialog, CAPTURE_TIMER, &hk.capture_row, hotkeys_show_row); }

// A modifier alone does not complete a capture, so Ctrl can be held while the user reaches for the
// main key. The Windows keys are refused too, as the stored value has no flag for them.
bool is_modifier_key(int vk)
{
    switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN: return true;
    }
    return false;
}

// While a capture runs in the active Hotkeys window every key message is swallowed;
// a press of a key other than a modifier goes to the window with the modifiers held.
LRESULT CALLBACK hotkeys_capture_hook(int code, WPARAM wparam, LPARAM lparam)
{
    // Other hook codes, such as HC_NOREMOVE for a message merely peeked at, are passed on;
    // otherwise one press could be handled twice.
    if (code == HC_ACTION && hk.dialog && hk.capture_row >= 0 && GetActiveWindow() == hk.dialog) {
        // Bit 31 of lparam is the transition state, set when the key is going up.
        bool release = (lparam & 0x80000000) != 0;
        int vk = (int)(wparam & 0xFFFF);
        if (!release && !is_modifier_key(vk)) {
            // GetKeyState is negative while a key is down. Ctrl+F5 becomes 0x74 | HOTKEY_CTRL, the
            // same packed form that the keys array holds.
            int key = vk | (GetKeyState(VK_CONTROL) < 0 ? (int)HOTKEY_CTRL : 0) |
                      (GetKeyState(VK_SHIFT) < 0 ? (int)HOTKEY_SHIFT : 0) |
                      (GetKeyState(VK_MENU) < 0 ? (int)HOTKEY_ALT : 0);
            // Posted instead of handled here, since the assignment may open a question box, which
            // must not run inside the hook. A second press can be queued before the first is
            // taken; hotkeys_take_key then drops it.
            PostMessageA(hk.dialog, HOTKEY_CAPTURED_MESSAGE, (WPARAM)key, 0);
        }
        // A nonzero result discards the message, so Enter, Escape and F2 can be captured without
        // closing the dialog or starting something else.
        return 1;
    }
    return CallNextHookEx(hk.hook, code, wparam, lparam);
}

// Callback for hotkey_edit_assign, which gets the Yes, No or Cancel answer unchanged.
int ask_clash(const char *text)
{
    return ask_box(hk.dialog, text, "Shortcut Already Used", MB_YESNOCANCEL | MB_ICONQUESTION);
}

void hotkeys_take_key(int key)
{
    // Read before capture_end resets it. A key message arriving after the capture timed out or was
    // canceled finds -1 here and is ignored.
    int row = hk.capture_row;
    if (row < 0) return;
    // Ended before the assignment because a clash question runs its own message loop, in which the
    // capture timer could still fire.
    capture_end();
    char status[400];
    // On a zero result the list and the status line stay as they were.
    if (hotkey_edit_assign(hk.keys, row, key, ask_clash, status, sizeof status)) {
        hotkeys_show_all();
        hotkeys_status(status);
    }
}

void hotkeys_row_command(int command, int row)
{
    // Tested before the row check because Clear All needs no row and must work with nothing
    // selected.
    if (command == HOTKEY_MENU_CLEAR_ALL) {
        for (int32_t &key : hk.keys) key = 0;
    } else if (row < 0 || row >= HOTKEY_COUNT) {
        return;
    } else if (command == HOTKEY_MENU_RESTORE_DEFAULT) {
        char status[300];
        hotkey_edit_restore_default(hk.keys, row, status, sizeof status);
        hotkeys_status(status);
    } else if (command == HOTKEY_MENU_CLEAR) {
        hk.keys[row] = 0;
    }
    // The whole list is redrawn, since Clear All changes each row and restoring a default is
    // handed the full table.
    hotkeys_show_all();
}

void hotkeys_row_menu(int row)
{
    if (row < 0 || row >= HOTKEY_COUNT) return;
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    // Entries that would change nothing are grayed: Restore Default on a row already at its
    // default, Clear on an empty one.
    UINT restore = hk.keys[row] == hotkey_default_key(row) ? MF_GRAYED : 0;
    UINT clear = hk.keys[row] ? 0 : MF_GRAYED;
    append_menu_tr(menu, MF_STRING | restore, HOTKEY_MENU_RESTORE_DEFAULT, "Restore Default");
    append_menu_tr(menu, MF_STRING | clear, HOTKEY_MENU_CLEAR, "Clear");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    append_menu_tr(menu, MF_STRING, HOTKEY_MENU_CLEAR_ALL, "Clear All");
    POINT p;
    GetCursorPos(&p);
    // TPM_RETURNCMD makes the menu return the chosen id instead of sending WM_COMMAND; 0 means it
    // was dismissed.
    int command = show_popup_menu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x, p.y);
    DestroyMenu(menu);
    if (command) hotkeys_row_command(command, row);
}

void hotkeys_init(HWND dialog)
{
    // The dialog handle, capture_row and keys must be set before the list is filled, because
    // hotkeys_show_row reads all three.
    hk.dialog = dialog;
    hk.capture_row = -1;
    std::memcpy(hk.keys, hotkey_settings.keys, sizeof hk.keys);
    CheckDlgButton(dialog, ID_DISABLE, hotkey_settings.disabled ? BST_CHECKED : BST_UNCHECKED);
    // Limited to this thread, so no module handle is needed and keys typed in other programs do
    // not pass through it. WM_DESTROY removes it.
    hk.hook = SetWindowsHookExA(WH_KEYBOARD, hotkeys_capture_hook, nullptr, GetCurrentThreadId());
    list_setup(dialog, ID_LIST, "Action", 62, "Shortcut", 34);
    for (int row = 0; row < HOTKEY_COUNT; row++) list_set(dialog, ID_LIST, row, 0, hotkey_name(row), true);
    hotkeys_show_all();
    hotkeys_status("Double-click an action, then press the key you want. Right-click an action for Restore "
                   "Default, Clear and Clear All.");
    theme_apply_window(dialog);
}

INT_PTR hotkeys_notify(NMHDR *header)
{
    if (header->idFrom != ID_LIST) return FALSE;
    switch (header->code) {
    // A click cancels a running capture. A double-click sends NM_CLICK first, so double-clicking
    // another row during a capture ends the old one and starts anew there.
    case NM_CLICK: capture_end(); break;
    case NM_DBLCLK: capture_start(((NMITEMACTIVATE *)header)->iItem); break;
    case NM_RCLICK:
        capture_end();
        hotkeys_row_menu(((NMITEMACTIVATE *)header)->iItem);
        break;
    case LVN_KEYDOWN:
        // F2 starts a capture on the selected row. During a capture the hook swallows F2, so it
        // does not arrive here and can itself be assigned.
        if (((NMLVKEYDOWN *)header)->wVKey == VK_F2) capture_start(list_selected(hk.dialog, ID_LIST));
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK hotkeys_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: hotkeys_init(dialog); return TRUE;
    case HOTKEY_CAPTURED_MESSAGE: hotkeys_take_key((int)wparam); return TRUE;
    case WM_TIMER:
        if (wparam == CAPTURE_TIMER) capture_end();
        return TRUE;
    case WM_NOTIFY: return hotkeys_notify((NMHDR *)lparam);
    case WM_COMMAND: {
        int id = LOWORD(wparam);
        // A command ends a capture; OK and Cancel then do nothing more.
        if (capture_end() && (id == IDOK || id == IDCANCEL)) return TRUE;
        if (id == IDOK) {
            // Both settings are stored before saved is called, so the hook sees the new values.
            std::memcpy(hotkey_settings.keys, hk.keys, sizeof hk.keys);
            hotkey_settings.disabled = IsDlgButtonChecked(dialog, ID_DISABLE) == BST_CHECKED;
            if (hotkey_window_host.saved) hotkey_window_host.saved();
            EndDialog(dialog, IDOK);
        } else if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        } else if (id == ID_RESTORE_DEFAULTS) {
            // Changes the working copy alone; Cancel still brings back the stored shortcuts.
            hotkey_set_defaults(hk.keys);
            hotkeys_show_all();
        } else if (id == HOTKEY_MENU_RESTORE_DEFAULT || id == HOTKEY_MENU_CLEAR || id == HOTKEY_MENU_CLEAR_ALL) {
            // The row menu's ids are also accepted as plain commands; they then act on the
            // selected row, not on a right-clicked one.
            hotkeys_row_command(id, list_selected(dialog, ID_LIST));
        }
        return TRUE;
    }
    case WM_DESTROY:
        // Runs however the dialog closes. The hook must not outlive the window, and clearing
        // dialog and capture_row leaves the state ready for the next opening.
        KillTimer(dialog, CAPTURE_TIMER);
        if (hk.hook) UnhookWindowsHookEx(hk.hook);
        hk.hook = nullptr;
        hk.dialog = nullptr;
        hk.capture_row = -1;
        return FALSE;
    }
    return FALSE;
}

// Gamepad Hotkeys window ----------------------------------------------------------------

constexpr int ID_PAD_LIST = 1521, ID_PAD_STATUS = 1522, ID_ASSIGN = 1523, ID_CLEAR = 1524, ID_PAD_DEFAULTS = 1525,
              ID_HOLD_ON = 1526;
constexpr UINT_PTR PAD_TIMER = 2;
// The pad is polled, so this timer drives the whole capture; the 8 second limit is a deadline
// checked on each tick, unlike the one-shot timer of the Hotkeys window.
constexpr UINT PAD_TIMER_MS = 30;
constexpr DWORD PAD_CAPTURE_MS = 8000;

// Working copy of the button masks for one kind of device. device is set by pad_hotkeys_open
// before the dialog exists and decides which stored set is loaded and written back.
struct PadHotkeysWindow {
    HWND dialog;
    int device;
    PadHotkeyEdit edit;
    int capture_row;  // list row, -1: none
    int released;     // everything was let go since the capture began
    DWORD deadline;
};
PadHotkeysWindow ph = {nullptr, -1, {}, -1, 0, 0};

bool xinput_kind(int device) { return device >= 0 && device <= 3; }

// List rows are shifted by one against the masks because row 0 is the hold button: list row 3 is
// masks[2]. Any other row, including -1 for no selection, gives null.
PadButtonMask *pad_row_mask(int list_row)
{
    if (list_row == 0) return &ph.edit.hold;
    if (list_row >= 1 && list_row <= PAD_HOTKEY_COUNT) return &ph.edit.masks[list_row - 1];
    return nullptr;
}

void pad_show_row(int list_row)
{
    char text[96] = "";
    if (list_row == ph.capture_row) std::snprintf(text, sizeof text, "Press a button ...");
    else if (PadButtonMask *mask = pad_row_mask(list_row)) pad_hotkey_button_name(ph.device, *mask, text, sizeof text);
    list_set(ph.dialog, ID_PAD_LIST, list_row, 1, text, false);
}

void pad_show_all(void)
{
    // The bound is inclusive because the hold button adds one row to the PAD_HOTKEY_COUNT actions.
    for (int row = 0; row <= PAD_HOTKEY_COUNT; row++) pad_show_row(row);
}

void pad_status(const char *text) { set_dlg_item_text_tr(ph.dialog, ID_PAD_STATUS, text); }

int pad_capture_end(void) { return end_capture(ph.dialog, PAD_TIMER, &ph.capture_row, pad_show_row); }

void pad_assign(int list_row)
{
    // Assign works as a toggle: during a capture it cancels, whatever row is selected.
    if (pad_capture_end()) {
        pad_status("Canceled.");
        return;
    }
    if (ph.device < 0 || ph.device > 11) {
        pad_status("Player 1 needs a gamepad: pick one under Input Devices in Controls first.");
        return;
    }
    if (!pad_row_mask(list_row)) return;
    ph.capture_row = list_row;
    // Starts at 0 so that a button already held when Assign is clicked is not taken at once;
    // pad_tick waits for everything to be let go.
    ph.released = 0;
    ph.deadline = GetTickCount() + PAD_CAPTURE_MS;
    pad_show_row(list_row);
    pad_status("Press the gamepad button you want (the right stick works too). Click Assign again to cancel.");
    SetTimer(ph.dialog, PAD_TIMER, PAD_TIMER_MS, nullptr);
}

void pad_tick(void)
{
    if (ph.capture_row < 0) return;
    // Presses count while this window is in front, but the deadline below runs on in the
    // background.
    if (GetForegroundWindow() == ph.dialog) {
        if (!ph.released) {
            // The tick that finds the pad idle merely sets the flag, so a press is accepted on the
            // next tick at the earliest, about 30 ms later.
            ph.released = !input_any_held(ph.device);
        } else if (PadButtonMask mask = input_pad_first_pressed(ph.device)) {
            // The row is copied first because pad_capture_end resets capture_row to -1.
            int row = ph.capture_row;
            pad_capture_end();
            char status[400];
            pad_hotkey_edit_assign(&ph.edit, row, mask, ph.device, &input_settings.players[0], status, sizeof status);
            pad_show_all();
            pad_status(status);
            return;
        }
    }
    // The signed difference survives the wrap of the 32-bit tick count: with a deadline of 0x100
    // and a tick of 0xFFFFFF00 it is -512, so not yet due. A plain comparison would time out at
    // once.
    if ((int32_t)(GetTickCount() - ph.deadline) >= 0) {
        pad_capture_end();
        pad_status("No button was pressed.");
    }
}

void pad_init(HWND dialog)
{
    ph.dialog = dialog;
    ph.capture_row = -1;
    const HotkeySettings &h = hotkey_settings;
    bool x = xinput_kind(ph.device);
    // XInput pads (devices 0 to 3) and other devices keep separate button sets; the one matching
    // the device is edited.
    std::memcpy(ph.edit.masks, x ? h.pad_buttons : h.pad_buttons_di, sizeof ph.edit.masks);
    ph.edit.hold = x ? h.hold_button : h.hold_button_di;
    CheckDlgButton(dialog, ID_HOLD_ON, h.hold_on ? BST_CHECKED : BST_UNCHECKED);
    list_setup(dialog, ID_PAD_LIST, "Action", 55, "Gamepad Button", 41);
    list_set(dialog, ID_PAD_LIST, 0, 0, "Hold Button (see the box below the list)", true);
    for (int row = 0; row < PAD_HOTKEY_COUNT; row++)
        list_set(dialog, ID_PAD_LIST, row + 1, 0, pad_hotkey_name(row), true);
    pad_show_all();
    pad_status("Select an action and click Assign (or double-click it), then press the pad button you want. A button "
               "used here also reaches the game, so the right stick is a good choice.");
    theme_apply_window(dialog);
}

// OK: refused while the box asks for a hold button that is not set; nothing is stored then.
void pad_ok(HWND dialog)
{
    int hold_on = IsDlgButtonChecked(dialog, ID_HOLD_ON) == BST_CHECKED;
    if (hold_on && !ph.edit.hold) {
        ask_box(dialog, "Choose a Hold Button in the first row first, or untick the box.", "Gamepad Hotkeys",
                MB_OK | MB_ICONINFORMATION);
        return;
    }
    HotkeySettings &h = hotkey_settings;
    bool x = xinput_kind(ph.device);
    // Writes back the set that pad_init loaded and leaves the other kind's buttons alone. hold_on
    // is shared by both.
    std::memcpy(x ? h.pad_buttons : h.pad_buttons_di, ph.edit.masks, sizeof ph.edit.masks);
    (x ? h.hold_button : h.hold_button_di) = ph.edit.hold;
    h.hold_on = hold_on;
    if (hotkey_window_host.saved) hotkey_window_host.saved();
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK pad_hotkeys_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: pad_init(dialog); return TRUE;
    case WM_TIMER:
        if (wparam == PAD_TIMER) pad_tick();
        return TRUE;
    case WM_NOTIFY: {
        NMHDR *header = (NMHDR *)lparam;
        // The capture check is needed because pad_assign would treat a double-click during a
        // capture as a cancel.
        if (header->idFrom == ID_PAD_LIST && header->code == NM_DBLCLK && ph.capture_row < 0)
            pad_assign(((NMITEMACTIVATE *)header)->iItem);
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case ID_ASSIGN: pad_assign(list_selected(dialog, ID_PAD_LIST)); break;
        case ID_CLEAR:
            pad_capture_end();
            // With nothing selected the mask is null and no action is cleared.
            if (PadButtonMask *mask = pad_row_mask(list_selected(dialog, ID_PAD_LIST))) *mask = 0;
            pad_show_all();
            break;
        case ID_PAD_DEFAULTS:
            pad_capture_end();
            // Devices other than XInput pads have no default buttons here, so their actions become
            // empty.
            for (int row = 0; row < PAD_HOTKEY_COUNT; row++)
                ph.edit.masks[row] = xinput_kind(ph.device) ? pad_hotkey_default_button(row) : 0;
            ph.edit.hold = 0;
            // Unticked together with clearing the hold button, because pad_ok refuses a ticked box
            // without one.
            CheckDlgButton(dialog, ID_HOLD_ON, BST_UNCHECKED);
            pad_show_all();
            pad_status("Every action is back to its original button (not saved until you click OK).");
            break;
        case IDOK:
            // During a capture, OK and Cancel end just the capture; a second click is needed to
            // close the window.
            if (!pad_capture_end()) pad_ok(dialog);
            break;
        case IDCANCEL:
            if (!pad_capture_end()) EndDialog(dialog, IDCANCEL);
            break;
        }
        return TRUE;
    case WM_DESTROY:
        KillTimer(dialog, PAD_TIMER);
        ph.dialog = nullptr;
        ph.capture_row = -1;
        return FALSE;
    }
    return FALSE;
}

}  // namespace

INT_PTR hotkey_open_dialog(HWND owner) { return run_tool_dialog(large_ui() ? 941 : 940, owner, hotkeys_dialog_proc); }

INT_PTR pad_hotkeys_open(HWND owner, int device)
{
    // Must be set before the dialog runs, since pad_init picks the button set from it during
    // WM_INITDIALOG.
    ph.device = device;
    return run_tool_dialog(large_ui() ? 945 : 944, owner, pad_hotkeys_dialog_proc);
}
