// Lists the temporary folder's unpack folders and deletes the stale ones.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "temp_cleanup.h"

static int delete_tree(const char *path, void *) { return path_delete_tree(path); }

void unpack_folders_remove_stale(void)
{
    char temp[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof temp, temp);
    // When the buffer is too small the return value is the size needed, not a length, hence the
    // upper test.
    if (n == 0 || n >= sizeof temp) return;
    char pattern[MAX_PATH + 16];
    std::snprintf(pattern, sizeof pattern, "%svtrlmdp*", temp);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> names;
    std::vector<TempEntry> entries;
    do {
        names.push_back(fd.cFileName);
        TempEntry e;
        // Filled in after the loop: a growing names vector moves its strings, and a pointer taken
        // now could dangle.
        e.name = nullptr;
        e.attributes = fd.dwFileAttributes;
        // Joins the two 32-bit halves into one count of 100 ns units, the same form as now below.
        e.write_time = ((uint64_t)fd.ftLastWriteTime.dwHighDateTime << 32) | fd.ftLastWriteTime.dwLowDateTime;
        entries.push_back(e);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    // From here names must stay unchanged until the sweep ends, because the entries only borrow
    // its text.
    for (size_t i = 0; i < entries.size(); i++) entries[i].name = names[i].c_str();
    FILETIME now_ft;
    GetSystemTimeAsFileTime(&now_ft);
    uint64_t now = ((uint64_t)now_ft.dwHighDateTime << 32) | now_ft.dwLowDateTime;
    // temp already ends with a separator, as the sweep's plain joining of folder and name
    // requires.
    unpack_folders_sweep(temp, entries.data(), (int)entries.size(), now, delete_tree, nullptr);
}
