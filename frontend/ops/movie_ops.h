// Input movies as the frame runner and the session see them: one playing or
// recording, and stopping it. Absent: no movie. movie_bind.cpp binds it (movie_ops_bind).
#pragma once

struct MovieOps {
    int (*active)(void);
    void (*stop)(void);
};
extern MovieOps movie_ops;
void movie_ops_reset(void);
void movie_ops_bind(void);
// The input layer's movie hook: the machine's pad words of this frame go through the
// movie (recorded, or replaced by the recording played).
void movie_machine_input(void);
