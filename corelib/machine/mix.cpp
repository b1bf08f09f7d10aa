// The fold of the 32-bit mix into 16 bits, the 44.1 kHz adding helpers and the polyphase
// FIR resampler.
#include "mix.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Brings sound of different formats and rates together. The adding helpers accumulate 16-bit
// sources in a 32-bit buffer, and the fold adds that buffer to what the 16-bit output already
// holds, filters the sum and writes it back. The fold's filters live in these two globals between
// calls, so consecutive blocks join without a click; mix_reset must set their coefficient first.
// The resampler likewise keeps its phase and its last input frames in its own struct, and pulls
// new input through a callback when an output needs it.
MixFilterState lfi2, rfi2;

static constexpr double kPi = 3.14159265358979323846;

static inline int16_t fold_one(MixFilterState &f, int16_t out, int32_t mix)
{
    const int64_t x = (int64_t)out + mix;
    // Moves the low-pass by coef / 4,096 of its distance to the input. The state has 12 fraction
    // bits, so slow changes are not lost to rounding.
    f.lowpass += (int64_t)f.coef * (x - (f.lowpass >> 12));
    // The DC level follows 1/512 of the way per sample, and subtracting it removes a constant
    // offset.
    f.dc += (f.lowpass - f.dc) >> 9;
    const int64_t d = f.lowpass - f.dc;
    // The output is 7/8 of the signal, which leaves headroom: 8000 becomes 8000 - 1000 = 7000.
    const int64_t y = (d >> 12) - (d >> 15);
    return (int16_t)(y > 32767 ? 32767 : y < -32768 ? -32768 : y);
}

void mix_32_to_16_stereo(int16_t *out, const int32_t *mix, int count)
{
    // The loop works on copies; the globals are stored once the block is done.
    MixFilterState l = lfi2, r = rfi2;
    for (int i = 0; i < count; i++) {
        out[2 * i] = fold_one(l, out[2 * i], mix[2 * i]);
        out[2 * i + 1] = fold_one(r, out[2 * i + 1], mix[2 * i + 1]);
    }
    lfi2 = l;
    rfi2 = r;
}

void mix_32_to_16_mono(int16_t *out, const int32_t *mix, int count)
{
    // Mono uses the left filter and leaves the right one as it was.
    MixFilterState l = lfi2;
    for (int i = 0; i < count; i++) out[i] = fold_one(l, out[i], mix[i]);
    lfi2 = l;
}

int mix_reset(int alpha)
{
    // alpha is the part of the old value kept, in 1/65,536: 0 gives 4,096, and 0xC000 gives 1,024,
    // a quarter of the way per sample.
    const int coef = (0x10000 - alpha) >> 4;
    lfi2 = rfi2 = MixFilterState{coef, 0, 0};
    return coef;
}

void mix_16h_to_32(int32_t *dest, const int16_t *src, int count)
{
    // Adds at 5/8 level, so 800 adds 500. Here count is in words, not in stereo pairs.
    for (int i = 0; i < count; i++) dest[i] += (src[i] * 5) >> 3;
}

// Every (stride / 2)-th source pair into count destination words.
static void add_pairs(int32_t *dest, const int16_t *src, int count, int stride)
{
    for (int i = 0; i < count / 2; i++) {
        dest[2 * i] += (src[stride * i] * 5) >> 3;
        dest[2 * i + 1] += (src[stride * i + 1] * 5) >> 3;
    }
}

// Stride 4 takes every second pair, which halves the rate; the s2 form below takes every fourth.
// Skipped pairs are dropped, not averaged.
void mix_16h_to_32_s1(int32_t *dest, const int16_t *src, int count) { add_pairs(dest, src, count, 4); }

void mix_16h_to_32_s2(int32_t *dest, const int16_t *src, int count) { add_pairs(dest, src, count, 8); }

void mix_16h_to_32_resample_stereo(int32_t *dest, const int16_t *src, uint32_t count, uint32_t step)
{
    uint32_t pos = 0;
    for (uint32_t i = 0; i < count; i++, pos += step) {
        // pos is 16.16 and the fraction is cut off, without interpolation: a step of 0x18000 reads
        // pairs 0, 1, 3, 4.
        const int32_t j = (int32_t)pos >> 16;
        dest[2 * i] += (src[2 * j] * 5) >> 3;
        dest[2 * i + 1] += (src[2 * j + 1] * 5) >> 3;
    }
}

void mix_16h_to_32_resample_mono(int32_t *dest, const int16_t *src, uint32_t count, uint32_t step)
{
    uint32_t pos = 0;
    for (uint32_t i = 0; i < count; i++, pos += step) {
        const int32_t j = (int32_t)pos >> 16;
        // Each side counts 5/16, so the sum is 5/8 of their average: 800 and 400 give 250 + 125 =
        // 375.
        dest[i] += ((src[2 * j] * 5) >> 4) + ((src[2 * j + 1] * 5) >> 4);
    }
}

// The resampler ---------------------------------------------------------------------------
static double bessel_i0(double z)
{
    double sum = 0, term = 1;  // (z / 2)^k / k!
    for (int k = 0; k < 18; k++) {
        // Each term comes from the one before, so no factorial is computed.
        if (k > 0) term *= (z / 2) / k;
        sum += term * term;
    }
    return sum;
}

