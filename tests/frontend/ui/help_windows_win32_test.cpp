// The Keyboard Shortcuts window under Wine: the rows of the shortcut text (lines without a
// tab left out) and the help text, and Close. The About window's link: drawn as a link
// (Wine's SysLink shows its markup as plain text when the dialog's font came first), and
// opening its address from the mouse and from the keyboard.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "win32_folder.h"
#include "win32_screenshot.h"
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

std::vector<std::string> opened;
int open_link(const char *url)
{
    opened.push_back(url);
    return 1;
}

// Pixels of the control's part of the screen in a link's blue, and dark ones: a link
// shows the first, its markup as plain text only the second.
void link_colours(HWND control, int *link, int *plain)
{
    RECT r;
    GetWindowRect(control, &r);
    *link = *plain = 0;
    HDC screen = GetDC(nullptr);
    for (int y = r.top; y < r.bottom; y++)
        for (int x = r.left; x < r.right; x++) {
            COLORREF c = GetPixel(screen, x, y);
            int red = GetRValue(c), green = GetGValue(c), blue = GetBValue(c);
            if (blue > 120 && blue > red + 60 && blue > green + 20) (*link)++;
            else if (red < 96 && green < 96 && blue < 96) (*plain)++;
        }
    ReleaseDC(nullptr, screen);
}

TEST(AboutWindow, TheLinkLooksLikeOneAndOpensItsAddress)
{
    help_windows_host = {help_text, nullptr, open_link};
    opened.clear();
    int link = 0, plain = 0;
    INT_PTR result = dialog_driver::run("About Vantrel", open_about, [&](HWND d) {
        HWND control = GetDlgItem(d, ABOUT_LINK);
        ASSERT_NE(control, nullptr);
        ShowWindow(d, SW_SHOW);  // the dialog's loop would show it once idle
        for (int i = 0; i < 40 && link == 0; i++) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
            Sleep(25);
            if (!IsWindowVisible(d)) continue;
            RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            link_colours(control, &link, &plain);
        }
        save_window_picture(d, test_own_folder() + "about_link.bmp");
        // A click on it, and Enter with the focus on it.
        RECT r;
        GetClientRect(control, &r);
        POINT c = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(control, &c);
        SetCursorPos(c.x, c.y);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        for (int i = 0; i < 20 && opened.empty(); i++) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            Sleep(25);
        }
        SetFocus(control);
        SendMessageA(d, DM_SETDEFID, IDOK, 0);
        INPUT keys[2] = {};
        keys[0].type = keys[1].type = INPUT_KEYBOARD;
        keys[0].ki.wVk = keys[1].ki.wVk = VK_RETURN;
        keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SetForegroundWindow(d);
        SendInput(2, keys, sizeof keys[0]);
        for (int i = 0; i < 20 && opened.size() < 2 && IsWindow(d); i++) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (!IsDialogMessageA(d, &m)) {
                    TranslateMessage(&m);
                    DispatchMessageA(&m);
                }
            }
            Sleep(25);
        }
        if (IsWindow(d)) SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    help_windows_host = {};
    EXPECT_EQ(result, IDOK);
    EXPECT_GT(link, 10) << "no pixel of the link colour (the markup as plain text: " << plain << " text pixels)";
    ASSERT_EQ(opened.size(), 2u) << "a click and Enter on the link should each open it";
    EXPECT_EQ(opened[0], ABOUT_LINK_ADDRESS);
    EXPECT_EQ(opened[1], ABOUT_LINK_ADDRESS);
}

}  // namespace help_windows_win32_test
