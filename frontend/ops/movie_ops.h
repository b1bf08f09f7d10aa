// Input movies as the frame runner and the session see them: one playing or
// recording, and stopping it. Absent: no movie. The program does not bind it yet.
#pragma once

struct MovieOps {
    int (*active)(void);
    void (*stop)(void);
};
extern MovieOps movie_ops;
void movie_ops_reset(void);
