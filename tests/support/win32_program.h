// Windows tests that start the program: its main window, and a run of it on a game.
#pragma once

#include <windows.h>

#include <fstream>
#include <string>

#include "win32_folder.h"

// What a test waits for comes when the program gets to it, which a loaded machine delays
// by seconds: a wait gives up only after a time that a hung program alone outlasts.
constexpr DWORD TEST_HANG_MS = 120000;

// Asks ready() every step_ms until it answers true (true) or limit_ms pass (false).
template <class Ready> bool test_wait_until(Ready ready, DWORD limit_ms = TEST_HANG_MS, DWORD step_ms = 50)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (ready()) return true;
        if (GetTickCount() - start >= limit_ms) return false;
        Sleep(step_ms);
    }
}

// What value() gives once it gives want, or what it gives when a hang's time has passed:
// for a state that a message, a key or a click brings about in the program.
template <class Value, class T> T test_becomes(Value value, const T &want)
{
    T now = value();
    test_wait_until([&] { return (now = value()) == want; });
    return now;
}

// A key pressed or let go as the keyboard sends it (SendInput with its scan code; the
// arrows and Page Up and Down as extended keys), to whichever window has the keyboard.
inline void test_send_key(WORD vk, bool up)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = (WORD)MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    in.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0);
    if (vk == VK_RIGHT || vk == VK_LEFT || vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT)
        in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    SendInput(1, &in, sizeof in);
}

// The main window of the program started as process pid, or null while it has none.
inline HWND test_program_main_window(DWORD pid)
{
    HWND hwnd = nullptr;
    while ((hwnd = FindWindowExA(nullptr, hwnd, "VantrelWindow", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == pid) return hwnd;
    }
    return nullptr;
}

// The process's first visible top-level window of this class (and caption, unless null),
// looked for up to tries times, 50 ms apart (by default for as long as only a hang
// outlasts); null when none came.
inline HWND test_program_visible_window(DWORD pid, const char *cls, const char *caption,
                                        int tries = (int)(TEST_HANG_MS / 50))
{
    for (int i = 0;; i++) {
        HWND hwnd = nullptr;
        while ((hwnd = FindWindowExA(nullptr, hwnd, cls, caption)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == pid && IsWindowVisible(hwnd)) return hwnd;
        }
        if (i + 1 >= tries) return nullptr;
        Sleep(50);
    }
}

// A copy of the program in a scratch folder of its own (win32_folder.h), with a settings
// file that keeps no resume point and draws with the software renderer, started on a game
// file of this system (made a Z: path), and its main window once it has one.
struct TestProgramRun {
    std::string dir;
    PROCESS_INFORMATION pi;
    HWND main;  // null when none came before a hang's time
};

// more_general: further lines of [general]. False when the copy or the process could not be
// made.
inline bool test_program_start_game(TestProgramRun *run, const char *prefix, const char *program_name,
                                    const std::string &rom, const char *more_general = "")
{
    run->pi = PROCESS_INFORMATION{};
    run->main = nullptr;
    run->dir = test_program_copy_folder(prefix, program_name);
    if (run->dir.empty()) return false;
    {
        std::ofstream ini(run->dir + "\\vantrel.ini", std::ios::binary | std::ios::trunc);
        ini << "[general]\r\nautosave=0\r\n" << more_general << "[video]\r\nrenderer=0\r\n";
    }
    std::string win_rom = "Z:" + rom;
    for (char &c : win_rom)
        if (c == '/') c = '\\';
    std::string exe = run->dir + "\\" + program_name;
    std::string cmd = "\"" + exe + "\" \"" + win_rom + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, run->dir.c_str(), &si, &run->pi))
        return false;
    test_wait_until([&] { return (run->main = test_program_main_window(run->pi.dwProcessId)) != nullptr; });
    return true;
}

// Waits for the process to end (it is ended after a hang's time), removes the folder and
// gives the exit code (0xDEAD when it had to be ended).
inline DWORD test_program_finish(TestProgramRun *run)
{
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(run->pi.hProcess, TEST_HANG_MS) == WAIT_OBJECT_0)
        GetExitCodeProcess(run->pi.hProcess, &code);
    else TerminateProcess(run->pi.hProcess, 99);
    CloseHandle(run->pi.hThread);
    CloseHandle(run->pi.hProcess);
    test_folder_remove(run->dir);
    return code;
}
