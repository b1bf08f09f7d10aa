// The Keyboard Shortcuts window under Wine: the rows of the shortcut text (lines without a
// tab left out) and the help text, and Close.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frontend/ui/help_windows_win32.h"

namespace help_windows_win32_test {

std::function<void(HWND)> drive;

void help_text(char *out, int size)
{
    std::snprintf(out, (size_t)size, "%s", "Open Game\tCtrl+O\r\nGAME\r\nPause\tP\r\n\r\nSave State\tF5");
}

std::wstring cell(HWND list, int row, int column)
{
    WCHAR text[256] = L"";
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&item);
    return text;
}

void CALLBACK on_timer(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = FindWindowA("#32770", "Keyboard Shortcuts");
    if (!dialog) return;
    KillTimer(nullptr, timer);
    drive(dialog);
}

TEST(ShortcutListWindow, RowsOfTheShortcutText)
{
    help_windows_host = {help_text, nullptr, nullptr};
    std::vector<std::wstring> rows;
    std::string hint;
    drive = [&](HWND d) {
        HWND list = GetDlgItem(d, SHORTCUTS_LIST);
        int n = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
        for (int i = 0; i < n; i++) rows.push_back(cell(list, i, 0) + L"=" + cell(list, i, 1));
        char text[512] = "";
        GetDlgItemTextA(d, SHORTCUTS_TEXT, text, sizeof text);
        hint = text;
        SendMessageA(d, WM_COMMAND, IDOK, 0);
    };
    UINT_PTR timer = SetTimer(nullptr, 0, 30, on_timer);
    INT_PTR result = open_shortcut_list(nullptr);
    KillTimer(nullptr, timer);
    help_windows_host = {};
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"Open Game=Ctrl+O", L"Pause=P", L"Save State=F5"}));
    EXPECT_EQ(hint.rfind("Change any of these under Input > Hotkeys.", 0), 0u);
}

}  // namespace help_windows_win32_test
