// Band-limited step buffer: kernel sums, step placement, read-out behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bandbuf.h"

namespace {

struct BufferDeleter {
    void operator()(BandLimitedBuffer *b) const { bandbuf_destroy(b); }
};
using BufferPtr = std::unique_ptr<BandLimitedBuffer, BufferDeleter>;

BufferPtr make_buffer(int size, double clock, double rate)
{
    BufferPtr b(bandbuf_create(size));
    EXPECT_NE(b, nullptr);
    bandbuf_set_rates(b.get(), clock, rate);
    bandbuf_clear(b.get());
    return b;
}

int64_t entry_sum(const int32_t *a, int n)
{
    int64_t s = 0;
    for (int i = 0; i < n; i++) s += a[i];
    return s;
}

std::vector<int16_t> read_all(BandLimitedBuffer *b, int count)
{
    std::vector<int16_t> out(2 * count);
    EXPECT_EQ(bandbuf_read_stereo(b, out.data(), count), count);
    return out;
}

}  // namespace

TEST(BandBufKernel, EachRowWithItsMirrorSumsToOneStep)
{
    for (int p = 0; p <= 32; p++) {
        int sum = 0;
        for (int k = 0; k < 8; k++) sum += bandbuf_kernel[p][k] + bandbuf_kernel[32 - p][k];
        EXPECT_EQ(sum, 32768) << "row " << p;
    }
    // The last row is the first shifted right by one value.
    EXPECT_EQ(bandbuf_kernel[32][0], 0);
    for (int k = 1; k < 8; k++) EXPECT_EQ(bandbuf_kernel[32][k], bandbuf_kernel[0][k - 1]);
}

TEST(BandBufStep, AnySizeAtEveryPhaseAddsExactlyThatSize)
{
    // The derivative entries are 32-bit, so a single step carries up to 16 bits of amplitude.
    const int32_t sizes[] = {1, -1, 7, -300, 2800, 12345, -32768, 65535, -65535};
    // An odd ratio walks the step through every phase and interpolation fraction.
    BufferPtr b = make_buffer(4096, 53693175.0, 44100.0);
    const int total = b->size + 18;
    for (int32_t d : sizes) {
        for (uint32_t t = 0; t < 60000; t += 37) {
            bandbuf_clear(b.get());
            bandbuf_add_delta(b.get(), t, d, -d);
            ASSERT_EQ(entry_sum(b->left, total), (int64_t)d * 32768) << "d " << d << " t " << t;
            ASSERT_EQ(entry_sum(b->right, total), -(int64_t)d * 32768);
            bandbuf_clear(b.get());
            bandbuf_add_delta_linear(b.get(), t, d, d);
            ASSERT_EQ(entry_sum(b->left, total), (int64_t)d * 32768) << "linear d " << d << " t " << t;
        }
    }
}

// Each of the 16 entries of a step as the kernel gives it, worked out in 64 bits and
// wrapped to the entry's 32: large steps wrap, and the two sides are placed alike.
TEST(BandBufStep, EntriesAsTheKernelGivesThem)
{
    const int32_t sizes[] = {1, -1, 7, -300, 12345, -32768, 65535, 0x7FFFFFFF, -0x7FFFFFFF - 1};
    BufferPtr b = make_buffer(4096, 53693175.0, 44100.0);
    const int total = b->size + 18;
    std::vector<int32_t> left(total), right(total);
    for (int32_t d : sizes) {
        for (uint32_t t = 0; t < 60000; t += 37) {
            bandbuf_clear(b.get());
            // The other side: none, the same, or a size of its own.
            const int32_t e = d == 1 ? 0 : d == 7 ? 7 : -(d / 3);
            bandbuf_add_delta(b.get(), t, d, e);
            uint64_t pos = (uint64_t)t * b->factor + b->offset;
            uint64_t i = pos >> 52;
            int p = (int)((pos >> 47) & 31);
            int32_t f = (int32_t)((pos >> 32) & 0x7FFF);
            std::fill(left.begin(), left.end(), 0);
            std::fill(right.begin(), right.end(), 0);
            for (int side = 0; side < 2; side++) {
                const int32_t v = side ? e : d;
                std::vector<int32_t> &a = side ? right : left;
                int32_t v2 = (int32_t)(((int64_t)v * f) >> 15);
                int64_t v1 = (int64_t)v - v2;
                for (int k = 0; k < 8; k++) {
                    a[i + k] = (int32_t)(uint32_t)(bandbuf_kernel[p][k] * v1 + bandbuf_kernel[p + 1][k] * (int64_t)v2);
                    a[i + 8 + k] = (int32_t)(uint32_t)(bandbuf_kernel[32 - p][7 - k] * v1 +
                                                       bandbuf_kernel[31 - p][7 - k] * (int64_t)v2);
                }
            }
            ASSERT_TRUE(std::equal(left.begin(), left.end(), b->left)) << "d " << d << " t " << t;
            ASSERT_TRUE(std::equal(right.begin(), right.end(), b->right)) << "d " << d << " t " << t;
        }
    }
}

