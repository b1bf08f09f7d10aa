// Band-limited stereo step buffer.
#include "bandbuf.h"

#include <cstdlib>
#include <cstring>

namespace {

// Turns amplitude steps at input-clock times into 16-bit stereo samples at the output rate. Each
// step is spread as a short kernel over arrays holding the signal's derivative, and reading sums
// those arrays back into a level. A frame adds its steps at clock times counted from 0, then
// passes its length to bandbuf_advance, then reads; reading drops the samples taken and keeps the
// kernel tails for the next frame. Positions carry 52 fraction bits, which leaves 12 of the 64 for
// whole samples.
const int kExtra = 18;  // 16 kernel taps and 2 entries of slack past the frame's end
const uint64_t kOne = (uint64_t)1 << 52;

}  // namespace

// The 16 taps of a phase are scaled to a sum of 32768, one unit at 15 fraction bits: rows 0 and 32
// give 26895 + 5873. Row 32 is row 0 moved one entry on, so phase 31 interpolates smoothly into
// the next sample.
constexpr int16_t bandbuf_kernel[33][8] = {
    {43, -115, 350, -488, 1136, -914, 5861, 21022}, {44, -118, 348, -473, 1076, -799, 5274, 21001},
    {45, -121, 344, -454, 1011, -677, 4706, 20936}, {46, -122, 336, -431, 942, -549, 4156, 20829},
    {47, -123, 327, -404, 868, -418, 3629, 20679},  {47, -122, 316, -375, 792, -285, 3124, 20488},
    {47, -120, 303, -344, 714, -151, 2644, 20256},  {46, -117, 289, -310, 634, -17, 2188, 19985},
    {46, -114, 273, -275, 553, 117, 1758, 19675},   {44, -108, 255, -237, 471, 247, 1356, 19327},
    {43, -103, 237, -199, 390, 373, 981, 18944},    {42, -98, 218, -160, 310, 495, 633, 18527},
    {40, -91, 198, -121, 231, 611, 314, 18078},     {38, -84, 178, -81, 153, 722, 22, 17599},
    {36, -76, 157, -43, 80, 824, -241, 17092},      {34, -68, 135, -3, 8, 919, -476, 16558},
    {32, -61, 115, 34, -60, 1006, -683, 16001},     {29, -52, 94, 70, -123, 1083, -862, 15422},
    {27, -44, 73, 106, -184, 1152, -1015, 14824},   {25, -36, 53, 139, -239, 1211, -1142, 14210},
    {22, -27, 34, 170, -290, 1261, -1244, 13582},   {20, -20, 16, 199, -335, 1301, -1322, 12942},
    {18, -12, -3, 226, -375, 1331, -1376, 12293},   {15, -4, -19, 250, -410, 1351, -1408, 11638},
    {13, 3, -35, 272, -439, 1361, -1419, 10979},    {11, 9, -49, 292, -464, 1362, -1410, 10319},
    {9, 16, -63, 309, -483, 1354, -1383, 9660},     {7, 22, -75, 322, -496, 1337, -1339, 9005},
    {6, 26, -85, 333, -504, 1312, -1280, 8355},     {4, 31, -94, 341, -507, 1278, -1205, 7713},
    {3, 35, -102, 347, -506, 1238, -1119, 7082},    {1, 40, -110, 350, -499, 1190, -1021, 6464},
    {0, 43, -115, 350, -488, 1136, -914, 5861},
};

BandLimitedBuffer *bandbuf_create(int32_t size)
{
    if (size < 0 || size > (1 << 24)) return nullptr;
    BandLimitedBuffer *b = (BandLimitedBuffer *)calloc(1, sizeof(BandLimitedBuffer));
    if (!b) return nullptr;
    b->left = (int32_t *)calloc((size_t)size + kExtra, sizeof(int32_t));
    b->right = (int32_t *)calloc((size_t)size + kExtra, sizeof(int32_t));
    if (!b->left || !b->right) {
        free(b->left);
        free(b->right);
        free(b);
        return nullptr;
    }
    b->size = size;
    // Until bandbuf_set_rates is called, 2^32 / 2^52 gives one sample per 2^20 clocks.
    b->factor = (uint64_t)1 << 32;
    b->offset = (uint64_t)1 << 31;
    return b;
}

void bandbuf_destroy(BandLimitedBuffer *buffer)
{
    if (!buffer) return;
    free(buffer->left);
    free(buffer->right);
    free(buffer);
}

void bandbuf_set_rates(BandLimitedBuffer *buffer, double clock_rate, double sample_rate)
{
    // Written as negated comparisons so that NaN is refused too; a refused rate leaves the old
    // factor in force.
    if (!(clock_rate > 0.0) || !(sample_rate >= 0.0)) return;
    double f = 4503599627370496.0 * sample_rate / clock_rate;  // 2^52 x rate / clock
    if (!(f < 9.2e18)) return;
    uint64_t v = (uint64_t)f;
    // Rounded up so that whole ratios don't fall short: at 3 clocks per sample, three times the
    // truncated factor is 2^52 - 1 and completes no sample, while three times the rounded one is
    // 2^52 + 2.
    if (f > (double)v) v++;
    buffer->factor = v;
}

