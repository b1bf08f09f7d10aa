// Loading a game: the loader reads the file, then the cartridges with hardware of their
// own are told by what it found.
#include "core.h"
#include "paprium_entry.h"
#include "rom_loader.h"

void core_set_game_source(const char *path) { paprium_set_source_path(path); }

int core_load_game(const char *path)
{
    const int result = rom_load_game(path);
    paprium_recognize(result, path);
    return result;
}

void core_release_game(void) { paprium_release(); }
