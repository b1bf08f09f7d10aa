// What the tests make the shell answer to the line drawing.
#pragma once

struct FrameShellFake {
    int deinterlacing;  // the [video] deinterlacing setting
    int lib32x;         // a 32X game runs
};

extern FrameShellFake frame_shell_fake;
