// Building an NTSC table: the luma and chroma kernels, the gamma and decoder of the preset,
// then per colour and pixel phase the words of its contribution, and the correction that
// makes a flat area add up to the colour.
#include "ntsc_build.h"

#include <cmath>

namespace {

// Turns picture settings into words that a line blitter can simply add up. Each call fills its own
// Derived on the stack, so no state outlives it. ntsc_build derives once and hands the result to
// build_entry for every colour index; ntsc_flat_colour derives the same way and stops at the
// packed colour, which is the sum the correction aims for. Gamma comes before the colour matrix,
// and the correction last, as it needs the finished words.
constexpr double PI = 3.14159265358979323846;
constexpr uint32_t WORD_BIAS = 0x40100400u;  // 512 in each channel field
constexpr int MAX_COPIES = 7;

// The array sizes bound a variant: 16 gamma levels allow at most 4 bits a channel, and kernel
// takes at most MAX_COPIES copies.
struct Derived {
    double brightness, contrast, artifacts, fringing;
    double gamma[16];
    double decoder[6];
    double kernel[NTSC_KERNEL_PAIR * MAX_COPIES];
};

// Catches a division by a zero sum, whose infinity or NaN could not be converted to int later.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

void make_kernels(const NtscVariant &v, const NtscSetup &s, double *out)
{
    double pair[NTSC_KERNEL_PAIR];
    double *chroma = pair, *luma = pair + NTSC_KERNEL_TAPS;

    // Luma: a band-limited step, its sharpness set by the rolloff and its width by the
    // resolution, under a Blackman window.
    double rolloff = 1 + s.sharpness * 0.032;
    // The tap is the closed form of a sum of 32 cosines, the k-th weighted by rolloff to the power
    // k. At x = 0 with rolloff 1 that form is 0/0, hence the constant.
    double p = std::pow(rolloff, 32);
    double step = ((s.resolution + 1) * (s.resolution + 1) + 1) * v.luma_angle;
    double sum = 0;
    for (int i = 0; i < NTSC_KERNEL_TAPS; i++) {
        int x = i - 16;
        double tap;
        if (x == 0 && p >= 0.981 && p <= 1.056) {
            tap = 32;  // the formula is unstable there
        } else {
            double a = x * step;
            double rc = rolloff * std::cos(a);
            double num = 1 - rc - p * std::cos(32 * a) + p * rolloff * std::cos(31 * a);
            double den = 1 - 2 * rc + rolloff * rolloff;
            tap = num / den - 0.5;
        }
        // The window is 1 at the middle tap and falls to 0 at taps 0 and 32.
        tap *= 0.42 - 0.5 * std::cos(i * PI / 16) + 0.08 * std::cos(i * PI / 8);
        luma[i] = tap;
        sum += tap;
    }
    for (int i = 0; i < NTSC_KERNEL_TAPS; i++) luma[i] = finite_or_zero(luma[i] / sum);

    // Chroma: a Gaussian whose width is the bleed; even and odd taps each sum to 1.
    double c = s.bleed;
    // Negative bleed narrows the curve steeply: -1 gives g = -0.96875, against -0.03125 at 0.
    if (s.bleed < 0) c = std::pow(s.bleed, 8) * -46.153847;
    double g = c * 0.0203125 - 0.03125;
    double even = 0, odd = 0;
    for (int i = 0; i < NTSC_KERNEL_TAPS; i++) {
        int x = i - 16;
        chroma[i] = std::exp(x * x * g);
        (i & 1 ? odd : even) += chroma[i];
    }
    for (int i = 0; i < NTSC_KERNEL_TAPS; i++) chroma[i] = finite_or_zero(chroma[i] / (i & 1 ? odd : even));

    if (v.kernel_copies == 1) {
        for (int j = 0; j < NTSC_KERNEL_PAIR; j++) out[j] = pair[j];
        return;
    }
    // Rescale: each copy is the pair shifted by a further eighth of a pixel.
    double weight = 1;
    for (int copy = 0; copy < v.kernel_copies; copy++) {
        // Weights run from 0.875 down to 0.125, and what a value loses is carried into the next
        // one. In the second copy a value is 0.75 of its own plus 0.25 of the one before.
        weight -= 0.125;
        double carry = 0;
        for (int j = 0; j < NTSC_KERNEL_PAIR; j++) {
            double value = pair[j];
            out[copy * NTSC_KERNEL_PAIR + j] = value * weight + carry;
            carry = value - value * weight;
        }
    }
}

void derive(const NtscVariant &v, const NtscSetup &s, Derived *d)
{
    // The extra 0.5 makes the later cast to int round instead of truncate.
    d->brightness = s.brightness * 128 + 512.5;
    d->contrast = s.contrast * 128 + 256;
    // A setting of -1 gives 0, 0 gives the mid value, and only positive settings use the scale:
    // with mid 0.4 and scale 0.8, 1 gives 0.72.
    d->artifacts =
        (s.artifacts > 0 ? s.artifacts * v.artifacts_scale : s.artifacts) * v.artifacts_mid + v.artifacts_mid;
    d->fringing = (s.fringing > 0 ? s.fringing * v.fringing_scale : s.fringing) * v.fringing_mid + v.fringing_mid;

    int levels = 1 << v.channel_bits;
    double exponent = 1.1333 - s.gamma * 0.5;
    for (int i = 0; i < levels; i++)
        d->gamma[i] = std::pow((double)i / (levels - 1), exponent) * d->contrast + d->brightness;

    // Hue 1 is half a turn; saturation -1 zeroes the matrix and leaves grey.
    double angle = s.hue * PI;
    double sn = std::sin(angle) * (s.saturation + 1), cs = std::cos(angle) * (s.saturation + 1);
    static const double iq[3][2] = {{0.956, 0.621}, {-0.272, -0.647}, {-1.105, 1.702}};
    for (int k = 0; k < 3; k++) {
        d->decoder[2 * k] = iq[k][0] * cs - iq[k][1] * sn;
        d->decoder[2 * k + 1] = iq[k][0] * sn + iq[k][1] * cs;
    }
    make_kernels(v, s, d->kernel);
}

struct Yiq {
    double y, i, q;
};

Yiq colour_yiq(const NtscVariant &v, const Derived &d, int n)
{
    // Red sits in the lowest bits of the index, blue in the highest.
    int mask = (1 << v.channel_bits) - 1;
    double r = d.gamma[n & mask];
    double g = d.gamma[(n >> v.channel_bits) & mask];
    double b = d.gamma[(n >> (2 * v.channel_bits)) & mask];
    return Yiq{0.299 * r + 0.587 * g + 0.114 * b, 0.596 * r - 0.275 * g - 0.321 * b, 0.212 * r - 0.523 * g + 0.311 * b};
}

// Fields are 10 bits wide and adjacent, so a channel outside 0 to 1023 spills into its neighbour.
uint32_t pack(int r, int g, int b) { return (uint32_t)r << 21 | (uint32_t)g << 11 | (uint32_t)b << 1; }

uint32_t packed_colour(const Derived &d, const Yiq &c)
{
    const double *k = d.decoder;
    return pack((int)(c.y + k[0] * c.i + k[1] * c.q), (int)(c.y + k[2] * c.i + k[3] * c.q),
                (int)(c.y + k[4] * c.i + k[5] * c.q));
}

void build_entry(const NtscVariant &v, const Derived &d, int n, uint32_t *entry)
{
    Yiq c = colour_yiq(v, d, n);
    // The offset comes off so that the kernels scale only the signal; it returns with the luma
    // sum.
    double y = c.y - 512.5;
    const double *dec = d.decoder;
    int seventh = (v.kernel_copies - 1) * NTSC_KERNEL_PAIR;
    uint32_t *out = entry;
    for (int p = 0; p < v.phase_count; p++) {
        const NtscPhase &ph = v.phases[p];
        const double *k = ph.k;
        // Luma leaks into chroma here, and chroma into luma through f below. The sign flips
        // between the first and last two samples, and again with negate.
        double yy = y * d.fringing * ph.negate;
        double ic0 = (c.i + yy) * k[0], qc1 = (c.q + yy) * k[1];
        double ic2 = (c.i - yy) * k[2], qc3 = (c.q - yy) * k[3];
        double f = d.artifacts * ph.negate;
        double yc0 = (y + c.i * f) * k[0], yc1 = (y + c.q * f) * k[1];
        double yc2 = (y - c.i * f) * k[2], yc3 = (y - c.q * f) * k[3];
        int at = ph.kernel_offset;
        for (int w = 0; w < v.words_per_phase; w++) {
            const double *K = d.kernel + at;
            double i = K[0] * ic0 + K[2] * ic2;
            double q = K[1] * qc1 + K[3] * qc3;
            double luma = K[33] * yc0 + K[34] * yc1 + K[35] * yc2 + K[36] * yc3 + 512.5;
            // With seven copies, seventh is 396, the start of the last one: an offset of 353 moves
            // to 418, then 20, then 85. Seven words thus step over eight kernel values.
            if (v.kernel_copies == 1) at -= 1;
            else if (at < seventh) at += 65;  // the next copy, one value on
            else at -= 398;                   // back to the first copy, two values on
            *out++ = pack((int)(luma + dec[0] * i + dec[1] * q), (int)(luma + dec[2] * i + dec[3] * q),
                          (int)(luma + dec[4] * i + dec[5] * q)) -
                     WORD_BIAS;
        }
    }
    // Runs after the loops because it overwrites some words with packed less the others;
    // sms_correct replaces words 31 to 37.
    v.correct(entry, packed_colour(d, c));
}

}  // namespace

// The table must hold colours times words entries: 4096 x 42 for the sms variant.
void ntsc_build(const NtscVariant &variant, const NtscSetup &setup, uint32_t *table)
{
    Derived d;
    derive(variant, setup, &d);
    int colours = 1 << (3 * variant.channel_bits);
    int words = variant.phase_count * variant.words_per_phase;
    for (int n = 0; n < colours; n++) build_entry(variant, d, n, table + (size_t)n * words);
}

uint32_t ntsc_flat_colour(const NtscVariant &variant, const NtscSetup &setup, int n)
{
    Derived d;
    derive(variant, setup, &d);
    return packed_colour(d, colour_yiq(variant, d, n));
}
