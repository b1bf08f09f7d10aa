// Stand-in until dropped state files are told from games: a cheat file goes to the
// running game's list, every other file opens as a game.
#include "game_session.h"
#include "stubs/dropped_files.h"

void game_open_dropped(const char *path)
{
    if (!game_drop_cheat_file(path)) game_open(path);
}
