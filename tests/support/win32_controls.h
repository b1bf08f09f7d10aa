// Windows tests: a dialog's controls found by their text, a file dialog's name box, and a
// choice made in a drop-down as the user makes it; for windows of this process or of
// another one.
#pragma once

#include <windows.h>

#include <string>

namespace win32_controls {

// A window's text as the window itself answers it (an edit box's too), in UTF-8.
inline std::string text_of(HWND w)
{
    wchar_t text[1024] = L"";
    DWORD_PTR got = 0;
    SendMessageTimeoutW(w, WM_GETTEXT, 1024, (LPARAM)text, SMTO_ABORTIFHUNG, 2000, &got);
    char out[4096] = "";
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
    return out;
}

// The control of a window (at any depth) whose text is label.
inline HWND control_named(HWND window, const char *label)
{
    struct Find {
        const char *label;
        HWND found;
    } find = {label, nullptr};
    EnumChildWindows(
        window,
        [](HWND w, LPARAM lp) -> BOOL {
            Find *f = (Find *)lp;
            if (text_of(w) != f->label) return TRUE;
            f->found = w;
            return FALSE;
        },
        (LPARAM)&find);
    return find.found;
}

// The drop-down beside a label.
inline HWND combo_after(HWND window, const char *label)
{
    HWND l = control_named(window, label);
    return l ? GetWindow(l, GW_HWNDNEXT) : nullptr;
}

// A common file dialog's file name box: the Explorer-style combo box's edit, the plain
// edit box, or the only edit box the dialog shows (null while it has none yet).
inline HWND file_name_box(HWND dialog)
{
    HWND box = GetDlgItem(dialog, 0x47c);
    HWND edit = box ? FindWindowExA(box, nullptr, "Edit", nullptr) : nullptr;
    if (!edit) edit = GetDlgItem(dialog, 0x480);
    if (!edit)
        EnumChildWindows(
            dialog,
            [](HWND child, LPARAM out) -> BOOL {
                char cls[16] = "";
                GetClassNameA(child, cls, sizeof cls);
                if (lstrcmpiA(cls, "Edit") || !IsWindowVisible(child)) return TRUE;
                *(HWND *)out = child;
                return FALSE;
            },
            (LPARAM)&edit);
    return edit;
}

// The selection, then the notification its parent gets.
inline void choose(HWND combo, int index)
{
    SendMessageA(combo, CB_SETCURSEL, index, 0);
    SendMessageA(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), (LPARAM)combo);
}

}  // namespace win32_controls
