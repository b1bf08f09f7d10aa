// Stand-in: what the I/O chip takes from the VDP and the line renderer until they are
// built. The light-gun latch is done as the VDP does it; rendlines stays at 224 until set.
// Goes when the VDP and the line renderer land.
#pragma once

#include <cstdint>

// Active lines of the frame (224 or 240).
extern int rendlines;

// Latches the H counter of beam position x (in pixels of the 320-pixel line plus the gun's
// offset) on the given line and raises the external interrupt when enabled.
void LumoVideoTriggerTH(int x, int line);
