/*
 * Shapes 16-bit stereo blocks in two stages that share one global state record. The setters store
 * parameters there, and the next block picks them up. The tone stage works in place on floats,
 * carrying its bass filter, loudness gain and peaks from block to block. The stereo stage then
 * uses integer arithmetic to mix, widen and scale the result into the destination. Tone has to run
 * first, because its loudness and peak figures are meant to be taken before the master volume.
 */
#include "audio_effects.h"
#include "audio_output.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// The values are positional, so they must follow the field order of AudioEffects.
// audio_effects_defaults repeats the same list, and the two have to change together.
AudioEffects audio_effects = {100, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0, 0.0f, 1.0f, 0, 0, 0};

// Amount of low-passed signal added per bass level. Level 3 gives a = 1.2 and c = 1 / 1.6 = 0.625,
// so deep bass leaves at 0.625 * 2.2 = 1.375 times its level and treble at 0.625.
static const float effects_drive[4] = {0.0f, 0.35f, 0.7f, 1.2f};
static const int effects_crossfeed_weight[4] = {0, 40, 80, 120};
static const int effects_width_percent[4] = {50, 100, 150, 200};

static int effects_clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

static int effects_clamp_sample(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

void audio_effects_defaults(void)
{
    audio_effects = AudioEffects{100, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0, 0.0f, 1.0f, 0, 0, 0};
}

void audio_set_stereo_width(int percent) { audio_effects.stereo_width = effects_clamp_int(percent, 0, 300); }

int audio_crossfeed_weight(int level) { return effects_crossfeed_weight[effects_clamp_int(level, 0, 3)]; }

void audio_set_crossfeed(int level)
{
    audio_effects.crossfeed_weight = audio_crossfeed_weight(level);
    // The filters are not cleared here; the flag makes the next stereo block start them from zero,
    // so history from the old level does not leak into the new one.
    audio_effects.crossfeed_reset = 1;
}

void audio_set_effects(int bass_level, int normalize, int overdrive)
{
    audio_effects.overdrive_on = overdrive != 0;
    audio_effects.bass_level = effects_clamp_int(bass_level, 0, 3);
    audio_effects.normalize_on = normalize != 0;
    // Switching off forgets the learned loudness, so a later switch-on starts again from unity
    // gain.
    if (!audio_effects.normalize_on) {
        audio_effects.normalize_gain = 1.0f;
        audio_effects.normalize_level = 0.0f;
    }
}

void audio_take_peaks(int *left, int *right)
{
    // Either pointer may be null, yet both peaks are cleared, so reading one channel discards the
    // other's peak too.
    if (left) *left = audio_effects.peak_left;
    if (right) *right = audio_effects.peak_right;
    audio_effects.peak_left = 0;
    audio_effects.peak_right = 0;
}

int audio_stereo_width_percent(int setting)
{
    return setting >= 0 && setting <= 3 ? effects_width_percent[setting] : 100;
}

// Float to a 16-bit sample: truncation toward zero, then the clamp. Values far
// outside the int range are clamped before the conversion so it stays defined.
static int effects_to_sample(float x)
{
    // The negated comparison is also true for NaN, which becomes 0 instead of reaching an
    // undefined int conversion.
    if (!(x > -32769.0f)) return x != x ? 0 : -32768;
    if (x >= 32768.0f) return 32767;
    return effects_clamp_sample((int)x);
}

void audio_effects_apply_tone(int16_t *block, int frames)
{
    if (!block || frames <= 0) return;
    AudioEffects &fx = audio_effects;
    const float a = effects_drive[effects_clamp_int(fx.bass_level, 0, 3)];
    const float c = 1.0f / (1.0f + 0.5f * a);
    const int rate = audio_output.rate;
    float k = 1.0f;
    if (rate > 0) k = 1.0f - std::exp(-942.477795f / (float)rate);  // one pole near 150 Hz

    const float g0 = fx.normalize_gain;
    float g1 = g0;
    if (fx.normalize_on) {
        double sum = 0.0;
        for (int i = 0; i < 2 * frames; i++) sum += std::abs((int)block[i]);
        const float m = (float)(sum / (2.0 * frames));
        fx.normalize_level += (m - fx.normalize_level) * 0.012f;
        // At or below a level of 200 the gain is held, so near silence does not pump it up. Above
        // that, a level of 2500 gives a target of 2.0, and a gain of 1.0 moves 2 percent of the
        // way, to 1.02.
        if (fx.normalize_level > 200.0f) {
            float target = 5000.0f / fx.normalize_level;
            if (target > 2.2f) target = 2.2f;
            if (target < 0.6f) target = 0.6f;
            g1 = g0 + (target - g0) * 0.02f;
            fx.normalize_gain = g1;
        }
    }

    float lp_l = fx.bass_lp_left, lp_r = fx.bass_lp_right;
    int peak_l = fx.peak_left, peak_r = fx.peak_right;
    for (int i = 0; i < frames; i++) {
        float l = block[2 * i], r = block[2 * i + 1];
        // The gain slides from the previous block's value to the new one, since a jump at the
        // block edge could click.
        const float g = g0 + (g1 - g0) * (float)i / (float)frames;
        if (a > 0.0f) {
            lp_l += k * (l - lp_l);
            lp_r += k * (r - lp_r);
            l = c * (l + a * lp_l);
            r = c * (r + a * lp_r);
        }
        l *= g;
        r *= g;
        if (fx.normalize_on) {
            // Soft knee: above 28000 only a fifth of the excess passes.
            if (l > 28000.0f) l = 28000.0f + (l - 28000.0f) * 0.2f;
            else if (l < -28000.0f) l = (l + 28000.0f) * 0.2f - 28000.0f;
            if (r > 28000.0f) r = 28000.0f + (r - 28000.0f) * 0.2f;
            else if (r < -28000.0f) r = (r + 28000.0f) * 0.2f - 28000.0f;
        }
        if (fx.overdrive_on) {
            // tanh(2.2) is about 0.976, so dividing by it brings a full-scale input back to nearly
            // full scale. Louder input can still pass 32767, which the clamp below catches.
            l = std::tanh(2.2f * l / 32767.0f) * 32767.0f / 0.976f;
            r = std::tanh(2.2f * r / 32767.0f) * 32767.0f / 0.976f;
        }
        const int sl = effects_to_sample(l), sr = effects_to_sample(r);
        block[2 * i] = (int16_t)sl;
        block[2 * i + 1] = (int16_t)sr;
        if (std::abs(sl) > peak_l) peak_l = std::abs(sl);
        if (std::abs(sr) > peak_r) peak_r = std::abs(sr);
    }
    if (a > 0.0f) {
        fx.bass_lp_left = lp_l;
        fx.bass_lp_right = lp_r;
    }
    fx.peak_left = peak_l;
    fx.peak_right = peak_r;
}

void audio_effects_apply_stereo(const int16_t *src, int16_t *dst, int frames)
{
    if (!src || !dst || frames <= 0) return;
    AudioEffects &fx = audio_effects;
    // Volume as a fraction of 256: 100 gives 256, 50 gives 128.
    const int gain = effects_clamp_int(audio_output.volume, 0, 100) * 256 / 100;
    if (fx.crossfeed_reset) {
        fx.crossfeed_lp_left = 0;
        fx.crossfeed_lp_right = 0;
        fx.crossfeed_reset = 0;
    }

    int16_t work[AUDIO_BLOCK_FRAMES * 2];
    const int w = fx.crossfeed_weight;
    // A block longer than the work buffer skips the crossfeed instead of overrunning it.
    if (w != 0 && frames <= AUDIO_BLOCK_FRAMES) {
        // Headphone crossfeed: each ear hears a low-passed share of the other channel.
        int lp_l = fx.crossfeed_lp_left, lp_r = fx.crossfeed_lp_right;
        for (int i = 0; i < frames; i++) {
            const int l = src[2 * i], r = src[2 * i + 1];
            lp_l += ((l * 256 - lp_l) * 25) >> 8;
            lp_r += ((r * 256 - lp_r) * 25) >> 8;
            // Dividing by w + 256 keeps the level: with w = 80, a sample of 1000 and a filtered
            // opposite of 1000 give 336000 / 336 = 1000.
            work[2 * i] = (int16_t)effects_clamp_sample((l * 256 + w * (lp_r >> 8)) / (w + 256));
            work[2 * i + 1] = (int16_t)effects_clamp_sample((r * 256 + w * (lp_l >> 8)) / (w + 256));
        }
        fx.crossfeed_lp_left = lp_l;
        fx.crossfeed_lp_right = lp_r;
        src = work;
    }

    if (fx.stereo_width != 100) {
        const int width = fx.stereo_width;
        for (int i = 0; i < frames; i++) {
            const int l = src[2 * i], r = src[2 * i + 1];
            // At 200 percent, 3000 and 1000 have mid 2000 and side 1000, giving 4000 and 0. A
            // width of 100 bypasses this, because halving loses odd bits: 5 and 2 would come back
            // as 4 and 2.
            const int mid = (l + r) / 2, side = (l - r) / 2;
            const int s = side * width / 100;
            dst[2 * i] = (int16_t)effects_clamp_sample(((mid + s) * gain) >> 8);
            dst[2 * i + 1] = (int16_t)effects_clamp_sample(((mid - s) * gain) >> 8);
        }
    } else if (gain == 256) {
        if (dst != src) std::memmove(dst, src, (size_t)frames * 4);
    } else {
        // The gain is below 256 here, so the result cannot leave the 16-bit range and needs no
        // clamp.
        for (int i = 0; i < 2 * frames; i++) dst[i] = (int16_t)((src[i] * gain) >> 8);
    }
}
