// The game folders the list is made from: the main folder and up to six more, less up to
// six excluded folders. The Game Folders dialog edits working copies by these rules and
// writes them back on OK (game_folders_win32.cpp is the dialog).
#pragma once

#include "base/app_settings.h"

constexpr int GAME_FOLDERS_MAX = 1 + SETTINGS_GAME_FOLDERS;
constexpr int EXCLUDED_FOLDERS_MAX = SETTINGS_GAME_FOLDERS;
constexpr int FOLDER_PATH_SIZE = 512;

// Letters compare ignoring case, '/' equals '\', and a trailing separator does not count.
int folder_paths_equal(const char *a, const char *b);

struct GameFoldersWork {
    char games[GAME_FOLDERS_MAX][FOLDER_PATH_SIZE];  // games[0]: the main folder, maybe ""
    int game_count;                                  // at least 1
    char excluded[EXCLUDED_FOLDERS_MAX][FOLDER_PATH_SIZE];
    int excluded_count;
    int scan_subfolders;
};
void game_folders_work_load(GameFoldersWork *work);
void game_folders_work_store(const GameFoldersWork *work);

// What an Add did: the folder is in the list, or the English message that refused it.
enum FolderAddResult {
    FOLDER_ADDED,
    FOLDER_LIST_FULL,
    FOLDER_ALREADY_LISTED,
    FOLDER_ALREADY_EXCLUDED,
    FOLDER_IS_GAME_FOLDER
};
FolderAddResult game_folders_add(GameFoldersWork *work, const char *folder);
FolderAddResult game_folders_exclude(GameFoldersWork *work, const char *folder);
const char *game_folders_refusal(FolderAddResult result);  // null when nothing is said
void game_folders_remove(GameFoldersWork *work, int index);
void game_folders_unexclude(GameFoldersWork *work, int index);
