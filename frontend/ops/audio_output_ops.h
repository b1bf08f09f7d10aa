// The sound output: its queue of blocks, writing, flushing, a lost or stalled device
// and reopening it, the output rate and the output effects. Absent: no device.
// The program binds it in sound_output.cpp.
#pragma once
#include <cstdint>

struct AudioOutputOps {
    int (*queued_blocks)(void);
    void (*write)(const int16_t *sound, int frames);  // interleaved stereo
    void (*flush)(void);
    int (*device_lost)(void);
    int (*device_stalled)(void);  // blocks stopped finishing
    int (*reopen)(void);          // 1 when the device opened again
    void (*reconfigure)(void);    // opened, closed or reopened for the game's rate
    void (*effects_apply)(void);  // the settings' effects handed to the output
    int (*rate)(void);            // the open device's rate; 0 with none
};
extern AudioOutputOps audio_output_ops;
void audio_output_ops_reset(void);
void audio_output_ops_bind(void);
