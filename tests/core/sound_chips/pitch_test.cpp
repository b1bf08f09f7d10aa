// Spectral check: a sustained FM note and a PSG tone, rendered through the chip and
// the band-limited buffer, have their fundamental where the register formula puts it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bandbuf.h"
#include "sn76489.h"
#include "ym_helpers.h"
#include "peak_frequency.h"

namespace pitch_test {

static const double kPi = 3.14159265358979323846;

namespace {

const double kMaster = 53693175.0;
const double kRate = 44100.0;
const uint32_t kFrame = 896040;  // one NTSC frame in master clocks

// The PSG callback has no context argument, so it finds its buffer here. The pointer is set only
// while render_frames runs and is null otherwise.
BandLimitedBuffer *out_buffer;

void psg_to_buffer(uint32_t time, int32_t left, int32_t right) { bandbuf_add_delta(out_buffer, time, left, right); }


// Runs frames of the source through a buffer and returns the left channel.
template <typename FrameFn> std::vector<double> render_frames(int frames, FrameFn frame)
{
    std::unique_ptr<BandLimitedBuffer, void (*)(BandLimitedBuffer *)> b(bandbuf_create(4410), bandbuf_destroy);
    bandbuf_set_rates(b.get(), kMaster, kRate);
    bandbuf_clear(b.get());
    out_buffer = b.get();
    std::vector<double> left;
    std::vector<int16_t> pcm(2 * 4410);
    for (int f = 0; f < frames; f++) {
        // The source adds deltas at times counted from the start of this frame, so it has to run
        // before bandbuf_advance moves on by a frame. A frame gives about 736 output samples
        // (896040 x 44100 / 53693175), well within the 4410 pairs allocated.
        frame(f);
        bandbuf_advance(b.get(), kFrame);
        int n = bandbuf_read_stereo(b.get(), pcm.data(), bandbuf_samples_avail(b.get()));
        for (int i = 0; i < n; i++) left.push_back(pcm[2 * i]);
    }
    out_buffer = nullptr;
    return left;
}

}  // namespace

TEST(Spectrum, FmNoteFundamental)
{
    const struct {
        int fnum, block, mul;
    } notes[] = {{644, 4, 1}, {1000, 3, 1}, {653, 5, 2}};
    for (const auto &note : notes) {
        ym_start(2);
        ym_sine_note(note.fnum, note.block);
        ym_reg(0x3C, note.mul);
        // f = F-number x 2^block x (master / 1008) / 2^21, times MUL.
        double expect = note.fnum * std::pow(2.0, note.block) * (kMaster / 1008.0) / 2097152.0 * note.mul;
        // Both carry over between frames, because 1008 does not divide 896040: frame 0 takes
        // samples 0 to 888, and sample 889 falls 72 clocks into frame 1.
        int64_t sample = 0;
        int32_t last = 0;
        std::vector<double> x = render_frames(20, [&](int f) {
            int64_t frame_start = (int64_t)f * kFrame;
            int32_t s[2];
            while (sample * 1008 < frame_start + kFrame) {
                ym2612_update(s, 1);
                // The buffer takes changes of level, so the previous output is subtracted. Right
                // stays 0 because only the left channel is read back.
                bandbuf_add_delta(out_buffer, (uint32_t)(sample * 1008 - frame_start), s[0] - last, 0);
                last = s[0];
                sample++;
            }
        });
        x.erase(x.begin(), x.begin() + 1000);
        // The range of 0.6 to 1.4 times the expected pitch shuts out the octaves on both sides.
        // For F-number 644, block 4, MUL 1 the expected pitch is about 261.7 Hz.
        double got = peak_frequency(x, kRate, expect * 0.6, expect * 1.4);
        EXPECT_NEAR(got / expect, 1.0, 0.005) << "F-number " << note.fnum << " expect " << expect;
    }
}

TEST(Spectrum, PsgToneFundamental)
{
    const int values[] = {254, 100, 600};
    for (int value : values) {
        sn76489_step_out = psg_to_buffer;
        sn76489_init(1);
        sn76489_reset();
        sn76489_configure(0, 100, 0xFF);
        // The low four bits go in the latch byte and the upper six in the data byte: 254 is sent
        // as 0x8E, 0x0F and should sound at about 440.4 Hz.
        sn76489_write(0, (uint8_t)(0x80 | (value & 15)));
        sn76489_write(0, (uint8_t)(value >> 4));
        sn76489_write(0, 0x92);
        // f = (master / 15) / (32 x value)
        double expect = kMaster / 15.0 / (32.0 * value);
        std::vector<double> x = render_frames(20, [](int) { sn76489_end_frame(kFrame); });
        sn76489_step_out = nullptr;
        x.erase(x.begin(), x.begin() + 1000);
        double got = peak_frequency(x, kRate, expect * 0.6, expect * 1.4);
        EXPECT_NEAR(got / expect, 1.0, 0.005) << "tone " << value << " expect " << expect;
    }
}

}  // namespace pitch_test
