/*
 * Holds the editing rules for the lists of game folders and excluded folders. Load copies the
 * settings into a GameFoldersWork, the add, exclude and remove functions change only that copy,
 * and store writes it back to app_settings in memory, so dropping the copy cancels the edit. Paths
 * are compared by folder_paths_equal, so two spellings of one folder count as the same. Slot 0 is
 * the main folder: it may be blank, but game_count does not fall below 1.
 */
#include "game_folders.h"

#include <cstring>

#include "game_list.h"

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }
// Folds only the letters A to Z; other bytes, such as those of accented letters, have to match
// exactly.
char fold(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : is_separator(c) ? '\\' : c; }

bool only_separators(const char *p)
{
    while (is_separator(*p)) p++;
    return !*p;
}

bool in_games(const GameFoldersWork *work, const char *folder)
{
    // A blank main folder is passed over, as folder_paths_equal would take it as equal to a path
    // made only of separators.
    for (int i = 0; i < work->game_count; i++)
        if (work->games[i][0] && folder_paths_equal(work->games[i], folder)) return true;
    return false;
}

}  // namespace

int folder_paths_equal(const char *a, const char *b)
{
    for (;; a++, b++) {
        // Once either path ends, what is left of both may only be separators: "C:\Games\" against
        // "C:/games" leaves "\" and "" and is equal, while "C:\Games2" leaves "2" and is not.
        if (!*a || !*b) return only_separators(a) && only_separators(b);
        if (fold(*a) != fold(*b)) return 0;
    }
}

void game_folders_work_load(GameFoldersWork *work)
{
    const AppSettings &s = app_settings;
    *work = GameFoldersWork{};
    copy_cut(work->games[0], FOLDER_PATH_SIZE, s.rom_dir);
    // The main folder counts even when blank, so an empty setup loads as one blank entry.
    work->game_count = 1;
    for (int i = 0; i < s.game_folder_count && i < SETTINGS_GAME_FOLDERS; i++)
        copy_cut(work->games[work->game_count++], FOLDER_PATH_SIZE, s.game_folders[i]);
    for (int i = 0; i < s.excluded_folder_count && i < EXCLUDED_FOLDERS_MAX; i++)
        copy_cut(work->excluded[work->excluded_count++], FOLDER_PATH_SIZE, s.excluded_folders[i]);
    work->scan_subfolders = s.scan_subfolders != 0;
}

void game_folders_work_store(const GameFoldersWork *work)
{
    AppSettings &s = app_settings;
    copy_cut(s.rom_dir, sizeof s.rom_dir, work->games[0]);
    // The main folder is stored apart, so three folders in the copy give a count of 2, with
    // games[1] and games[2] in slots 0 and 1.
    s.game_folder_count = work->game_count - 1;
    // Runs over all slots, not just those in use, so that a removed folder leaves no old path
    // behind in the settings.
    for (int i = 0; i < SETTINGS_GAME_FOLDERS; i++)
        copy_cut(s.game_folders[i], sizeof s.game_folders[i], i + 1 < work->game_count ? work->games[i + 1] : "");
    s.excluded_folder_count = work->excluded_count;
    for (int i = 0; i < EXCLUDED_FOLDERS_MAX; i++)
        copy_cut(s.excluded_folders[i], sizeof s.excluded_folders[i],
                 i < work->excluded_count ? work->excluded[i] : "");
    s.scan_subfolders = work->scan_subfolders != 0;
}

FolderAddResult game_folders_add(GameFoldersWork *work, const char *folder)
{
    if (work->game_count >= GAME_FOLDERS_MAX) return FOLDER_LIST_FULL;
    if (in_games(work, folder)) return FOLDER_ALREADY_LISTED;
    // The first folder added to an empty setup becomes the main folder and leaves the count at 1.
    if (work->game_count == 1 && !work->games[0][0]) copy_cut(work->games[0], FOLDER_PATH_SIZE, folder);
    else copy_cut(work->games[work->game_count++], FOLDER_PATH_SIZE, folder);
    return FOLDER_ADDED;
}

FolderAddResult game_folders_exclude(GameFoldersWork *work, const char *folder)
{
    if (work->excluded_count >= EXCLUDED_FOLDERS_MAX) return FOLDER_LIST_FULL;
    for (int i = 0; i < work->excluded_count; i++)
        if (folder_paths_equal(work->excluded[i], folder)) return FOLDER_ALREADY_EXCLUDED;
    // Only the game folder itself is refused here; a folder inside it may be excluded.
    if (in_games(work, folder)) return FOLDER_IS_GAME_FOLDER;
    copy_cut(work->excluded[work->excluded_count++], FOLDER_PATH_SIZE, folder);
    return FOLDER_ADDED;
}

// A full list gives null just as success does, so a caller that wants to tell them apart must look
// at the result or test for room first.
const char *game_folders_refusal(FolderAddResult result)
{
    switch (result) {
    case FOLDER_ALREADY_LISTED: return "That folder is already in the list.";
    case FOLDER_ALREADY_EXCLUDED: return "That folder is already excluded.";
    case FOLDER_IS_GAME_FOLDER:
        return "That is one of the game folders itself: excluding it would leave it empty. Remove it from the list "
               "above instead, or exclude a folder inside it.";
    default: return nullptr;
    }
}

void game_folders_remove(GameFoldersWork *work, int index)
{
    if (index < 0 || index >= work->game_count) return;
    // The last remaining folder is blanked in place, which keeps slot 0 and the count of 1.
    if (work->game_count == 1) {
        work->games[0][0] = 0;
        return;
    }
    // Removing index 0 from several folders moves the next one up, and that one becomes the main
    // folder.
    for (int i = index; i + 1 < work->game_count; i++)
        std::memcpy(work->games[i], work->games[i + 1], FOLDER_PATH_SIZE);
    work->games[--work->game_count][0] = 0;
}

// Unlike the game folders, this list may become empty. An index out of range, such as -1 for no
// selection, changes nothing.
void game_folders_unexclude(GameFoldersWork *work, int index)
{
    if (index < 0 || index >= work->excluded_count) return;
    for (int i = index; i + 1 < work->excluded_count; i++)
        std::memcpy(work->excluded[i], work->excluded[i + 1], FOLDER_PATH_SIZE);
    work->excluded[--work->excluded_count][0] = 0;
}
