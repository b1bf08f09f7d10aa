/*
 * Locates and maintains cover pictures on disk and computes the frame that thumbnails are drawn
 * in. A cover's path is built from a folder, the game's base name and an extension, and a one-byte
 * place code records which combination was found. Search, import and delete build their paths
 * through the same helper, so they agree on names. The covers folder is resolved once under a
 * mutex, and the shape settings are atomics.
 */
#include "cover_files.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cover_system.h"
#include "game_list.h"
#include "base/text_nocase.h"

const char *const cover_extensions[COVER_EXTENSIONS] = {".png", ".jpg", ".jpeg", ".bmp", ".gif"};

namespace {

char covers[512];
std::atomic<int> covers_known{0};
std::mutex covers_fill;
std::atomic<int> shape_now{0}, rounded_now{0};

struct ConsoleFolder {
    const char *console, *folder;
};
constexpr ConsoleFolder console_folders[] = {
    {"Mega Drive / Genesis", "MegaDrive"},
    {"Master System", "MasterSystem"},
    {"Game Gear", "GameGear"},
    {"SG-1000", "SG1000"},
    {"Mega CD / Sega CD", "MegaCD"},
    {"32X", "32X"},
    {"Sega Pico", "Pico"},
};

// Turns a place code into a path. The low four bits index the extension and codes from 16 up
// choose the covers folder: 2 is ".jpeg" in the console folder, 18 is ".jpeg" in the covers
// folder.
void candidate(const char *console_dir, const char *base, int place, char out[512])
{
    const char *folder = place >= COVER_PLACE_COVERS_FOLDER ? cover_folder() : console_dir;
    std::snprintf(out, 512, "%s\\%s%s", folder, base, cover_extensions[place & 15]);
}

// Codes 5 to 15 are refused because they would index past the five extensions.
bool is_place(int place) { return (place >= 0 && place < 5) || (place >= 16 && place < 21); }

}  // namespace

const char *cover_folder(void)
{
    if (!covers_known.load()) {
        std::lock_guard<std::mutex> hold(covers_fill);
        // Another thread may have filled the path while this one waited for the mutex. The flag is
        // set only after the copy, so a thread that sees 1 reads a finished path.
        if (!covers_known.load()) {
            copy_cut(covers, sizeof covers, cover_system.covers_folder());
            covers_known.store(1);
        }
    }
    return covers;
}

void cover_folder_forget(void) { covers_known.store(0); }

void cover_console_dir(const char *console, char out[512])
{
    // A null or unlisted console shares this folder.
    const char *folder = "Other";
    for (const ConsoleFolder &c : console_folders)
        if (console && same_nocase(console, c.console)) folder = c.folder;
    std::snprintf(out, 512, "%s\\%s", cover_folder(), folder);
}

// Cuts the folders and the last extension, so "C:\g\Sonic.v2.md" gives "Sonic.v2". Games that
// differ only in their last extension therefore share a cover. Names are cut to 159 bytes to leave
// room for the terminator.
int cover_base_name(const char *path, char out[160])
{
    const char *name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    const char *dot = std::strrchr(name, '.');
    size_t n = dot ? (size_t)(dot - name) : std::strlen(name);
    if (n > 159) n = 159;
    std::memcpy(out, name, n);
    out[n] = 0;
    return (int)n;
}

int cover_find_file(const char *game, const char *console, uint8_t *place, char *out, int size)
{
    // A remembered miss answers without touching the disk, so a new cover is seen only after the
    // caller resets the place code or uses cover_find_file_anew.
    if (*place == COVER_PLACE_NONE) return 0;
    char dir[512], base[160], path[512];
    cover_console_dir(console, dir);
    cover_base_name(game, base);
    // A remembered place is tried first, at the cost of one file check. If the picture has gone,
    // the full search runs and stores the new place or the miss.
    if (is_place(*place)) {
        candidate(dir, base, *place, path);
        if (cover_system.exists(path)) {
            copy_cut(out, (size_t)size, path);
            return 1;
        }
        *place = COVER_NOT_LOOKED_UP;
    }
    // Ascending codes put the console folder before the covers folder, and ".png" before ".gif"
    // within each.
    for (int p = 0; p < 21; p++) {
        if (!is_place(p)) continue;
        candidate(dir, base, p, path);
        if (cover_system.exists(path)) {
            *place = (uint8_t)p;
            copy_cut(out, (size_t)size, path);
            return 1;
        }
    }
    *place = COVER_PLACE_NONE;
    return 0;
}

