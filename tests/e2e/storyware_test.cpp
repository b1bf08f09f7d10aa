// End to end: a Sega Pico program in the real program with page pictures the test writes.
// The Storyware window opens only when page 0 has a picture, with its title; Page Down in
// it turns to page 1; the mouse over the page moves the pen, which the program shows as
// its backdrop colour; minimising the main window minimises the book, restoring restores it.
// Page Down and Page Up typed into the main window and the pad's shoulder buttons turn the
// pages too.
#include "win32_folder.h"
#include <windows.h>
#include <xinput.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_pad.h"
#include "e2e_window.h"
#include "win32_program.h"

namespace {

// A 32-bit BMP of w x h in one colour.
void write_bmp(const std::string &path, int w, int h)
{
    std::vector<uint8_t> b = {'B', 'M'};
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++) b.push_back((uint8_t)(v >> (8 * i)));
    };
    put((uint32_t)(54 + w * h * 4), 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put((uint32_t)w, 4);
    put((uint32_t)h, 4);
    put(1, 2);
    put(32, 2);
    for (int i = 0; i < 6; i++) put(0, 4);
    for (int i = 0; i < w * h; i++) put(0xFF806040u, 4);
    std::ofstream f(path, std::ios::binary);
    f.write((const char *)b.data(), (std::streamsize)b.size());
}

// The colour at the middle of the main window's picture (0x00RRGGBB).
uint32_t picture_colour(HWND hwnd)
{
    RECT a = e2e_picture_area(hwnd);
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, (a.left + a.right) / 2, (a.top + a.bottom) / 2);
    ReleaseDC(nullptr, screen);
    return (uint32_t)(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
}

bool red(uint32_t c) { return (c >> 16 & 0xFF) >= 128; }
bool green(uint32_t c) { return (c >> 8 & 0xFF) >= 128; }

