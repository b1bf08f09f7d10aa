// Cheats: a game's list loaded and saved, put away when the game closes, its size, the
// codes applied each frame and rebuilt after a state load or a rewind step, a dropped
// cheat file imported and the fingerprint netplay compares.
// Absent (until the cheat lists are built): no cheats.
#pragma once

#include <cstdint>

struct CheatOps {
    void (*load)(const char *stem);
    void (*save)(const char *stem);
    void (*close)(void);                    // patches out of the ROM, the list emptied
    int (*count)(void);
    void (*apply_frame)(void);
    void (*rebuild)(void);
    int (*import_file)(const char *path);   // cheats added, -1 when unreadable
    uint32_t (*fingerprint)(void);
};
extern CheatOps cheat_ops;
void cheat_ops_reset(void);
