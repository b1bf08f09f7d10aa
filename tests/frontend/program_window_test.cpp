// Starts the program, finds its main window and closes it.
#include <windows.h>
#include <gtest/gtest.h>
#include <string>

static std::string program_path(void)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string dir(self);
    dir.resize(dir.find_last_of("\\/") + 1);
    return dir + VANTREL_EXE;
}

static HWND find_main_window(DWORD pid)
{
    HWND hwnd = nullptr;
    while ((hwnd = FindWindowExA(nullptr, hwnd, "VantrelWindow", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == pid)
            return hwnd;
    }
    return nullptr;
}

TEST(ProgramWindow, OpensTitledWindowAndExitsOnClose)
{
    std::string exe = program_path();
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string cmd = "\"" + exe + "\"";
    ASSERT_TRUE(CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));

    HWND hwnd = nullptr;
    for (int i = 0; i < 200 && !hwnd; i++) {
        Sleep(50);
        hwnd = find_main_window(pi.dwProcessId);
    }
    ASSERT_NE(hwnd, nullptr) << "no main window appeared";
    char title[64] = {};
    GetWindowTextA(hwnd, title, sizeof title);
    EXPECT_STREQ(title, "Vantrel");

    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}
