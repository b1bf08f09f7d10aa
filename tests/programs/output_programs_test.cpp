// What the runner gives of a program: the picture's size per console and the sound in
// its WAV file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "headless_files.h"
#include "headless_machine.h"
#include "programs_fixture.h"

namespace {

TEST(PictureSize, ActiveLinesAndBordersPerConsole)
{
    // One row per console and settings. The size expected is that of the whole picture, so where
    // borders are on they are part of it.
    struct Case {
        const char *name;
        const char *file;
        std::vector<std::string> settings;
        int32_t width, height;
    } cases[] = {
        {"Mega Drive, 224 lines", "md_vint.bin", {}, 320, 224},
        {"Mega Drive, borders", "md_vint.bin", {"overscan=1"}, 320, 240},
        {"Mega Drive PAL, borders", "md_vint.bin", {"overscan=1", "region=2"}, 320, 288},
        {"Master System", "sms_irq_15.sms", {}, 256, 192},
        {"Master System, borders", "sms_irq_15.sms", {"overscan=1"}, 256, 240},
        {"Master System, all borders", "sms_irq_15.sms", {"overscan=3"}, 284, 240},
        {"Master System PAL, borders", "sms_irq_15.sms", {"overscan=1", "region=2"}, 256, 288},
        {"SG-1000", "sg_psg.sg", {}, 256, 192},
        {"Game Gear window", "gg_start.gg", {}, 160, 144},
        {"Game Gear, borders", "gg_start.gg", {"overscan=1"}, 160, 240},
        {"Game Gear PAL, borders", "gg_start.gg", {"overscan=1", "region=2"}, 160, 288},
        {"Game Gear, extended screen", "gg_start.gg", {"gg_extended_screen=1"}, 256, 192},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A program that does not start ends only its own row; the others still run.
        if (!start(c.file, c.settings)) continue;
        run(3);
        HeadlessPicture p = headless_picture();
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
    }
}

// Reads a 16-bit stereo WAV file back: its rate and channels; false when it is not one.
bool read_wav(const std::string &path, int32_t *rate, std::vector<int16_t> *left, std::vector<int16_t> *right)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> d;
    int c;
    while ((c = std::fgetc(f)) != EOF) d.push_back((uint8_t)c);
    std::fclose(f);
    // The length is tested first, which keeps the reads of the header within the data. Bytes 22
    // and 34 are the low bytes of the channel count and of the bits per sample.
    if (d.size() < 44 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(&d[8], "WAVEfmt ", 8) || d[22] != 2 ||
        d[34] != 16)
        return false;
    uint32_t size = get_le32(&d[40]);
    // The data size in the header has to match the file exactly, so a size that was not filled in
    // when the file was closed is caught here.
    if (44 + (size_t)size != d.size()) return false;
    *rate = (int32_t)get_le32(&d[24]);
    left->clear();
    right->clear();
    for (size_t o = 44; o + 4 <= d.size(); o += 4) {
        // Samples are stored low byte first, left before right.
        left->push_back((int16_t)(d[o] | d[o + 1] << 8));
        right->push_back((int16_t)(d[o + 2] | d[o + 3] << 8));
    }
    return true;
}

// Frequency from the crossings of the mean, with a hysteresis of a quarter of the swing.
double tone_frequency(const std::vector<int16_t> &s, int32_t rate, int *swing)
{
    // There must be at least one sample, as the mean is divided by their number.
    double mean = 0;
    int lo = 32767, hi = -32768;
    for (int16_t v : s) {
        mean += v;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    mean /= (double)s.size();
    *swing = hi - lo;
    // With a swing of 8000 around 0, a rise counts only when the signal goes from below -2000 to
    // above 2000, so small ripples near the middle add no crossings.
    double band = *swing / 4.0;
    // State 0 means that neither side has been reached yet. A recording that begins high is not
    // counted as a rise, because the true crossing lies before its first sample.
    int state = 0, rises = 0;
    size_t first = 0, last = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] > mean + band && state <= 0) {
            if (state < 0) {
                if (!rises) first = i;
                rises++;
                last = i;
            }
            state = 1;
        } else if (s[i] < mean - band) {
            state = -1;
        }
    }
    // One rise gives no period to measure, so a silent or steady channel returns 0.
    if (rises < 2) return 0;
    // Rises enclose one period fewer than their number. Three of them at samples 100, 200 and 300
    // at 48000 Hz give 2 * 48000 / 200 = 480 Hz.
    return (rises - 1) * (double)rate / (double)(last - first);
}

TEST(Sound, ProgramsToneThroughTheWavFile)
{
    struct Case {
        const char *name;
        const char *file;
        std::vector<std::string> settings;
        // Worked out from the chip's clock and the program's register values: about 440.4 Hz for
        // the PSG rows (3579545 / 8128) and 440.1 Hz for the FM rows.
        double frequency;
        int right_silent;
    } cases[] = {
        {"PSG, Master System", "sms_tone.sms", {}, 3579545.0 / (32 * 254), 0},
        // Stereo register $F0: every channel on the left, none on the right.
        {"PSG, Game Gear, left only", "gg_tone_left.gg", {}, 3579545.0 / (32 * 254), 1},
        {"FM, cycle-exact core", "md_tone.bin", {"ym3438=1"}, 1083 * 8 * (53693175.0 / 7) / (144 * 1048576.0), 0},
        {"FM, table-driven core", "md_tone.bin", {"ym3438=0"}, 1083 * 8 * (53693175.0 / 7) / (144 * 1048576.0), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!start(c.file, c.settings)) continue;
        // Half a second runs unrecorded, so the start of the program and of its tone stays out of
        // the measurement.
        run(30);
        std::string path = testing::TempDir() + "vantrel_tone.wav";
        char error[600];
        HeadlessWavFile wav;
        ASSERT_EQ(headless_wav_open(&wav, path.c_str(), HEADLESS_SAMPLE_RATE, error, sizeof error), 1) << error;
        for (int f = 0; f < 120; f++) {
            headless_run_frame(0);
            int32_t n = 0;
            const int16_t *s = headless_frame_sound(&n);
            headless_wav_append(&wav, s, (size_t)n);
        }
        ASSERT_EQ(headless_wav_close(&wav, error, sizeof error), 1) << error;
        int32_t rate = 0;
        std::vector<int16_t> left, right;
        ASSERT_TRUE(read_wav(path, &rate, &left, &right));
        // Removed before the checks on the tone, so a failed one leaves no file behind.
        std::remove(path.c_str());
        EXPECT_EQ(rate, HEADLESS_SAMPLE_RATE);
        ASSERT_GT(left.size(), (size_t)rate);  // two seconds
        int swing = 0;
        double f = tone_frequency(left, rate, &swing);
        // The swing is checked as well as the pitch, since the frequency is measured relative to
        // the swing and even a faint signal would give one.
        EXPECT_GT(swing, 1000) << "the tone is not heard";
        EXPECT_NEAR(f, c.frequency, c.frequency * 0.005);
        int right_swing = 0;
        double right_f = tone_frequency(right, rate, &right_swing);
        // A silent channel is judged by its swing alone; a frequency found in faint noise would
        // mean nothing.
        if (c.right_silent) {
            EXPECT_LT(right_swing, 50) << "the right channel sounds";
        } else {
            EXPECT_GT(right_swing, 1000);
            EXPECT_NEAR(right_f, c.frequency, c.frequency * 0.005);
        }
    }
}

}  // namespace
