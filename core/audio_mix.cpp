// Frame sound mix: merges the band-limited buffers into interleaved 16-bit stereo,
// then the output filter and the mono fold.
#include "audio_mix.h"

#include <cstring>
#include <new>

#include "cartridge/cart_entry.h"
#include "cartridge/mp3_cart.h"
#include "cd_hw/cd_drive.h"
#include "cd_hw/megacd_pcm.h"
#include "config.h"
#include "host.h"
#include "machine.h"
#include "sound_chips/bandbuf.h"
#include "sound_chips/equalizer.h"

namespace {

// Carries a frame's sound from the buffers in core_audio_state to finished samples: the chips run,
// the other sources are brought level, everything is mixed, then filtered and folded. Which slots
// are non-null decides which sources take part. Initialisation comes first, because the later
// calls work on the buffers and sample rate it sets. The snapshot half keeps deep copies of the
// first three slots, so that run-ahead can put their contents back.
int16_t lowpass_last[2];
Equalizer3Band equalizer[2];

enum : uint32_t {
    MCLOCKS_PER_FRAME_NTSC = 262 * MCLOCKS_PER_LINE,  // 896,040
    MCLOCKS_PER_FRAME_PAL = 313 * MCLOCKS_PER_LINE,   // 1,070,460
};

// The range tests come before the cast because converting a double outside the range of int16_t is
// undefined. 40000.7 gives 32767 and -1.9 gives -1.
int16_t clamp16(double v)
{
    // Truncate toward zero, then saturate.
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return (int16_t)v;
}

void free_buffers(void)
{
    // Iterating by reference lets the null reach the array, so a second call destroys nothing
    // twice. Slot 3 goes too, although the cartridge hardware creates it.
    for (BandLimitedBuffer *&b : core_audio_state.buffers) {
        if (b) bandbuf_destroy(b);
        b = nullptr;
    }
}

void clear_buffers(void)
{
    for (BandLimitedBuffer *b : core_audio_state.buffers)
        if (b) bandbuf_clear(b);
    lowpass_last[0] = lowpass_last[1] = 0;
}

}  // namespace

int core_audio_init(int32_t rate, double fps)
{
    free_buffers();
    std::memset(&core_audio_state, 0, sizeof core_audio_state);
    // The old buffers are already gone at this point, so a refused rate leaves every slot null and
    // enabled at 0.
    if (rate < CORE_AUDIO_MIN_RATE || rate > CORE_AUDIO_MAX_RATE || fps < 0) return -1;
    CoreAudioState &s = core_audio_state;
    s.buffers[0] = bandbuf_create(rate / 10);
    if (!s.buffers[0]) return -1;
    if (console_model == MODEL_MEGA_CD) {
        s.buffers[1] = bandbuf_create(rate / 10);
        s.buffers[2] = bandbuf_create(rate / 10);
        if (!s.buffers[1] || !s.buffers[2]) {
            free_buffers();
            return -1;
        }
    }
    // The rates go in before the equaliser is set up, because its set-up reads the sample_rate
    // stored here.
    core_audio_set_rates(rate, fps);
    s.enabled = 1;
    clear_buffers();
    core_audio_update_equalizer();
    return 0;
}

void core_audio_set_rates(int32_t rate, double fps)
{
    CoreAudioState &s = core_audio_state;
    // With a frame rate the sound follows the speed the frames are really run at.
    double clock = system_clock_hz;
    // NTSC at 60 fps gives 896,040 * 60 = 53,762,400 Hz instead of 53,693,175, about 0.13% faster.
    // The PCM clock below is scaled by the same ratio to keep step.
    if (fps != 0) clock = (double)(pal_mode ? MCLOCKS_PER_FRAME_PAL : MCLOCKS_PER_FRAME_NTSC) * fps;
    if (s.buffers[0]) bandbuf_set_rates(s.buffers[0], clock, rate);
    if (s.buffers[1] && s.buffers[2]) {
        megacd_pcm_init(clock / system_clock_hz * 50000000.0, rate);
        cd_drive_set_audio_rate(rate);
    }
    if (s.buffers[3]) mp3_cart_set_rate(rate);
    s.frame_rate = fps;
    s.sample_rate = rate;
}

void core_audio_update_equalizer(void)
{
    const CoreConfig &c = core_config;
    for (Equalizer3Band &eq : equalizer) {
        equalizer_init(&eq, c.eq_low_freq, c.eq_high_freq, core_audio_state.sample_rate);
        eq.lg = c.eq_low_gain / 100.0;
        eq.mg = c.eq_mid_gain / 100.0;
        eq.hg = c.eq_high_gain / 100.0;
    }
}

void core_audio_reset(void)
{
    clear_buffers();
    core_audio_update_equalizer();
}

void core_audio_free(void)
{
    free_buffers();
    core_audio_state.enabled = 0;
}

