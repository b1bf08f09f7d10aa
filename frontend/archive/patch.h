// Soft patches: a BPS or IPS patch applied to a copy of the running cartridge game,
// written to a temporary file that the game session opens in place of the game file.
#pragma once
#include <cstdint>

constexpr uint32_t PATCH_GAME_MAX = 16777216;  // 16 MiB

// 1 when the patched game was written to out; the message always gets the text to show.
int patch_apply(const char *patch_path, const char *game_file, char *out, int out_size, char *message,
                int message_size);
// Formats a message (the translated format) into the caller's buffer.
void patch_message(char *message, int size, const char *format, ...);

// What became of a patch, and why it was not applied.
enum PatchOutcome {
    PATCH_DAMAGED = 0,  // cut short, or a number or record that breaks the format
    PATCH_APPLIED = 1,
    PATCH_OTHER_GAME = 2,  // made for another game: the source's size or CRC differs
    PATCH_TOO_LARGE = 3,   // the patched game would be larger than 16 MiB
};
// The patch in memory over the game: PATCH_APPLIED with the result and its size, else why
// not. game holds PATCH_GAME_MAX bytes, of which game_size are the game; an IPS patch is
// applied in place, a BPS result is malloc'd into *result.
int patch_ips(uint8_t *game, uint32_t game_size, const uint8_t *patch, uint32_t patch_size, uint32_t *result_size);
int patch_bps(const uint8_t *game, uint32_t game_size, const uint8_t *patch, uint32_t patch_size, uint8_t **result,
              uint32_t *result_size);

// File > Apply Patch with the chosen patch file: the running game is opened again from
// its patched copy, under its own path and name.
void patch_command(const char *patch_path);
