// The toast and credits windows over a main window of the test's own, the About icon's
// clicks, and the program's two click sounds.
#include "toasts_win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32_folder.h"

namespace {

// Real windows are driven on the test's own thread and then examined through Win32 calls.
// toast_host holds the addresses of the variables here, so a test changes the DPI, the large
// layout or the main window by plain assignment. Toasts and credits are looked up afresh by class
// name after an action, and timers fire only while pump_for dispatches messages. The main window
// is made once for the suite; TearDown destroys the windows left over and resets the variables for
// the next test.
HWND main_hwnd;
int dpi = 96;
int32_t large_ui;
int list_shown = 1;
int shown(void) { return list_shown; }

// Dispatches messages for about the given time and sleeps in between. WM_TIMER is produced only
// when a thread reads its queue, so a plain Sleep would leave the toast's timer silent.
void pump_for(DWORD ms)
{
    DWORD end = GetTickCount() + ms;
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        DWORD now = GetTickCount();
        // The unsigned difference read as signed stays right when the tick count wraps: an end of
        // 0x10 with now at 0xFFFFFFF0 leaves 32 ms.
        if ((int)(end - now) <= 0) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
    }
}

// Each hit is handed back as the starting point, so the search goes on with the next sibling until
// null ends it. Collecting all of them lets a test tell one toast from two.
std::vector<HWND> toasts(void)
{
    std::vector<HWND> found;
    HWND w = nullptr;
    while ((w = FindWindowExA(main_hwnd, w, "VtrlToast", nullptr)) != nullptr) found.push_back(w);
    return found;
}

// Returning TRUE keeps the enumeration going, so a second credits window would be found too.
BOOL CALLBACK count_credits(HWND w, LPARAM out)
{
    char name[32] = "";
    GetClassNameA(w, name, sizeof name);
    if (std::string(name) == "VtrlCredits" && IsWindow(w)) {
        ((std::vector<HWND> *)out)->push_back(w);
    }
    return TRUE;
}

// The credits window is an owned top-level window and not a child, so it is looked for among the
// thread's windows.
std::vector<HWND> credits_windows(void)
{
    std::vector<HWND> found;
    EnumThreadWindows(GetCurrentThreadId(), count_credits, (LPARAM)&found);
    return found;
}

// Each character is passed as a virtual key code. The two agree for capital letters and digits
// only, so words must be given in capitals.
void type(const char *keys, unsigned flags = 1)
{
    for (const char *k = keys; *k; k++) credits_key_typed(*k, flags);
}

class ToastWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ToastTestMain";
        RegisterClassA(&wc);
        main_hwnd = CreateWindowExA(0, "ToastTestMain", "Main", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 40,
                                    30, 800, 600, nullptr, nullptr, wc.hInstance, nullptr);
        toast_host = {&main_hwnd, &dpi, &large_ui, shown};
    }
    void TearDown() override
    {
        for (HWND w : toasts()) DestroyWindow(w);
        for (HWND w : credits_windows()) DestroyWindow(w);
        dpi = 96;
        large_ui = 0;
        list_shown = 1;
        // A null value removes the variable, so the pretended date does not reach the next test.
        SetEnvironmentVariableA("VANTREL_TEST_TODAY", nullptr);
    }
};

TEST_F(ToastWindows, ChildCentredAboveTheBottomLettingClicksThrough)
{
    struct Row {
        // The gap between toast and client bottom in pixels. At 144 DPI the large layout's 65
        // becomes 97.5, which MulDiv rounds to 98.
        int dpi, large, gap;
    } rows[] = {{96, 0, 55}, {144, 1, MulDiv(65, 144, 96)}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.dpi);
        dpi = r.dpi;
        large_ui = r.large;
        toast_show("Happy birthday, Genesis! (USA, 1989)");
        std::vector<HWND> t = toasts();
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(GetParent(t[0]), main_hwnd);
        EXPECT_TRUE(GetWindowLongA(t[0], GWL_STYLE) & WS_CHILD);
        EXPECT_TRUE(IsWindowVisible(t[0]));
        RECT client, box;
        GetClientRect(main_hwnd, &client);
        GetWindowRect(t[0], &box);
        // A RECT is laid out as two POINTs, hence the count of 2. The null source stands for the
        // screen, so the box ends up in client coordinates.
        MapWindowPoints(nullptr, main_hwnd, (POINT *)&box, 2);
        // Left plus right is twice the centre, and the client's left is 0, so a centred box gives
        // the client's width. The tolerance of 1 takes up an odd pixel.
        EXPECT_NEAR(box.left + box.right, client.right, 1);
        EXPECT_EQ(box.bottom, client.bottom - r.gap);
        EXPECT_GT(box.right - box.left, MulDiv(r.large ? 52 : 44, r.dpi, 96));
        EXPECT_EQ(SendMessageA(t[0], WM_NCHITTEST, 0, MAKELPARAM(box.left + 5, box.top + 5)), (LRESULT)HTTRANSPARENT);
        EXPECT_STREQ(toast_text, "Happy birthday, Genesis! (USA, 1989)");
    }
}

