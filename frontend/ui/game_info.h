// Game Information: the ROM range and checksum the Mega Drive header describes (the Fix
// Checksum command uses them too), the two-column table of what is known of the loaded
// game and its row store. Portable; the dialog is game_info_win32.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/core.h"

// The ROM as the cartridge slot holds it: host-order 16-bit words (the byte at an odd
// offset is the high byte of the file's big-endian word); an odd last byte stays where
// it was. size is the loaded size in bytes.
struct RomImage {
    const uint8_t *data;
    uint32_t size;
};

// The header's ROM end address, and its ROM end - ROM start + 1.
uint32_t rom_header_end_address(const RomHeaderInfo *header);
uint32_t rom_header_rom_size(const RomHeaderInfo *header);
// Bytes the header checksum covers: ROM end + 1 when that lies above 511, inside the file
// and not below ROM start (*end_unusable 0); else the whole file (*end_unusable 1).
uint32_t rom_checksum_length(const RomHeaderInfo *header, uint32_t loaded_size, int *end_unusable);
// 16-bit wrapping sum of the file's big-endian words from start up to end, never past the
// loaded size (a last odd byte counts as a high byte); 0 when start + 1 is not below end.
uint16_t rom_compute_checksum(RomImage rom, uint32_t start, uint32_t end);

// Everything the table shows, gathered by the caller. Texts are UTF-8; null reads "".
struct GameInfoSource {
    const RomHeaderInfo *header;
    uint8_t console_model;
    int32_t lib32x_active;
    RomImage rom;
    int32_t backup_present;
    uint32_t backup_start, backup_end;
    const char *name, *genre, *location;
    int32_t favorite;
    int32_t file_size_known;
    uint64_t file_size;
    uint32_t crc32;
    // Code page 932 (Shift-JIS) to UTF-8; returns 0 when it cannot, and the text is
    // then shown unchanged. Null: shown unchanged.
    int (*from_shift_jis)(const char *text, char *out, size_t size);
};

constexpr size_t GAME_INFO_TABLE_MAX = 4096;
// The console as the game section names it.
const char *game_info_console_name(uint8_t console_model, int lib32x_active);
// The controller names of the set bits 0-14, joined with ", ".
void game_info_controllers(uint16_t mask, char *out, size_t size);
// The whole table, lines "field\tvalue" and section titles, each ended by "\r\n"; at most
// size - 1 bytes (size at most GAME_INFO_TABLE_MAX is what the dialog passes). Returns the
// length written.
size_t game_info_format_table(const GameInfoSource *source, char *out, size_t size);
// A section title as shown: cut to 63 characters, title case, "Rom" as "ROM".
void game_info_section_title(const char *line, char *out, size_t size);

// The row store: parallel arrays of heap strings, filled when the dialog opens.
struct GameInfoRows {
    char **fields;
    char **values;
    int32_t count;
    int32_t capacity;
};
extern GameInfoRows game_info_rows;
void game_info_free_rows(void);
// Splits the table at "\r\n" (empty lines skipped) and calls show for each row (section
// titles with an empty value); each row is then kept in the store, unless memory runs
// out. Returns the number of rows shown.
int game_info_fill_rows(const char *table, void (*show)(void *context, const char *field, const char *value),
                        void *context);
// The whole store as "field\tvalue\r\n" lines ("field\r\n" for an empty value); a heap
// text the caller frees, or null when memory runs out.
char *game_info_copy_text(void);
// What the row menu's Copy puts on the clipboard: the value, or the field when empty.
const char *game_info_row_copy_text(int row);
