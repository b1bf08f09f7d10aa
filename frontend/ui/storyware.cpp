// The Storyware page files, the picture's fit and pen, the texts and the page commands.
#include "storyware.h"

#include <cstdlib>
#include <cstring>

#include "base/command_ids.h"

// Finds and decodes the picture of a storyware page, fits it into a window, maps the pointer on it
// to pen coordinates, and supplies the title, help text and page-turn results. Loading tries
// candidate paths built from the game's name and opens them through the host's hooks. The
// rectangle from the fit is meant for the pen mapping too, so that pen and picture agree. Page 0
// stands for the closed book throughout.
StorywareHost storyware_host;

namespace {

// The order is the search priority: a png wins over a jpg of the same page.
const char *const extensions[STORYWARE_EXTENSIONS] = {"png", "jpg", "jpeg", "bmp"};

}  // namespace

void storyware_game_folder(const char *game, char *out, size_t size)
{
    char name[400];
    std::snprintf(name, sizeof name, "Images\\Pico-Storyware\\%s", game);
    const char *full = storyware_host.resolve ? storyware_host.resolve(name) : name;
    std::snprintf(out, size, "%s", full ? full : name);
}

// For game "Foo", page 3 and extension 0 the path ends in Foo\Foo_3.png with in_game_folder set,
// else in Pico-Storyware\Foo_3.png. The extension index isn't checked here.
void storyware_candidate(const char *game, int page, int extension, int in_game_folder, char *out, size_t size)
{
    char folder[600];
    if (in_game_folder) {
        storyware_game_folder(game, folder, sizeof folder);
    } else {
        const char *full =
            storyware_host.resolve ? storyware_host.resolve("Images\\Pico-Storyware") : "Images\\Pico-Storyware";
        std::snprintf(folder, sizeof folder, "%s", full ? full : "");
    }
    std::snprintf(out, size, "%s\\%s_%d.%s", folder, game, page, extensions[extension]);
}

int storyware_load_page(int page, StorywarePicture *picture, char *folder, size_t folder_size)
{
    storyware_picture_free(picture);
    const char *game = storyware_host.game_name ? storyware_host.game_name() : "";
    if (!game) game = "";
    // Filled before any early return, so the caller has the folder to show even when no picture
    // loads.
    if (folder && folder_size) storyware_game_folder(game, folder, folder_size);
    if (!storyware_host.open) return 0;
    for (int e = 0; e < STORYWARE_EXTENSIONS; e++) {
        for (int in_game = 1; in_game >= 0; in_game--) {
            char path[800];
            storyware_candidate(game, page, e, in_game, path, sizeof path);
            FILE *f = storyware_host.open(path);
            if (!f) continue;
            int ok = storyware_decode_file(f, picture);
            std::fclose(f);
            if (ok) return 1;
            break;  // present in the game's folder but not a picture: the next extension
        }
    }
    return 0;
}

// Keeps the aspect ratio and centres the picture: 1600x900 in an 800x600 area becomes 800x450,
// moved down by 75. A picture without a size leaves the area as it is.
StorywareRect storyware_fit_rect(StorywareRect r, int pw, int ph)
{
    if (pw <= 0 || ph <= 0) return r;
    int w = r.right - r.left, h = r.bottom - r.top;
    if ((int64_t)h < (int64_t)w * ph / pw) {
        int fw = (int)((int64_t)pw * h / ph);
        r.left += (w - fw) / 2;
        r.right = r.left + fw;
    } else {
        int fh = (int)((int64_t)w * ph / pw);
        r.top += (h - fh) >> 1;
        r.bottom = r.top + fh;
    }
    return r;
}

// Only shrinks to the room, width first, then height: 2000x1000 in 1000x400 goes to 1000x500, then
// 800x400. The minimum of 64 comes last and may exceed a tiny room.
void storyware_client_size(int pw, int ph, int room_w, int room_h, int *width, int *height)
{
    int64_t w = pw, h = ph;
    if (w > room_w && room_w > 0) {
        h = h * room_w / w;
        w = room_w;
    }
    if (h > room_h && room_h > 0) {
        w = w * room_h / h;
        h = room_h;
    }
    *width = w < 64 ? 64 : (int)w;
    *height = h < 64 ? 64 : (int)h;
}

// Returns 0 with the outputs untouched for an empty rectangle. Otherwise x stays within 60 to 380
// and y within 508 to 759.
int storyware_pen_position(StorywareRect r, int px, int py, int *x, int *y, int *inside)
{
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return 0;
    *inside = px >= r.left && px < r.right && py >= r.top && py < r.bottom;
    // The inside test above needs the unclamped point; from here a pointer outside sticks to the
    // nearest edge.
    if (px < r.left) px = r.left;
    if (px > r.right - 1) px = r.right - 1;
    if (py < r.top) py = r.top;
    if (py > r.bottom - 1) py = r.bottom - 1;
    *x = 60 + (int)((int64_t)(px - r.left) * 321 / w);
    *y = 508 + (int)((int64_t)(py - r.top) * 252 / h);
    return 1;
}

void storyware_title(const char *game, int page, char *out, size_t size)
{
    if (page == 0) std::snprintf(out, size, "Storyware - %s - closed", game);
    else std::snprintf(out, size, "Storyware - %s - Page %d", game, page);
}

void storyware_help_text(const char *game, int page, const char *folder, char *out, size_t size)
{
    std::snprintf(out, size,
                  "No picture for %s.\n\nPut the pictures of the book in a folder named like the game, each named "
                  "like the game with the page number after it (%s_1.png, %s_2.png ...; _0 for the closed book; "
                  "PNG, JPG or BMP):\n\n%s\n\nPage Up and Page Down turn the page.",
                  page == 0 ? "the closed book" : "this page", game, game, folder);
}

// Returns the new page, or -1 with notice unset for other commands. A notice may hold a %d for the
// caller to fill with the page.
int storyware_page_command(int command, int page, const char **notice)
{
    if (command == CMD_STORYWARE_NEXT_PAGE) {
        *notice = "Pico page %d";
        return page < STORYWARE_LAST_PAGE ? page + 1 : STORYWARE_LAST_PAGE;
    }
    if (command == CMD_STORYWARE_PREVIOUS_PAGE) {
        if (page <= 1) {
            *notice = "Storyware closed";
            return 0;
        }
        *notice = "Pico page %d";
        return page - 1;
    }
    return -1;
}
