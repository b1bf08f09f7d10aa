/*
 * Maps a file name's extension to a console name through one table, and from that name decides
 * whether the file is a cartridge game. An unknown extension gives null and is no cartridge.
 */
#include "game_extensions.h"

#include <cstring>

#include "base/text_nocase.h"

const char CONSOLE_MEGA_DRIVE[] = "Mega Drive / Genesis";
const char CONSOLE_MEGA_CD[] = "Mega CD / Sega CD";
const char CONSOLE_PICO[] = "Sega Pico";
const char CONSOLE_32X[] = "32X";
const char CONSOLE_ARCHIVE[] = "Archive";

namespace {

const struct {
    const char *extension, *console;
} extension_consoles[] = {
    {"md", CONSOLE_MEGA_DRIVE},  {"gen", CONSOLE_MEGA_DRIVE}, {"bin", CONSOLE_MEGA_DRIVE}, {"smd", CONSOLE_MEGA_DRIVE},
    {"mdx", CONSOLE_MEGA_DRIVE}, {"68k", CONSOLE_MEGA_DRIVE}, {"32x", CONSOLE_32X},        {"sms", "Master System"},
    {"gg", "Game Gear"},         {"sg", "SG-1000"},           {"cue", CONSOLE_MEGA_CD},    {"iso", CONSOLE_MEGA_CD},
    {"chd", CONSOLE_MEGA_CD},    {"zip", CONSOLE_ARCHIVE},    {"gz", CONSOLE_ARCHIVE},     {"7z", CONSOLE_ARCHIVE},
};

}  // namespace

const char *console_name_by_extension(const char *extension)
{
    if (!extension) return nullptr;
    for (auto &e : extension_consoles)
        if (same_nocase(extension, e.extension)) return e.console;
    return nullptr;
}

int is_cartridge_file(const char *file_name)
{
    const char *dot = std::strrchr(file_name, '.');
    // A name without a dot, or one ending in it, has no extension.
    if (!dot || !dot[1]) return 0;
    const char *console = console_name_by_extension(dot + 1);
    // The names are compared by address, not by text. A table row for an archive or a disc must
    // therefore use these shared constants; a literal with the same text would pass as a
    // cartridge.
    return console && console != CONSOLE_ARCHIVE && console != CONSOLE_MEGA_CD;
}
