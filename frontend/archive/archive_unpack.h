// Games inside archives for the game session: the game of a .zip or .7z unpacked to a
// temporary file, a whole archive (a disc set, or a ROM with its sheet of audio tracks)
// unpacked to a temporary folder, and the cue-sheet and name checks they use.
#pragma once
#include <cstdint>

constexpr uint32_t ARCHIVE_GAME_MAX = 100663296;  // 96 MiB
constexpr int ARCHIVE_ENTRIES_MAX = 400;

// GameUnpackKind (ops/archive_ops.h): 1 temporary file in out, 2 use the path, 0 failed.
int archive_unpack_game(const char *path, char *out, int size);
int zip_unpack_game(const char *path, char *out, int size);
int sevenzip_unpack_game(const char *path, char *out, int size);
// 1 when the whole archive was unpacked into "vtrlmdp<pid>" and out names the file to load.
int archive_unpack_all(const char *path, char *out, int size);

// "<temp>" prefix "<pid>" extension, written whole; 1 with its path in out.
int temp_file_write(const char *prefix, const char *extension, const void *data, uint32_t length, char *out, int size);
// Turns every '/' into '\' (in place), then refuses an empty name, a leading '\', any ':'
// and any ".." component.
int path_is_safe_relative(char *name);
// Logs that member index (from 0) of an archive is passed over: its name of that many bytes
// does not fit a path (the program's paths hold 511), and a cut copy could be another name.
void log_name_passed_over(int index, unsigned long bytes);
// The first FILE line's quoted name of a sheet; exists tells whether it lies beside it.
int cue_first_file(const char *sheet, char *name, int size, int *exists);

// Binds archive_ops (the game session's archive hooks); the listing and the picker only
// where the picker window is (archive_pick_bind).
void archive_ops_bind(void);
void archive_pick_bind(void);
