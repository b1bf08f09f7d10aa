// Drives a tool dialog that a test opens: once the dialog with the caption shows, the
// steps run inside its message loop (they end it). With the readers of its controls.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

namespace dialog_driver {

inline std::function<void(HWND)> steps;
inline const char *caption;

inline void CALLBACK on_timer(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = FindWindowA("#32770", caption);
    if (!dialog) return;
    KillTimer(nullptr, timer);
    steps(dialog);
}

// Opens the dialog through open and returns its end code.
inline INT_PTR run(const char *dialog_caption, INT_PTR (*open)(HWND), std::function<void(HWND)> dialog_steps)
{
    caption = dialog_caption;
    steps = std::move(dialog_steps);
    UINT_PTR timer = SetTimer(nullptr, 0, 30, on_timer);
    INT_PTR result = open(nullptr);
    KillTimer(nullptr, timer);
    steps = nullptr;
    return result;
}

inline std::wstring list_cell(HWND list, int row, int column)
{
    WCHAR text[512] = L"";
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
    return text;
}

// Moves a trackbar as the user would, with the notice its dialog gets.
inline void slide(HWND dialog, int trackbar, int position)
{
    HWND bar = GetDlgItem(dialog, trackbar);
    SendMessageA(bar, TBM_SETPOS, TRUE, position);
    SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), (LPARAM)bar);
}

}  // namespace dialog_driver
