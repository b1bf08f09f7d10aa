// A frame's sound on its way to the output: thinned above 101 % game speed,
// stretched at 98 % or less, replaced by silence while muted when inactive, and
// queued in blocks of at most 2048 stereo frames. Samples are interleaved
// left/right i16; a count of frames means stereo pairs.
#pragma once
#include <cstdint>

constexpr int FRAME_AUDIO_BLOCK_FRAMES = 2048;
constexpr int FRAME_AUDIO_MAX_FRAMES = 4200;     // stretch and silence buffers
constexpr int FRAME_AUDIO_STRETCH_LIMIT = 1024;  // longer frames are not stretched

struct FrameAudioState {
    uint32_t speedup_frames;  // frames played above 101 %, never reset
    int16_t stretch[FRAME_AUDIO_MAX_FRAMES * 2];
    int16_t silence[FRAME_AUDIO_MAX_FRAMES * 2];
};

// The sound output as the frame runner sees it.
struct FrameAudioSink {
    int (*queued_blocks)(void *ctx);
    void (*write)(void *ctx, const int16_t *samples, int frames);
    void *ctx;
};

struct FrameAudioFrame {
    const int16_t *samples;
    int frames;
    int speed_percent;  // game speed
    int netplay;        // plain output, no speed rules
    int mute_inactive;  // Mute When Inactive applies now
};

// Stretches frames to out_frames by linear interpolation (truncated); the last
// input sample stands in for the one after it.
void frame_audio_stretch(const int16_t *in, int frames, int16_t *out, int out_frames);

// Picks what goes out for this frame: *out and the returned frame count, or 0
// when the frame's sound is dropped (thinning above 101 %).
int frame_audio_fit(FrameAudioState *s, const FrameAudioFrame *f, const int16_t **out);

// Writes frames to the sink in blocks of at most 2048. Returns blocks written.
int frame_audio_write_blocks(const FrameAudioSink *sink, const int16_t *samples, int frames);

// The frame's whole way out: nothing goes when the sound is off, the frame has
// no samples or buffered_frames or more blocks are already queued (the sound is
// dropped rather than waited for). Returns the stereo frames sent.
int frame_audio_send(FrameAudioState *s, const FrameAudioSink *sink, int sound_enabled, int buffered_frames,
                     const FrameAudioFrame *f);
