// End to end: with a fresh settings file the logo demo's picture reaches the screen with
// every renderer the Video menu switches to in one run of the program, with the toolbar and
// the status bar drawn around it; a renderer that shows nothing here gives way to the
// classic renderer with a notice, and its menu mark (the setting) follows.
#include "win32_folder.h"
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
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

bool wait_for_log(const std::string &path, const char *what, int timeout_ms)
{
    for (int t = 0; t < timeout_ms; t += 100) {
        if (test_read_file(path).find(what) != std::string::npos) return true;
        Sleep(100);
    }
    return false;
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
            // Fresh: nothing of the video section, so the program's defaults choose.
            std::ofstream ini(dir + "\\vantrel.ini", std::ios::binary);
            ini << "[general]\r\nconfirm_exit=0\r\nlog=1\r\nautosave=0\r\n";
        }
        std::string exe = dir + "\\Vantrel.exe";
        std::string cmd = "\"" + exe + "\" \"" + e2e_windows_path(LOGO_ROM) + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        ASSERT_TRUE(CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
        hwnd = e2e_wait_main_window(pi.dwProcessId, 30000);
        ASSERT_NE(hwnd, nullptr) << "no main window appeared";
    }

    void TearDown() override
    {
        if (!pi.hProcess) return;
        std::string log = test_read_file(dir + "\\Logs\\vantrel.log");
        if (hwnd) PostMessageA(hwnd, WM_CLOSE, 0, 0);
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
    ASSERT_TRUE(wait_for_log(log, "Game loaded:", 30000));
    // A settings file without a renderer takes Direct3D 9 (from the older hardware key).
    ASSERT_NE(test_read_file(log).find(", renderer 1)"), std::string::npos);
    EXPECT_TRUE(wait_for_log(log, "Renderer check: Direct3D 9 shows its picture", 30000));
    expect_window_drawn("Direct3D 9");

    PostMessageA(hwnd, WM_COMMAND, 315, 0);
    EXPECT_TRUE(wait_for_log(log, "Renderer check: Direct3D 11 shows its picture", 30000));
    expect_window_drawn("Direct3D 11");

    PostMessageA(hwnd, WM_COMMAND, 313, 0);
    EXPECT_TRUE(wait_for_log(log, "Command 313:", 10000));
    expect_window_drawn("GDI");

    // Direct3D 12 shows its picture, or it says it cannot and GDI draws, marked in the menu.
    PostMessageA(hwnd, WM_COMMAND, 316, 0);
    bool shown = false, refused = false;
    for (int t = 0; t < 40000 && !shown && !refused; t += 100) {
        std::string text = test_read_file(log);
        shown = text.find("Renderer check: Direct3D 12 shows its picture") != std::string::npos;
        refused = text.find("  Direct3D 12 shows no picture here: the classic renderer draws") != std::string::npos ||
                  text.find("  Direct3D 12 is not available here: the classic renderer draws") != std::string::npos;
        Sleep(100);
    }
    ASSERT_TRUE(shown || refused) << "Direct3D 12 neither showed its picture nor gave way";
    if (refused) {
        bool marked = false;
        for (int t = 0; t < 5000 && !marked; t += 100, Sleep(100))
            marked = test_read_file(ini).find("\r\nrenderer=0\r\n") != std::string::npos;
        EXPECT_TRUE(marked) << "the renderer setting (the menu's mark) is not GDI";
    }
    expect_window_drawn(refused ? "GDI after Direct3D 12" : "Direct3D 12");
}

}  // namespace
