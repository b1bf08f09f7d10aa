// The PCM chip on tiny waves: looping, the buffer cap, switching off, the sample
// arithmetic, the frame hand-over, and an assembled tone's pitch.
#include "mcd_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

class McdPcmTest : public McdTest {
protected:
    // Channel ch set up and enabled alone, the chip on.
    static void channel(int ch, uint8_t env, uint8_t pan, uint16_t step, uint16_t loop, uint8_t start)
    {
        lmcd_pcm_write(7, 0x40 | (uint32_t)ch);
        lmcd_pcm_write(0, env);
        lmcd_pcm_write(1, pan);
        lmcd_pcm_write(2, step & 0xFF);
        lmcd_pcm_write(3, step >> 8);
        lmcd_pcm_write(4, loop & 0xFF);
        lmcd_pcm_write(5, loop >> 8);
        lmcd_pcm_write(6, start);
    }
    // The chip makes one sample with every channel disabled, which loads their start
    // addresses; the sums start again at 0 and the time at 384.
    static void load_starts(void)
    {
        lmcd_pcm_write(8, 0xFF);
        lmcd_pcm_sync(384);
        std::memset(&Lumo_mcd->pcm_mix, 0, sizeof Lumo_mcd->pcm_mix);
        Lumo_mcd->pcm.clock = 0;
    }
    static void wave(uint32_t at, const std::vector<uint8_t> &bytes)
    {
        std::memcpy(Lumo_mcd->pcm_ram + at, bytes.data(), bytes.size());
    }
    // n samples made from sub time 0, the left sums.
    static std::vector<int32_t> left_samples(int n)
    {
        lmcd_pcm_sync((uint32_t)n * 384);
        std::vector<int32_t> out;
        for (int i = 0; i < n; i++) out.push_back(Lumo_mcd->pcm_mix.pairs[2 * i]);
        return out;
    }
    void SetUp() override
    {
        McdTest::SetUp();
        sub_at(0);
        Lumo_mcd->pcm.clock = 0;
    }
};

TEST_F(McdPcmTest, LoopStartByteIsProducedTwice)
{
    wave(0, {10, 20, 30, 0xFF});
    channel(0, 32, 0x11, 0x800, 1, 0);
    lmcd_pcm_write(8, 0xFE);
    lmcd_pcm_write(7, 0x80);
    EXPECT_EQ(left_samples(9), (std::vector<int32_t>{10, 20, 30, 20, 20, 30, 20, 20, 30}));
}

TEST_F(McdPcmTest, LoopOntoTheMarkStopsTheChannelUntilReloaded)
{
    wave(0, {10, 0xFF});
    channel(0, 32, 0x11, 0x800, 1, 0);
    lmcd_pcm_write(8, 0xFE);
    lmcd_pcm_write(7, 0x80);
    EXPECT_EQ(left_samples(4), (std::vector<int32_t>{10, 0, 0, 0}));
    EXPECT_EQ(Lumo_mcd->pcm.ch[0].addr, 1u << 11);
    // Disabling reloads the start address; enabled again it plays from there.
    sub_at(4 * 384);
    lmcd_pcm_write(8, 0xFF);
    sub_at(5 * 384);
    lmcd_pcm_write(8, 0xFE);
    lmcd_pcm_sync(6 * 384);
    EXPECT_EQ(Lumo_mcd->pcm_mix.pairs[2 * 5], 10);
}

TEST_F(McdPcmTest, MixingBufferHolds652SamplesAndTimeWaitsForTheRest)
{
    wave(0, {1, 1, 1, 1});
    channel(0, 32, 0x11, 0, 0, 0);
    lmcd_pcm_write(8, 0xFE);
    lmcd_pcm_write(7, 0x80);
    lmcd_pcm_sync(1000 * 384);
    EXPECT_EQ(Lumo_mcd->pcm_mix.fill, 652);
    EXPECT_EQ(Lumo_mcd->pcm.clock, 652u * 384);
    lmcd_pcm_sync(2000 * 384);
    EXPECT_EQ(Lumo_mcd->pcm_mix.fill, 652);
    std::vector<int32_t> out(2 * 652);
    lmcd_pcm_update(out.data(), 652, 1);  // the frame empties it; the rest follows
    EXPECT_EQ(Lumo_mcd->pcm_mix.fill, 0);
    lmcd_pcm_sync(1000 * 384);
    EXPECT_EQ(Lumo_mcd->pcm_mix.fill, 1000 - 652);
}

