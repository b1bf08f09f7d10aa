// The User Guide window under Wine: the topic list, the Introduction with its blended
// logo that follows the scrolling, the firmware table's bold names, the minimum size and
// the controls that follow a larger window, and a logo that cannot be made.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/ui/theme_win32.h"
#include "frontend/ui/user_guide_win32.h"
#include "ui_test_host.h"

namespace user_guide_win32_test {

// Drives a modal window from inside its own message loop. run() stores a test's steps in the
// shared `steps`, arms a timer and opens the guide; the timer callback finds the dialog, runs the
// steps and presses OK, which lets the open call return. The steps only record what they see in a
// local struct, and the test judges it once the window has closed. The fake host functions report
// through the counters here, so the fixture resets them and the host pointers around each test.
int dpi = 96, logo_clicks, logo_requests, requested_height;
bool logo_missing;
std::function<void(HWND)> steps;

// A 40-pixel-wide logo: opaque red in its left half, fully transparent in its right half.
HBITMAP fake_logo(int height, int *width)
{
    logo_requests++;
    requested_height = height;
    // Leaves *width untouched; the null handle alone tells the caller that there is no logo.
    if (logo_missing) return nullptr;
    HDC dc = GetDC(nullptr);
    uint32_t *bits = nullptr;
    HBITMAP b = theme_make_dib(dc, 40, height, &bits);
    ReleaseDC(nullptr, dc);
    // bits stays null if the bitmap could not be made, and the loop is then skipped. All rows are
    // alike, so the picture does not depend on whether they run top-down or bottom-up.
    for (int y = 0; y < height && bits; y++)
        for (int x = 0; x < 40; x++) bits[y * 40 + x] = x < 20 ? 0xFFFF0000u : 0;
    *width = 40;
    return b;
}
void count_click(void) { logo_clicks++; }
// Ignores its first argument, so the same amplitude gives the same result on every call: 12 gives
// 6.
int fixed_wobble(int, int amplitude) { return amplitude / 2; }

// The text with one CR per paragraph, as the control counts its positions.
std::wstring edit_text(HWND edit)
{
    std::wstring s(65536, L'\0');
    // The size is in bytes, 131072 for the 65536 characters, and 1200 is the UTF-16 code page.
    // GT_DEFAULT leaves paragraph ends as a single CR; with CR LF pairs, an index found in this
    // string would drift from the control's positions by one per paragraph, and bold_of would read
    // the wrong range.
    GETTEXTEX get = {(DWORD)(s.size() * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr, nullptr};
    LRESULT n = SendMessageW(edit, EM_GETTEXTEX, (WPARAM)&get, (LPARAM)&s[0]);
    s.resize(n > 0 ? (size_t)n : 0);
    return s;
}

// Bold state of a range: 1 bold throughout, 0 not bold throughout, -1 mixed.
int bold_of(HWND edit, LONG from, LONG to)
{
    CHARRANGE r = {from, to};
    // The format is asked for the selection, so this moves the control's selection and leaves it
    // there.
    SendMessageW(edit, EM_EXSETSEL, 0, (LPARAM)&r);
    CHARFORMAT2W f = {};
    f.cbSize = sizeof f;
    SendMessageW(edit, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&f);
    // Rich Edit clears a mask bit when the attribute varies within the selection, so the mask must
    // be looked at before the effect.
    if (!(f.dwMask & CFM_BOLD)) return -1;
    return (f.dwEffects & CFE_BOLD) ? 1 : 0;
}

// LB_SETCURSEL does not notify the parent, so the selection change that a user's click would cause
// is sent by hand.
void pick_topic(HWND dialog, int topic)
{
    SendDlgItemMessageA(dialog, USER_GUIDE_TOPIC_LIST, LB_SETCURSEL, topic, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(USER_GUIDE_TOPIC_LIST, LBN_SELCHANGE),
                 (LPARAM)GetDlgItem(dialog, USER_GUIDE_TOPIC_LIST));
}

HWND logo_of(HWND edit) { return FindWindowExA(edit, nullptr, "STATIC", nullptr); }
// The dialog itself appears only once its queue is empty, after these steps.
bool shown(HWND w) { return w && (GetWindowLongPtrA(w, GWL_STYLE) & WS_VISIBLE); }

RECT rect_in(HWND window, HWND parent)
{
    RECT r;
    GetWindowRect(window, &r);
    // Two points convert both corners of the rectangle from screen to parent coordinates in one
    // call.
    MapWindowPoints(nullptr, parent, (POINT *)&r, 2);
    return r;
}

void CALLBACK on_timer(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = FindWindowA("#32770", "User Guide");
    // The timer stays armed, so the search is repeated about 30 ms later.
    if (!dialog) return;
    // Stopped before the steps run, so that messages handled during them cannot start the steps a
    // second time.
    KillTimer(nullptr, timer);
    steps(dialog);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDOK));
}

