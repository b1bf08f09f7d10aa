// Cover pictures: the covers folder and its console folders, the search for a game's
// cover, import and delete, and the frame shape of the thumbnails.
#pragma once
#include <cstdint>

#include "game_list.h"

// Cover place codes: 0-4 the console folder with an extension index, 16-20 the covers
// folder itself, COVER_NOT_LOOKED_UP (254), 255 none.
constexpr uint8_t COVER_PLACE_COVERS_FOLDER = 16;
constexpr uint8_t COVER_PLACE_NONE = 255;
constexpr int COVER_EXTENSIONS = 5;
extern const char *const cover_extensions[COVER_EXTENSIONS];  // ".png" ... ".gif", search order

constexpr int COVER_SQUARE = 0, COVER_BOX = 1, COVER_WIDE = 2;

// The covers folder, resolved the first time and kept for the run.
const char *cover_folder(void);
void cover_folder_forget(void);  // the next use resolves it again (tests)

void cover_console_dir(const char *console, char out[512]);
int cover_base_name(const char *path, char out[160]);

int cover_find_file(const char *game, const char *console, uint8_t *place, char *out, int size);
int cover_find_file_anew(const char *game, const char *console, char *out, int size);
int cover_import(const char *game, const char *console, const char *picture);
int cover_delete(const char *game, const char *console);

void cover_set_shape(int shape, int rounded);
int cover_shape(void);
int cover_rounded(void);
// Shape OR rounded x 16, as the thumbnail cache stores it.
uint32_t cover_shape_stamp(void);
void cover_frame_rect(int side, int *x, int *y, int *width, int *height);
// Fades the corners of the rectangle to transparent when rounding is on (premultiplied
// 32-bit pixels in a square buffer of the side).
void cover_round_corners(uint8_t *pixels, int side, int x, int y, int width, int height);
