// The file-system platform layer on Windows: paths in UTF-8 (or the ANSI code page, for
// texts that are not UTF-8) through the wide file calls.
#include <windows.h>
#include <shlobj.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "paths.h"

// Carries out the platform_ calls with Windows API functions and adds an ANSI-style file search.
// File and folder operations first convert their path with path_to_wide into a local buffer, and a
// path that does not convert makes the call fail before the disk is touched. The existence and
// folder tests share attributes_of, while path_find_first and path_find_next share
// find_data_to_ansi and pass over entries it cannot express. The program, application data and
// temporary folders come from ANSI calls, so their text is in the ANSI code page.
int platform_program_folder(char *out, int size)
{
    char module[512];
    DWORD n = GetModuleFileNameA(nullptr, module, sizeof(module));
    if (n == 0 || n >= sizeof(module) - 1) return 0;
    char *cut = std::strrchr(module, '\\');
    if (!cut) return 0;
    *cut = 0;
    std::snprintf(out, (size_t)size, "%s", module);
    return 1;
}

// The create flag has Windows make the folder when it is missing, so a success names a folder that
// exists.
int platform_local_app_data(char *out, int size)
{
    char folder[MAX_PATH];
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder))) return 0;
    std::snprintf(out, (size_t)size, "%s", folder);
    return 1;
}

int platform_write_test(const char *folder)
{
    char path[1100];
    std::snprintf(path, sizeof(path), "%s\\vtrl-write-test.tmp", folder);
    wchar_t wide[1100];
    if (!path_to_wide(path, wide, 1100)) return 0;
    // Delete-on-close removes the test file when the handle is closed, so no separate delete is
    // needed, even if the program ends in between.
    HANDLE h = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(h);
    return 1;
}

// A path that does not convert gives the same answer as a file that does not exist, so callers
// have one value to test.
static DWORD attributes_of(const char *path)
{
    wchar_t wide[1100];
    return path_to_wide(path, wide, 1100) ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
}

int platform_file_exists(const char *path) { return attributes_of(path) != INVALID_FILE_ATTRIBUTES; }