int cover_find_file_anew(const char *game, const char *console, char *out, int size)
{
    uint8_t place = COVER_NOT_LOOKED_UP;
    return cover_find_file(game, console, &place, out, size);
}

int cover_import(const char *game, const char *console, const char *picture)
{
    const char *dot = std::strrchr(picture, '.');
    int ext = -1;
    for (int i = 0; dot && i < COVER_EXTENSIONS; i++)
        if (same_nocase(dot, cover_extensions[i])) ext = i;
    if (ext < 0) return 0;
    char dir[512], base[160], target[512];
    cover_system.make_folder(cover_folder());
    cover_console_dir(console, dir);
    cover_system.make_folder(dir);
    cover_base_name(game, base);
    candidate(dir, base, ext, target);
    // A picture that already is the target is kept as it is, without being copied onto itself.
    if (!same_nocase(picture, target) && !cover_system.copy_file(picture, target)) return 0;
    // Covers with other extensions are removed only after the copy succeeded. An old .png left
    // beside a new .jpg would win the search.
    for (int i = 0; i < COVER_EXTENSIONS; i++) {
        if (i == ext) continue;
        candidate(dir, base, i, target);
        cover_system.delete_file(target);
    }
    return 1;
}

int cover_delete(const char *game, const char *console)
{
    char dir[512], base[160], path[512];
    cover_console_dir(console, dir);
    cover_base_name(game, base);
    int any = 0;
    // Both folders are cleared, since a copy left in the covers folder would show up at the next
    // search.
    for (int p = 0; p < 21; p++) {
        if (!is_place(p)) continue;
        candidate(dir, base, p, path);
        if (cover_system.delete_file(path)) any = 1;
    }
    return any;
}

void cover_set_shape(int shape, int rounded)
{
    shape_now.store(shape < 0 || shape > 2 ? COVER_SQUARE : shape);
    rounded_now.store(rounded ? 1 : 0);
}
int cover_shape(void) { return shape_now.load(); }
int cover_rounded(void) { return rounded_now.load(); }
// A wide rounded frame gives 2 + 16 = 18, so a change of either setting changes the stamp.
uint32_t cover_shape_stamp(void) { return (uint32_t)cover_shape() | (uint32_t)cover_rounded() * 16; }

void cover_frame_rect(int side, int *x, int *y, int *width, int *height)
{
    *x = *y = 0;
    *width = *height = side;
    // The shorter side is three quarters of the square and is centred: for a side of 100 the box
    // is 75 wide and starts at x = 12.
    if (cover_shape() == COVER_BOX) {
        *width = side * 3 / 4;
        *x = (side - *width) / 2;
    } else if (cover_shape() == COVER_WIDE) {
        *height = side * 3 / 4;
        *y = (side - *height) / 2;
    }
}

void cover_round_corners(uint8_t *pixels, int side, int x, int y, int width, int height)
{
    int shorter = width < height ? width : height;
    if (!cover_rounded() || shorter <= 15) return;
    int r = shorter / 8;
    // The centre of the corner's circle in pixel indexes. For a shorter side of 64, r is 8 and c
    // is 7.5; pixel (0,0) lies about 10.6 away and becomes clear, while row 0, column 4 lies about
    // 8.28 away and keeps about 0.22 of its value.
    double c = r - 0.5;
    for (int corner = 0; corner < 4; corner++)
        for (int i = 0; i < r; i++)
            for (int j = 0; j < r; j++) {
                // i and j count inwards from the corner, so one quarter circle serves all four by
                // mirroring.
                int row = corner < 2 ? y + i : y + height - 1 - i;
                int col = corner % 2 == 0 ? x + j : x + width - 1 - j;
                if (row < 0 || row >= side || col < 0 || col >= side) continue;
                double coverage = r + 0.5 - std::sqrt((c - j) * (c - j) + (c - i) * (c - i));
                if (coverage >= 1) continue;
                if (coverage < 0) coverage = 0;
                uint8_t *p = pixels + ((size_t)row * side + col) * 4;
                // Alpha and colours shrink together, which keeps the pixels premultiplied.
                for (int k = 0; k < 4; k++) p[k] = (uint8_t)(p[k] * coverage);
            }
}
