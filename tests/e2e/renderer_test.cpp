// End to end: with a fresh settings file the logo demo's picture reaches the screen with
// every renderer the Video menu switches to in one run of the program, with the toolbar and
// the status bar drawn around it; a renderer that shows nothing here gives way to the
// classic renderer with a notice, and its menu mark (the setting) follows. On Direct3D 11
// variable refresh makes the swap chain again without a new renderer check, its notice
// shows whole, and a paused picture comes back after another window covered it; the
// Netplay dialog and the exit dialog open centred over the main window.
#include "win32_folder.h"
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_window.h"
#include "win32_program.h"
#include "win32_screenshot.h"

namespace {

// The logo is white and blues on black: some of the picture area is lit, and much of what
// is lit is blue.
bool shows_logo(const std::vector<uint32_t> &px, std::string *why)
{
    size_t lit = 0, blue = 0;
    for (uint32_t p : px) {
        int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        if (r > 40 || g > 40 || b > 40) lit++;
        if (b > 100 && b > r + 40 && b > g + 20) blue++;
    }
    char text[96];
    std::snprintf(text, sizeof text, "%zu of %zu pixels lit, %zu blue", lit, px.size(), blue);
    *why = text;
    return px.size() > 0 && lit * 200 > px.size() && blue * 400 > px.size() && blue * 4 > lit;
}

// Where the blue of the picture lies from top (0) to bottom (1): the logo sits in the middle
// and the demo's blue help text under it, so it is below the middle, and above it with the
// picture turned upside down.
double blue_height(const std::vector<uint32_t> &px, int w)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < px.size(); i++) {
        int r = (px[i] >> 16) & 255, g = (px[i] >> 8) & 255, b = px[i] & 255;
        if (b > 100 && b > r + 40 && b > g + 20) {
            sum += (double)(i / w);
            n++;
        }
    }
    size_t h = w > 0 ? px.size() / w : 0;
    return n && h ? sum / n / h : 0.5;
}

// A bar is drawn when most of it is not black (a renderer that takes the whole client area
// over leaves it black).
bool drawn(const std::vector<uint32_t> &px)
{
    size_t lit = 0;
    for (uint32_t p : px) lit += p != 0;
    return px.size() > 0 && lit * 2 > px.size();
}

struct Bars {
    RECT top, bottom;
    int found;
};

BOOL CALLBACK find_bars(HWND child, LPARAM param)
{
    Bars *b = (Bars *)param;
    HWND main = GetParent(child);
    if (!IsWindowVisible(child) || !main || e2e_is_surface(child)) return TRUE;
    RECT c, r;
    GetClientRect(main, &c);
    GetWindowRect(child, &r);
    POINT tl = {0, 0}, br = {c.right, c.bottom};
    ClientToScreen(main, &tl);
    ClientToScreen(main, &br);
    if (r.right - r.left < (c.right - c.left) / 2) return TRUE;
    if (r.top <= tl.y + 1) b->top = r, b->found |= 1;
    if (r.bottom >= br.y - 1) b->bottom = r, b->found |= 2;
    return TRUE;
}

bool wait_for_log(const std::string &path, const char *what, DWORD timeout_ms = TEST_HANG_MS)
{
    for (DWORD t = 0; t < timeout_ms; t += 100) {
        if (test_read_file(path).find(what) != std::string::npos) return true;
        Sleep(100);
    }
    return false;
}

size_t count_of(const std::string &text, const char *what)
{
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at++) n++;
    return n;
}

// The width of a text in the program's on-screen font (Segoe UI bold, 17 pixels high).
int osd_text_width(const char *text)
{
    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontA(-17, 0, 0, 0, 700, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, "Segoe UI");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text, (int)std::strlen(text), &size);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

// The first line of on-screen messages at the top left of the picture area: from its
// first to its last column of white text; 0 when there is none.
int top_message_width(HWND hwnd, int *left)
{
    RECT a = e2e_picture_area(hwnd);
    RECT band = {a.left, a.top + 8, a.right, a.top + 8 + 20};
    std::vector<uint32_t> px = e2e_screen_pixels(band);
    int w = band.right - band.left, first = -1, last = -1;
    for (size_t i = 0; i < px.size(); i++) {
        uint32_t p = px[i];
        if (((p >> 16) & 255) < 224 || ((p >> 8) & 255) < 224 || (p & 255) < 224) continue;
        int x = (int)(i % w);
        if (first < 0 || x < first) first = x;
        if (x > last) last = x;
    }
    *left = first;
    return first < 0 ? 0 : last - first + 1;
}

