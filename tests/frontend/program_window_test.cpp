// Starts the program, finds its main window and closes it; start-up in an empty
// folder, the single-instance hand-over and the WM_COPYDATA refusals.
#include "win32_folder.h"
#include "win32_program.h"
#include "win32_screenshot.h"
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Drives the built program from outside, as a separate process, and judges it by its windows, exit
// codes, files and screen colours. A test starts the program, waits for the main window that
// belongs to that process id, acts through window messages, then posts WM_CLOSE and expects exit
// code 0. The FreshFolder tests each work on their own copy of the program in a temporary folder,
// so settings and data folders start from nothing. Start-up goes on in the other process after the
// window exists, which is why so many steps wait for a condition before they check it.
static std::string program_path(void) { return test_own_folder() + VANTREL_EXE; }

// Several copies of the program can be open at once, so the class name alone is not enough.
// Passing the last window found makes the search go on after it, until one belongs to pid or none
// is left.
static HWND find_main_window(DWORD pid)
{
    HWND hwnd = nullptr;
    while ((hwnd = FindWindowExA(nullptr, hwnd, "VantrelWindow", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == pid) return hwnd;
    }
    return nullptr;
}

// Returns null if no window turns up in time, so callers must check the handle before they use it.
static HWND wait_for_window(DWORD pid)
{
    HWND hwnd = nullptr;
    test_wait_until([&] { return (hwnd = find_main_window(pid)) != nullptr; });
    return hwnd;
}

// The main window shows before start-up has made its bars: the status bar, once it is there.
static HWND wait_for_status_bar(HWND hwnd)
{
    HWND bar = nullptr;
    test_wait_until([&] { return (bar = FindWindowExA(hwnd, nullptr, "msctls_statusbar32", nullptr)) != nullptr; });
    return bar;
}

// On success the caller owns both handles in pi; close_and_wait closes them, and a test that does
// not call it has to do so itself.
static bool start(const std::string &exe, const std::string &args, PROCESS_INFORMATION *pi)
{
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    // The quotes keep a path with spaces in one piece as the program's first argument.
    std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
    // The program runs with its own folder as the current directory: C:\t\Vantrel.exe starts in
    // C:\t.
    std::string dir = exe.substr(0, exe.find_last_of("\\/"));
    // CreateProcessA takes a writable command line, hence &cmd[0] and not c_str().
    return CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, pi) != 0;
}

