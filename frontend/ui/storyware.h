// The Storyware book window's model: where a page's picture is looked for, its decoding
// (refused above 8192 pixels either way before it is decoded) and blending over the
// backdrop, the picture's fit in the window, the pen position over it, the titles and texts
// and the page commands. Portable; the window is storyware_win32.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum {
    STORYWARE_PICTURE_MAX = 8192,
    STORYWARE_BACKDROP = 32,  // RGB(32, 32, 32)
    STORYWARE_LAST_PAGE = 7,
};

// What the program lends: the full path of a name under the data folders, the running
// game's name and a file opened for reading (UTF-8 path; null when missing).
struct StorywareHost {
    const char *(*resolve)(const char *name);
    const char *(*game_name)(void);
    FILE *(*open)(const char *path);
};
extern StorywareHost storyware_host;

// A decoded page: top-down 32-bit pixels 0xAARRGGBB (alpha 255), malloc'd.
struct StorywarePicture {
    uint32_t *pixels;
    int32_t width, height;
};
void storyware_picture_free(StorywarePicture *picture);

// Decodes PNG, JPEG or BMP bytes into picture: 1 when it decoded with a size of 1 to 8192
// pixels each way (the size is read before the decode), else 0 and no picture.
int storyware_decode_memory(const uint8_t *data, size_t size, StorywarePicture *picture);
int storyware_decode_file(FILE *file, StorywarePicture *picture);

// The page's picture files in the order they are tried, with the game's folder: for each
// of png, jpg, jpeg and bmp, the file in the game's folder and then, when that is missing,
// the same name in the Pico-Storyware folder. visit answers 1 to stop.
void storyware_game_folder(const char *game, char *out, size_t size);
void storyware_candidate(const char *game, int page, int extension, int in_game_folder, char *out, size_t size);
enum { STORYWARE_EXTENSIONS = 4 };
// Loads the page's first picture that exists and decodes; 1 with a picture. folder gets
// the game's folder text.
int storyware_load_page(int page, StorywarePicture *picture, char *folder, size_t folder_size);

struct StorywareRect {
    int32_t left, top, right, bottom;
};
// The picture's place in the rectangle with its aspect kept (the rectangle without one).
StorywareRect storyware_fit_rect(StorywareRect r, int picture_width, int picture_height);
// The client size for a picture within the room: scaled down to the room's width, then
// its height, aspect kept, at least 64 x 64.
void storyware_client_size(int picture_width, int picture_height, int room_width, int room_height, int *width,
                           int *height);
// The pen position of a point over the fitted picture r: clamped to r, x 60 to 380 and y
// 508 to 759. 0 when r is empty; *inside tells whether the point was inside r.
int storyware_pen_position(StorywareRect r, int px, int py, int *x, int *y, int *inside);

// "Storyware - %s - Page %d", or "... - closed" for page 0.
void storyware_title(const char *game, int page, char *out, size_t size);
// The text shown without a picture.
void storyware_help_text(const char *game, int page, const char *folder, char *out, size_t size);

// The page after CMD_STORYWARE_NEXT_PAGE or CMD_STORYWARE_PREVIOUS_PAGE and its notice
// ("Pico page %d" or "Storyware closed"); -1 for another command.
int storyware_page_command(int command, int page, const char **notice);
