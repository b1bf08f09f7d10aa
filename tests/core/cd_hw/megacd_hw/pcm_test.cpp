// The PCM chip reached through the sub CPU's map at $FF0000: sample arithmetic, the loop
// sign, channel switching, the chip's own switch, address reads, and the pitch of a
// looped wave in the mixed sound.
#include <vector>

#include "audio_mix.h"
#include "bandbuf.h"
#include "cd_hw/megacd_pcm.h"
#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "mcd_fixture.h"
#include "test_cases.h"

namespace {

using PcmChip = MegaCdMachine;

constexpr uint32_t kUnits = PCM_SAMPLE_UNITS;

// A register or wave-RAM byte written by the sub CPU at time t.
void pcm_poke(uint32_t index, uint32_t value, int32_t t = 0)
{
    cpu68k_sub_state.cycles = (uint32_t)t;
    mcd_sub_write16(0xFF0000 + 2 * index, value);
}
uint32_t pcm_peek(uint32_t index, int32_t t)
{
    cpu68k_sub_state.cycles = (uint32_t)t;
    return mcd_sub_read16(0xFF0000 + 2 * index) & 0xFF;
}

// Wave RAM bytes from address 0 of bank 0 (through the 4 KB window).
void put_wave(const std::vector<uint8_t> &bytes, uint32_t at = 0)
{
    pcm_poke(7, 0x00 | ((at >> 12) & 0xF));  // chip off, window bank
    for (size_t i = 0; i < bytes.size(); i++) pcm_poke(0x1000 + ((at + (uint32_t)i) & 0xFFF), bytes[i]);
}

// Channel 0: start page, loop, step, env, pan; then the chip on and channel 0 playing.
void play_channel0(uint32_t start_page, uint32_t loop, uint32_t step, uint32_t env, uint32_t pan)
{
    pcm_poke(8, 0xFF);
    pcm_poke(7, 0xC0);
    pcm_poke(0, env);
    pcm_poke(1, pan);
    pcm_poke(2, step & 0xFF);
    pcm_poke(3, step >> 8);
    pcm_poke(4, loop & 0xFF);
    pcm_poke(5, loop >> 8);
    pcm_poke(6, start_page);
    pcm_poke(8, 0xFE);
}

TEST_F(PcmChip, FullEnvelopeAndPanAdd15060PerSide)
{
    core_config.pcm_volume = 100;
    put_wave({0xFE, 0xFE, 0xFE, 0xFE});
    play_channel0(0, 0, 0x800, 255, 0xFF);
    pcm_peek(0, 2 * (int32_t)kUnits);
    EXPECT_EQ(megacd_pcm.out[0], 15060);
    EXPECT_EQ(megacd_pcm.out[1], 15060);
    // Sign and magnitude: 0x7E is -126; the arithmetic shift rounds down.
    put_wave({0x7E, 0x7E});
    play_channel0(0, 0, 0x800, 255, 0x0F);
    pcm_peek(0, 4 * (int32_t)kUnits);
    EXPECT_EQ(megacd_pcm.out[0], -15061);
    EXPECT_EQ(megacd_pcm.out[1], 0);
}

struct LoopCase {
    const char *name;
    uint8_t loop_byte;
    int16_t out;
    uint32_t address;  // sample address after a sample
};

TEST_F(PcmChip, LoopSignAtTheStartJumpsToTheLoop)
{
    const LoopCase cases[] = {{"loop_plays", 0x90, (16 * 255 * 15) >> 5, 0x40},
                              {"loop_is_the_sign_too", 0xFF, 0, 0x40}};
    for (const LoopCase &c : cases) {
        SCOPED_TRACE(c.name);
        megacd_pcm_reset();
        put_wave({0xFF});
        put_wave({c.loop_byte}, 0x40);
        play_channel0(0, 0x40, 0x800, 255, 0xFF);
        pcm_peek(0, (int32_t)kUnits);
        EXPECT_EQ(megacd_pcm.out[0], c.out);
        EXPECT_EQ(megacd_pcm.channels[0].addr >> 11, c.address) << "no step in the jumping sample";
    }
}

TEST_F(PcmChip, OnOffResetsThePositionAndStWhilePlayingOnlyMovesTheStart)
{
    put_wave(std::vector<uint8_t>(0x300, 0x81));
    play_channel0(1, 0, 0x800, 255, 0xFF);
    pcm_peek(0, 10 * (int32_t)kUnits);
    EXPECT_EQ(megacd_pcm.channels[0].addr >> 11, 0x100u + 10);
    pcm_poke(6, 2, 10 * (int32_t)kUnits);
    EXPECT_EQ(megacd_pcm.channels[0].start, 2u << 19);
    EXPECT_EQ(megacd_pcm.channels[0].addr >> 11, 0x100u + 10) << "still playing from where it was";
    pcm_poke(8, 0xFF, 10 * (int32_t)kUnits);  // all off
    EXPECT_EQ(megacd_pcm.channels[0].addr, 2u << 19);
    EXPECT_EQ(megacd_pcm.status, 0);
}

TEST_F(PcmChip, SwitchedOffStepsToZeroOnce)
{
    put_wave({0xFE, 0xFE, 0xFE, 0xFE, 0xFF});
    play_channel0(0, 0, 0x800, 255, 0xFF);
    pcm_peek(0, 2 * (int32_t)kUnits);
    ASSERT_NE(megacd_pcm.out[0], 0);
    pcm_poke(7, 0x40, 2 * (int32_t)kUnits);  // CTRL bit 7 clear
    const uint32_t addr = megacd_pcm.channels[0].addr;
    pcm_peek(0, 6 * (int32_t)kUnits);
    EXPECT_EQ(megacd_pcm.out[0], 0);
    EXPECT_EQ(megacd_pcm.out[1], 0);
    EXPECT_EQ(megacd_pcm.channels[0].addr, addr) << "nothing plays while the chip is off";
}

TEST_F(PcmChip, AddressReadsAndOtherIndexes)
{
    put_wave(std::vector<uint8_t>(0x40, 0x81));
    play_channel0(0x12, 0, 0x800, 255, 0xFF);
    pcm_peek(0, 0x21 * (int32_t)kUnits);
    EXPECT_EQ(pcm_peek(17, 0x21 * (int32_t)kUnits), 0x12u) << "channel 0's high address byte";
    EXPECT_EQ(pcm_peek(16, 0x21 * (int32_t)kUnits), 0x21u);
    EXPECT_EQ(pcm_peek(9, 0x21 * (int32_t)kUnits), 0xFFu);
    pcm_poke(7, 0x05, 0x21 * (int32_t)kUnits);
    pcm_poke(0x1003, 0x5A, 0x21 * (int32_t)kUnits);
    EXPECT_EQ(megacd_pcm.wave[0x5003], 0x5A);
    EXPECT_EQ(pcm_peek(0x1003, 0x21 * (int32_t)kUnits), 0x5Au);
}

TEST_F(PcmChip, LoopedWaveSoundsAtTheChipRateOverItsLength)
{
    core_config.pcm_volume = 100;
    // 64 bytes with the loop sign: the sample that meets the sign plays the loop's byte
    // without stepping, so the wave repeats every 64 samples.
    constexpr uint32_t kLength = 64;
    std::vector<uint8_t> wave;
    for (uint32_t i = 0; i + 1 < kLength; i++) wave.push_back(i < kLength / 2 ? 0xE0 : 0x60);
    wave.push_back(0xFF);
    put_wave(wave);
    play_channel0(0, 0, 0x800, 255, 0xFF);
    BandLimitedBuffer *b = core_audio_state.buffers[1];
    ASSERT_NE(b, nullptr);
    std::vector<int16_t> left;
    std::vector<int16_t> frame(2 * 735);
    for (int f = 0; f < 60; f++) {
        megacd_pcm_update(735);
        const int32_t n = bandbuf_read_stereo(b, frame.data(), 735);
        for (int32_t k = 0; k < n; k++) left.push_back(frame[2 * k]);
    }
    int first = -1, last = -1, crossings = 0;
    for (size_t k = 1; k < left.size(); k++)
        if (left[k - 1] < 0 && left[k] >= 0) {
            if (first < 0) first = (int)k;
            last = (int)k;
            crossings++;
        }
    ASSERT_GT(crossings, 10);
    const double hz = (crossings - 1) * 44100.0 / (last - first);
    const double want = 50000000.0 / 1536 / kLength;
    EXPECT_NEAR(hz, want, want * 0.005);
}

}  // namespace
