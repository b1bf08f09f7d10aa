// Data folders under one base folder (the program's folder, or the local application
// data folder when that cannot be written), path_resolve with the folder overrides, and
// the small path helpers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/host.h"

extern char program_folder[512];
extern char base_folder[512];
extern int base_is_local_app_data;

// Picks the base folder; called once by the first path_resolve.
void base_folder_choose(void);
// Forgets the chosen base so the next path_resolve chooses again (tests).
void base_folder_reset(void);
// Chooses the base as base_folder_choose does, for a given program folder (tests).
void base_folder_choose_for(const char *program);

// path_resolve (core/host.h): full path of a name under the base folder, with the
// [directories] overrides. The result lives in one of four rotating buffers of the calling
// thread: copy it before four more calls.

// The full path folder (0-9, the [directories] order) has without an override.
void folder_default_path(int folder, char out[512]);

// Formats with the translated format (notify_host.translate), then copies at most size-1 characters into out.
char *format_to_buffer(char *out, int size, const char *format, ...);

// The running game's file in a data folder: folder\console\game\game+ext.
void save_path_build(const char *folder, const char *console_folder, const char *extension, char *out, int size);
void open_dialog_start_folder(char *out);
void ram_cart_path(char *out, int look_for_old);
int path_create_tree(const char *path);
FILE *file_create_in_folder(const char *folder, const char *name);
char *recording_file_name(const char *kind, const char *extension, char *out);
int path_delete_tree(const char *folder);

// Find data in the layout of the Windows ANSI find data, filled from the wide search so
// that names outside the ANSI code page still come through (their short names).
struct FindFileTime {
    uint32_t low, high;
};
struct FindDataA {
    uint32_t attributes;
    FindFileTime creation_time, last_access_time, last_write_time;
    uint32_t size_high, size_low;
    uint32_t reserved0, reserved1;
    char file_name[260];
    char short_name[14];
};
// Windows only (paths_win32.cpp): the handle is a search handle, or INVALID_HANDLE_VALUE.
void *path_find_first(const char *pattern, FindDataA *out);
int path_find_next(void *handle, FindDataA *out);

// Windows only (paths_wide.cpp). Paths are kept in UTF-8; a text that is not UTF-8 is
// taken in the ANSI code page (the program's folders, the game list's names and older
// settings files give such paths). text_to_wide converts into count UTF-16 characters;
// path_to_wide also puts "\\?\" before a full path too long for the plain file calls.
// Both give 0 when the text does not fit. wide_to_utf8 gives 0 when out is too small.
int text_to_wide(const char *text, wchar_t *out, int count);
int path_to_wide(const char *path, wchar_t *out, int count);
int wide_to_utf8(const wchar_t *text, char *out, int size);

// The running game as the path helpers need it, set by the game session at start-up
// (defaults: no game).
struct PathHost {
    const char *(*game_path)(void);       // the open game's path, "" without one
    const char *(*game_stem)(void);       // its file name without extension
    const char *(*console_folder)(void);  // "MegaDrive", "MasterSystem", ... or ""
};
extern PathHost path_host;

// Platform layer of the file system (POSIX or Win32 behind the same calls).
int platform_program_folder(char *out, int size);  // 1 when found
int platform_local_app_data(char *out, int size);  // 1 when found
int platform_write_test(const char *folder);       // 1 when a file can be created there
int platform_file_exists(const char *path);
// The last-write time (in the platform's units) and size of a file; 0 when it is no file.
int platform_file_stamp(const char *path, int64_t *time, uint64_t *size);
int platform_is_folder(const char *path);
int platform_make_folder(const char *path);  // 1 when made or already there
int platform_remove_folder(const char *path);
int platform_delete_file(const char *path);
int platform_move_replace(const char *from, const char *to);  // 1 on success
// Hands a written stream's data to the disk (FlushFileBuffers, fsync) after fflush; 1 done.
int platform_file_flush(std::FILE *file);
unsigned long platform_process_id(void);
// 1 while a process of that id runs (or cannot be asked), 0 when none does.
int platform_process_running(unsigned long id);
// The temporary folder with its trailing separator (Windows: GetTempPathA); 0 when none.
int platform_temp_folder(char *out, int size);
// A NUL-ended UTF-16 text in UTF-8, cut to size (never inside a character); 0 when it
// cannot be converted.
int platform_utf16_to_utf8(const uint16_t *text, char *out, int size);
int platform_full_path(const char *path, char *out, int size);  // 1 when made absolute
// The program's own arguments in UTF-8 (Windows: from the UTF-16 command line); 0
// arguments where the platform has no such call.
int platform_command_line(const char *const **argv);
unsigned long platform_last_error(void);
// Calls visit for every entry of a folder except "." and ".."; is_folder is 0 or 1, and
// reparse points (links) come as 2. Returns 0 when the folder cannot be listed.
int platform_list_folder(const char *folder, void (*visit)(void *context, const char *name, int is_folder),
                         void *context);