int32_t core_audio_mix_frame(int16_t *out, int32_t capacity)
{
    CoreAudioState &s = core_audio_state;
    // The chips run before any check, so they advance even when nothing can be written.
    int32_t n = runahead_run_sound_chips(line_start_cycle);
    if (!s.buffers[0] || !out || capacity <= 0 || n <= 0) return 0;
    // Clamped before the other sources are updated, so they are asked for no more frames than out
    // can hold.
    if (n > capacity) n = capacity;

    BandLimitedBuffer *const *extra = &s.buffers[1];
    if (s.buffers[1] && s.buffers[2]) {
        megacd_pcm_update(n);
        cd_drive_update_audio(n);
        if (s.buffers[3]) {
            addon_audio_update(n);
            n = bandbuf_mix_stereo(s.buffers[0], extra, 3, out, n);
        } else {
            n = bandbuf_mix_stereo(s.buffers[0], extra, 2, out, n);
        }
    } else if (s.buffers[3]) {
        addon_audio_update(n);
        n = bandbuf_mix_stereo(s.buffers[0], &s.buffers[3], 1, out, n);
    } else {
        n = bandbuf_read_stereo(s.buffers[0], out, n);
    }
    if (n < 0) n = 0;

    const CoreConfig &c = core_config;
    if (c.low_pass_filter & 1) {
        int64_t f = c.lowpass_factor;
        for (int32_t i = 0; i < n * 2; i++) {
            int16_t &last = lowpass_last[i & 1];
            // With the default factor 39321 and last at 0, inputs of 1000 give 400, then 640,
            // closing in on 1000. Left and right keep separate histories, which carry over to the
            // next frame.
            last = (int16_t)((out[i] * (65536 - f) + f * last) >> 16);
            out[i] = last;
        }
    } else if (c.low_pass_filter & 2) {
        // Gains above 100 percent can push a sample past 16 bits, so the result saturates instead
        // of wrapping.
        for (int32_t i = 0; i < n * 2; i++) out[i] = clamp16(equalizer_process(&equalizer[i & 1], out[i]));
    }
    if (c.mono) {
        for (int32_t i = 0; i < n * 2; i += 2) {
            int16_t m = (int16_t)((out[i] + out[i + 1]) / 2);
            out[i] = out[i + 1] = m;
        }
    }
    return n;
}

// ---- Run-ahead's copies of the buffers -------------------------------------------------

namespace {

struct BufferSnapshot {
    int taken;
    uint64_t offset;
    int32_t integrator_left, integrator_right;
    int32_t *left;
    int32_t *right;
    int32_t capacity;  // entries the copies hold; only grows
};
BufferSnapshot snapshots[3];

bool buffer_fits(const BandLimitedBuffer *b)
{
    return b && b->size >= 65 && b->size <= 16383 && b->factor != 0 && b->left && b->right;
}

}  // namespace

int core_audio_can_snapshot(void)
{
    if (!core_audio_state.buffers[0] || core_audio_state.buffers[3]) return 0;
    for (int i = 0; i < 3; i++) {
        const BandLimitedBuffer *b = core_audio_state.buffers[i];
        if (b && !buffer_fits(b)) return 0;
    }
    return 1;
}

void core_audio_snapshot(void)
{
    for (int i = 0; i < 3; i++) {
        BufferSnapshot &s = snapshots[i];
        // Cleared first, so a slot that is missing or cannot be copied never offers an older copy
        // to the restore.
        s.taken = 0;
        const BandLimitedBuffer *b = core_audio_state.buffers[i];
        if (!buffer_fits(b)) continue;
        int32_t entries = b->size + 18;
        if (s.capacity < entries) {
            delete[] s.left;
            delete[] s.right;
            s.left = new (std::nothrow) int32_t[entries];
            s.right = new (std::nothrow) int32_t[entries];
            // One failed allocation makes the capacity 0, so the next call frees whichever array
            // did succeed and tries again.
            s.capacity = s.left && s.right ? entries : 0;
            if (!s.capacity) continue;
        }
        s.offset = b->offset;
        s.integrator_left = b->integrator_left;
        s.integrator_right = b->integrator_right;
        std::memcpy(s.left, b->left, (size_t)entries * 4);
        std::memcpy(s.right, b->right, (size_t)entries * 4);
        s.taken = 1;
    }
}

// Works slot by slot and leaves taken set, so one snapshot can be put back more than once. A
// skipped PCM or CD slot does not show in the result.
int core_audio_restore_snapshot(void)
{
    int main_restored = 0;
    for (int i = 0; i < 3; i++) {
        BufferSnapshot &s = snapshots[i];
        BandLimitedBuffer *b = core_audio_state.buffers[i];
        // Copies made for more entries than the buffer now has are not used.
        if (!s.taken || !buffer_fits(b) || s.capacity != b->size + 18) continue;
        b->offset = s.offset;
        b->integrator_left = s.integrator_left;
        b->integrator_right = s.integrator_right;
        std::memcpy(b->left, s.left, (size_t)s.capacity * 4);
        std::memcpy(b->right, s.right, (size_t)s.capacity * 4);
        if (i == 0) main_restored = 1;
    }
    return main_restored;
}
