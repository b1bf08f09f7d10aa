// Polling detection, the same on both 68000s: a CPU that reads one register group from
// one instruction three times, each read within the window of the one before, sleeps on
// the third read until the other CPU writes the group (or an interrupt comes).
#pragma once

#include <cstdint>

#include "cpu_68000/cpu68k.h"

inline void mcd_poll_detect(Cpu68kState &c, uint32_t g, uint32_t window)
{
    const uint32_t now = c.cycles;
    if (!(c.poll.detected & g)) {
        c.poll.detected = g;
    } else if ((int32_t)(c.poll.cycle - now) >= 0) {
        if (c.poll.pc != c.pc) return;
        if (c.poll.detected & 1) {
            // Sleeping ends the run slice; outside a run call there is none to end.
            if (c.run_target != 0) {
                c.stopped = g;
                c.cycles = c.run_target;
            }
            return;
        }
        c.poll.detected |= 1;
        c.poll.cycle = now + window;
        return;
    }
    c.poll.pc = c.pc;
    c.poll.cycle = now + window;
}
