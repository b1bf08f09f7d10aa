// The game browser: the game list, the play history and the list shown in place of
// the picture. Absent: no console is known for any file, nothing was ever played.
// The game list binds the consoles and the history (browser/history_bind.cpp); the
// browser's windows bind the showing (browser/browser_win32.cpp).
#pragma once
#include <cstdint>

struct HistoryOps {
    const char *(*system_name_of_file)(const char *path);  // null: no console plays it
    uint32_t (*last_played)(const char *path);             // 0: not in the history
    void (*remove)(const char *path);
    void (*touch)(const char *path);  // played now
    void (*game_closed)(void);
    void (*refilter_list)(void);
    void (*show)(int show);  // the list instead of the picture
};
extern HistoryOps history_ops;
void history_ops_reset(void);
void history_ops_bind(void);
