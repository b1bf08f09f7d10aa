// Finding the program's main window and the part of its client area the picture is
// drawn in, in screen coordinates.
#pragma once
#include <windows.h>

#include <string>

inline HWND e2e_find_main_window(DWORD pid)
{
    HWND hwnd = nullptr;
    while ((hwnd = FindWindowExA(nullptr, hwnd, "VantrelWindow", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if ((pid == 0 || owner == pid) && IsWindowVisible(hwnd)) return hwnd;
    }
    return nullptr;
}

inline HWND e2e_wait_main_window(DWORD pid, int timeout_ms)
{
    for (int t = 0; t < timeout_ms; t += 50) {
        HWND hwnd = e2e_find_main_window(pid);
        if (hwnd) return hwnd;
        Sleep(50);
    }
    return nullptr;
}

struct E2eChildArea {
    HWND parent;
    RECT area;  // screen coordinates
};

// A visible child that spans the client width at its top (toolbar) or bottom (status
// bar) takes its height out of the picture area.
static BOOL CALLBACK e2e_trim_child(HWND child, LPARAM param)
{
    E2eChildArea *a = (E2eChildArea *)param;
    if (GetParent(child) != a->parent || !IsWindowVisible(child)) return TRUE;
    RECT r;
    GetWindowRect(child, &r);
    if (r.right - r.left < (a->area.right - a->area.left) / 2) return TRUE;
    if (r.top <= a->area.top && r.bottom > a->area.top) a->area.top = r.bottom;
    else if (r.bottom >= a->area.bottom && r.top < a->area.bottom) a->area.bottom = r.top;
    return TRUE;
}

inline RECT e2e_picture_area(HWND hwnd)
{
    RECT c;
    GetClientRect(hwnd, &c);
    POINT tl = {c.left, c.top}, br = {c.right, c.bottom};
    ClientToScreen(hwnd, &tl);
    ClientToScreen(hwnd, &br);
    E2eChildArea a = {hwnd, {tl.x, tl.y, br.x, br.y}};
    EnumChildWindows(hwnd, e2e_trim_child, (LPARAM)&a);
    return a.area;
}

// Wine maps the Unix root to Z:.
inline std::string e2e_windows_path(const std::string &unix_path)
{
    std::string p = "Z:" + unix_path;
    for (char &c : p)
        if (c == '/') c = '\\';
    return p;
}
