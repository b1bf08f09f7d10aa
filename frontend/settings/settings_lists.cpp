// The lists kept in the settings file (recent files, favourites, the Mega CD + 32X disc
// lists) and the factory reset.
#include <cstdio>
#include <cstring>

#include "base/app_settings.h"
#include "base/log.h"
#include "base/paths.h"
#include "settings_file.h"
#include "base/text_nocase.h"

#pragma GCC diagnostic ignored "-Wformat-truncation"

namespace {

// Rows 0 to favorite_total - 1 are in use, without gaps and in the order they were added.
char favorites[FAVORITES_MAX][512];
int favorite_total;

int find_favorite(const char *path)
{
    for (int i = 0; i < favorite_total; i++)
        if (same_nocase(favorites[i], path)) return i;
    return -1;
}

bool list_contains(const uint32_t *list, int count, uint32_t hash)
{
    for (int i = 0; i < count; i++)
        if (list[i] == hash) return true;
    return false;
}

// Adds a hash; a full list drops its oldest entry. Returns 1 when the list changed.
int list_add(uint32_t *list, int32_t *count, int max, uint32_t hash)
{
    // A hash already present keeps its place; adding it again does not make it the newest.
    if (list_contains(list, *count, hash)) return 0;
    // New hashes go to the end, so index 0 is the oldest. With room for three, adding d to a, b, c
    // leaves b, c, d.
    if (*count >= max) {
        std::memmove(list, list + 1, sizeof(uint32_t) * (size_t)(max - 1));
        *count = max - 1;
    }
    list[(*count)++] = hash;
    return 1;
}

// Closes the gap and so keeps the order by age that list_add relies on. Returns 1 when a hash was
// removed.
int list_remove(uint32_t *list, int32_t *count, uint32_t hash)
{
    for (int i = 0; i < *count; i++) {
        if (list[i] != hash) continue;
        std::memmove(list + i, list + i + 1, sizeof(uint32_t) * (size_t)(*count - i - 1));
        (*count)--;
        return 1;
    }
    return 0;
}

// While a factory reset is pending the list change stays in memory and no save is asked for.
void save_unless_resetting(void)
{
    if (!factory_reset_pending) settings_save();
}

}  // namespace

// Spellings that Windows takes for the same path share a hash: "D:/A.CUE" and "d:\a.cue" agree.
// Letters outside A-Z are hashed as they stand. The lists hold only these hashes, so a change here
// would stop stored entries from matching. NULL hashes like an empty path.
uint32_t disc_path_hash(const char *path)
{
    uint32_t h = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)(path ? path : ""); *p; p++) {
        unsigned char c = *p;
        if (c >= 'A' && c <= 'Z') c = (unsigned char)(c - 'A' + 'a');
        else if (c == '/') c = '\\';
        h = (h ^ c) * 16777619u;
    }
    return h;
}

// Puts the path first and drops its older copy: pushing B onto A, B, C gives B, A, C. When the
// list is full, the last entry falls off.
void recent_files_push(const char *path)
{
    if (!path || !path[0]) return;
    // Built aside because path may point into the recent files themselves, which the final loop
    // overwrites.
    char list[SETTINGS_RECENT_FILES][512];
    int n = 0;
    std::snprintf(list[n++], 512, "%s", path);
    for (int i = 0; i < SETTINGS_RECENT_FILES && n < SETTINGS_RECENT_FILES; i++) {
        const char *old = app_settings.recent_files[i];
        if (old[0] && !same_nocase(old, path)) std::snprintf(list[n++], 512, "%s", old);
    }
    // Slots beyond the new list are emptied, so no old entry is left behind.
    for (int i = 0; i < SETTINGS_RECENT_FILES; i++)
        std::snprintf(app_settings.recent_files[i], 512, "%s", i < n ? list[i] : "");
}

int favorites_contains(const char *path) { return path && find_favorite(path) >= 0; }

