// The PSG: register writes, the time-weighted tones, the noise, the Game Gear's panning,
// the level and the state block.
#include "sound_fixture.h"
#include "test_cases.h"

// Drives the PSG through its write port, renders short buffers and then reads both the samples and
// the chip record ono_sn. SetUp starts the chip at the NTSC clock and 44.1 kHz, so periods and
// counts are in 1/65536 of an output sample. Tests that need an exact phase write the registers
// first and then set periods, counts or outputs directly, because a register write can replace
// those fields. The last test carries the whole record through a state block.
class Psg : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        SN76496_init(3579545, 44100);
    }
    static void write(std::initializer_list<int> bytes)
    {
        // A byte with bit 7 set picks a register and gives its low four bits; a following byte
        // without it gives a tone's upper six. 0x8x, 0xAx and 0xCx are tones 0 to 2, 0xEx is the
        // noise control, and 0x9x, 0xBx, 0xDx and 0xFx are the attenuations, where 15 is silence.
        for (int b : bytes) SN76496Write((uint32_t)b);
    }
    std::vector<int16_t> render(int n, int stereo = 0)
    {
        // Zeroed so that a silent channel reads as 0; stereo is a shift and must be 0 or 1.
        std::vector<int16_t> b((size_t)(n << stereo), 0);
        SN76496Update(b.data(), n, stereo);
        return b;
    }
};

TEST_F(Psg, ToneRegisterZeroActsAsOne)
{
    write({0x80, 0x00});
    EXPECT_EQ(ono_sn.period[0], ono_sn.update_step);
    write({0x81, 0x00});
    EXPECT_EQ(ono_sn.period[0], ono_sn.update_step);
    // Sixteen PSG clocks in 1/65536 samples: 65536 x 44100 x 16 / 3579545 = 12918.
    EXPECT_EQ(ono_sn.update_step, 12918);
}

TEST_F(Psg, ToneAboveAThirdOfASampleIsAHalfLevel)
{
    write({0x81, 0x00, 0x90});
    std::vector<int16_t> b = render(4);
    // The tone is too fast for the sample rate, so it is a steady 2304, half of 4608, and its
    // phase rests at 0.
    for (int16_t v : b) EXPECT_EQ(v, (4608 * 0x8000) >> 16);
    EXPECT_EQ(ono_sn.output[0], 0);
    EXPECT_EQ(ono_sn.count[0], 0);
}

TEST_F(Psg, MutedToneIsHeldLow)
{
    write({0x8F, 0x0F, 0x9F});
    // Leftover phase from a sounding tone, which the muted render must drop.
    ono_sn.count[0] = 5000;
    ono_sn.output[0] = 1;
    std::vector<int16_t> b = render(3);
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(ono_sn.count[0], 0);
    EXPECT_EQ(ono_sn.output[0], 0);
}

TEST_F(Psg, NoiseFollowsToneTwoOnlyAtRateThree)
{
    write({0xE3});
    write({0xC5, 0x01});
    // Tone 2 is now 0x15, and the noise period is twice its period.
    EXPECT_EQ(ono_sn.period[3], 2 * ono_sn.period[2]);
    write({0xE1});
    const int32_t fixed = ono_sn.period[3];
    EXPECT_EQ(fixed, ono_sn.update_step * 64);
    // Tone 2 changes to 0x27, but at rate 1 the noise keeps its own fixed period.
    write({0xC7, 0x02});
    EXPECT_EQ(ono_sn.period[3], fixed);
}

TEST_F(Psg, NoiseControlResetsTheShiftRegisterOnly)
{
    ono_sn.rng = 0x1234;
    ono_sn.output[3] = 1;
    ono_sn.count[3] = 777;
    write({0xE4});
    EXPECT_EQ(ono_sn.rng, 0x8000);
    EXPECT_EQ(ono_sn.output[3], 0);
    // The countdown goes on, so a control write does not shift the time of the next noise step.
    EXPECT_EQ(ono_sn.count[3], 777);
    EXPECT_EQ(ono_sn.noise_fb, 0x9000);
}

TEST_F(Psg, PeriodicNoiseIsHighOnceInSixteenShifts)
{
    write({0xE0, 0xF0});
    // Set after the writes, since the noise control write sets the period itself.
    ono_sn.period[3] = 0x10000;  // one shift a sample
    ono_sn.count[3] = 0x10000;
    int high = 0;
    for (int i = 0; i < 64; i++) {
        render(1);
        high += ono_sn.output[3];
    }
    EXPECT_EQ(high, 4);
}

TEST_F(Psg, MutedNoiseShiftsAtMostOncePerSample)
{
    write({0xE4, 0xFF});
    ono_sn.period[3] = 100;
    // With a period of 100 a sample of 65536 units would hold some 655 shifts; muted, the chip
    // makes one and reloads the count.
    ono_sn.count[3] = 0;
    const int32_t rng = ono_sn.rng;
    render(1);
    EXPECT_NE(ono_sn.rng, rng);
    EXPECT_EQ(ono_sn.count[3], 100);
}

