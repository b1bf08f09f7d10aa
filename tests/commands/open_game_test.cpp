// File > Open Game through the common file dialog: the program opens a demo ROM,
// titles its window after the game and runs frames until it is closed.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Drives the real program from outside: the test copies the executable and a settings file into a
// new temp folder, starts it there and finds its windows by process id. It posts the open command,
// fills in the dialog, waits for the title to change and closes the program. Waiting is done by
// polling, since the test only sees the other process through its windows, its handle and its
// files. The log is read after the process has ended and before the folder is removed.
std::string own_folder(void)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string dir(self);
    // Keeps the trailing separator so that a file name can be appended directly. With no separator
    // found, npos + 1 wraps to 0 and the result is empty.
    dir.resize(dir.find_last_of("\\/") + 1);
    return dir;
}

// The test data folder as a Windows path (a Unix path is reached through drive Z:).
std::string testdata_path(const char *name)
{
    std::string p = VANTREL_TESTDATA;
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    p += "/";
    p += name;
    for (char &c : p)
        if (c == '/') c = '\\';
    return p;
}

// Walks the matching top-level windows, each search resuming after the last hit, until one belongs
// to the process. The owner check keeps another running copy's window from being taken. A null
// title matches any title.
HWND find_window_of(DWORD pid, const char *cls, const char *title)
{
    HWND hwnd = nullptr;
    while ((hwnd = FindWindowExA(nullptr, hwnd, cls, title)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == pid) return hwnd;
    }
    return nullptr;
}

// Polls every 50 ms and tests once more after the last sleep, so the condition runs at least once
// even when ms is 0. Only the sleeps are counted, so a slow condition stretches the wait.
template <class F> bool wait_for(F done, int ms)
{
    for (int t = 0; t < ms; t += 50) {
        if (done()) return true;
        Sleep(50);
    }
    return done();
}

// Empties the folder depth first, because RemoveDirectoryA refuses one that still has entries.
void remove_tree(const std::string &folder)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = fd.cFileName;
            // Following these entries would recurse without end or climb into the parent folder.
            // The continue still runs FindNextFileA in the loop condition.
            if (name == "." || name == "..") continue;
            std::string path = folder + "\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) remove_tree(path);
            else DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

// Returning FALSE ends the enumeration, so the first match wins. With no match the caller's handle
// keeps its old value.
BOOL CALLBACK first_visible_edit(HWND child, LPARAM out)
{
    char cls[16] = "";
    GetClassNameA(child, cls, sizeof cls);
    if (!lstrcmpiA(cls, "Edit") && IsWindowVisible(child)) {
        *(HWND *)out = child;
        return FALSE;
    }
    return TRUE;
}

// The dialog's file name box: the Explorer-style combo box's edit, the plain edit
// box, or the only edit box the dialog shows.
HWND file_name_box(HWND dialog)
{
    HWND box = GetDlgItem(dialog, 0x47c);
    HWND edit = box ? FindWindowExA(box, nullptr, "Edit", nullptr) : nullptr;
    if (!edit) edit = GetDlgItem(dialog, 0x480);
    if (!edit) EnumChildWindows(dialog, first_visible_edit, (LPARAM)&edit);
    return edit;
}

// Puts the path into the dialog's file name box and presses Open.
bool choose_file(HWND dialog, const std::string &path)
{
    HWND edit = nullptr;
    // The dialog's controls appear a moment after its window.
    wait_for([&] { return (edit = file_name_box(dialog)) != nullptr; }, 5000);
    if (!edit) return false;
    // The system carries this message's text across to the other process, so a pointer to local
    // memory works.
    SendMessageA(edit, WM_SETTEXT, 0, (LPARAM)path.c_str());
    // Posted rather than sent, so the test does not block while the dialog acts on it.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDOK));
    return true;
}

TEST(OpenGame, TheDialogOpensADemoRomAndItRuns)
{
    std::string rom = testdata_path("md/sega-logo.bin");
    ASSERT_NE(GetFileAttributesA(rom.c_str()), INVALID_FILE_ATTRIBUTES) << rom;

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char name[64];
    std::snprintf(name, sizeof name, "vantrel-commands-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    std::string dir = std::string(temp) + name;
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    std::string exe = dir + "\\Vantrel.exe";
    ASSERT_TRUE(CopyFileA((own_folder() + VANTREL_EXE).c_str(), exe.c_str(), FALSE));
    {
        // The inner block closes the stream, so the settings are on disk before the program
        // starts.
        std::ofstream ini(dir + "\\vantrel.ini", std::ios::binary);
        ini << "[general]\r\nlog=1\r\nconfirm_exit=0\r\nautosave=0\r\n";
    }

    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string cmd = "\"" + exe + "\"";
    ASSERT_TRUE(CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
    HWND main = nullptr;
    ASSERT_TRUE(wait_for([&] { return (main = find_window_of(pi.dwProcessId, "VantrelWindow", nullptr)) != nullptr; },
                         10000));

    PostMessageA(main, WM_COMMAND, 100, 0);
    HWND dialog = nullptr;
    EXPECT_TRUE(wait_for([&] { return (dialog = find_window_of(pi.dwProcessId, "#32770", "Open Game")) != nullptr; },
                         10000));
    std::string title;
    if (dialog) {
        EXPECT_TRUE(choose_file(dialog, rom));
        EXPECT_TRUE(wait_for(
            [&] {
                char t[256] = "";
                GetWindowTextA(main, t, sizeof t);
                title = t;
                // The suffix is 10 characters long; asking for more than 10 means a game name must
                // stand before it.
                return title.size() > 10 && title.compare(title.size() - 10, 10, " - Vantrel") == 0;
            },
            15000))
            << "title: " << title;
        Sleep(2000);  // let it run
    }

    PostMessageA(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 15000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        ADD_FAILURE() << "the program did not close";
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    std::ifstream log(dir + "\\Logs\\vantrel.log");
    std::stringstream all;
    all << log.rdbuf();
    std::string text = all.str();
    // The log is already held in text, so the folder can go before the checks that may end the
    // test early.
    remove_tree(dir);
    EXPECT_NE(text.find("Command 100: File > Open Game..."), std::string::npos) << text;
    size_t played = text.find("Played ");
    ASSERT_NE(played, std::string::npos) << text;
    unsigned long minutes = 0, seconds = 0, frames = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + played, "Played %lu:%lu: %lu frames", &minutes, &seconds, &frames), 3);
    EXPECT_GT(frames, 60ul) << "the game ran no frames";
}

}  // namespace