TEST(BandBufStep, PhasesCoverTheWholeKernel)
{
    // The 32 phases of a step must all be reachable, so the sum test above is not vacuous.
    BufferPtr b = make_buffer(4096, 53693175.0, 44100.0);
    bool seen[32] = {};
    for (uint32_t t = 0; t < 60000; t += 37) seen[((uint64_t)t * b->factor + b->offset) >> 47 & 31] = true;
    for (int p = 0; p < 32; p++) EXPECT_TRUE(seen[p]) << p;
}

TEST(BandBufStep, EqualSidesGiveIdenticalChannels)
{
    BufferPtr b = make_buffer(2048, 3579545.0, 48000.0);
    bandbuf_add_delta(b.get(), 1234, 5000, 5000);
    bandbuf_add_delta(b.get(), 9999, -1200, -1200);
    bandbuf_add_delta(b.get(), 20000, 300, 301);
    bandbuf_advance(b.get(), 40000);
    int n = bandbuf_samples_avail(b.get());
    std::vector<int16_t> out = read_all(b.get(), n);
    bool differs_after_unequal = false;
    for (int i = 0; i < n; i++) {
        uint32_t clock_of_sample = (uint32_t)((double)i * 3579545.0 / 48000.0);
        if (clock_of_sample < 19000) ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
        else if (out[2 * i] != out[2 * i + 1]) differs_after_unequal = true;
    }
    EXPECT_TRUE(differs_after_unequal);
}

TEST(BandBufRead, SettlesDecaysAndSaturates)
{
    struct Case {
        int32_t step;
        int expect_peak;  // level the output must reach or clamp at
    };
    const Case cases[] = {{10000, 10000}, {-8000, -8000}, {40000, 32767}, {-40000, -32768}};
    for (const Case &c : cases) {
        BufferPtr b = make_buffer(8192, 44100.0, 44100.0);
        bandbuf_add_delta(b.get(), 10, c.step, c.step);
        bandbuf_advance(b.get(), 4000);
        std::vector<int16_t> out = read_all(b.get(), 4000);
        if (c.expect_peak == 32767 || c.expect_peak == -32768) {
            // Saturation: the clamped level is held, never wrapped to the other sign.
            for (int i = 30; i < 80; i++) ASSERT_EQ(out[2 * i], c.expect_peak) << i;
            continue;
        }
        // Right after the kernel the level sits at the step, within the decay so far.
        int settled = out[2 * 30];
        EXPECT_NEAR(settled, c.step, std::abs(c.step) * 0.05);
        // Then it decays toward 0 by 1/512 of itself per sample.
        double ratio = (double)out[2 * 1500] / out[2 * 500];
        EXPECT_NEAR(ratio, std::pow(511.0 / 512.0, 1000), 0.01);
        EXPECT_EQ(out[2 * 3999] * c.step >= 0, true);
        EXPECT_LT(std::abs(out[2 * 3999]), std::abs(c.step) / 100);
    }
}

