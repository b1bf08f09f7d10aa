// The Picture Adjustments dialog under Wine over the fake adjustments: a moved slider
// shows its value and OK saves it; Cancel after moves and Restore Defaults puts the
// opening values back and saves nothing; in a dark look the dialog and its controls
// answer WM_CTLCOLOR* with the look's background, in the light look with nothing.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "frontend/ui/picture_adjust_win32.h"
#include "frontend/ui/theme.h"
#include "picture_adjust_fake.h"

namespace picture_adjust_win32_test {

INT_PTR run(std::function<void(HWND)> steps)
{
    return dialog_driver::run("Picture Adjustments", open_picture_adjustments, std::move(steps));
}

std::wstring label(HWND dialog, int id)
{
    WCHAR text[32] = L"";
    GetDlgItemTextW(dialog, id, text, 32);
    return text;
}

class PictureAdjustDialog : public ::testing::Test {
protected:
    void SetUp() override { picture_adjust_fake::install({0, 100, 100, 50, -30}); }
    void TearDown() override { picture_adjust_host = {}; }
};

TEST_F(PictureAdjustDialog, MovedBrightnessShowsItAndOkSaves)
{
    std::vector<std::wstring> labels;
    int low = 0, high = 0;
    INT_PTR result = run([&](HWND d) {
        for (int id : {1810, 1801, 1805, 1807}) labels.push_back(label(d, id));
        low = (int)SendDlgItemMessageA(d, 1809, TBM_GETRANGEMIN, 0, 0);
        high = (int)SendDlgItemMessageA(d, 1809, TBM_GETRANGEMAX, 0, 0);
        dialog_driver::slide(d, 1809, 3);
        labels.push_back(label(d, 1810));
        SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"0%", L"100%", L"0.50", L"-30\x00B0", L"+15%"}));
    EXPECT_EQ(low, -10);
    EXPECT_EQ(high, 10);
    EXPECT_EQ(picture_adjust_fake::find(2850)->value, 15);
    EXPECT_EQ(picture_adjust_fake::commits, 1);
}

TEST_F(PictureAdjustDialog, CancelAfterMovesAndDefaultsSavesNothing)
{
    std::vector<int> opening = picture_adjust_fake::values(), defaults;
    INT_PTR result = run([&](HWND d) {
        dialog_driver::slide(d, 1809, -2);
        dialog_driver::slide(d, 1804, 15);
        dialog_driver::slide(d, 1806, 3);
        SendMessageA(d, WM_COMMAND, PICTURE_ADJUST_DEFAULTS, 0);
        defaults = picture_adjust_fake::values();
        SendMessageA(d, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(defaults, (std::vector<int>{0, 100, 100, 100, 0}));
    EXPECT_EQ(picture_adjust_fake::values(), opening);
    EXPECT_EQ(picture_adjust_fake::commits, 0);
}

TEST_F(PictureAdjustDialog, ControlColoursFollowTheLook)
{
    // id 0: the dialog itself. The scroll bar's colour is left to the system in every look.
    struct Ask {
        UINT msg;
        int id;
    };
    const Ask asks[] = {
        {WM_CTLCOLORDLG, 0}, {WM_CTLCOLORSTATIC, 1810}, {WM_CTLCOLORBTN, IDOK}, {WM_CTLCOLORSCROLLBAR, 1809}};
    const ThemeSettingsFields saved = theme_settings;
    std::vector<COLORREF> seen[2];  // light, dark; CLR_INVALID where no brush came back
    for (int32_t mode : {1, 2}) {
        int32_t look = mode;
        theme_settings.theme_mode = &look;
        run([&](HWND d) {
            HDC dc = CreateCompatibleDC(nullptr);
            for (const Ask &a : asks) {
                HWND control = a.id ? GetDlgItem(d, a.id) : d;
                HBRUSH b = (HBRUSH)SendMessageA(d, a.msg, (WPARAM)dc, (LPARAM)control);
                LOGBRUSH lb = {};
                seen[mode - 1].push_back(b && GetObjectA(b, sizeof lb, &lb) ? lb.lbColor : CLR_INVALID);
            }
            DeleteDC(dc);
            SendMessageA(d, WM_CLOSE, 0, 0);
        });
    }
    theme_settings = saved;
    ASSERT_EQ(seen[0].size(), 4u);
    ASSERT_EQ(seen[1].size(), 4u);
    const COLORREF face = GetSysColor(COLOR_BTNFACE), dark = (COLORREF)theme_tint_color(0x202020);
    EXPECT_EQ(seen[0], (std::vector<COLORREF>{face, face, face, seen[0][3]}));
    EXPECT_EQ(seen[1], (std::vector<COLORREF>{dark, dark, dark, seen[0][3]}));
}

}  // namespace picture_adjust_win32_test
