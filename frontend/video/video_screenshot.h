// Screenshots and state thumbnails. The picture is prepared on the user-interface thread as
// packed 24-bit rows; a writer thread of its own turns it into a PNG file (Windows side,
// video_screenshot_win32.cpp), so the game does not stall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "png_encode.h"

enum {
    SCREENSHOT_FINAL = 0,
    SCREENSHOT_CORRECTED = 1,
    SCREENSHOT_RAW = 2,
    SCREENSHOT_MAX_SUFFIX = 99,
};

// Packed R, G, B rows (w x 3 bytes each) on the heap, or null without memory.
uint8_t *rgb565_to_rgb24(const uint16_t *pixels, int pitch, int w, int h);
uint8_t *rgb24_resize_bilinear(const uint8_t *rgb, int w, int h, int new_w, int new_h);
// Every pixel as a k x k block.
uint8_t *rgb24_blocks(const uint8_t *rgb, int w, int h, int k);

struct ScreenshotPicture {
    uint8_t *rgb;  // owned by the caller once made
    int w, h;
};
// The picture of a screenshot of the given output kind (screenshot_output) and size setting
// (0-3, the factor less one) from the current frame; 0 without a game, a frame or memory.
int screenshot_picture(int output, int size_setting, ScreenshotPicture *out);

// "%s\%s_%04d%02d%02d_%02d%02d%02d.png", with "_%d" before the extension for suffix 2 and up.
struct ScreenshotTime {
    int year, month, day, hour, minute, second;
};
void screenshot_file_name(char *out, size_t size, const char *folder, const char *word, const ScreenshotTime &t,
                          int suffix);
// Reserves the first free name of that second (no suffix, then "_2" up to "_99") by creating
// it empty: create_new gives 1 made, 0 the name exists, -1 another failure. 1 with the
// name in path; 0 when every name is taken or a file cannot be made.
int screenshot_reserve_name(const char *folder, const char *word, const ScreenshotTime &t,
                            int (*create_new)(const char *path), char *path, size_t size);

// The file calls of the PNG writer (the program's file layer; tests put in their own).
struct ScreenshotFileOps {
    FILE *(*open)(const char *path, const char *mode);
    size_t (*write)(const void *data, size_t size, size_t count, FILE *file);
    int (*close)(FILE *file);
    int (*remove)(const char *path);
};
extern ScreenshotFileOps screenshot_file_ops;
void screenshot_file_ops_default(void);

// Writes the picture as a PNG file at path; 1 written whole, else the file is deleted.
int png_write_file(const char *path, const uint8_t *rgb, int w, int h);

// The state thumbnail of the current frame (the plain picture, before any processing),
// written whole through the shell's temporary file or not at all; 1 written.
int state_thumbnail_write(const char *path);

// Windows side.
int screenshot_save(char *out_name, int size);
int screenshot_wait_pending(void);
int screenshot_in_flight(void);
// A 24-bit bottom-up DIB section (HBITMAP) with the thumbnail's pixels, or null.
void *state_thumbnail_load(const char *path);
