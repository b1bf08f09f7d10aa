// Cheats: a game's list loaded and saved, put away when the game closes, its size, the
// codes applied each frame and rebuilt after a state load or a rewind step, a dropped
// cheat file imported and the fingerprint netplay compares.
// Absent (until the cheat lists are built): no cheats.
#pragma once

#include <cstdint>

// What a cheat file import gives besides the number of cheats added.
enum { CHEAT_IMPORT_UNREADABLE = -1, CHEAT_IMPORT_NOT_TEXT = -2 };

struct CheatOps {
    void (*load)(const char *stem);
    void (*save)(const char *stem);
    void (*close)(void);  // patches out of the ROM, the list emptied
    int (*count)(void);
    void (*apply_frame)(void);
    void (*rebuild)(void);
    int (*import_file)(const char *path);  // cheats added, or a CHEAT_IMPORT_ code
    uint32_t (*fingerprint)(void);
};
extern CheatOps cheat_ops;
void cheat_ops_reset(void);
