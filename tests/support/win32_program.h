// Windows tests that start the program: its main window.
#pragma once

#include <windows.h>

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