// A visible dialog of the process with that caption.
HWND wait_for_dialog(DWORD pid, const char *caption, int timeout_ms)
{
    for (int t = 0; t < timeout_ms; t += 100) {
        HWND w = nullptr;
        while ((w = FindWindowExA(nullptr, w, "#32770", caption)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == pid && IsWindowVisible(w)) return w;
        }
        Sleep(100);
    }
    return nullptr;
}

POINT centre_of(HWND w)
{
    RECT r;
    GetWindowRect(w, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

LRESULT CALLBACK cover_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// A white window of the test's own over the rectangle, shown until it is destroyed.
HWND cover_with_window(const RECT &r)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = cover_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "E2eCover";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE, wc.lpszClassName, "cover", WS_POPUP | WS_VISIBLE, r.left,
                             r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    UpdateWindow(w);
    return w;
}

void pump_for(int ms)
{
    for (int t = 0; t < ms; t += 20) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        Sleep(20);
    }
}

class Renderers : public ::testing::Test {
protected:
    std::string dir;
    PROCESS_INFORMATION pi = {};
    HWND hwnd = nullptr;

    void SetUp() override
    {
        dir = test_program_copy_folder("vantrel-e2e-renderers", VANTREL_EXE);
        ASSERT_FALSE(dir.empty());
        {
            // Fresh: nothing of the video section, so the program's defaults choose. Messages
            // show at the top left, over the black above the logo.
            std::ofstream ini(dir + "\\vantrel.ini", std::ios::binary);
            ini << "[general]\r\nconfirm_exit=1\r\nlog=1\r\nautosave=0\r\n[osd]\r\nmessage_position=0\r\n";
        }
        std::string exe = dir + "\\Vantrel.exe";
        std::string cmd = "\"" + exe + "\" \"" + e2e_windows_path(LOGO_ROM) + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        ASSERT_TRUE(CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
        hwnd = e2e_wait_main_window(pi.dwProcessId, TEST_HANG_MS);
        ASSERT_NE(hwnd, nullptr) << "no main window appeared";
    }

    void TearDown() override
    {
        if (!pi.hProcess) return;
        std::string log = test_read_file(dir + "\\Logs\\vantrel.log");
        if (hwnd && IsWindow(hwnd)) {
            PostMessageA(hwnd, WM_CLOSE, 0, 0);
            if (HWND asked = wait_for_dialog(pi.dwProcessId, "Vantrel", 3000))
                SendMessageA(asked, TDM_CLICK_BUTTON, 102, 0);
        }
        if (WaitForSingleObject(pi.hProcess, 15000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        if (HasFailure()) std::printf("%s\n", log.c_str());
        test_folder_remove(dir);
    }

    // The picture and both bars as the screen shows them, four times in a row a quarter
    // second apart, within a few seconds.
    void expect_window_drawn(const char *renderer)
    {
        SCOPED_TRACE(renderer);
        std::string why;
        bool logo = false, bars = false;
        for (int t = 0, good = 0; t < 10000 && good < 4; t += 250) {
            Sleep(250);
            logo = shows_logo(e2e_screen_pixels(e2e_picture_area(hwnd)), &why);
            Bars b = {};
            EnumChildWindows(hwnd, find_bars, (LPARAM)&b);
            bars = b.found == 3 && drawn(e2e_screen_pixels(b.top)) && drawn(e2e_screen_pixels(b.bottom));
            good = logo && bars ? good + 1 : 0;
        }
        std::string shot = test_own_folder() + "renderer_" + renderer + ".bmp";
        for (char &c : shot)
            if (c == ' ') c = '_';
        save_window_picture(hwnd, shot);
        EXPECT_TRUE(logo) << "no logo in the picture area: " << why;
        EXPECT_TRUE(bars) << "the toolbar or the status bar is not drawn";
        // What shows is drawn now, not left over from before: turned upside down and back,
        // the picture follows.
        EXPECT_TRUE(turns_to(4106, false)) << "the picture did not turn upside down";
        EXPECT_TRUE(turns_to(4104, true)) << "the picture did not turn back";
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT) << "the program ended";
    }

    // The newest notice, on the first line at the top left of the picture, as wide as its
    // whole text, written as it is (not cut, nor in title case).
    void expect_notice_whole(const char *notice, const char *shot)
    {
        int width = 0, left = -1, want = osd_text_width(notice);
        for (int t = 0; t < 3000 && width < want - 8; t += 50, Sleep(50)) width = top_message_width(hwnd, &left);
        save_window_picture(hwnd, test_own_folder() + shot);
        RECT area = e2e_picture_area(hwnd);
        EXPECT_NEAR(width, want, 8) << "\"" << notice << "\" shows " << width << " pixels wide, its text is " << want
                                    << "; the picture area " << (area.right - area.left);
        EXPECT_NEAR(left, 10, 4);
    }

    // Variable refresh chosen on Direct3D 11: its swap chain is made again, the renderer is
    // neither started nor checked again and draws on. The system here has none: the notice
    // says so, whole, at the top left of the picture.
    void expect_variable_refresh_keeps_the_renderer()
    {
        const std::string log = dir + "\\Logs\\vantrel.log";
        const char *notice =
            "Variable refresh is not available here (it needs Windows 10 and a driver that supports it)";
        size_t checks = count_of(test_read_file(log), "Renderer check:");
        PostMessageA(hwnd, WM_COMMAND, 396, 0);
        ASSERT_TRUE(wait_for_log(log, "Setting changed: [video] vrr: 0 -> 1"));
        if (test_read_file(log).find(notice) != std::string::npos)
            expect_notice_whole(notice, "renderer_variable_refresh_notice.bmp");
        else std::printf("variable refresh is active here: no notice to measure\n");
        expect_window_drawn("Direct3D 11 with variable refresh");
        PostMessageA(hwnd, WM_COMMAND, 396, 0);  // and off again
        EXPECT_TRUE(wait_for_log(log, "Setting changed: [video] vrr: 1 -> 0"));
        expect_window_drawn("Direct3D 11 without variable refresh");
        std::string text = test_read_file(log);
        EXPECT_EQ(count_of(text, "Renderer check:"), checks) << "the renderer was started again";
        EXPECT_EQ(text.find("Direct3D 11: no device"), std::string::npos);
    }

    // Paused on Direct3D 11, the picture is drawn again where another window covered it.
    void expect_paused_picture_drawn_after_covering()
    {
        const std::string log = dir + "\\Logs\\vantrel.log";
        size_t paused = count_of(test_read_file(log), "  Paused");
        PostMessageA(hwnd, WM_COMMAND, 200, 0);
        for (int t = 0; t < 5000 && count_of(test_read_file(log), "  Paused") == paused; t += 100) Sleep(100);
        ASSERT_GT(count_of(test_read_file(log), "  Paused"), paused) << "the game did not pause";
        RECT area = e2e_picture_area(hwnd);
        HWND cover = cover_with_window(area);
        ASSERT_NE(cover, nullptr);
        std::string why;
        bool covered = false;
        for (int t = 0; t < 5000 && !covered; t += 50) {
            pump_for(50);
            std::vector<uint32_t> px = e2e_screen_pixels(area);
            size_t white = 0;
            for (uint32_t p : px) white += p == 0xFFFFFF;
            covered = white * 10 > px.size() * 9;
        }
        EXPECT_TRUE(covered) << "the covering window never showed";
        DestroyWindow(cover);
        bool logo = false;
        for (int t = 0; t < 5000 && !logo; t += 100) {
            pump_for(100);
            logo = shows_logo(e2e_screen_pixels(area), &why);
        }
        save_window_picture(hwnd, test_own_folder() + "renderer_Direct3D_11_paused_uncovered.bmp");
        EXPECT_TRUE(logo) << "the paused picture was not drawn again: " << why;
        size_t resumed = count_of(test_read_file(log), "  Resumed");
        PostMessageA(hwnd, WM_COMMAND, 200, 0);
        for (int t = 0; t < 5000 && count_of(test_read_file(log), "  Resumed") == resumed; t += 100) Sleep(100);
        EXPECT_GT(count_of(test_read_file(log), "  Resumed"), resumed) << "the game did not resume";
    }

    // Rotation command id; true when the blue of the picture then lies below the middle, or
    // above it when upright is false.
    bool turns_to(int id, bool upright)
    {
        PostMessageA(hwnd, WM_COMMAND, id, 0);
        double at = 0.5;
        for (int t = 0; t < 8000; t += 200) {
            Sleep(200);
            RECT a = e2e_picture_area(hwnd);
            at = blue_height(e2e_screen_pixels(a), a.right - a.left);
            if (upright ? at > 0.53 : at < 0.47) return true;
        }
        std::printf("the blue of the picture lies at %.2f of its height\n", at);
        return false;
    }
};

TEST_F(Renderers, EachShowsThePictureAndTheBarsOrGivesWayToTheClassicOne)
{
    const std::string log = dir + "\\Logs\\vantrel.log", ini = dir + "\\vantrel.ini";
    ASSERT_TRUE(wait_for_log(log, "Game loaded:"));
    // A settings file without a renderer takes Direct3D 9 (from the older hardware key).
    ASSERT_NE(test_read_file(log).find(", renderer 1)"), std::string::npos);
    EXPECT_TRUE(wait_for_log(log, "Renderer check: Direct3D 9 shows its picture"));
    expect_window_drawn("Direct3D 9");

    PostMessageA(hwnd, WM_COMMAND, 315, 0);
    EXPECT_TRUE(wait_for_log(log, "Renderer check: Direct3D 11 shows its picture"));
    expect_window_drawn("Direct3D 11");
    expect_variable_refresh_keeps_the_renderer();
    expect_paused_picture_drawn_after_covering();

    PostMessageA(hwnd, WM_COMMAND, 313, 0);
    EXPECT_TRUE(wait_for_log(log, "Command 313:"));
    expect_window_drawn("GDI");

    // Direct3D 12 shows its picture, or it says it cannot and GDI draws, marked in the menu.
    PostMessageA(hwnd, WM_COMMAND, 316, 0);
    bool shown = false, refused = false;
    for (DWORD t = 0; t < TEST_HANG_MS && !shown && !refused; t += 100) {
        std::string text = test_read_file(log);
        shown = text.find("Renderer check: Direct3D 12 shows its picture") != std::string::npos;
        refused = text.find("  Direct3D 12 shows no picture here: the classic renderer draws") != std::string::npos ||
                  text.find("  Direct3D 12 is not available here: the classic renderer draws") != std::string::npos;
        Sleep(100);
    }
    ASSERT_TRUE(shown || refused) << "Direct3D 12 neither showed its picture nor gave way";
    if (refused) {
        std::string text = test_read_file(log);
        expect_notice_whole(
            text.find("  Direct3D 12 shows no picture here") != std::string::npos
                ? "Direct3D 12 shows no picture here: the classic renderer draws"
                : "Direct3D 12 is not available here: the classic renderer draws (Direct3D 12 needs Windows 10)",
            "renderer_Direct3D_12_notice.bmp");
        bool marked = false;
        for (int t = 0; t < 5000 && !marked; t += 100, Sleep(100))
            marked = test_read_file(ini).find("\r\nrenderer=0\r\n") != std::string::npos;
        EXPECT_TRUE(marked) << "the renderer setting (the menu's mark) is not GDI";
    }
    expect_window_drawn(refused ? "GDI after Direct3D 12" : "Direct3D 12");

    // The Netplay dialog and the exit dialog are centred over the main window.
    POINT main_centre = centre_of(hwnd);
    PostMessageA(hwnd, WM_COMMAND, 185, 0);
    HWND netplay = wait_for_dialog(pi.dwProcessId, "Netplay", 10000);
    ASSERT_NE(netplay, nullptr) << "no Netplay dialog";
    Sleep(300);
    save_screenshot(test_own_folder() + "renderer_netplay_dialog.bmp");
    POINT at = centre_of(netplay);
    EXPECT_NEAR(at.x, main_centre.x, 2) << "the Netplay dialog is not centred over the main window";
    EXPECT_NEAR(at.y, main_centre.y, 2) << "the Netplay dialog is not centred over the main window";
    PostMessageA(netplay, WM_COMMAND, IDCANCEL, 0);
    for (int t = 0; t < 5000 && IsWindow(netplay); t += 100) Sleep(100);
    ASSERT_FALSE(IsWindow(netplay));
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    HWND exit_dialog = wait_for_dialog(pi.dwProcessId, "Vantrel", 10000);
    ASSERT_NE(exit_dialog, nullptr) << "no exit dialog";
    Sleep(300);
    save_screenshot(test_own_folder() + "renderer_exit_dialog.bmp");
    at = centre_of(exit_dialog);
    EXPECT_NEAR(at.x, main_centre.x, 2) << "the exit dialog is not centred over the main window";
    EXPECT_NEAR(at.y, main_centre.y, 2) << "the exit dialog is not centred over the main window";
    SendMessageA(exit_dialog, TDM_CLICK_BUTTON, 102, 0);  // Exit
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 15000), WAIT_OBJECT_0) << "the program did not exit";
}

}  // namespace
