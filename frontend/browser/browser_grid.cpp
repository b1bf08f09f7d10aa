/*
 * Answers which picture a grid row shows and files the loaded covers under their games. A display
 * request either finds a picture of the current generation or queues a cover request; the result
 * comes back later by path and generation, and stale ones are dropped. Raising the generation thus
 * voids all stored indexes at once without touching the entries. The rest is small arithmetic for
 * sizes and rows.
 */
#include "browser_grid.h"

#include <cstring>

#include "browser_draw.h"
#include "game_list.h"
#include "base/text_nocase.h"

BrowserImages browser_images;

namespace {

BrowserImages &im = browser_images;

GameListEntry *entry_of_path(const char *path)
{
    GameList &g = game_list;
    for (int i = 0; g.entries && i < g.count; i++)
        if (same_nocase(g.entries[i].path, path)) return &g.entries[i];
    return nullptr;
}

void delete_bitmap(void *bitmap)
{
    if (bitmap) cover_threads.bitmap_delete(bitmap);
}

}  // namespace

void browser_images_new_generation(void)
{
    im.generation++;
    cover_publish_generation(im.generation);
}

int browser_image_for_row(int row, int side)
{
    GameList &g = game_list;
    if (!im.grid_list || row < 0 || row >= g.row_count || !g.entries) return IMAGE_UNTOUCHED;
    int id = g.rows[row];
    if (id < 0) return IMAGE_NONE;
    GameListEntry &e = g.entries[id];
    if ((uint32_t)e.image_generation == im.generation) {
        if (e.image_index >= 0) return e.image_index;
        // -2 marks a cover already queued in this generation, so repeated display requests do not
        // queue it twice.
        if (e.image_index == -2) return im.blank;
    }
    if (!cover_loader_running() && !cover_threads_start()) return im.placeholder;
    CoverRequest r = {};
    copy_cut(r.path, sizeof r.path, e.path);
    copy_cut(r.console, sizeof r.console, e.console);
    r.side = (uint32_t)side;
    r.generation = im.generation;
    r.cover_place = e.cover_place;
    // When the push fails the entry is left unmarked, so the next display request tries again.
    if (!cover_queue_push(r)) return im.placeholder;
    e.image_index = -2;
    e.image_generation = (int32_t)im.generation;
    return im.blank;
}

void browser_take_cover_results(const CoverResult *results, int count, int (*add)(void *context, void *bitmap),
                                void *context)
{
    for (int i = 0; i < count; i++) {
        const CoverResult &r = results[i];
        GameListEntry *e = r.generation == im.generation && im.grid_list ? entry_of_path(r.path) : nullptr;
        if (!e) {
            delete_bitmap(r.thumbnail);
            continue;
        }
        // A game without a usable thumbnail keeps the placeholder's index and is not asked for
        // again in this generation.
        int index = im.placeholder;
        if (r.thumbnail) {
            int added = add(context, r.thumbnail);
            if (added >= 0) index = added;
            delete_bitmap(r.thumbnail);
        }
        e->cover_place = r.cover_place;
        e->image_generation = (int32_t)im.generation;
        e->image_index = index;
    }
}

// Computed in double, as the product could overflow an int. At side 256 a picture takes 262144
// bytes, so the 641st goes over.
int grid_images_over_ceiling(int side, int count) { return (double)side * side * count * 4 > GRID_IMAGES_CEILING; }

int grid_wheel_size(int size, int delta)
{
    int n = size + (delta > 0 ? GRID_SIZE_STEP : -GRID_SIZE_STEP);
    // Clamping shifts the steps: 240 grows to 256, which shrinks to 224.
    return n < GRID_SIZE_MIN ? GRID_SIZE_MIN : n > GRID_SIZE_MAX ? GRID_SIZE_MAX : n;
}

int grid_items_per_row_of(int count, int (*y_of)(void *context, int item, int *y), void *context)
{
    if (count < 2) return 0;
    int first = 0;
    if (!y_of(context, 0, &first)) return 0;
    for (int i = 1; i < count && i < 200; i++) {
        int y = 0;
        if (!y_of(context, i, &y)) return 0;
        if (y != first) return i;
    }
    // 0 means unknown: no row break was found among the first 200 items.
    return count < 200 ? count : 0;
}

int grid_top_band(int item0_height, int dpi, int large)
{
    int band = item0_height - browser_px(34, 40, dpi, large) - browser_px(8, 9, dpi, large);
    return band > 0 ? band : 0;
}