HWND find_book(DWORD pid)
{
    HWND w = nullptr;
    while ((w = FindWindowExA(nullptr, w, "VTRLStoryware", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid) return w;
    }
    return nullptr;
}

std::string title(HWND w)
{
    char t[200] = "";
    GetWindowTextA(w, t, sizeof t);
    return t;
}

// Waits for an event; the bound is one only a hang exceeds.
template <class F> bool wait_for(F done, DWORD ms = TEST_HANG_MS) { return test_wait_until(done, ms); }

struct BookRun {
    std::string dir;
    PROCESS_INFORMATION pi = {};
    HWND main = nullptr;

    bool start(const std::string &name, bool with_picture, const std::string &exe_name = "Vantrel.exe")
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        char folder[64];
        std::snprintf(folder, sizeof folder, "vantrel-book-%lu-%lu", GetCurrentProcessId(), GetTickCount());
        dir = std::string(temp) + folder;
        if (!CreateDirectoryA(dir.c_str(), nullptr)) return false;
        std::string exe = dir + "\\" + exe_name;
        if (!CopyFileA((test_own_folder() + VANTREL_EXE).c_str(), exe.c_str(), FALSE)) return false;
        std::string rom = dir + "\\" + name + ".bin";
        if (!CopyFileA(e2e_windows_path(PICO_PEN_ROM).c_str(), rom.c_str(), FALSE)) return false;
        {
            std::ofstream ini(dir + "\\vantrel.ini", std::ios::binary);
            ini << "[general]\r\nlog=1\r\nconfirm_exit=0\r\nautosave=0\r\npause_on_focus_loss=0\r\n"
                   "[video]\r\nrenderer=0\r\n";
        }
        if (with_picture) {
            for (const char *sub : {"\\Images", "\\Images\\Pico-Storyware"})
                CreateDirectoryA((dir + sub).c_str(), nullptr);
            CreateDirectoryA((dir + "\\Images\\Pico-Storyware\\" + name).c_str(), nullptr);
            write_bmp(dir + "\\Images\\Pico-Storyware\\" + name + "\\" + name + "_0.bmp", 321, 252);
        }
        std::string cmd = "\"" + exe + "\" \"" + rom + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi))
            return false;
        main = e2e_wait_main_window(pi.dwProcessId, TEST_HANG_MS);
        return main && wait_for([&] { return !title(main).empty() && title(main) != "Vantrel"; });
    }
    ~BookRun()
    {
        if (pi.hProcess) {
            if (main) PostMessageA(main, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        test_folder_remove(dir);
    }
};

TEST(Storyware, NoPictureForTheClosedBookOpensNoWindow)
{
    BookRun run;
    ASSERT_TRUE(run.start("plain", false));
    Sleep(500);
    EXPECT_EQ(find_book(run.pi.dwProcessId), nullptr);
}

TEST(Storyware, TheBookWindowTurnsPagesMovesThePenAndFollowsTheMainWindow)
{
    BookRun run;
    ASSERT_TRUE(run.start("book", true));
    HWND book = nullptr;
    ASSERT_TRUE(wait_for([&] { return (book = find_book(run.pi.dwProcessId)) != nullptr; }));
    EXPECT_TRUE(wait_for([&] { return title(book) == "Storyware - book - closed"; })) << title(book);

    // The pen: over the top left of the page the grey, over the bottom right red and green.
    SetWindowPos(book, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RECT c;
    GetClientRect(book, &c);
    POINT o = {0, 0};
    ClientToScreen(book, &o);
    SetCursorPos(o.x + c.right / 8, o.y + c.bottom / 8);
    uint32_t seen = 0;
    EXPECT_TRUE(wait_for([&] { return seen = picture_colour(run.main), !red(seen) && !green(seen); }))
        << std::hex << seen;
    SetCursorPos(o.x + c.right * 7 / 8, o.y + c.bottom * 7 / 8);
    EXPECT_TRUE(wait_for([&] { return seen = picture_colour(run.main), red(seen) && green(seen); }))
        << std::hex << seen;

    PostMessageA(book, WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_TRUE(wait_for([&] { return title(book) == "Storyware - book - Page 1"; })) << title(book);

    ShowWindow(run.main, SW_MINIMIZE);
    EXPECT_TRUE(wait_for([&] { return IsIconic(book) != 0; }));
    ShowWindow(run.main, SW_RESTORE);
    EXPECT_TRUE(wait_for([&] { return !IsIconic(book) && !IsIconic(run.main); }));
}

// The keys reach the book from the main window (a Pico game takes Page Up and Page Down
// from its accelerators) and the pad's RB and LB turn forward and back.
TEST(Storyware, PageKeysInTheMainWindowAndThePadsShouldersTurnThePages)
{
    E2ePad pad;
    ASSERT_TRUE(pad.install(e2e_windows_path(FAKE_XINPUT_DLL), "VantrelPad.exe"));
    BookRun run;
    ASSERT_TRUE(run.start("book", true, "VantrelPad.exe"));
    HWND book = nullptr;
    ASSERT_TRUE(wait_for([&] { return (book = find_book(run.pi.dwProcessId)) != nullptr; }));
    EXPECT_TRUE(wait_for([&] { return title(book) == "Storyware - book - closed"; })) << title(book);
    SetForegroundWindow(run.main);
    ASSERT_TRUE(wait_for([&] { return GetForegroundWindow() == run.main; }));

    struct Turn {
        const char *what;
        WORD key, buttons;
        const char *title;
    } turns[] = {
        {"Page Down", VK_NEXT, 0, "Storyware - book - Page 1"},
        {"Page Down again", VK_NEXT, 0, "Storyware - book - Page 2"},
        {"Page Up", VK_PRIOR, 0, "Storyware - book - Page 1"},
        {"the pad's next-page button (RB)", 0, XINPUT_GAMEPAD_RIGHT_SHOULDER, "Storyware - book - Page 2"},
        {"the pad's previous-page button (LB)", 0, XINPUT_GAMEPAD_LEFT_SHOULDER, "Storyware - book - Page 1"},
    };
    for (const Turn &t : turns) {
        SCOPED_TRACE(t.what);
        if (t.key) {
            test_send_key(t.key, false);
            test_send_key(t.key, true);
        } else {
            pad.hold(t.buttons);
        }
        EXPECT_TRUE(wait_for([&] { return title(book) == t.title; })) << title(book);
        pad.hold(0);
        Sleep(150);
    }
}

}  // namespace
