// The Storyware window under Wine over a fake program: no window without a picture for
// page 0, the title and the fitted size, Page Down and Page Up posting the page commands
// to the main window, the pen over the page, following the main window's minimising and
// the remembered place.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/base/command_ids.h"
#include "frontend/ui/storyware_win32.h"

namespace storyware_win32_test {

// The test's own folder, which stands in for the program's; SetUp makes it and TearDown removes
// it.
char base[MAX_PATH];
// What the main window received. The whole WPARAM is kept, so the comparison also requires a zero
// notification code.
std::vector<WPARAM> commands;
HWND fake_main;

LRESULT CALLBACK main_proc(HWND w, UINT msg, WPARAM wparam, LPARAM lparam)
{
    if (msg == WM_COMMAND) commands.push_back(wparam);
    return DefWindowProcA(w, msg, wparam, lparam);
}

// Handles what is queued and returns without waiting. Posted commands reach main_proc when this
// runs.
void pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// A 32-bit BMP of w x h in one colour.
void write_bmp(const std::string &path, int w, int h)
{
    std::vector<uint8_t> b = {'B', 'M'};
    // Writes the low bytes of v first, as BMP stores its numbers; bytes is 2 or 4 here.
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
    for (int i = 0; i < w * h; i++) put(0xFF3060C0u, 4);
    FILE *f = std::fopen(path.c_str(), "wb");
    // Ends just this helper; the test itself goes on and fails at its check for a window.
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

std::string title(HWND w)
{
    char text[200] = "";
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// Sets up a real folder tree and a real main window, because the window under test reads files and
// posts messages to a handle.
class StorywareWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetTempPathA(MAX_PATH, base);
        // The temporary path ends in a backslash, so the name can follow directly. The process id
        // keeps runs side by side apart.
        std::snprintf(base + std::strlen(base), MAX_PATH - std::strlen(base), "vantrel_storyware_%lu",
                      GetCurrentProcessId());
        // Parents come first, as CreateDirectory makes one level at a time; the empty entry is the
        // base folder itself.
        for (const char *sub : {"", "\\Images", "\\Images\\Pico-Storyware", "\\Images\\Pico-Storyware\\Book"})
            CreateDirectoryA((std::string(base) + sub).c_str(), nullptr);
        storyware_host = {[](const char *name) {
                              static std::string full;
                              full = std::string(base) + "\\" + name;
                              return full.c_str();
                          },
                          [] { return "Book"; }, [](const char *path) { return std::fopen(path, "rb"); }};
        WNDCLASSA wc = {};
        wc.lpfnWndProc = main_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "StorywareTestMain";
        // Fails from the second test on, when the class already exists; the window is then made
        // from the first registration.
        RegisterClassA(&wc);
        fake_main = CreateWindowA("StorywareTestMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300,
                                  nullptr, nullptr, wc.hInstance, nullptr);
        // Holds the address of fake_main and not the handle, so the variable must stay current
        // while the window is in use.
        storyware_window_host = {&fake_main, nullptr};
        commands.clear();
    }
    void TearDown() override
    {
        // Closed while the main window and the host still exist, both of which are taken away
        // below.
        storyware_close();
        DestroyWindow(fake_main);
        for (const char *f : {"\\Images\\Pico-Storyware\\Book\\Book_0.bmp", "\\Images\\Pico-Storyware\\Book_1.png"})
            DeleteFileA((std::string(base) + f).c_str());
        // Innermost first, and after the files, because RemoveDirectory takes only empty folders.
        for (const char *sub : {"\\Images\\Pico-Storyware\\Book", "\\Images\\Pico-Storyware", "\\Images", ""})
            RemoveDirectoryA((std::string(base) + sub).c_str());
        storyware_host = {};
        storyware_window_host = {};
    }
};

TEST_F(StorywareWindow, OpensOnlyWithAPictureAndTurnsPages)
{
    // No picture exists yet, so opening a game must not bring up a window. The same call succeeds
    // once the file is written.
    storyware_on_game_open();
    EXPECT_EQ(storyware_window(), nullptr);
    write_bmp(std::string(base) + "\\Images\\Pico-Storyware\\Book\\Book_0.bmp", 320, 160);
    storyware_on_game_open();
    HWND w = storyware_window();
    ASSERT_NE(w, nullptr);
    pump();
    EXPECT_EQ(title(w), "Storyware - Book - closed");
    EXPECT_TRUE(storyware_is_window(w));
    EXPECT_FALSE(storyware_is_window(fake_main));
    RECT c;
    GetClientRect(w, &c);
    EXPECT_EQ(c.right, 320);
    EXPECT_EQ(c.bottom, 160);

    // The keys are handled at once, but the commands they cause are posted, so they are not in the
    // list until pump has run.
    SendMessageA(w, WM_KEYDOWN, VK_NEXT, 0);
    SendMessageA(w, WM_KEYDOWN, VK_PRIOR, 0);
    pump();
    EXPECT_EQ(commands, (std::vector<WPARAM>{CMD_STORYWARE_NEXT_PAGE, CMD_STORYWARE_PREVIOUS_PAGE}));

    // A page without a picture keeps the window and its size.
    storyware_open(1);
    // The same handle shows that the page was changed in place and no second window made.
    EXPECT_EQ(storyware_window(), w);
    EXPECT_EQ(title(w), "Storyware - Book - Page 1");
    RECT c2;
    GetClientRect(w, &c2);
    EXPECT_EQ(c2.right, 320);

    storyware_follow_minimize(1);
    EXPECT_TRUE(IsIconic(w));
    storyware_follow_minimize(0);
    EXPECT_FALSE(IsIconic(w));

    // Taken before closing, since the place has to survive the window: the one opened next must
    // appear at the same corner.
    RECT before;
    GetWindowRect(w, &before);
    storyware_close();
    EXPECT_EQ(storyware_window(), nullptr);
    storyware_open(0);
    ASSERT_NE(storyware_window(), nullptr);
    RECT after;
    GetWindowRect(storyware_window(), &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

TEST_F(StorywareWindow, ThePenFollowsTheMouseOverThePage)
{
    // As large as the pen's range, so one client pixel is one step: (160, 126) gives 60 + 160 =
    // 220 and 508 + 126 = 634.
    write_bmp(std::string(base) + "\\Images\\Pico-Storyware\\Book\\Book_0.bmp", 321, 252);
    storyware_open(0);
    HWND w = storyware_window();
    ASSERT_NE(w, nullptr);
    // Kept on top so that no other window lies under the mouse at the points tested.
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    pump();
    // down and second start at 1, so the zeros expected below must really have been written.
    int x = 0, y = 0, down = 1, second = 1;
    POINT p = {0, 0};
    // The mouse is placed in screen coordinates; p is the client area's corner there.
    ClientToScreen(w, &p);
    SetCursorPos(p.x + 160, p.y + 126);
    pump();
    ASSERT_EQ(storyware_pen_state(&x, &y, &down, &second), 1);
    EXPECT_EQ(x, 220);
    EXPECT_EQ(y, 634);
    EXPECT_EQ(down, 0);
    EXPECT_EQ(second, 0);
    // The last pixel of the 321 x 252 picture gives the end of the range, 380 and 759.
    SetCursorPos(p.x + 320, p.y + 251);
    pump();
    ASSERT_EQ(storyware_pen_state(&x, &y, &down, &second), 1);
    EXPECT_EQ(x, 380);
    EXPECT_EQ(y, 759);
    // Well outside the window on both axes, where the result is 0 and no pen position is expected.
    SetCursorPos(p.x - 400, p.y - 300);
    EXPECT_EQ(storyware_pen_state(&x, &y, &down, &second), 0);
}

}  // namespace storyware_win32_test