// Returns 1 when the list is as asked afterwards, which includes adding a path already there or
// removing an absent one. An empty path or a full list gives 0. It does not save; that is left to
// the caller.
int favorites_set(const char *path, int add)
{
    if (!path || !path[0]) return 0;
    int at = find_favorite(path);
    if (add) {
        if (at >= 0) return 1;
        if (favorite_total >= FAVORITES_MAX) return 0;
        std::snprintf(favorites[favorite_total++], 512, "%s", path);
        return 1;
    }
    if (at >= 0) {
        // Moves the rows after the removed one down: with four favourites and at = 1, two rows
        // move.
        std::memmove(favorites[at], favorites[at + 1], 512 * (size_t)(favorite_total - at - 1));
        favorite_total--;
    }
    return 1;
}

int favorites_count(void) { return favorite_total; }

// An index out of range gives an empty string, never NULL. The pointer is to the row itself, whose
// text changes when an earlier favourite is removed.
const char *favorites_item(int index) { return index >= 0 && index < favorite_total ? favorites[index] : ""; }

int disc32x_list_contains(const char *path)
{
    return list_contains(app_settings.disc32x_list, app_settings.disc32x_count, disc_path_hash(path));
}

int disc_plain_list_contains(const char *path)
{
    return list_contains(app_settings.disc_plain_list, app_settings.disc_plain_count, disc_path_hash(path));
}

void disc32x_list_add(const char *path)
{
    uint32_t h = disc_path_hash(path);
    int changed = list_add(app_settings.disc32x_list, &app_settings.disc32x_count, SETTINGS_DISC32X_MAX, h);
    // Takes the disc off the plain list, so that it is not on both. The removal runs whether or
    // not the add changed something, and one save covers both.
    changed |= list_remove(app_settings.disc_plain_list, &app_settings.disc_plain_count, h);
    if (changed) save_unless_resetting();
}

void disc_plain_list_add(const char *path)
{
    if (list_add(app_settings.disc_plain_list, &app_settings.disc_plain_count, SETTINGS_DISC_PLAIN_MAX,
                 disc_path_hash(path)))
        save_unless_resetting();
}

void disc32x_list_remove(const char *path)
{
    if (list_remove(app_settings.disc32x_list, &app_settings.disc32x_count, disc_path_hash(path)))
        save_unless_resetting();
}

int settings_factory_reset_files(void)
{
    base_folder_choose();
    const char *ini = settings_ini_path();
    char program_file[600];
    std::snprintf(program_file, sizeof(program_file), "%s\\vantrel.ini", program_folder);
    char local_file[600] = "";
    // The length limit leaves room for the folder and file name added below. When it is not met,
    // local_file stays empty and is passed over later.
    char local[512];
    if (platform_local_app_data(local, sizeof(local)) && std::strlen(local) <= 471)
        std::snprintf(local_file, sizeof(local_file), "%s\\Vantrel\\vantrel.ini", local);

    bool is_program_file = same_nocase(ini, program_file);
    if (platform_file_exists(ini)) {
        // Only this deletion decides the result; a settings file that does not exist is no
        // failure.
        if (!platform_delete_file(ini)) return 0;
        log_printf("Factory Reset: deleted %s", ini);
    }
    // A settings file in some other place, as one named on the command line can be, is reset
    // alone. The usual two locations are then left as they are.
    if (!is_program_file && (!same_nocase(ini, local_file) || !local_file[0])) return 1;
    const char *candidates[2] = {program_file, local_file};
    for (const char *c : candidates) {
        // Skips the file already dealt with above. A failure here is logged, and the reset still
        // reports success.
        if (!c[0] || same_nocase(c, ini) || !platform_file_exists(c)) continue;
        if (platform_delete_file(c)) log_printf("Factory Reset: deleted %s", c);
        else log_printf("Factory Reset: %s could not be deleted (error %lu)", c, platform_last_error());
    }
    return 1;
}
