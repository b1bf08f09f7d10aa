// Under Wine: a Start-menu shortcut made in the build's own prefix and read back (target,
// arguments, working folder), and taskbar requests that return at once (Xvfb has no
// taskbar to show them).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/ui/taskbar_progress_win32.h"

namespace taskbar_progress_win32_test {

TEST(GameShortcutFile, StartMenuShortcutReadsBack)
{
    const char *game = "C:\\Games\\Test: \"Quoted\" <1>.md";
    ASSERT_EQ(create_game_shortcut(game, 1), 1);
    char folder[MAX_PATH], link[MAX_PATH * 2];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, folder)));
    std::snprintf(link, sizeof link, "%s\\Test_ _Quoted_ _1_.lnk", folder);

    char program[MAX_PATH], target[MAX_PATH] = "", arguments[1024] = "", working[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkA *shell_link = nullptr;
    ASSERT_TRUE(SUCCEEDED(
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&shell_link)));
    IPersistFile *file = nullptr;
    WCHAR wide[MAX_PATH * 2];
    MultiByteToWideChar(CP_ACP, 0, link, -1, wide, MAX_PATH * 2);
    EXPECT_TRUE(SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, (void **)&file)) && file &&
                SUCCEEDED(file->Load(wide, STGM_READ)));
    shell_link->GetPath(target, MAX_PATH, nullptr, 0);
    shell_link->GetArguments(arguments, sizeof arguments);
    shell_link->GetWorkingDirectory(working, MAX_PATH);
    if (file) file->Release();
    shell_link->Release();
    if (SUCCEEDED(com)) CoUninitialize();
    DeleteFileA(link);

    EXPECT_EQ(lstrcmpiA(target, program), 0) << target;
    EXPECT_STREQ(arguments, "--fullscreen \"C:\\Games\\Test: \"Quoted\" <1>.md\"");
    *std::strrchr(program, '\\') = 0;
    EXPECT_EQ(lstrcmpiA(working, program), 0) << working;
}

// Timing-sensitive by nature: the requests are held to a second of the clock.
TEST(TaskbarProgress, TimingSensitiveRequestsReturnAtOnce)
{
    HWND window = CreateWindowExA(0, "STATIC", "taskbar", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    DWORD start = GetTickCount();
    for (int i = 0; i <= 100; i += 10) taskbar_progress_set(window, TASKBAR_PROGRESS_PERCENT, i);
    taskbar_progress_set(window, TASKBAR_PROGRESS_BUSY, 0);
    taskbar_progress_reapply();
    taskbar_progress_set(window, TASKBAR_PROGRESS_NONE, 0);
    taskbar_progress_set(nullptr, TASKBAR_PROGRESS_BUSY, 0);
    EXPECT_LT(GetTickCount() - start, 1000u);
    Sleep(50);  // the worker shows the last request before the window goes
    DestroyWindow(window);
}

}  // namespace taskbar_progress_win32_test
