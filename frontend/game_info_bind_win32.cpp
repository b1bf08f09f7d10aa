// What the Game Information dialog reads of the loaded game: the parsed header, the
// slot's ROM and battery RAM, the file and the lists the game is in.
#include "game_info_bind.h"

#include <windows.h>

#include "browser/game_naming.h"
#include "cartridge/backup_ram.h"
#include "cartridge/md_cart.h"
#include "core/host.h"
#include "core/machine.h"
#include "game_session.h"
#include "settings_file.h"
#include "ui/game_info_win32.h"

namespace {

int file_size_of(const char *path, uint64_t *size)
{
    WCHAR wide[MAX_PATH * 2];
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path[0] || !MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, MAX_PATH * 2) ||
        !GetFileAttributesExW(wide, GetFileExInfoStandard, &data))
        return 0;
    *size = (uint64_t)data.nFileSizeHigh << 32 | data.nFileSizeLow;
    return 1;
}

int gather(GameInfoSource *s)
{
    const char *name = game_name(), *path = game_path();
    if (!game_running && !name[0]) return 0;
    static char genre[128];
    genre[0] = 0;
    if (path[0]) genre_of_file(path, genre, sizeof genre);
    s->header = &rom_header_info;
    s->console_model = console_model;
    s->lib32x_active = lib32x_active();
    s->rom = {cart_rom_buffer(), cart_rom_size()};
    s->backup_present = backup_ram.on;
    s->backup_start = backup_ram.start;
    s->backup_end = backup_ram.end;
    s->name = name;
    s->genre = genre;
    s->location = path;
    s->favorite = path[0] && favorites_contains(path);
    s->file_size_known = file_size_of(path, &s->file_size);
    s->crc32 = rom_crc32();
    return 1;
}

}  // namespace

void game_info_bind(void) { game_info_host = {gather}; }