TEST(BandBufTiming, ClocksForAndAvailableSamples)
{
    BufferPtr b = make_buffer(4096, 53693175.0, 44100.0);
    EXPECT_EQ(bandbuf_samples_avail(b.get()), 0);
    uint32_t need = bandbuf_clocks_for(b.get(), 735);
    bandbuf_advance(b.get(), need);
    EXPECT_EQ(bandbuf_samples_avail(b.get()), 735);
    // One clock fewer would not have been enough.
    BufferPtr c = make_buffer(4096, 53693175.0, 44100.0);
    bandbuf_advance(c.get(), need - 1);
    EXPECT_EQ(bandbuf_samples_avail(c.get()), 734);
    // Already held: nothing more is needed.
    EXPECT_EQ(bandbuf_clocks_for(b.get(), 735), 0u);
    EXPECT_EQ(bandbuf_clocks_for(b.get(), 100), 0u);
}

TEST(BandBufRead, SplitReadsEqualOneRead)
{
    // Steps near a frame's end spill past it; removing the read samples must keep them.
    BufferPtr split = make_buffer(4096, 44100.0, 44100.0);
    BufferPtr whole = make_buffer(4096, 44100.0, 44100.0);
    for (BandLimitedBuffer *b : {split.get(), whole.get()}) {
        bandbuf_add_delta(b, 100, 1000, -700);
        bandbuf_add_delta(b, 599, 3000, 3000);
    }
    bandbuf_advance(split.get(), 600);
    std::vector<int16_t> a = read_all(split.get(), 600);
    EXPECT_EQ(bandbuf_samples_avail(split.get()), 0);
    int16_t none[2];
    EXPECT_EQ(bandbuf_read_stereo(split.get(), none, 0), 0);
    for (BandLimitedBuffer *b : {split.get(), whole.get()})
        bandbuf_add_delta(b, b == split.get() ? 10 : 610, -2000, 500);
    bandbuf_advance(split.get(), 600);
    std::vector<int16_t> b2 = read_all(split.get(), 600);
    a.insert(a.end(), b2.begin(), b2.end());
    bandbuf_advance(whole.get(), 1200);
    std::vector<int16_t> w = read_all(whole.get(), 1200);
    EXPECT_EQ(a, w);
}

TEST(BandBufMix, ExtraBuffersAddAndAreConsumed)
{
    BufferPtr main = make_buffer(4096, 44100.0, 44100.0);
    BufferPtr extra = make_buffer(4096, 44100.0, 44100.0);
    bandbuf_add_delta(main.get(), 10, 1000, 0);
    bandbuf_add_delta_linear(extra.get(), 10, 2000, 500);
    bandbuf_advance(main.get(), 800);
    bandbuf_advance(extra.get(), 800);
    BandLimitedBuffer *extras[1] = {extra.get()};
    std::vector<int16_t> out(1600);
    EXPECT_EQ(bandbuf_mix_stereo(main.get(), extras, 1, out.data(), 800), 800);
    EXPECT_NEAR(out[2 * 40], 3000, 150);
    EXPECT_NEAR(out[2 * 40 + 1], 500, 30);
    EXPECT_EQ(bandbuf_samples_avail(extra.get()), 0);
    EXPECT_EQ(extra->integrator_left, 0);  // only the main buffer integrates
}

TEST(BandBufSafety, StepsOutsideTheBufferAreDropped)
{
    BufferPtr b = make_buffer(64, 44100.0, 44100.0);
    bandbuf_add_delta(b.get(), 1000000, 5000, 5000);
    bandbuf_add_delta_linear(b.get(), 0xFFFFFFFFu, 5000, 5000);
    EXPECT_EQ(entry_sum(b->left, 64 + 18), 0);
    EXPECT_EQ(bandbuf_create(-1), nullptr);
    bandbuf_destroy(nullptr);
}
