// The Keyboard Shortcuts window under Wine: the rows of the shortcut text (lines without a
// tab left out) and the help text, and Close.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "frontend/ui/help_windows_win32.h"

namespace help_windows_win32_test {

void help_text(char *out, int size)
{
    std::snprintf(out, (size_t)size, "%s", "Open Game\tCtrl+O\r\nGAME\r\nPause\tP\r\n\r\nSave State\tF5");
}

TEST(ShortcutListWindow, RowsOfTheShortcutText)
{
    help_windows_host = {help_text, nullptr, nullptr};
    std::vector<std::wstring> rows;
    std::string hint;
    INT_PTR result = dialog_driver::run("Keyboard Shortcuts", open_shortcut_list, [&](HWND d) {
        HWND list = GetDlgItem(d, SHORTCUTS_LIST);
        int n = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
        for (int i = 0; i < n; i++)
            rows.push_back(dialog_driver::list_cell(list, i, 0) + L"=" + dialog_driver::list_cell(list, i, 1));
        char text[512] = "";
        GetDlgItemTextA(d, SHORTCUTS_TEXT, text, sizeof text);
        hint = text;
        SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    help_windows_host = {};
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"Open Game=Ctrl+O", L"Pause=P", L"Save State=F5"}));
    EXPECT_EQ(hint.rfind("Change any of these under Input > Hotkeys.", 0), 0u);
}

}  // namespace help_windows_win32_test
