/*
 * Fits a frame of 16-bit stereo sound to the running speed and writes it to a sink in blocks.
 * frame_audio_send first drops the frame if the sink has enough queued; otherwise frame_audio_fit
 * skips, stretches or silences it. The result may point into the state's buffers, so it must be
 * used before the next call.
 */
#include "frame_audio.h"

#include <cmath>
#include <cstring>

// Interpolates linearly: 2 frames made into 4 are read at 0, 0.5, 1 and 1.5, and the last position
// repeats the final frame, having no next one.
void frame_audio_stretch(const int16_t *in, int frames, int16_t *out, int out_frames)
{
    if (frames <= 0 || out_frames <= 0) return;
    for (int j = 0; j < out_frames; j++) {
        double p = (double)j * frames / out_frames;
        int i = (int)p;
        if (i > frames - 1) i = frames - 1;
        int next = i + 1 < frames ? i + 1 : i;
        double t = p - i;
        for (int ch = 0; ch < 2; ch++) {
            int a = in[i * 2 + ch];
            int b = in[next * 2 + ch];
            out[j * 2 + ch] = (int16_t)(int)(a + (b - a) * t);
        }
    }
}

int frame_audio_fit(FrameAudioState *s, const FrameAudioFrame *f, const int16_t **out)
{
    const int16_t *buf = f->samples;
    int frames = f->frames;
    int speed = f->speed_percent;

    if (!f->netplay && speed > 101) {
        // Above full speed only every k-th frame is heard: 150 and 200 % every
        // second, 300 % every third.
        s->speedup_frames++;
        // Rounds to the nearest whole: 120 % gives 1, so every frame is still heard.
        uint32_t k = (uint32_t)(speed / 100.0 + 0.5);
        if (k > 1 && s->speedup_frames % k != 0) {
            *out = nullptr;
            return 0;
        }
    } else if (!f->netplay && speed > 0 && speed <= 98 && frames <= FRAME_AUDIO_STRETCH_LIMIT) {
        // At 50 % 800 frames become 1600, unless the cap is lower.
        int n = (int)std::lround(100.0 * frames / speed);
        if (n > FRAME_AUDIO_MAX_FRAMES) n = FRAME_AUDIO_MAX_FRAMES;
        frame_audio_stretch(buf, frames, s->stretch, n);
        buf = s->stretch;
        frames = n;
    }

    // Silence replaces the samples after stretching, so the sink still gets the same number of
    // frames.
    if (f->mute_inactive && frames <= FRAME_AUDIO_MAX_FRAMES) {
        std::memset(s->silence, 0, sizeof(int16_t) * 2 * (size_t)frames);
        buf = s->silence;
    }
    *out = buf;
    return frames;
}

int frame_audio_write_blocks(const FrameAudioSink *sink, const int16_t *samples, int frames)
{
    int blocks = 0;
    while (frames > 0) {
        int n = frames < FRAME_AUDIO_BLOCK_FRAMES ? frames : FRAME_AUDIO_BLOCK_FRAMES;
        sink->write(sink->ctx, samples, n);
        samples += n * 2;
        frames -= n;
        blocks++;
    }
    return blocks;
}

int frame_audio_send(FrameAudioState *s, const FrameAudioSink *sink, int sound_enabled, int buffered_frames,
                     const FrameAudioFrame *f)
{
    if (!sound_enabled || f->frames <= 0 || !f->samples) return 0;
    if (sink->queued_blocks(sink->ctx) >= buffered_frames) return 0;
    const int16_t *out = nullptr;
    int frames = frame_audio_fit(s, f, &out);
    if (frames <= 0 || !out) return 0;
    frame_audio_write_blocks(sink, out, frames);
    return frames;
}
