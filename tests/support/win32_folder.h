// Windows tests: the folder of the test program, reading a whole file, and removing a
// scratch folder with everything in it.
#pragma once

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// The test program's own folder, ending in a separator.
inline std::string test_own_folder(void)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string dir(self);
    dir.resize(dir.find_last_of("\\/") + 1);
    return dir;
}

// The file's bytes ("" when it cannot be read).
inline std::string test_read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void test_folder_remove(const std::string &folder)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = fd.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = folder + "\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) test_folder_remove(path);
            else DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

// A fresh folder under the temporary folder ("<prefix>-<process>-<tick>") holding a copy
// of the program beside the test program; "" when either cannot be made.
inline std::string test_program_copy_folder(const char *prefix, const char *program_name)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char name[96];
    std::snprintf(name, sizeof name, "%s-%lu-%lu", prefix, GetCurrentProcessId(), GetTickCount());
    std::string dir = std::string(temp) + name;
    if (!CreateDirectoryA(dir.c_str(), nullptr)) return "";
    if (!CopyFileA((test_own_folder() + program_name).c_str(), (dir + "\\Vantrel.exe").c_str(), FALSE)) {
        test_folder_remove(dir);
        return "";
    }
    return dir;
}
