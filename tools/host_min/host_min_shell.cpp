// The shell's game and display state as the line drawing reads it: no game counts as
// running until the host says so, no deinterlacing, no 32X. In a file of its own so a
// test can give its own answers.
#include <cstdint>

#include "frame_loops.h"

int32_t game_running;

int shell_deinterlacing(void) { return 0; }
int lib32x_active(void) { return 0; }
