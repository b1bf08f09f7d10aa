// Netplay as the shell paces and closes it: the session, the other side's input for
// the next frame, the socket's work and the end of a session. Absent: never a session.
// netplay_bind.cpp binds it (netplay_ops_bind).
#pragma once

struct NetplayOps {
    int (*active)(void);
    int (*state)(void);        // 0 idle; hosting, connecting and running are not
    int (*frame_ready)(void);  // the other side's input for the next frame arrived
    void (*poll)(void);
    void (*begin_frame)(void);
    void (*end_frame)(void);
    void (*stop)(void);
};
extern NetplayOps netplay_ops;
void netplay_ops_reset(void);
void netplay_ops_bind(void);
