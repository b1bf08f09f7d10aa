// Sub-CPU scheduling: the polling detection of the sub CPU, the wake of a sleeping main
// CPU, and catching one CPU up to the other.
#pragma once

#include <cstdint>

// The sub CPU read a register of group g: the third read from one instruction within
// 392 units of the previous one puts it to sleep on g.
void mcd_sub_poll_detect(uint32_t g);
// After a sub-CPU write of group g: catches the main CPU up and wakes it when it sleeps on g.
void mcd_sub_sync_main(uint32_t g);
// Runs the main CPU up to the sub CPU's time when it is neither stopped nor running.
void mcd_sub_catch_main(void);
// The sub CPU's time now.
int32_t mcd_sub_time(void);
// Wakes a sub CPU asleep on group g at the later of its time and time.
void mcd_wake_sub_at(uint32_t g, int32_t time);