// Timing-sensitive by nature: a toast's six seconds are measured on the clock.
TEST_F(ToastWindows, TimingSensitiveANewToastReplacesTheOldOneAndEachGoesAfterSixSeconds)
{
    toast_show("first");
    std::vector<HWND> first = toasts();
    ASSERT_EQ(first.size(), 1u);
    pump_for(1000);
    toast_show("second");
    std::vector<HWND> second = toasts();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FALSE(IsWindow(first[0]));
    EXPECT_STREQ(toast_text, "second");
    // Now 6500 ms have passed since the first toast but only 5500 since the second, so a timer
    // carried over from the first would already have closed it. The next wait brings the second to
    // 6200 ms.
    pump_for(5500);
    EXPECT_EQ(toasts().size(), 1u) << "the second toast has its own 6 seconds";
    pump_for(700);
    EXPECT_TRUE(toasts().empty());
}

TEST_F(ToastWindows, BirthdayToastOnTheDayOnly)
{
    toast_is_birthday = 0;
    // The variable stands in for today's date as month and day, which keeps the result the same on
    // whatever day the test runs.
    SetEnvironmentVariableA("VANTREL_TEST_TODAY", "01-02");
    birthday_toast_check();
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(toast_is_birthday, 0);
    SetEnvironmentVariableA("VANTREL_TEST_TODAY", "08-14");
    birthday_toast_check();
    EXPECT_EQ(toasts().size(), 1u);
    EXPECT_STREQ(toast_text, "Happy birthday, Genesis! (USA, 1989)");
    EXPECT_EQ(toast_is_birthday, 1);
}

TEST_F(ToastWindows, WithoutAMainWindowOnlyTheTextIsKept)
{
    HWND saved = main_hwnd;
    main_hwnd = nullptr;
    toast_show("kept");
    // The handle must be back before toasts() runs, because a null parent would make it search the
    // desktop's children.
    main_hwnd = saved;
    EXPECT_TRUE(toasts().empty());
    EXPECT_STREQ(toast_text, "kept");
}

