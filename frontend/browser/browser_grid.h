// The grid's pictures decided without Windows: the image generation, what a row's display
// request answers (queueing a cover request when its picture is not ready), the finished
// covers taken into the image list, the 160 MiB ceiling, the Ctrl + wheel sizes, the items
// of the grid's first row and the empty band above its first heading. The image lists
// themselves are browser_grid_win32.cpp.
#pragma once
#include <cstdint>

#include "cover_queues.h"

struct BrowserImages {
    int grid_list;  // a grid image list exists
    int placeholder, blank;
    uint32_t generation;  // rebuilds of the grid image list
    int side;             // its pictures' size in pixels
    int count;            // pictures in it
};
extern BrowserImages browser_images;

constexpr int IMAGE_NONE = -2;                       // I_IMAGENONE: a heading shows no picture
constexpr int IMAGE_UNTOUCHED = -0x7FFFFFFF;         // the request is left as it was
constexpr double GRID_IMAGES_CEILING = 167772160.0;  // 160 MiB
constexpr int GRID_SIZE_MIN = 48, GRID_SIZE_MAX = 256, GRID_SIZE_STEP = 32;

// A new grid image list: the next generation, published to the loader.
void browser_images_new_generation(void);
// The picture a display request of the row answers; side is the thumbnail's size.
int browser_image_for_row(int row, int side);
// Every cover result into the entries; add puts a bitmap into the image list and answers
// its index (-1 when it could not). Bitmaps are deleted on every path.
void browser_take_cover_results(const CoverResult *results, int count, int (*add)(void *context, void *bitmap),
                                void *context);
int grid_images_over_ceiling(int side, int count);
// The cover size after a Ctrl + wheel step (delta above 0: larger).
int grid_wheel_size(int size, int delta);
// How many items the first grid row holds; y_of reads an item's top (0 when it cannot).
int grid_items_per_row_of(int count, int (*y_of)(void *context, int item, int *y), void *context);
// The empty band above the first heading for the height of item 0 (0 when none).
int grid_top_band(int item0_height, int dpi, int large);