// With every channel muted the buffer is left as it was and the noise moves on as it does
// beside an audible tone; the muted tones rest low.
TEST_F(Psg, AllMutedLeavesTheBufferAndMovesTheNoiseAsBesideATone)
{
    const int lengths[] = {1, 7, 735};
    for (int n : lengths) {
        struct Run {
            int32_t rng, count, output;
            std::vector<int16_t> b;
        } runs[2];
        for (int audible = 0; audible < 2; audible++) {
            SN76496_init(3579545, 44100);
            // All four channels are muted, with white noise at rate 0 and tone 0 at 0x15. The
            // second run opens tone 0 alone, so the noise stays muted in both.
            write({0x9F, 0xBF, 0xDF, 0xFF, 0xE4, 0x85, 0x01});
            if (audible) write({0x90});
            ono_sn.period[3] = 3 * 0x10000 + 77;  // a shift every third sample or so
            ono_sn.count[3] = 5000;
            // Tone 1 is muted in both runs, so its leftover phase must be cleared on either path.
            ono_sn.count[1] = 4000, ono_sn.output[1] = 1;
            std::vector<int16_t> b((size_t)n, 0x1234);
            SN76496Update(b.data(), n, 0);
            runs[audible] = {ono_sn.rng, ono_sn.count[3], ono_sn.output[3], b};
            EXPECT_EQ(ono_sn.count[1], 0) << n;
            EXPECT_EQ(ono_sn.output[1], 0) << n;
        }
        EXPECT_EQ(runs[0].rng, runs[1].rng) << n;
        EXPECT_EQ(runs[0].count, runs[1].count) << n;
        EXPECT_EQ(runs[0].output, runs[1].output) << n;
        EXPECT_EQ(runs[0].b, std::vector<int16_t>((size_t)n, 0x1234)) << n;
        EXPECT_NE(runs[1].b, runs[0].b) << n;
    }
}

struct PanCase {
    const char *name;
    int panning;
    bool left, right;
};
VANTREL_PRINT_CASE_BY_NAME(PanCase)
class PsgPanning : public Psg, public ::testing::WithParamInterface<PanCase> {};

TEST_P(PsgPanning, RoutesTheChannels)
{
    // A tone of register 1 gives a steady level, so a single stereo pair shows the routing
    // whatever the phase.
    write({0x81, 0x00, 0x90});
    SN76496Config(GetParam().panning);
    std::vector<int16_t> b = render(1, 1);
    EXPECT_EQ(b[0] != 0, GetParam().left);
    EXPECT_EQ(b[1] != 0, GetParam().right);
}
// The upper nibble enables the left side and the lower the right, with tone 0 in the lowest bit of
// each; 0xEE clears just those two bits.
const PanCase pan_cases[] = {
    {"all left", 0xF0, true, false},
    {"all right", 0x0F, false, true},
    {"both", 0xFF, true, true},
    {"tone 0 elsewhere", 0xEE, false, false},
};
INSTANTIATE_TEST_SUITE_P(GameGear, PsgPanning, ::testing::ValuesIn(pan_cases), case_name<PanCase>);

TEST_F(Psg, FullSumAndLevels)
{
    write({0x90, 0xB0, 0xD0, 0xF0});
    for (int c = 0; c < 4; c++) {
        ono_sn.output[c] = 1;
        // Four samples long, so no channel flips within the one rendered: 4 x 4608 = 18432.
        ono_sn.count[c] = ono_sn.period[c] = 0x40000;
    }
    EXPECT_EQ(render(1)[0], 18432);
    for (int c = 0; c < 4; c++) ono_sn.count[c] = 0x40000;
    vtrl_psg_pct = 400;
    EXPECT_EQ(render(1)[0], 32767);  // 73,728 held at full scale
}

// Zero crossings over one second at 44.1 kHz: two per period.
TEST_F(Psg, TonePitchFollowsTheRegister)
{
    for (int n : {0x40, 0x100, 0x3FF}) {
        SN76496_init(3579545, 44100);
        // The ten-bit register is split into its low four and high six bits; 0x100 should sound at
        // 3579545 / (32 x 256) = 437 Hz.
        write({0x80 | (n & 0xF), n >> 4, 0x90});
        std::vector<int16_t> b = render(44100);
        int crossings = 0;
        // The tone swings between 0 and 4608 and never goes negative, so crossings are counted at
        // its half level.
        const int mid = (4608 * 0x8000) >> 16;
        for (size_t i = 1; i < b.size(); i++) crossings += (b[i - 1] < mid) != (b[i] < mid);
        EXPECT_NEAR(crossings / 2.0, 3579545.0 / (32 * n), 1.0) << n;
    }
}

TEST_F(Psg, StateBlockRoundTripsAndBadBlocksChangeNothing)
{
    write({0x85, 0x12, 0x93, 0xE5});
    render(10);
    uint8_t block[SN76496_STATE_SIZE];
    ASSERT_EQ(sn76496_save_state(block), 112u);
    const Sn76496State kept = ono_sn;
    SN76496_init(3579545, 44100);
    ASSERT_EQ(sn76496_load_state(block, sizeof block), 112u);
    EXPECT_EQ(std::memcmp(&ono_sn, &kept, sizeof kept), 0);

    uint8_t bad[SN76496_STATE_SIZE];
    std::memcpy(bad, block, sizeof bad);
    // A zero period must be refused along with the whole block; the record compared below is still
    // the one loaded before.
    put32(bad + 4 * 15, 0);  // tone 0's period
    EXPECT_EQ(sn76496_load_state(bad, sizeof bad), 0u);
    EXPECT_EQ(sn76496_load_state(block, 100), 0u);
    EXPECT_EQ(std::memcmp(&ono_sn, &kept, sizeof kept), 0);
}