INT_PTR run(std::function<void(HWND)> drive)
{
    steps = std::move(drive);
    // Must be armed before the dialog opens, because that call returns only when the dialog
    // closes. Without a window the timer belongs to the thread, and the dialog's own message loop
    // dispatches it to on_timer.
    UINT_PTR timer = SetTimer(nullptr, 0, 30, on_timer);
    INT_PTR result = open_user_guide(nullptr);
    // Needed if the dialog never appeared; after a normal run the timer is already gone and the
    // call just fails.
    KillTimer(nullptr, timer);
    return result;
}

class UserGuideWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 96 is Windows' unscaled DPI, so the sizes the tests expect are plain pixels.
        dpi = 96;
        theme_host.ui_dpi = &dpi;
        user_guide_host = {fake_logo, count_click, fixed_wobble};
        logo_clicks = logo_requests = requested_height = 0;
        logo_missing = false;
        logged_lines();
    }
    void TearDown() override
    {
        user_guide_host = {};
        theme_host.ui_dpi = nullptr;
    }
};

TEST_F(UserGuideWindow, TopicsIntroductionLogoAndFirmwareTable)
{
    struct Seen {
        int topics = 0;
        char first[64] = "", last[64] = "";
        std::wstring intro, firmware;
        bool logo_shown = false, logo_hidden_elsewhere = false, logo_follows = false, logo_gone = false;
        int logo_w = 0, logo_h = 0, centred = 0;
        uint32_t pad_pixel = 0, opaque_pixel = 0, clear_pixel = 0, background = 0;
        // -2 is not a result of bold_of, so a row that was not found fails its check instead of
        // passing for "not bold".
        int header_bold = -2, name_bold = -2, description_bold = -2;
        LONG scrolled = 0;
    } seen;
    INT_PTR result = run([&](HWND d) {
        HWND list = GetDlgItem(d, USER_GUIDE_TOPIC_LIST), edit = GetDlgItem(d, USER_GUIDE_TEXT);
        seen.topics = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
        SendMessageA(list, LB_GETTEXT, 0, (LPARAM)seen.first);
        SendMessageA(list, LB_GETTEXT, seen.topics - 1, (LPARAM)seen.last);
        seen.intro = edit_text(edit);
        HWND logo = logo_of(edit);
        seen.logo_shown = shown(logo);
        if (logo) {
            RECT r = rect_in(logo, edit), client;
            GetClientRect(edit, &client);
            seen.logo_w = r.right - r.left;
            seen.logo_h = r.bottom - r.top;
            seen.centred = r.left == (client.right - 40) / 2;
            HBITMAP b = (HBITMAP)SendMessageA(logo, STM_GETIMAGE, IMAGE_BITMAP, 0);
            DIBSECTION info = {};
            // GetObject returns the full DIBSECTION size only for a DIB section; another bitmap
            // yields the smaller BITMAP and has no pixels to read here.
            if (b && GetObjectA(b, sizeof info, &info) == sizeof info && info.dsBm.bmBits) {
                const uint32_t *px = (const uint32_t *)info.dsBm.bmBits;
                seen.pad_pixel = px[0];
                seen.opaque_pixel = px[20 * 40 + 5];  // row 20: the logo's, below the padding
                seen.clear_pixel = px[20 * 40 + 30];
            }
            COLORREF bg = GetSysColor(COLOR_WINDOW);
            // A COLORREF holds red in its lowest byte, the bitmap's pixels hold blue there, so the
            // channels are put together anew, with full alpha.
            seen.background = 0xFF000000u | (GetRValue(bg) << 16) | (GetGValue(bg) << 8) | GetBValue(bg);
            // In a short text box the Introduction scrolls: the logo moves up with the text, and
            // is hidden once it has gone past the top.
            SetWindowPos(edit, nullptr, 0, 0, 400, 150, SWP_NOMOVE | SWP_NOZORDER);
            // Returns the position read back from the control, which may stop short of the one
            // asked for.
            auto scroll_to = [&](LONG y) {
                POINT to = {0, y}, now = {};
                SendMessageW(edit, EM_SETSCROLLPOS, 0, (LPARAM)&to);
                SendMessageW(edit, WM_VSCROLL, SB_ENDSCROLL, 0);
                RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                SendMessageW(edit, EM_GETSCROLLPOS, 0, (LPARAM)&now);
                return now.y;
            };
            seen.scrolled = scroll_to(30);
            // The padding is part of the logo's bitmap, so its window starts at the very top of
            // the text: scrolled by 30, its top lies at -30.
            seen.logo_follows = shown(logo) && rect_in(logo, edit).top == -seen.scrolled;
            // The logo is 120 pixels high with its padding, so from a scroll of 120 on nothing of
            // it is left in view.
            seen.logo_gone = scroll_to(130) >= 120 && !shown(logo);
            scroll_to(0);
            SendMessageA(logo, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        }
        pick_topic(d, seen.topics - 1);
        seen.logo_hidden_elsewhere = logo && !shown(logo);
        seen.firmware = edit_text(edit);
        // A text that is not found gives npos, which becomes -1 as a LONG; hence the tests for >=
        // 0 below.
        auto at = [&](const wchar_t *s) { return (LONG)seen.firmware.find(s); };
        LONG header = at(L"Filename:\tDescription:"), row = at(L"bios_MD.bin\t");
        // 9 characters for the first heading, a tab and 12 for the second make 22.
        if (header >= 0) seen.header_bold = bold_of(edit, header, header + 22);
        if (row >= 0) {
            // The file name takes 11 characters and the tab one, so the description starts at row
            // + 12; its first 8 characters are enough to tell its weight.
            seen.name_bold = bold_of(edit, row, row + 11);
            seen.description_bold = bold_of(edit, row + 12, row + 20);
        }
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(seen.topics, 16);
    EXPECT_STREQ(seen.first, "Introduction");
    EXPECT_STREQ(seen.last, "BIOS and Firmware Files");
    EXPECT_NE(seen.intro.find(L"Vantrel v3.3.1 (64-bit)\r"), std::wstring::npos);
    EXPECT_NE(seen.intro.find(L"Kestrune, the 32X core library"), std::wstring::npos);  // About's credit lines
    EXPECT_NE(seen.intro.find(L"Vantrel plays games"), std::wstring::npos);

    // The logo at 96 pixels with 12 pixels above and below, centred, blended over the background.
    EXPECT_EQ(requested_height, 96);
    EXPECT_TRUE(seen.logo_shown);
    EXPECT_EQ(seen.logo_w, 40);
    EXPECT_EQ(seen.logo_h, 120);
    EXPECT_TRUE(seen.centred);
    EXPECT_EQ(seen.pad_pixel, seen.background);
    EXPECT_EQ(seen.clear_pixel, seen.background);
    EXPECT_EQ(seen.opaque_pixel, 0xFFFF0000u);
    EXPECT_EQ(seen.scrolled, 30);
    EXPECT_TRUE(seen.logo_follows);
    EXPECT_TRUE(seen.logo_gone);
    EXPECT_EQ(logo_clicks, 1);
    EXPECT_TRUE(seen.logo_hidden_elsewhere);

    EXPECT_NE(seen.firmware.find(L"bios_CD_U.bin\t"), std::wstring::npos);
    EXPECT_EQ(seen.header_bold, 1);
    EXPECT_EQ(seen.name_bold, 1);
    EXPECT_EQ(seen.description_bold, 0);

    bool opened = false;
    for (const std::string &l : logged_lines()) opened |= l == "Window opened: USERGUIDE (906)";
    EXPECT_TRUE(opened);
}

TEST_F(UserGuideWindow, MinimumSizeGrowthAndAMissingLogo)
{
    logo_missing = true;
    struct Seen {
        SIZE opened = {}, after_shrink = {};
        // Starts at -1 because the expected value is 0: a width that was never measured must not
        // pass.
        LONG edit_growth_x = 0, edit_growth_y = 0, close_dx = 0, close_dy = 0, list_growth_y = 0,
             list_width_change = -1;
        bool no_logo = false;
    } seen;
    run([&](HWND d) {
        RECT w;
        GetWindowRect(d, &w);
        seen.opened = {w.right - w.left, w.bottom - w.top};
        // Asks for less than the opening size, which is expected to be the minimum, so the window
        // should not shrink at all.
        SetWindowPos(d, nullptr, 0, 0, seen.opened.cx - 200, seen.opened.cy - 100, SWP_NOMOVE | SWP_NOZORDER);
        GetWindowRect(d, &w);
        seen.after_shrink = {w.right - w.left, w.bottom - w.top};
        HWND list = GetDlgItem(d, USER_GUIDE_TOPIC_LIST), edit = GetDlgItem(d, USER_GUIDE_TEXT),
             close = GetDlgItem(d, IDOK);
        RECT l0 = rect_in(list, d), e0 = rect_in(edit, d), c0 = rect_in(close, d);
        // Grown from the opening size, not from the current one: the differences come to 100 and
        // 50 only if the shrinking was refused.
        SetWindowPos(d, nullptr, 0, 0, seen.opened.cx + 100, seen.opened.cy + 50, SWP_NOMOVE | SWP_NOZORDER);
        RECT l1 = rect_in(list, d), e1 = rect_in(edit, d), c1 = rect_in(close, d);
        seen.edit_growth_x = (e1.right - e1.left) - (e0.right - e0.left);
        seen.edit_growth_y = (e1.bottom - e1.top) - (e0.bottom - e0.top);
        seen.close_dx = c1.left - c0.left;
        seen.close_dy = c1.top - c0.top;
        seen.list_growth_y = (l1.bottom - l1.top) - (l0.bottom - l0.top);
        seen.list_width_change = (l1.right - l1.left) - (l0.right - l0.left);
        HWND logo = logo_of(edit);
        // Holds both when there is no logo control and when there is a hidden one.
        seen.no_logo = !shown(logo);
    });
    EXPECT_EQ(seen.after_shrink.cx, seen.opened.cx);
    EXPECT_EQ(seen.after_shrink.cy, seen.opened.cy);
    EXPECT_EQ(seen.edit_growth_x, 100);
    EXPECT_EQ(seen.edit_growth_y, 50);
    EXPECT_EQ(seen.close_dx, 100);
    EXPECT_EQ(seen.close_dy, 50);
    EXPECT_EQ(seen.list_growth_y, 50);
    EXPECT_EQ(seen.list_width_change, 0);
    EXPECT_TRUE(seen.no_logo);
    bool logged = false;
    for (const std::string &l : logged_lines()) logged |= l == "User Guide: the logo could not be made";
    EXPECT_TRUE(logged);
}

}  // namespace user_guide_win32_test