// The time is the FILETIME value, in 100-nanosecond steps, joined from its two 32-bit halves; the
// POSIX layer uses another unit. For a folder or a missing file the result is 0 and time and size
// are not written.
int platform_file_stamp(const char *path, int64_t *time, uint64_t *size)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    wchar_t wide[1100];
    if (!path_to_wide(path, wide, 1100) || !GetFileAttributesExW(wide, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    *time = (int64_t)(((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime);
    *size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    return 1;
}

int platform_is_folder(const char *path)
{
    DWORD a = attributes_of(path);
    // The failure value has all bits set, the directory bit included, so it must be ruled out
    // first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes one level only. The error is read directly after the failed call, before another call can
// replace it.
int platform_make_folder(const char *path)
{
    wchar_t wide[1100];
    if (!path_to_wide(path, wide, 1100)) return 0;
    return CreateDirectoryW(wide, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

int platform_remove_folder(const char *path)
{
    wchar_t wide[1100];
    return path_to_wide(path, wide, 1100) && RemoveDirectoryW(wide) != 0;
}

int platform_delete_file(const char *path)
{
    wchar_t wide[1100];
    if (!path_to_wide(path, wide, 1100)) return 0;
    // DeleteFileW refuses read-only files, so the attribute is cleared first. The result is
    // ignored because the delete itself decides; if that fails, the file stays with its attributes
    // cleared.
    SetFileAttributesW(wide, FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(wide) != 0;
}

// Write-through makes the call return only once the move has reached the disk. Copying is not
// allowed by the flags, so a file cannot move to another volume.
int platform_move_replace(const char *from, const char *to)
{
    wchar_t wide_from[1100], wide_to[1100];
    return path_to_wide(from, wide_from, 1100) && path_to_wide(to, wide_to, 1100) &&
           MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

int platform_file_flush(FILE *file)
{
    // _get_osfhandle answers -1 for a stream without a handle, which equals INVALID_HANDLE_VALUE,
    // so one test covers that and a null file.
    HANDLE h = file ? (HANDLE)_get_osfhandle(_fileno(file)) : INVALID_HANDLE_VALUE;
    return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) != 0;
}

unsigned long platform_process_id(void) { return GetCurrentProcessId(); }

int platform_process_running(unsigned long id)
{
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD)id);
    // ERROR_INVALID_PARAMETER is the answer for an id no process has. Other errors, such as denied
    // access, mean there may be one, so they count as running.
    if (!h) return GetLastError() == ERROR_INVALID_PARAMETER ? 0 : 1;
    DWORD code = 0;
    // An ended process can still be opened while someone holds a handle to it, so the exit code is
    // checked too. If it cannot be read, the process counts as running.
    int running = !GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}

int platform_full_path(const char *path, char *out, int size)
{
    // The answer keeps the form of the question: UTF-8 for UTF-8, else the ANSI code page.
    wchar_t wide[1100], full[1100];
    if (!text_to_wide(path, wide, 1100)) return 0;
    DWORD n = GetFullPathNameW(wide, 1100, full, nullptr);
    // With too small a buffer the call returns the size it needs, so a value of 1100 or more means
    // full was not filled.
    if (n == 0 || n >= 1100) return 0;
    UINT page = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0) > 0 ? CP_UTF8 : CP_ACP;
    // An out that is too small makes the conversion fail and gives 0, so a path is never returned
    // cut.
    return WideCharToMultiByte(page, 0, full, -1, out, size, nullptr, nullptr) > 0;
}

int platform_command_line(const char *const **argv)
{
    // Converted once and kept for the run.
    static char *args[64];
    // -1 means not converted yet. It becomes 0 before the work starts, so a failed attempt is not
    // repeated and later calls return the same list.
    static int count = -1;
    if (count < 0) {
        count = 0;
        int wide_count = 0;
        LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &wide_count);
        // Arguments beyond the 64th are dropped.
        for (int i = 0; wide && i < wide_count && count < 64; i++) {
            // Whole, however long: a path that does not fit is refused later with its message.
            int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            // Never freed, because the returned list points to these texts for the rest of the
            // run.
            char *text = n > 0 ? (char *)LocalAlloc(LMEM_FIXED, (size_t)n) : nullptr;
            if (text && WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text, n, nullptr, nullptr) <= 0) text[0] = 0;
            args[count] = text;
            // Stops at the first text that could not be allocated, so the counted entries hold no
            // null pointer.
            if (!args[count]) break;
            count++;
        }
        // CommandLineToArgvW returns the list and its strings as one block, so one LocalFree
        // releases it all.
        if (wide) LocalFree(wide);
    }
    *argv = args;
    return count;
}

unsigned long platform_last_error(void) { return GetLastError(); }

// The folder is not tested separately: one that is missing makes FindFirstFileW fail and gives 0.
// visit gets a name that lives only until it returns, so it must copy what it keeps.
int platform_list_folder(const char *folder, void (*visit)(void *, const char *, int), void *context)
{
    char pattern[1100];
    wchar_t wide[1100];
    std::snprintf(pattern, sizeof(pattern), "%s\\*", folder);
    if (!path_to_wide(pattern, wide, 1100)) return 0;
    // The names come in the folder's own form, so that folder and name join into one path.
    UINT page = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, folder, -1, nullptr, 0) > 0 ? CP_UTF8 : CP_ACP;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(wide, &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        // A UTF-16 unit takes at most 3 bytes in UTF-8, so 4 per unit holds any name the find data
        // can carry.
        char name[MAX_PATH * 4];
        BOOL lost = FALSE;
        // In the ANSI page a replaced character would name another file, so such entries are
        // skipped. The flag pointer must be null for UTF-8, or the call fails. continue still runs
        // the loop condition and so moves on to the next entry.
        if (WideCharToMultiByte(page, 0, fd.cFileName, -1, name, sizeof name, nullptr,
                                page == CP_ACP ? &lost : nullptr) <= 0 ||
            lost)
            continue;
        if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
        int kind = 0;
        // A folder that is a reparse point, such as a junction, gets 2, which keeps
        // path_delete_tree from walking into its target.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            kind = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? 2 : 1;
        visit(context, name, kind);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return 1;
}

// One wide entry in ANSI form; 0 when neither its long nor its short name converts.
int find_data_to_ansi(const WIN32_FIND_DATAW *in, FindDataA *out)
{
    std::memset(out, 0, sizeof(*out));
    out->attributes = in->dwFileAttributes;
    out->creation_time = {in->ftCreationTime.dwLowDateTime, in->ftCreationTime.dwHighDateTime};
    out->last_access_time = {in->ftLastAccessTime.dwLowDateTime, in->ftLastAccessTime.dwHighDateTime};
    out->last_write_time = {in->ftLastWriteTime.dwLowDateTime, in->ftLastWriteTime.dwHighDateTime};
    out->size_high = in->nFileSizeHigh;
    out->size_low = in->nFileSizeLow;
    BOOL lost = FALSE;
    // Best-fit mapping is turned off because a lookalike letter would give a name that does not
    // open the file; such a character sets lost instead.
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, in->cFileName, -1, out->file_name, sizeof(out->file_name),
                                nullptr, &lost);
    // Falls back to the short name, if the entry has one. lost is cleared first so that the second
    // conversion is judged alone.
    if (n <= 0 || lost) {
        out->file_name[0] = 0;
        lost = FALSE;
        if (!in->cAlternateFileName[0] ||
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, in->cAlternateFileName, -1, out->file_name,
                                sizeof(out->file_name), nullptr, &lost) <= 0 ||
            lost)
            return 0;
    }
    // file_name is already usable here, so a short name that fails to convert is just left empty.
    if (in->cAlternateFileName[0] && WideCharToMultiByte(CP_ACP, 0, in->cAlternateFileName, -1, out->short_name,
                                                         sizeof(out->short_name), nullptr, nullptr) <= 0)
        out->short_name[0] = 0;
    return 1;
}

// On success the search handle stays open and belongs to the caller, who must end it with
// FindClose. On failure nothing stays open.
void *path_find_first(const char *pattern, FindDataA *out)
{
    wchar_t wide[4096];
    if (!pattern || !path_to_wide(pattern, wide, 4096)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(wide, &fd);
    if (h == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    // The first match may have no ANSI form, so the search goes on to the first entry that has
    // one.
    do {
        if (find_data_to_ansi(&fd, out)) return h;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    // Set after FindClose, so the caller sees this error and not one left by the calls before it.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

// Skips entries without an ANSI form. At the end it returns 0 but leaves the handle open for the
// caller to close.
int path_find_next(void *handle, FindDataA *out)
{
    WIN32_FIND_DATAW fd;
    while (FindNextFileW((HANDLE)handle, &fd))
        if (find_data_to_ansi(&fd, out)) return 1;
    return 0;
}


int platform_temp_folder(char *out, int size)
{
    DWORD n = GetTempPathA((DWORD)size, out);
    // When out is too small, GetTempPathA returns the size it needs, which is not below size, so
    // the result is 0.
    return n > 0 && n < (DWORD)size;
}
