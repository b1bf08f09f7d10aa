// A game file's console from its extension, its archive's members or its header.
#pragma once
#include "browser_system.h"
#include "archive/game_extensions.h"

// 1 a cue sheet, 2 a cartridge file other than .bin, .iso, .chd; 0 otherwise.
int archive_member_kind(const char *member_name);
// "Archive" when the archive cannot be opened or holds no known game.
const char *archive_console_name(const char *path, int read_header);
const char *zip_console_name(const char *path, int read_header);
const char *sevenzip_console_name(const char *path, int read_header);
// The console of an archive through one reader.
const char *archive_reader_console_name(const ArchiveReader *reader, const char *path, int read_header);

// "SEGA PICO" at 0x100-0x107, or at 0x300-0x307 when at least 784 bytes are given.
int pico_header_check(const uint8_t *buffer, int length);
constexpr int PICO_HEAD_BYTES = 784;
constexpr int PICO_HEAD_MIN = 272;
// "SEGA 32X" at 0x100: the header the game opening hands to the 32X library.
int header_32x_check(const uint8_t *buffer, int length);
// The console a Mega Drive file's first bytes name: "Sega Pico", "32X", else console
// (also for fewer than PICO_HEAD_MIN bytes).
const char *header_console_name(const char *console, const uint8_t *buffer, int length);
// A "Mega Drive / Genesis" file's console from its first PICO_HEAD_BYTES bytes; any
// other console unchanged.
const char *pico_check_file(const char *console, const char *path);

// The console of any game file for game opening; null when none plays it.
const char *system_name_of_file(const char *path);

// The text after the last dot of the last path component ("" when none).
const char *extension_after_dot(const char *path);