// Ends the program the way a user would and returns its exit code. If it hangs it is killed and
// 0xDEAD comes back, so a check for 0 fails but no process is left behind. Both handles in pi are
// closed and must not be used afterwards.
static DWORD close_and_wait(HWND hwnd, PROCESS_INFORMATION &pi)
{
    // Posting returns at once even when the program is busy; the wait below has the time limit.
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(pi.hProcess, TEST_HANG_MS) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    else TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

static bool is_folder(const std::string &p)
{
    DWORD a = GetFileAttributesA(p.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so a missing path
    // would pass as a folder without the first check.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

static bool is_file(const std::string &p)
{
    DWORD a = GetFileAttributesA(p.c_str());
    // A missing path is neither a file nor a folder, so this is not simply the opposite of
    // is_folder.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A fresh folder holding only a copy of the program (and, when asked, a settings file).
class FreshFolder : public ::testing::Test {
protected:
    std::string dir, exe;
    void SetUp() override
    {
        dir = test_program_copy_folder("vantrel-shell", VANTREL_EXE);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_FALSE(dir.empty());
        exe = dir + "\\Vantrel.exe";
    }
    void TearDown() override { remove_tree(dir); }
    static void remove_tree(const std::string &folder) { test_folder_remove(folder); }
    // Must be called before the program starts if that start is to see the settings. Binary mode
    // keeps the \r\n in the text as written.
    void write_settings(const char *text)
    {
        FILE *f = fopen((dir + "\\vantrel.ini").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
    }
};

TEST(ProgramWindow, OpensTitledWindowAndExitsOnClose)
{
    std::string exe = program_path();
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string cmd = "\"" + exe + "\"";
    // No directory is given, so unlike start() the program inherits the current directory of the
    // test.
    ASSERT_TRUE(CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));

    HWND hwnd = wait_for_window(pi.dwProcessId);
    ASSERT_NE(hwnd, nullptr) << "no main window appeared";
    char title[64] = {};
    GetWindowTextA(hwnd, title, sizeof title);
    EXPECT_STREQ(title, "Vantrel");

    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, TEST_HANG_MS), WAIT_OBJECT_0);
    // Starting from 1 makes a failed GetExitCodeProcess look like a bad exit, not a good one.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

TEST_F(FreshFolder, StartInAnEmptyFolderMakesTheDataFolders)
{
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(start(exe, "", &pi));
    HWND hwnd = wait_for_window(pi.dwProcessId);
    ASSERT_NE(hwnd, nullptr) << "no main window appeared";
    char title[64] = {};
    GetWindowTextA(hwnd, title, sizeof title);
    EXPECT_STREQ(title, "Vantrel");

    HWND bar = wait_for_status_bar(hwnd);
    ASSERT_NE(bar, nullptr);
    // The status text is set once start-up has applied the command line.
    char status[256] = {};
    // The text is read across processes; Windows copies the WM_GETTEXT buffer back. The time limit
    // keeps a program that does not answer from blocking the test.
    test_wait_until([&] {
        SendMessageTimeoutA(bar, WM_GETTEXT, sizeof status, (LPARAM)status, SMTO_NORMAL, TEST_HANG_MS, nullptr);
        return status[0] != 0;
    });
    EXPECT_STREQ(status, "Open a game to start, or drop one on this window");
    EXPECT_TRUE(IsWindowVisible(hwnd));

    // Gives the window time to paint before the picture is taken.
    Sleep(300);
    save_screenshot(test_own_folder() + "program_window_screen.bmp");

    for (const char *folder : {"ROMs", "Saves", "States", "Screenshots", "BIOS", "Cheats", "Images\\Covers",
                               "Recordings", "Images\\Bezels", "Images\\Pico-Storyware", "Plugins", "Shaders"})
        EXPECT_TRUE(is_folder(dir + "\\" + folder)) << folder;
    // Three parents with seven consoles each make 21 folders.
    for (const char *parent : {"ROMs", "Cheats", "Images\\Covers"})
        for (const char *console : {"MegaDrive", "MasterSystem", "GameGear", "SG1000", "MegaCD", "32X", "Pico"})
            EXPECT_TRUE(is_folder(dir + "\\" + parent + "\\" + console)) << parent << "\\" << console;

    // The program has to end before the settings file is checked, because it is written during the
    // exit.
    EXPECT_EQ(close_and_wait(hwnd, pi), 0u);
    // The settings are saved on the way down.
    EXPECT_TRUE(is_file(dir + "\\vantrel.ini"));
}

TEST_F(FreshFolder, SecondStartHandsItsGameToTheFirstAndExits)
{
    write_settings("[general]\r\nsingle_instance=1\r\n");
    // The file need not be playable: the test looks at which copy keeps running, not at what the
    // first one does with the game.
    std::string game = dir + "\\Game.md";
    FILE *f = fopen(game.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("not a real game", f);
    fclose(f);

    PROCESS_INFORMATION first = {};
    ASSERT_TRUE(start(exe, "", &first));
    // The first copy must have its window before the second starts, or there might be nothing yet
    // to hand the game to.
    HWND hwnd = wait_for_window(first.dwProcessId);
    ASSERT_NE(hwnd, nullptr);

    PROCESS_INFORMATION second = {};
    ASSERT_TRUE(start(exe, "\"" + game + "\"", &second));
    ASSERT_EQ(WaitForSingleObject(second.hProcess, TEST_HANG_MS), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(second.hProcess, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(find_main_window(second.dwProcessId), nullptr);
    CloseHandle(second.hThread);
    CloseHandle(second.hProcess);
    // Waiting 0 ms only asks for the state: WAIT_TIMEOUT means the process is still running.
    EXPECT_EQ(WaitForSingleObject(first.hProcess, 0), (DWORD)WAIT_TIMEOUT) << "the first copy must keep running";

    // With -x the second start runs as its own copy.
    PROCESS_INFORMATION own = {};
    ASSERT_TRUE(start(exe, "-x", &own));
    HWND own_window = wait_for_window(own.dwProcessId);
    EXPECT_NE(own_window, nullptr);
    if (own_window) EXPECT_EQ(close_and_wait(own_window, own), 0u);
    else TerminateProcess(own.hProcess, 1);

    EXPECT_EQ(close_and_wait(hwnd, first), 0u);
}

TEST_F(FreshFolder, HandOverFromAnotherProgramOrMalformedIsRefused)
{
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(start(exe, "", &pi));
    HWND hwnd = wait_for_window(pi.dwProcessId);
    ASSERT_NE(hwnd, nullptr);
    std::string game = dir + "\\Game.md";
    // An empty file is enough to make the path in the well-formed message name something that
    // exists.
    FILE *f = fopen(game.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);

    const ULONG_PTR tag = 0x564E5831;  // "VNX1"
    // A message-only window owned by this test process, so the sender handle is real but belongs
    // to another program.
    HWND sender = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // Adding '\0' as a character makes the terminator count in size(), so it is sent with the
    // path; no_nul goes without it.
    std::string ok = game + '\0';
    std::string no_nul = game;
    std::string folder = dir + '\0';
    std::string missing = dir + "\\missing.md" + '\0';
    std::string big(512, 'a');
    // The text is 511 letters and a NUL, so this row is terminated properly and stands out by its
    // length.
    big.back() = 0;
    struct {
        const char *what;
        ULONG_PTR tag;
        const std::string *data;
        DWORD size;
    } rows[] = {
        {"from this test program", tag, &ok, (DWORD)ok.size()},
        {"wrong tag", 0x12345678, &ok, (DWORD)ok.size()},
        {"one byte", tag, &ok, 1},
        {"512 bytes", tag, &big, 512},
        {"no NUL", tag, &no_nul, (DWORD)no_nul.size()},
        {"a folder", tag, &folder, (DWORD)folder.size()},
        {"a missing file", tag, &missing, (DWORD)missing.size()},
    };
    for (auto &r : rows) {
        COPYDATASTRUCT cds = {r.tag, r.size, (void *)r.data->data()};
        // 77 is neither TRUE nor FALSE, so a result of FALSE must have come from the program.
        DWORD_PTR result = 77;
        // WM_COPYDATA has to be sent, not posted, since the data is only valid while the call
        // lasts.
        ASSERT_TRUE(
            SendMessageTimeoutA(hwnd, WM_COPYDATA, (WPARAM)sender, (LPARAM)&cds, SMTO_NORMAL, TEST_HANG_MS, &result));
        EXPECT_EQ(result, (DWORD_PTR)FALSE) << r.what;
    }
    // A forged sender naming the receiver's own window is refused too.
    COPYDATASTRUCT cds = {tag, (DWORD)ok.size(), (void *)ok.data()};
    DWORD_PTR result = 77;
    SendMessageTimeoutA(hwnd, WM_COPYDATA, (WPARAM)hwnd, (LPARAM)&cds, SMTO_NORMAL, TEST_HANG_MS, &result);
    EXPECT_EQ(result, (DWORD_PTR)FALSE);
    DestroyWindow(sender);
    EXPECT_EQ(close_and_wait(hwnd, pi), 0u);
}

TEST_F(FreshFolder, RestartedCopyWaitsForTheOldOne)
{
    PROCESS_INFORMATION old_copy = {};
    ASSERT_TRUE(start(exe, "", &old_copy));
    HWND old_window = wait_for_window(old_copy.dwProcessId);
    ASSERT_NE(old_window, nullptr);

    PROCESS_INFORMATION new_copy = {};
    // The new copy is told the process id of the old one.
    std::string args =
        "--restarted --after-pid " + std::to_string(old_copy.dwProcessId) + " --config \"" + dir + "\\vantrel.ini\"";
    ASSERT_TRUE(start(exe, args, &new_copy));
    // Long enough for a copy that does not wait to show its window.
    Sleep(1500);
    EXPECT_EQ(find_main_window(new_copy.dwProcessId), nullptr) << "the new copy must wait for the old one";
    // The new copy must still be alive; having no window because it had already exited would not
    // count as waiting.
    EXPECT_EQ(WaitForSingleObject(new_copy.hProcess, 0), (DWORD)WAIT_TIMEOUT);

    EXPECT_EQ(close_and_wait(old_window, old_copy), 0u);
    HWND new_window = wait_for_window(new_copy.dwProcessId);
    ASSERT_NE(new_window, nullptr) << "the new copy starts once the old one has ended";
    EXPECT_EQ(close_and_wait(new_window, new_copy), 0u);
}

TEST_F(FreshFolder, RestartedOrGamelessStartsWithSingleInstance)
{
    write_settings("[general]\r\nsingle_instance=1\r\n");
    PROCESS_INFORMATION first = {};
    ASSERT_TRUE(start(exe, "", &first));
    HWND hwnd = wait_for_window(first.dwProcessId);
    ASSERT_NE(hwnd, nullptr);

    // Without a game the second start only brings the first to the front and ends.
    PROCESS_INFORMATION bare = {};
    ASSERT_TRUE(start(exe, "", &bare));
    ASSERT_EQ(WaitForSingleObject(bare.hProcess, TEST_HANG_MS), WAIT_OBJECT_0);
    // The start value 1 differs from the expected 0, so the check proves the code was read.
    DWORD code = 1;
    GetExitCodeProcess(bare.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(bare.hThread);
    CloseHandle(bare.hProcess);

    // --restarted never hands over: it runs beside the first.
    PROCESS_INFORMATION restarted = {};
    ASSERT_TRUE(start(exe, "--restarted", &restarted));
    HWND second = wait_for_window(restarted.dwProcessId);
    EXPECT_NE(second, nullptr);
    if (second) EXPECT_EQ(close_and_wait(second, restarted), 0u);
    else TerminateProcess(restarted.hProcess, 1);
    EXPECT_EQ(close_and_wait(hwnd, first), 0u);
}

TEST_F(FreshFolder, MinimisedWindowPositionIsIgnoredAndTheWindowCentred)
{
    // Windows parks minimised windows at -32000, so a position saved in that state lies far off
    // the screen.
    write_settings("[window]\r\nx=-32000\r\ny=-32000\r\n");
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(start(exe, "", &pi));
    HWND hwnd = wait_for_window(pi.dwProcessId);
    ASSERT_NE(hwnd, nullptr);
    // The window exists before it is placed and shown: wait until it is visible.
    test_wait_until([&] { return IsWindowVisible(hwnd) != FALSE; });
    // Lets the placement settle before the rectangle is read.
    Sleep(200);
    RECT wr, wa;
    GetWindowRect(hwnd, &wr);
    // The work area is the primary screen without the taskbar.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &wa, 0);
    EXPECT_GE(wr.left, wa.left);
    EXPECT_GE(wr.top, wa.top);
    int cx = (wr.left + wr.right) / 2, cy = (wr.top + wr.bottom) / 2;
    int wcx = (wa.left + wa.right) / 2, wcy = (wa.top + wa.bottom) / 2;
    // Centring is checked only along a side where the window fits; a larger one cannot be centred
    // and also start inside the work area. The 2 pixels allow for rounding: a 1001-pixel window at
    // 459 in a 1920-pixel area has its centre at 959, not 960.
    if (wr.right - wr.left <= wa.right - wa.left) {
        EXPECT_NEAR(cx, wcx, 2);
    }
    if (wr.bottom - wr.top <= wa.bottom - wa.top) {
        EXPECT_NEAR(cy, wcy, 2);
    }
    EXPECT_EQ(close_and_wait(hwnd, pi), 0u);
}

// Sets an entry's last-write time to hours before now.
static void age_entry(const std::string &path, int hours)
{
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder, and the right to write attributes is
    // enough to set its times.
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    // File times count units of 100 ns, so an hour is 3600 * 10,000,000 = 36,000,000,000; 13 hours
    // take off 468,000,000,000. The ULARGE_INTEGER joins the two halves so that the borrow carries
    // over.
    t.QuadPart -= (ULONGLONG)hours * 36000000000ull;
    FILETIME ft = {t.LowPart, t.HighPart};
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
}

TEST_F(FreshFolder, StartRemovesOnlyOldUnpackFolders)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // The process id keeps the names apart when several test runs share the temporary folder.
    std::string tag = std::to_string(GetCurrentProcessId());
    std::string old_dir = std::string(temp) + "vtrlmdp_test_old_" + tag;
    std::string young_dir = std::string(temp) + "vtrlmdp_test_young_" + tag;
    std::string old_file = std::string(temp) + "vtrlmdp_test_file_" + tag;
    std::string other_dir = std::string(temp) + "vtrlzip_test_old_" + tag;
    for (const std::string *d : {&old_dir, &young_dir, &other_dir}) ASSERT_TRUE(CreateDirectoryA(d->c_str(), nullptr));
    // A file inside means that removing the folder has to remove its contents too. It is made
    // before the ageing, because adding a file can renew the folder's write time.
    FILE *f = fopen((old_dir + "\\track01.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    f = fopen(old_file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // 13 and 11 hours lie on either side of the age limit. The plain file and the folder with the
    // other prefix are also 13 hours old, so age cannot be what saves them.
    age_entry(old_dir, 13);
    age_entry(young_dir, 11);
    age_entry(old_file, 13);
    age_entry(other_dir, 13);

    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(start(exe, "", &pi));
    HWND hwnd = wait_for_window(pi.dwProcessId);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(close_and_wait(hwnd, pi), 0u);

    EXPECT_FALSE(is_folder(old_dir)) << "a 13-hour-old unpack folder is deleted with its contents";
    EXPECT_TRUE(is_folder(young_dir)) << "an 11-hour-old one is kept";
    EXPECT_TRUE(is_file(old_file)) << "files matching the pattern are never deleted";
    EXPECT_TRUE(is_folder(other_dir)) << "other temporary folders are not the program's to delete";
    // Removes what the program rightly kept, and the old folder as well in case the check above
    // failed.
    remove_tree(old_dir);
    remove_tree(young_dir);
    remove_tree(other_dir);
    DeleteFileA(old_file.c_str());
}

// The Theme rows of the View menu, Colorful Icons and High Contrast Mode: each reaches the
// settings file at once and the status bar follows the look. With System chosen, the
// apps' dark setting and a setting-change broadcast turn it dark and light again.
// A theme change repaints every window of the program, which under Wine on a loaded
// machine takes seconds.
static bool wait_for_setting(const std::string &ini, const std::string &line)
{
    // The file is read afresh on each try, since the program writes it from its own process at a
    // time the test does not know.
    return test_wait_until([&] { return test_read_file(ini).find(line) != std::string::npos; }, TEST_HANG_MS, 30);
}

static COLORREF status_pixel(HWND bar)
{
    RECT r;
    GetClientRect(bar, &r);
    // A point halfway across and one pixel below the top edge of the bar.
    POINT p = {r.right / 2, 1};
    ClientToScreen(bar, &p);
    HDC screen = GetDC(nullptr);
    // The colour comes from the screen, not from the window, so it shows what was really painted;
    // the bar must be visible and uncovered at that point.
    COLORREF c = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return c;
}

// Writes the current user's own Windows setting, so a test that calls this must undo it. A
// negative value deletes the entry.
static void set_apps_light(int value)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (value < 0) {
        RegDeleteValueA(key, "AppsUseLightTheme");
    } else {
        DWORD v = (DWORD)value;
        RegSetValueExA(key, "AppsUseLightTheme", 0, REG_DWORD, (const BYTE *)&v, sizeof v);
    }
    RegCloseKey(key);
}

TEST_F(FreshFolder, ThemeCommandsReachTheSettingsAndRepaintTheStatusBar)
{
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(start(exe, "", &pi));
    HWND hwnd = wait_for_window(pi.dwProcessId);
    ASSERT_NE(hwnd, nullptr);
    HWND bar = wait_for_status_bar(hwnd);
    ASSERT_NE(bar, nullptr);
    // The commands go to a program that has finished starting: its window answers.
    DWORD_PTR answer = 0;
    // WM_NULL does nothing; an answer only shows that the window is handling messages again.
    EXPECT_TRUE(SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, TEST_HANG_MS, &answer));
    std::string ini = dir + "\\vantrel.ini";
    struct Row {
        int id;
        const char *line, *shot;
        COLORREF status;  // 0xFFFFFFFF: the system's own
    };
    // The colours are COLORREF values with blue in the high byte: 0x361808 is red 08, green 18,
    // blue 36. System comes last because the steps after the loop need it chosen.
    const Row rows[] = {{4042, "theme_mode=2", "theme_menu_dark.bmp", 0x202020},
                        {4043, "theme_mode=3", "theme_menu_sapphire.bmp", 0x361808},
                        {4041, "theme_mode=1", "theme_menu_light.bmp", 0xFFFFFFFF},
                        {4040, "theme_mode=0", "theme_menu_system.bmp", 0xFFFFFFFF}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        PostMessageA(hwnd, WM_COMMAND, (WPARAM)r.id, 0);
        EXPECT_TRUE(wait_for_setting(ini, r.line));
        Sleep(300);
        if (r.status != 0xFFFFFFFF) {
            COLORREF c = test_becomes([&] { return status_pixel(bar); }, r.status);
            EXPECT_EQ(c, r.status) << std::hex << c;
        } else {
            // The system's own colour is not known here, so the test only requires that the dark
            // grey is gone.
            EXPECT_TRUE(test_wait_until([&] { return status_pixel(bar) != (COLORREF)0x202020; }));
        }
        save_screenshot(test_own_folder() + r.shot);
    }
    // System: the apps' setting decides; the value is put back (absent) afterwards.
    set_apps_light(0);
    // The registry value is written first, so it is already in place when the message tells the
    // program to look.
    SendMessageTimeoutA(hwnd, WM_SETTINGCHANGE, 0, (LPARAM) "ImmersiveColorSet", SMTO_NORMAL, TEST_HANG_MS, nullptr);
    COLORREF dark = test_becomes([&] { return status_pixel(bar); }, (COLORREF)0x202020);
    set_apps_light(1);
    SendMessageTimeoutA(hwnd, WM_SETTINGCHANGE, 0, (LPARAM) "ImmersiveColorSet", SMTO_NORMAL, TEST_HANG_MS, nullptr);
    // Each try overwrites light, so the last colour read is the one judged and printed.
    COLORREF light = dark;
    test_wait_until([&] { return (light = status_pixel(bar)) != (COLORREF)0x202020; });
    // Deleted before the results are checked, so the user's setting is back whatever they turn out
    // to be.
    set_apps_light(-1);
    EXPECT_EQ(dark, (COLORREF)0x202020) << std::hex << dark;
    EXPECT_NE(light, (COLORREF)0x202020) << std::hex << light;

    // The command toggles, so the present value is read first and the opposite is expected; a
    // missing entry counts as off and must become 1.
    bool icons = test_read_file(ini).find("color_icons=1") != std::string::npos;
    PostMessageA(hwnd, WM_COMMAND, 3724, 0);
    EXPECT_TRUE(wait_for_setting(ini, icons ? "color_icons=0" : "color_icons=1"));
    bool follow = test_read_file(ini).find("follow_high_contrast=1") != std::string::npos;
    PostMessageA(hwnd, WM_COMMAND, 3794, 0);
    EXPECT_TRUE(wait_for_setting(ini, follow ? "follow_high_contrast=0" : "follow_high_contrast=1"));

    EXPECT_EQ(close_and_wait(hwnd, pi), 0u);
}
