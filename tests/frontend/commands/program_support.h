// Helpers of the tests that run the program: its copy in a fresh folder with a
// settings file, its main window, waiting, and the log it wrote.
#pragma once
#include "win32_folder.h"
#include "win32_program.h"
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace program_support {

inline std::string own_folder(void)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string dir(self);
    dir.resize(dir.find_last_of("\\/") + 1);
    return dir;
}

// The test data folder as a Windows path (a Unix path is reached through drive Z:).
inline std::string testdata_path(const char *name)
{
    std::string p = VANTREL_TESTDATA;
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    p += "/";
    p += name;
    for (char &c : p)
        if (c == '/') c = '\\';
    return p;
}

inline HWND find_window_of(DWORD pid, const char *cls, const char *title)
{
    HWND hwnd = nullptr;
    while ((hwnd = FindWindowExA(nullptr, hwnd, cls, title)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == pid) return hwnd;
    }
    return nullptr;
}

// Waits for an event; the bound is one only a hang exceeds.
template <class F> inline bool wait_for(F done, DWORD ms = TEST_HANG_MS) { return test_wait_until(done, ms); }

// The value of key in [section] of an ini text, or "" when absent.
inline std::string ini_value(const std::string &text, const std::string &section, const std::string &key)
{
    std::istringstream in(text);
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') current = line.substr(1, line.find(']') - 1);
        else if (current == section && line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    return "";
}

inline void remove_tree(const std::string &folder) { test_folder_remove(folder); }

inline std::string file_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream all;
    all << f.rdbuf();
    return all.str();
}

// A copy of the program in a fresh folder, started with the given settings file.
struct ProgramRun {
    std::string dir, exe;
    PROCESS_INFORMATION pi = {};
    HWND main = nullptr;
    // Set before start: the program adds a line to frames.txt in its folder for each frame
    // it runs, so a test waits for frames, not for time.
    bool count_frames = false;

    bool start(const std::string &ini, const std::string &args = "")
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        char name[64];
        std::snprintf(name, sizeof name, "vantrel-commands-%lu-%lu", GetCurrentProcessId(), GetTickCount());
        dir = std::string(temp) + name;
        if (!CreateDirectoryA(dir.c_str(), nullptr)) return false;
        exe = dir + "\\Vantrel.exe";
        if (!CopyFileA((own_folder() + VANTREL_EXE).c_str(), exe.c_str(), FALSE)) return false;
        {
            std::ofstream f(dir + "\\vantrel.ini", std::ios::binary);
            f << ini;
        }
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
        SetEnvironmentVariableA("VANTREL_TEST_FRAME_CRCS", count_frames ? (dir + "\\frames.txt").c_str() : nullptr);
        BOOL made = CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi);
        SetEnvironmentVariableA("VANTREL_TEST_FRAME_CRCS", nullptr);
        if (!made) return false;
        return wait_for([&] {
            main = find_window_of(pi.dwProcessId, "VantrelWindow", nullptr);
            return main && IsWindowVisible(main);
        });  // the first start in a fresh Wine prefix can take long
    }
    // Waits until the window is titled after a game (its open finished).
    bool game_titled(void)
    {
        return wait_for([&] {
            char t[256] = "";
            GetWindowTextA(main, t, sizeof t);
            return t[0] && std::string(t) != "Vantrel";
        });
    }
    // Closes the program; returns 1 when it ended by itself.
    bool close(void)
    {
        if (!pi.hProcess) return false;
        if (main) PostMessageA(main, WM_CLOSE, 0, 0);
        bool ended = WaitForSingleObject(pi.hProcess, TEST_HANG_MS) == WAIT_OBJECT_0;
        if (!ended) TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        pi = PROCESS_INFORMATION{};
        return ended;
    }
    // The frames run so far (with count_frames).
    size_t frames_run(void) const
    {
        std::string lines = file_text(dir + "\\frames.txt");
        size_t n = 0;
        for (char c : lines) n += c == '\n';
        return n;
    }
    // Waits until the program has run n frames in all.
    bool run_frames(size_t n)
    {
        return wait_for([&] { return frames_run() >= n; });
    }
    std::string log_text(void)
    {
        std::ifstream log(dir + "\\Logs\\vantrel.log");
        std::stringstream all;
        all << log.rdbuf();
        return all.str();
    }
    ~ProgramRun()
    {
        if (pi.hProcess) close();
        if (!dir.empty()) remove_tree(dir);
    }
};

}  // namespace program_support
