// The recorders of pictures and sound (video, WAV, animated GIF): whether one runs,
// the frame's sound fed to it and stopping it. Absent: nothing records. The recorder
// binds it (program/recorder_command.cpp).
#pragma once
#include <cstdint>

struct RecorderOps {
    int (*active)(void);
    int (*gif)(void);         // an animated GIF is being recorded
    double (*seconds)(void);  // of the running recording
    void (*feed)(const int16_t *sound, int frames);
    void (*stop)(void);        // the file is finished before it returns
    void (*stop_async)(void);  // the file is finished behind it
};
extern RecorderOps recorder_ops;
void recorder_ops_reset(void);
