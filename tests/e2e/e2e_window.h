// Finding the program's main window and the part of its client area the picture is
// drawn in, in screen coordinates.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Whether the process's program file lies in the folder (compared without case).
inline bool e2e_process_in_folder(DWORD pid, const std::string &folder)
{
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return false;
    char image[MAX_PATH * 2];
    DWORD size = sizeof image;
    bool ok = QueryFullProcessImageNameA(p, 0, image, &size) != 0;
    CloseHandle(p);
    if (!ok) return false;
    std::string path(image, size), dir = folder;
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    return path.size() > dir.size() && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(), (int)dir.size(),
                                                      dir.c_str(), (int)dir.size()) == CSTR_EQUAL;
}

// The visible main window of the process pid, or of a program in the folder when pid is 0.
inline HWND e2e_find_main_window(DWORD pid, const std::string &folder = "")
{
    HWND hwnd = nullptr;
    while ((hwnd = FindWindowExA(nullptr, hwnd, "VantrelWindow", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (!IsWindowVisible(hwnd)) continue;
        if (pid ? owner == pid : e2e_process_in_folder(owner, folder)) return hwnd;
    }
    return nullptr;
}

inline HWND e2e_wait_main_window(DWORD pid, DWORD timeout_ms, const std::string &folder = "")
{
    for (DWORD t = 0; t < timeout_ms; t += 50) {
        HWND hwnd = e2e_find_main_window(pid, folder);
        if (hwnd) return hwnd;
        Sleep(50);
    }
    return nullptr;
}

struct E2eChildArea {
    HWND parent;
    RECT area;  // screen coordinates
};

// The window a Direct3D renderer presents into: part of the picture area, not a bar.
inline bool e2e_is_surface(HWND w)
{
    char cls[32] = "";
    GetClassNameA(w, cls, sizeof cls);
    return std::strncmp(cls, "VTRLD3D", 7) == 0;
}

// A visible child that spans the client width at its top (toolbar) or bottom (status
// bar) takes its height out of the picture area; one as high as half the area is the
// Direct3D surface the picture is drawn on.
static BOOL CALLBACK e2e_trim_child(HWND child, LPARAM param)
{
    E2eChildArea *a = (E2eChildArea *)param;
    if (GetParent(child) != a->parent || !IsWindowVisible(child) || e2e_is_surface(child)) return TRUE;
    RECT r;
    GetWindowRect(child, &r);
    if (r.right - r.left < (a->area.right - a->area.left) / 2) return TRUE;
    if (r.bottom - r.top >= (a->area.bottom - a->area.top) / 2) return TRUE;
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

// A rectangle of the screen as 0x00RRGGBB pixels.
inline std::vector<uint32_t> e2e_screen_pixels(const RECT &r)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<uint32_t> out;
    if (w <= 0 || h <= 0) return out;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bm = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    out.assign((const uint32_t *)bits, (const uint32_t *)bits + (size_t)w * h);
    for (uint32_t &p : out) p &= 0xFFFFFF;
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return out;
}