void bandbuf_clear(BandLimitedBuffer *buffer)
{
    // Starting half a clock in centres the rounding of step times. The rate is kept, so after a
    // rate change this must run again to match the new factor.
    buffer->offset = buffer->factor / 2;
    buffer->integrator_left = 0;
    buffer->integrator_right = 0;
    memset(buffer->left, 0, ((size_t)buffer->size + kExtra) * sizeof(int32_t));
    memset(buffer->right, 0, ((size_t)buffer->size + kExtra) * sizeof(int32_t));
}

uint32_t bandbuf_clocks_for(const BandLimitedBuffer *buffer, int32_t samples)
{
    if (samples <= 0 || buffer->factor == 0) return 0;
    uint64_t needed = (uint64_t)samples << 52;
    if (needed < buffer->offset) return 0;
    // Rounds up to the fewest clocks that complete the samples. With factor 2^51 and offset 2^50,
    // one sample needs 3 x 2^50 more, which is 1.5 clocks, so 2.
    return (uint32_t)((needed - buffer->offset + buffer->factor - 1) / buffer->factor);
}

// Moves time 0 to the end of the frame: steps added afterwards count their clocks from there.
void bandbuf_advance(BandLimitedBuffer *buffer, uint32_t clocks)
{
    buffer->offset += (uint64_t)clocks * buffer->factor;
}

int32_t bandbuf_samples_avail(const BandLimitedBuffer *buffer) { return (int32_t)(buffer->offset >> 52); }

namespace {

// Adds a value to an entry with two's-complement wrap-around.
inline void wrap_add(int32_t *entry, int64_t value) { *entry = (int32_t)((uint32_t)*entry + (uint32_t)value); }

// All 16 taps must lie inside the arrays: with size 800 there are 818 entries, so the last index
// accepted is 802.
inline bool step_fits(const BandLimitedBuffer *b, uint64_t index) { return index + 16 <= (uint64_t)b->size + kExtra; }

// Row p of the whole step: the kernel's row p, then row 32 - p reversed. Row p + 1
// gives the second point of the interpolation for both halves.
struct StepRows {
    int32_t at[33][16];
};

constexpr StepRows make_step_rows()
{
    StepRows t{};
    for (int p = 0; p < 33; p++) {
        for (int k = 0; k < 8; k++) {
            t.at[p][k] = bandbuf_kernel[p][k];
            t.at[p][8 + k] = bandbuf_kernel[32 - p][7 - k];
        }
    }
    return t;
}

constexpr StepRows step_rows = make_step_rows();

// The 16 taps of one step of d at phase p with interpolation fraction f. The entries
// wrap at 32 bits, so the taps are worked out modulo 2^32, in lanes of 32 bits.
inline void kernel_taps(int32_t d, int p, int32_t f, uint32_t taps[16])
{
    // d2 is the share of the next phase row and d1 the rest of d, so the two add up to d exactly
    // whatever the shift rounds away, and no level error builds up in the running sum. For d =
    // 1000 and f = 16384 both are 500.
    int32_t d2 = (int32_t)(((int64_t)d * f) >> 15);
    uint32_t d1 = (uint32_t)d - (uint32_t)d2;
    const int32_t *a = step_rows.at[p];
    const int32_t *b = step_rows.at[p + 1];
    for (int k = 0; k < 16; k++) taps[k] = (uint32_t)a[k] * d1 + (uint32_t)b[k] * (uint32_t)d2;
}

inline void add_taps(int32_t *entries, const uint32_t taps[16])
{
    for (int k = 0; k < 16; k++) entries[k] = (int32_t)((uint32_t)entries[k] + taps[k]);
}

}  // namespace

int bandbuf_add_delta(BandLimitedBuffer *buffer, uint32_t time, int32_t left, int32_t right)
{
    if (left == 0 && right == 0) return 0;
    uint64_t pos = (uint64_t)time * buffer->factor + buffer->offset;
    uint64_t i = pos >> 52;
    if (!step_fits(buffer, i)) return 0;  // outside the frame: dropped rather than written past the arrays
    // The top 5 fraction bits choose the phase and the next 15 interpolate towards the following
    // row: a fraction of 16.5 / 32 gives p = 16 and f = 16384. As p stops at 31, row p + 1 exists.
    int p = (int)((pos >> 47) & 31);
    int32_t f = (int32_t)((pos >> 32) & 0x7FFF);
    uint32_t taps[16];
    kernel_taps(left, p, f, taps);
    add_taps(buffer->left + i, taps);
    if (right != left) kernel_taps(right, p, f, taps);
    add_taps(buffer->right + i, taps);
    return 0;
}

