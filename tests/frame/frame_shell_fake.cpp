// The shell's game and display answers, set by the tests.
#include "frame_shell_fake.h"

#include "frame_loops.h"

int32_t game_running;
FrameShellFake frame_shell_fake;

int shell_deinterlacing(void) { return frame_shell_fake.deinterlacing; }
int lib32x_active(void) { return frame_shell_fake.lib32x; }
