// The frame's sound: band-limited buffers, their rates, and the final stereo mix.
#pragma once

#include <cstdint>

#include "base/machine_globals.h"

enum : int32_t {
    CORE_AUDIO_MIN_RATE = 8000,
    CORE_AUDIO_MAX_RATE = 192000,
};

// 0, or -1 when the rate is out of range or a buffer cannot be created (none is kept).
int core_audio_init(int32_t rate, double fps);
void core_audio_set_rates(int32_t rate, double fps);
void core_audio_update_equalizer(void);
void core_audio_reset(void);
void core_audio_free(void);

// Ends the frame's sound and writes at most capacity stereo frames (left, right) to out;
// returns the number written. Samples beyond capacity stay buffered for the next frame.
int32_t core_audio_mix_frame(int16_t *out, int32_t capacity);

// Run-ahead's copies of the FM and PSG, Mega CD PCM and CD audio buffers: 1 when every
// buffer that exists can be copied (none while a cartridge add-on buffer exists); the
// copy; and putting it back, which leaves alone a buffer resized since and returns 1 when
// the FM and PSG buffer was put back.
int core_audio_can_snapshot(void);
void core_audio_snapshot(void);
int core_audio_restore_snapshot(void);