Resampler *resampler_new(int taps, int interp, int decim, double cutoff, double beta, int max_out, int stereo)
{
    if (taps <= 0 || interp <= 0 || decim <= 0 || max_out <= 0) return nullptr;
    Resampler *r = (Resampler *)std::calloc(1, sizeof(Resampler));
    if (!r) return nullptr;
    // When the rate goes down, the cutoff falls to suit the output and the filter grows by the
    // same ratio: 8 taps at 24/29 become 9.
    if (interp < decim) {
        cutoff = cutoff * interp / decim;
        taps = (int)((unsigned)taps * (unsigned)decim / (unsigned)interp);
    }
    r->stereo = stereo ? 1 : 0;
    r->taps = taps;
    r->interp = interp;
    r->decim = decim;
    r->step_int = decim / interp;
    r->interp_inv = (uint32_t)(0x100000000ull / (uint32_t)interp);
    const int n = taps * interp;
    r->filter = (int16_t *)std::calloc((size_t)n, sizeof(int16_t));
    // Counted in frames; room for the input that max_out outputs use, with a margin.
    r->buffer_size = decim + (int)((int64_t)max_out * decim / interp) + 1;
    r->buffer = (int32_t *)std::calloc((size_t)r->buffer_size << r->stereo, sizeof(int32_t));
    // resampler_free copes with a half-built resampler, because calloc left the missing pointers
    // null.
    if (!r->filter || !r->buffer) {
        resampler_free(r);
        return nullptr;
    }
    const double norm = 1.0 / bessel_i0(beta);
    for (int i = 0; i < n; i++) {
        const double x = 2.0 * i / n - 1.0;
        const double a = taps * 0.5 * x * kPi * cutoff;
        // At the centre sin(a) / a would divide by zero, so its limit of 1 is used.
        const double sinc = std::fabs(a) < 1e-5 ? cutoff : std::sin(a) / a * cutoff;
        const double w = bessel_i0(beta * std::sqrt(1.0 - x * x));
        // Splits one long Kaiser-windowed filter into phases, with a phase's taps side by side.
        // With interp 24 and 9 taps, point 50 is tap 2 of phase 2, at index 20.
        r->filter[(i % interp) * taps + i / interp] = (int16_t)(int32_t)(sinc * w * norm * 32767 + 0.5);
    }
    return r;
}

// Input frames that count outputs advance over from the present phase.
static int frames_needed(const Resampler *r, int count)
{
    // The division rounds up. At 2/3 from phase 0 one output advances 2 frames, and the next, from
    // phase 1, advances 1.
    const int64_t x = (int64_t)r->decim * count + r->interp - r->phase;
    return (int)((x - 1) / r->interp);
}

static void update_block(Resampler *r, int32_t *out, int count, ResamplerSource source)
{
    const int n = frames_needed(r, count);
    const int st = r->stereo;
    // Too little room at the end: the taps frames still needed as history move to the front. The
    // caller has made sure that the new ones then fit.
    if (r->buffer_pos + n + r->taps >= r->buffer_size) {
        std::memmove(r->buffer, r->buffer + ((size_t)r->buffer_pos << st), ((size_t)r->taps << st) * sizeof(int32_t));
        r->buffer_pos = 0;
    }
    if (n > 0) source(r->buffer + ((size_t)(r->buffer_pos + r->taps) << st), n, st);
    // Zero or negative, so the phase counts down; falling below 0 means that one more input frame
    // is used up.
    const int adv = r->step_int * r->interp - r->decim;
    for (int k = 0; k < count; k++) {
        const int16_t *f = r->filter + r->phase * r->taps;
        const int32_t *in = r->buffer + ((size_t)r->buffer_pos << st);
        if (st) {
            int64_t sl = 0, sr = 0;
            for (int j = 0; j < r->taps; j++) {
                sl += (int64_t)f[j] * in[2 * j];
                sr += (int64_t)f[j] * in[2 * j + 1];
            }
            // Coefficients are scaled by 32767, so 15 bits come off again.
            out[2 * k] = (int32_t)(sl >> 15);
            out[2 * k + 1] = (int32_t)(sr >> 15);
        } else {
            int64_t s = 0;
            for (int j = 0; j < r->taps; j++) s += (int64_t)f[j] * in[j];
            out[k] = (int32_t)(s >> 15);
        }
        r->phase += adv;
        r->buffer_pos += r->step_int;
        if (r->phase < 0) {
            r->phase += r->interp;
            r->buffer_pos++;
        }
    }
}

void resampler_update(Resampler *r, int32_t *out, int count, ResamplerSource source)
{
    // A request longer than the buffer holds is made in parts.
    while (count > 0) {
        // Halved until its input fits. Phase and position carry over, so the parts join like one
        // request.
        int part = count;
        while (part > 1 && frames_needed(r, part) + r->taps >= r->buffer_size) part /= 2;
        if (frames_needed(r, part) + r->taps >= r->buffer_size) {
            // A buffer too small for one output: silence rather than a write past it.
            std::memset(out, 0, sizeof(int32_t) * ((size_t)count << r->stereo));
            return;
        }
        update_block(r, out, part, source);
        out += (size_t)part << r->stereo;
        count -= part;
    }
}

void resampler_free(Resampler *r)
{
    if (!r) return;
    std::free(r->filter);
    std::free(r->buffer);
    std::free(r);
}