int bandbuf_add_delta_linear(BandLimitedBuffer *buffer, uint32_t time, int32_t left, int32_t right)
{
    if (left == 0 && right == 0) return 0;
    uint64_t pos = (uint64_t)time * buffer->factor + buffer->offset;
    uint64_t i = pos >> 52;
    if (!step_fits(buffer, i)) return 0;
    int64_t f = (int64_t)((pos >> 37) & 0x7FFF);
    // The step is shared between the two middle taps of the kernel, so it lands with the same
    // delay as a band-limited one. A step of 1000 with f = 8192 puts 24576000 here and 8192000 in
    // the next entry, 1000 x 32768 together.
    wrap_add(&buffer->left[i + 7], (int64_t)left * 32768 - (int64_t)left * f);
    wrap_add(&buffer->left[i + 8], (int64_t)left * f);
    wrap_add(&buffer->right[i + 7], (int64_t)right * 32768 - (int64_t)right * f);
    wrap_add(&buffer->right[i + 8], (int64_t)right * f);
    return 0;
}

namespace {

// Drops count samples from the front of the buffer.
void remove_samples(BandLimitedBuffer *b, int32_t count)
{
    int64_t avail = (int64_t)(b->offset >> 52);
    int64_t total = (int64_t)b->size + kExtra;
    int64_t taken = count < avail ? count : avail;
    b->offset -= (uint64_t)taken << 52;
    // Unread samples stay, with 18 entries after them for the tails of steps near the frame's end.
    // With 735 available and 735 read, entries 735-752 move to 0-17 and 18-752 are zeroed, ready
    // for new steps to add to.
    int64_t remain = avail - count + kExtra;
    if (remain > total - count) remain = total - count;
    if (remain < 0) remain = 0;
    memmove(b->left, b->left + count, (size_t)remain * sizeof(int32_t));
    memmove(b->right, b->right + count, (size_t)remain * sizeof(int32_t));
    int64_t clear = count;
    if (remain + clear > total) clear = total - remain;
    memset(b->left + remain, 0, (size_t)clear * sizeof(int32_t));
    memset(b->right + remain, 0, (size_t)clear * sizeof(int32_t));
}

inline int16_t clamp16(int32_t v) { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Count limited to what the buffer can hold, so a caller's count never reads past it.
inline int32_t bounded_count(const BandLimitedBuffer *b, int32_t count)
{
    if (count <= 0) return 0;
    return count > b->size ? b->size : count;
}

}  // namespace

int32_t bandbuf_read_stereo(BandLimitedBuffer *buffer, int16_t *out, int32_t count)
{
    return bandbuf_mix_stereo(buffer, nullptr, 0, out, count);
}

// Sums the derivatives before integrating, so all sources share main's integrators, clamp and
// high-pass; the extras' own integrators are untouched. At most four extras are used, null ones
// are skipped, and the smallest size limits the count. Samples available are not checked here.
int32_t bandbuf_mix_stereo(BandLimitedBuffer *main, BandLimitedBuffer *const *extras, int extra_count, int16_t *out,
                           int32_t count)
{
    count = bounded_count(main, count);
    if (extra_count < 0) extra_count = 0;
    if (extra_count > 4) extra_count = 4;
    for (int e = 0; e < extra_count; e++)
        if (extras[e]) count = bounded_count(extras[e], count);
    if (count == 0) return 0;
    int32_t sl = main->integrator_left;
    int32_t sr = main->integrator_right;
    for (int32_t n = 0; n < count; n++) {
        // The level goes out before entry n is added. The clamped value also sets the decay: a
        // level of 16384 loses 16384 x 64, which is 32 output units.
        int32_t vl = clamp16(sl >> 15);
        int32_t vr = clamp16(sr >> 15);
        out[2 * n] = (int16_t)vl;
        out[2 * n + 1] = (int16_t)vr;
        uint32_t al = (uint32_t)main->left[n];
        uint32_t ar = (uint32_t)main->right[n];
        for (int e = 0; e < extra_count; e++) {
            if (!extras[e]) continue;
            al += (uint32_t)extras[e]->left[n];
            ar += (uint32_t)extras[e]->right[n];
        }
        // The subtraction is a high-pass: the level decays by 1/512 per sample.
        sl = (int32_t)((uint32_t)sl + al - (uint32_t)(vl * 64));
        sr = (int32_t)((uint32_t)sr + ar - (uint32_t)(vr * 64));
    }
    // The sums are kept unclamped, so the next read continues from the same level without a jump.
    main->integrator_left = sl;
    main->integrator_right = sr;
    remove_samples(main, count);
    for (int e = 0; e < extra_count; e++)
        if (extras[e]) remove_samples(extras[e], count);
    return count;
}
