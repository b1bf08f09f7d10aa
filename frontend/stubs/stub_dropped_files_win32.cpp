// Stand-in until dropped state and cheat files are told from games.
#include "game_session.h"
#include "stubs/dropped_files.h"

void game_open_dropped(const char *path) { game_open(path); }
