// The consoles a game file's extension names, and which files are cartridges: what the
// archive listings and unpacking pass over, and what the game list names consoles by.
#pragma once

extern const char CONSOLE_MEGA_DRIVE[];  // "Mega Drive / Genesis"
extern const char CONSOLE_MEGA_CD[];     // "Mega CD / Sega CD"
extern const char CONSOLE_PICO[];        // "Sega Pico"
extern const char CONSOLE_32X[];         // "32X"
extern const char CONSOLE_ARCHIVE[];     // "Archive": contents not known

// Extension without its dot, ignoring case; null for an unknown one.
const char *console_name_by_extension(const char *extension);
int is_cartridge_file(const char *file_name);