TEST_F(ToastWindows, ProductWordOpensOneCreditsWindow)
{
    type("VTRL");
    type("VTRL");
    std::vector<HWND> c = credits_windows();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(GetWindow(c[0], GW_OWNER), main_hwnd);
    RECT r;
    GetWindowRect(c[0], &r);
    EXPECT_EQ(r.right - r.left, 360);
    EXPECT_EQ(r.bottom - r.top, 420);
    char title[32] = "";
    GetWindowTextA(c[0], title, sizeof title);
    EXPECT_STREQ(title, "Credits");
    EXPECT_TRUE(GetWindowLongA(c[0], GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    RECT m;
    GetWindowRect(main_hwnd, &m);
    EXPECT_NEAR(r.left + r.right, m.left + m.right, 1);
    EXPECT_NEAR(r.top + r.bottom, m.top + m.bottom, 1);
}

TEST_F(ToastWindows, NoCreditsWithAGameRunningCtrlHeldOrARepeatedKey)
{
    list_shown = 0;
    type("VTRL");
    EXPECT_TRUE(credits_windows().empty());
    list_shown = 1;
    type("VTR");
    // As an auto-repeat the L is ignored, and the word stays one letter short.
    credits_key_typed('L', 1u << 30);
    EXPECT_TRUE(credits_windows().empty());
    BYTE keys[256];
    GetKeyboardState(keys);
    // credits_key_typed takes no modifier argument, so Ctrl is set in the thread's own key state,
    // where the high bit means down. That state outlasts the test, so it is cleared again below.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    type("VTRL");
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_TRUE(credits_windows().empty());
}

TEST_F(ToastWindows, CreditsCloseOnAKeyAClickOrAfter1020Ticks)
{
    for (UINT msg : {(UINT)WM_KEYDOWN, (UINT)WM_LBUTTONDOWN}) {
        type("VTRL");
        std::vector<HWND> c = credits_windows();
        ASSERT_EQ(c.size(), 1u) << "a closed window opens again";
        SendMessageA(c[0], msg, msg == WM_KEYDOWN ? 'A' : 0, 0);
        EXPECT_FALSE(IsWindow(c[0])) << msg;
    }
    type("VTRL");
    std::vector<HWND> c = credits_windows();
    ASSERT_EQ(c.size(), 1u);
    // The ticks are sent directly and take no real time. The window outlives all 1020 and closes
    // on the one after.
    for (int i = 0; i < 1020; i++) SendMessageA(c[0], WM_TIMER, 1, 0);
    EXPECT_TRUE(IsWindow(c[0]));
    SendMessageA(c[0], WM_TIMER, 1, 0);
    EXPECT_FALSE(IsWindow(c[0]));
}

std::vector<int> played;
uint32_t fake_now = 5000;
uint32_t fake_clock(void) { return fake_now; }
int fake_play(int id)
{
    played.push_back(id);
    return 1;
}

TEST_F(ToastWindows, AboutIconClicksCountOnlyOnTheIcon)
{
    HWND dialog = CreateWindowExA(0, "ToastTestMain", "About", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    // The icon is found by its control id, 1058. It covers 10 up to 42 both ways, so (20, 20) lies
    // on it and (150, 100) does not.
    CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 10, 32, 32, dialog, (HMENU)1058,
                    GetModuleHandleA(nullptr), nullptr);
    EasterEggHost saved = easter_egg_host;
    easter_egg_host = {fake_clock, fake_play};
    POINT icon = {20, 20}, beside = {150, 100};
    for (int i = 0; i < 6; i++) easter_egg_about_click(dialog, icon);
    easter_egg_about_click(dialog, beside);
    easter_egg_about_click(dialog, icon);
    EXPECT_TRUE(played.empty());
    for (int i = 0; i < 6; i++) easter_egg_about_click(dialog, icon);
    EXPECT_EQ(played, std::vector<int>{SOUND_ABOUT_CLICKS});
    easter_egg_host = saved;
    DestroyWindow(dialog);
}

TEST(ResourceSound, TheProgramCarriesBothSoundsAndAMissingOnePlaysNothing)
{
    EXPECT_EQ(resource_sound_play(SOUND_LOGO_CLICKS), 0) << "this test program has no such resource";
    EXPECT_EQ(resource_sound_play(9999), 0);
    std::string exe = test_own_folder() + VANTREL_EXE;
    // Loading as a data file runs none of the program's code but still lets its resources be read.
    HMODULE program = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr) << exe;
    for (int id : {SOUND_LOGO_CLICKS, SOUND_ABOUT_CLICKS}) {
        HRSRC r = FindResourceA(program, MAKEINTRESOURCEA(id), (LPCSTR)RT_RCDATA);
        ASSERT_NE(r, nullptr) << id;
        DWORD size = SizeofResource(program, r);
        const char *data = (const char *)LockResource(LoadResource(program, r));
        // A plain WAV header takes 44 bytes, so anything longer also holds samples. The bytes
        // belong to the loaded module, so they are checked before FreeLibrary.
        ASSERT_GT(size, 44u);
        EXPECT_EQ(std::string(data, 4), "RIFF");
        EXPECT_EQ(std::string(data + 8, 8), "WAVEfmt ");
    }
    FreeLibrary(program);
}

}  // namespace

// The translation layer's calls into the program: no catalogue folder, no log.
const char *path_resolve(const char *name) { return name; }
int log_printf(const char *, ...) { return 0; }
