// Cheats: a game's list loaded and saved, its size and the codes applied each frame.
// Absent (until the cheat lists are built): no cheats.
#pragma once

struct CheatOps {
    void (*load)(const char *stem);
    void (*save)(const char *stem);
    int (*count)(void);
    void (*apply_frame)(void);
};
extern CheatOps cheat_ops;
void cheat_ops_reset(void);
