// Each game's cheat file: the program's own list format in the Cheats folder, RetroArch
// .cht files imported and exported, and the library folder of files named or tagged by
// a ROM's CRC32, searched when a game has no file of its own.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ops/cheat_ops.h"

// The game name only says whether a game is known; the path is the running game's.
void cheats_load_for_game(const char *game_name);
void cheats_reload_if_changed(const char *game_name);
void cheats_save_for_game(const char *game_name);
// Adds the cheats of a file in either format: the number added, CHEAT_IMPORT_UNREADABLE
// when it cannot be read, CHEAT_IMPORT_NOT_TEXT (nothing added) when it holds binary data.
int cheats_import_file(const char *path);
// Both take only text files, as cheats_import_file.
int cheats_read_retroarch(const char *path);
int cheats_read_retroarch_file(FILE *file);  // an open file, left open
int cheats_read_own_list(FILE *file);
// Writes the list as a RetroArch file; 1 when written.
int cheats_export_retroarch(const char *path);
// One cheat per '+'-separated part of code: the number added.
int cheats_add_joined_codes(const char *code, const char *description, int enabled);

// 1 when a line of a library file's head tags it with the CRC given as 8 hexadecimal digits:
// '#' first, "crc32" or "CRC32", then '=', blanks and the digits (any case).
int cheats_header_line_matches(const char *line, const char *crc_hex);
// 1 when one of the file's first 12 lines does.
int cheats_header_matches(FILE *file, const char *crc_hex);
