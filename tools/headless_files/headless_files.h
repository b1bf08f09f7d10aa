// Output files of the test tools (PNG, WAV, raw dumps) and their pad input script,
// shared by vantrel_headless and kestrune_host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A picture: RGB565 rows of pitch bytes.
struct HeadlessPicture {
    const uint16_t *pixels;
    int32_t width;
    int32_t height;
    int32_t pitch;
};

// CRC-32 (zlib) of the picture's rows, each width pixels as little-endian RGB565.
uint32_t headless_crc_of_picture(const HeadlessPicture &picture);

// Each writer builds the file beside its target and renames it into place, so a failed
// write never leaves a partial file under the target's name. Return 1, or 0 with the
// reason in error.
int headless_write_png(const char *path, const HeadlessPicture &picture, char *error, size_t error_size);
int headless_write_raw(const char *path, const uint8_t *data, size_t size, char *error, size_t error_size);
// 16-bit stereo PCM at rate; frames counts stereo sample pairs.
int headless_write_wav(const char *path, const int16_t *samples, size_t frames, int32_t rate, char *error,
                       size_t error_size);

// A WAV file written frame by frame: samples go to the temporary file as they come and
// the header's sizes are filled in at the end. Sound beyond the format's 4 GB fails.
struct HeadlessWavFile {
    FILE *file;
    char *temp_path;
    char *path;
    uint64_t frames;
    int32_t rate;
    int failed;
};
int headless_wav_open(HeadlessWavFile *wav, const char *path, int32_t rate, char *error, size_t error_size);
void headless_wav_append(HeadlessWavFile *wav, const int16_t *samples, size_t frames);
// Finishes the header and renames the file into place; on any earlier failure the
// temporary file is removed instead. Returns 1, or 0 with the reason in error.
int headless_wav_close(HeadlessWavFile *wav, char *error, size_t error_size);

// The PNG file's bytes in memory (for tests). Returns the size, 0 on failure; the caller
// frees *out with std::free.
size_t headless_encode_png(const HeadlessPicture &picture, uint8_t **out);

// Input script: one change per line, "FRAME BUTTONS": from frame FRAME (0 = the first
// frame run) on, player 1 holds BUTTONS until the next line. BUTTONS is "-" for none, a
// number (decimal or 0x hexadecimal) holding the pad word, or names joined by '+' or
// ',': Up Down Left Right A B C Start X Y Z Mode (or U D L R S M), case ignored.
// Empty lines and lines starting with '#' are skipped. Frames must not go backwards.
enum : int { HEADLESS_MAX_INPUT_CHANGES = 4096 };

struct HeadlessInputScript {
    int count;
    uint32_t frame[HEADLESS_MAX_INPUT_CHANGES];
    uint16_t pad[HEADLESS_MAX_INPUT_CHANGES];
};

// Parses size bytes of text. Returns 1, or 0 with the line and reason in error.
int headless_parse_input(const char *text, size_t size, HeadlessInputScript *script, char *error, size_t error_size);
int headless_load_input(const char *path, HeadlessInputScript *script, char *error, size_t error_size);

// The pad word held at frame (0 before the first change).
uint16_t headless_input_at(const HeadlessInputScript &script, uint32_t frame);
