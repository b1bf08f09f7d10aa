// The game list's context menus decided without Windows: the game menu's items with their
// ids, texts, greying and icons for a view row, the folder list of Open Game Folder, what
// explorer.exe is given for a folder item, and what Game Information and the Cheats
// window load first. browser_menus_win32.cpp makes and runs the menus.
#pragma once
#include <cstdint>

enum BrowserMenuKind { MENU_ITEM, MENU_SEPARATOR, MENU_POPUP, MENU_POPUP_END };

struct BrowserMenuItem {
    int kind;
    int id;
    char text[512];
    int greyed;
    int folder;     // the text is a folder path, shortened when shown
    uint16_t icon;  // a glyph of the icon font, 0 none
};

constexpr int BROWSER_MENU_ITEMS = 64;
struct BrowserMenu {
    BrowserMenuItem items[BROWSER_MENU_ITEMS];
    int count;
    int game;  // built for a game row
    char path[512], console[40];
};

// The command ids of the game menu.
enum GameMenuCommand {
    GAME_MENU_PLAY = 800,
    GAME_MENU_SLOT_FIRST = 810,
    GAME_MENU_REFRESH = 830,
    GAME_MENU_CHANGE_FOLDER = 831,
    GAME_MENU_INFO = 832,
    GAME_MENU_CHEATS = 833,
    GAME_MENU_CHANGE_COVER = 834,
    GAME_MENU_REMOVE_COVER = 835,
    GAME_MENU_FAVORITE = 838,
    GAME_MENU_OPEN_FOLDER = 840,
    GAME_MENU_CLEAR_RECENT = 841,
    GAME_MENU_SHORTCUT = 842,
    GAME_MENU_FORGET_RECENT = 848,
    GAME_MENU_FOLDER_FIRST = 850,
    GAME_MENU_SAVES = 860,
    GAME_MENU_STATES = 861,
    GAME_MENU_STATE_POPUP = 862,
    GAME_MENU_FOLDERS_POPUP = 863,
    GAME_MENU_LOCATION = 864,
    GAME_MENU_CHEAT_FOLDER = 865,
};
constexpr int GAME_MENU_FOLDERS_MAX = 7;  // the main folder and six extra ones

// The game folders Open Game Folder lists: the main one, then the first six extra ones
// that are set. Returns the count.
int browser_menu_folders(char out[GAME_MENU_FOLDERS_MAX][512]);
// The game menu for a view row (-1, a heading or a filler: every game action greyed).
void browser_game_menu_build(int row, BrowserMenu *out);

// The target of a folder command of the game menu (860, 861, 864, 865): 0 for none.
int browser_menu_folder_target(const BrowserMenu &menu, int command, char *out, int size);
// What explorer.exe is given to show a folder (select 0) or a file in its folder
// (select 1: the target when it exists, else the folder holding it): 1 with the quoted
// argument, 0 when nothing is to be opened (no existing folder there).
int browser_explorer_argument(int select, const char *target, char *out, int size);

// What Game Information and the Cheats window load before they open for a game.
enum InfoLoad { INFO_LOAD_NOTHING, INFO_LOAD_OPEN, INFO_LOAD_WITHOUT_START };
int browser_info_load_kind(int running, const char *running_path, const char *path);