TEST_F(McdPcmTest, SwitchingOffKeepsPlayAddressesAndAWriteWhileOffReloadsThem)
{
    wave(0x1000, {5, 5, 5, 5, 5, 5, 5, 5});
    channel(2, 32, 0x11, 0x800, 0, 0x10);
    load_starts();
    lmcd_pcm_write(8, 0xFB);
    lmcd_pcm_write(7, 0x80);
    lmcd_pcm_sync(3 * 384);
    EXPECT_EQ(Lumo_mcd->pcm.ch[2].addr, 0x1003u << 11);
    sub_at(3 * 384);
    lmcd_pcm_write(7, 0x00);
    sub_at(10 * 384);
    EXPECT_EQ(s68k_read8(0xFF0029), 0x03);  // channel 2, low byte of the address
    EXPECT_EQ(s68k_read8(0xFF002B), 0x10);
    lmcd_pcm_write(0, 32);  // a write while off
    sub_at(12 * 384);
    EXPECT_EQ(s68k_read8(0xFF0029), 0x00);
    EXPECT_EQ(s68k_read8(0xFF002B), 0x10);
}

TEST_F(McdPcmTest, SignMagnitudeEnvelopeAndPanArithmetic)
{
    wave(0, {0x05, 0x85, 0x7F, 0x81});
    wave(0x100, {0x10, 0x10, 0x10, 0x10});
    channel(0, 0x80, 0x3A, 0x800, 0, 0x00);  // left 10, right 3
    channel(1, 0x20, 0x10, 0x000, 0, 0x01);  // right 1 only
    load_starts();
    lmcd_pcm_write(8, 0xFC);
    lmcd_pcm_write(7, 0x80);
    lmcd_pcm_sync(4 * 384);
    const int32_t *p = Lumo_mcd->pcm_mix.pairs;
    const int32_t expect[8] = {200, 60 + 16, -200, -60 + 16, 5080, 1524 + 16, -40, -12 + 16};
    for (int i = 0; i < 8; i++) EXPECT_EQ(p[i], expect[i]) << i;
    // Mono output halves the sum of both sides.
    std::vector<int32_t> mono(4);
    lmcd_pcm_update(mono.data(), 4, 0);
    EXPECT_EQ(mono, (std::vector<int32_t>{138, -122, 3310, -18}));
}

TEST_F(McdPcmTest, NothingOldIsReplayedAfterPcmSoundIsSwitchedBackOn)
{
    wave(0, {0x40, 0x40, 0x40, 0x40});
    channel(0, 0xFF, 0xFF, 0, 0, 0);
    lmcd_pcm_write(8, 0xFE);
    lmcd_pcm_write(7, 0x80);
    LumoIn.option_word &= ~OPT_PCM;
    std::vector<int32_t> out(2 * 600, 0);
    for (int frame = 1; frame <= 3; frame++) {
        sub_at((uint32_t)frame * 600 * 384);
        lmcd_pcm_update(out.data(), 600, 1);
    }
    for (int32_t v : out) ASSERT_EQ(v, 0);
    for (int i = 0; i < 2 * 652; i++) ASSERT_EQ(Lumo_mcd->pcm_mix.pairs[i], 0) << i;
    // Switched on again with the chip stopped: silence, not the frames before.
    lmcd_pcm_write(7, 0x00);
    LumoIn.option_word |= OPT_PCM;
    sub_at(4 * 600 * 384);
    lmcd_pcm_update(out.data(), 600, 1);
    for (int32_t v : out) ASSERT_EQ(v, 0);
}

TEST_F(McdPcmTest, AssembledToneHasThePitchItsStepGives)
{
    std::vector<uint16_t> prog = load_words(MCD_PCM_TONE);
    ASSERT_FALSE(prog.empty()) << MCD_PCM_TONE;
    put_prg(0, prog);
    main_at(0);
    release_sub();
    std::vector<int32_t> left;
    uint32_t main_time = 0;
    for (int frame = 0; frame < 12; frame++) {
        main_time += 488 * 262;
        lmcd_sync_s68k(main_time);
        lmcd_pcm_sync(lmcd_s68k_now());
        int n = Lumo_mcd->pcm_mix.fill;  // taken one to one
        std::vector<int32_t> out(2 * (size_t)n, 0);
        lmcd_pcm_update(out.data(), n, 1);
        for (int i = 0; i < n; i++) left.push_back(out[2 * i]);
    }
    // Rising edges of the square wave.
    std::vector<size_t> edges;
    for (size_t i = 1; i < left.size(); i++)
        if (left[i - 1] < 0 && left[i] > 0) edges.push_back(i);
    ASSERT_GE(edges.size(), 8u);
    double period = (double)(edges.back() - edges.front()) / (double)(edges.size() - 1);
    double hz = 32552.0 / period;
    double expect = 32552.0 * 0x2000 / 2048 / 2048;  // step 4.0 over 2,048 bytes
    EXPECT_NEAR(hz / expect, 1.0, 0.005) << hz;
    EXPECT_EQ(*std::max_element(left.begin(), left.end()), 510);
    EXPECT_EQ(*std::min_element(left.begin(), left.end()), -510);
}

}  // namespace
