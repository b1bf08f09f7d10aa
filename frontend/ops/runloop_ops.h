// The run loop's program side: a game's session started (counters, statistics, the
// pad-pull pause) and ended (fast forward, the pause menu), its statistics logged, the
// pacing deadline forgotten, and the screen's rate for the game checked. Absent: none of
// it. The program binds it in runloop_win32.cpp; the main window's jobs of every tick are
// the window hook group's.
#pragma once

struct RunLoopOps {
    void (*session_start)(void);
    void (*session_end)(void);
    void (*log_statistics)(void);
    void (*reset_deadline)(void);
    void (*smooth_motion_check)(void);  // once a second: the screen's rate for the game
};
extern RunLoopOps runloop_ops;
void runloop_ops_reset(void);
void runloop_ops_bind(void);
