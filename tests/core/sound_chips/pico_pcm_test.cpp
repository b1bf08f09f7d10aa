// Pico speech chip: ports, FIFO limits, command stream, interrupt on drain, state block.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "glue_fakes.h"
#include "pico_pcm.h"
#include "core/audio_mix.h"
#include "core/cpu_68000/cpu68k.h"
#include "core/machine.h"
#include "core/vdp.h"

Cpu68kState cpu68k_main_state;
VdpState vdp;
// The machine's table of the video chip's line, over the stand-in above.
const PicoPcmHooks pico_pcm_hooks = {[] { return int(vdp.current_line); }, [] { return int(vdp.frame_lines); }};
static int irq_calls;

void cpu68k_main_set_irq_level(int level)
{
    irq_calls++;
    cpu68k_main_state.int_level = (uint32_t)(level & 7) << 8;
}

double runloop_frame_rate(void) { return 60.0; }

namespace {

uint32_t other_read16(uint32_t) { return 0xBEEF; }

class PicoPcm : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_machine(MODEL_PICO);
        core_audio_state.sample_rate = 44100;
        memset(&cpu68k_main_state, 0, sizeof cpu68k_main_state);
        cpu68k_main_state.memory_map[0x80].read16 = other_read16;
        vdp.frame_lines = 262;
        vdp.current_line = 0;
        irq_calls = 0;
        pico_pcm_install();
    }
    void TearDown() override { fake_machine_free(); }
    static uint32_t rd(uint32_t a) { return cpu68k_main_state.memory_map[0x80].read16(0x800000 | a); }
    static void wr(uint32_t a, uint32_t v) { cpu68k_main_state.memory_map[0x80].write16(0x800000 | a, v); }
    static void bytes(std::initializer_list<int> list)
    {
        std::vector<int> b(list);
        if (b.size() & 1) b.push_back(0);
        for (size_t i = 0; i < b.size(); i += 2) wr(0x10, (uint32_t)(b[i] << 8 | b[i + 1]));
    }
    // Decodes one frame's worth and returns the samples mixed into silence.
    static std::vector<int16_t> frame(int count = 735)
    {
        std::vector<int16_t> out(2 * (size_t)count, 0);
        pico_pcm_mix(out.data(), count);
        std::vector<int16_t> left(count);
        for (int i = 0; i < count; i++) left[i] = out[2 * i];
        return left;
    }
};

}  // namespace

TEST_F(PicoPcm, PortsAfterResetAndMirrors)
{
    EXPECT_EQ(rd(0x10), 63u);      // free space
    EXPECT_EQ(rd(0x12), 0x8000u);  // idle
    EXPECT_EQ(rd(0x30), 63u);      // every 32-byte mirror
    EXPECT_EQ(rd(0x14), 0xBEEFu);  // the rest of the bank keeps its handler
    EXPECT_EQ(cpu68k_main_state.memory_map[0x80].read8(0x800013), 0x00u);
    EXPECT_EQ(cpu68k_main_state.memory_map[0x80].read8(0x800012), 0x80u);
    wr(0x12, 0x4043);
    EXPECT_EQ(rd(0x12), 0x8000u | 0x4043u);
    EXPECT_EQ(pico_pcm.gain, (8 - 3) * 4);
    EXPECT_EQ(pico_pcm.irq_level, 3);
    EXPECT_EQ(pico_pcm.filter, 1);
    // Writes to the mirrors are not the data port.
    wr(0x30, 0x1234);
    EXPECT_EQ(pico_pcm_fill_count(), 0);
}

TEST_F(PicoPcm, FifoOverflowDropsData)
{
    for (int i = 0; i < 34; i++) wr(0x10, 0x4141);
    EXPECT_EQ(rd(0x10), 0u);
    EXPECT_EQ(pico_pcm_fill_count(), 68);
    EXPECT_EQ(rd(0x12) & 0x8000, 0u);  // not idle with bytes waiting
    // 32 words fill 64 bytes, the 33rd moves the position to 65 and stores nothing.
    std::vector<uint8_t> block(PICO_PCM_BLOCK_SIZE);
    ASSERT_EQ(pico_pcm_save_state(block.data()), (uint32_t)PICO_PCM_BLOCK_SIZE);
    uint32_t pos = (uint32_t)block[124] | block[125] << 8;
    EXPECT_EQ(pos, 65u);
    EXPECT_EQ(block[116], 0);
}

TEST_F(PicoPcm, CommandWithLengthPlaysItsNibbles)
{
    // 0x85: period 6, a length byte follows; 0x1F: 32 nibbles. Nibbles 2 and A step the
    // sample up and down by one at step index 0.
    bytes({0x85, 0x1F, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A});
    std::vector<int16_t> x = frame(200);
    EXPECT_EQ(pico_pcm.rate, 6);
    EXPECT_EQ(pico_pcm.nibbles, 0);
    EXPECT_EQ(pico_pcm.step_index, 0);
    EXPECT_EQ(pico_pcm.port_state, 2) << pico_pcm_fill_count() << " silence "
                                      << pico_pcm.silence;  // waiting for the next command
    // 32 nibbles of 6 x 9031 / 65536 output samples each: the block lasts 27 samples.
    int last_change = 0, high = 0;
    for (size_t i = 1; i < x.size(); i++)
        if (x[i] != x[i - 1]) last_change = (int)i;
    for (int16_t v : x) {
        EXPECT_TRUE(v == 0 || v == 32) << v;
        high += v == 32;
    }
    EXPECT_GE(last_change, 24);
    EXPECT_LE(last_change, 27);
    EXPECT_GE(high, 10);
}

TEST_F(PicoPcm, DrainRaisesLevelThreeOncePerPass)
{
    wr(0x12, 0x4000);
    std::vector<int> data(40, 0);
    data[0] = 0x20;  // a long silence keeps the rest waiting
    for (size_t i = 0; i < data.size(); i += 2) wr(0x10, (uint32_t)(data[i] << 8 | data[i + 1]));
    frame(4);
    EXPECT_EQ(irq_calls, 0);  // 39 bytes still waiting
    frame(2000);
    EXPECT_EQ(irq_calls, 1);
    EXPECT_EQ((cpu68k_main_state.int_level >> 8) & 7, 3u);
    // Already at level 3: not raised again.
    bytes({0x00, 0x00});
    frame(100);
    EXPECT_EQ(irq_calls, 1);
    // A higher pending level is left alone.
    cpu68k_main_state.int_level = 6 << 8;
    bytes({0x00, 0x00});
    frame(100);
    EXPECT_EQ((cpu68k_main_state.int_level >> 8) & 7, 6u);
}

TEST_F(PicoPcm, LinesDecodeAheadOfTheMix)
{
    bytes({0x7F, 0x77, 0x77, 0x77});
    pico_pcm_line(6);  // not a catch-up line
    EXPECT_EQ(pico_pcm_buffer_position(), 0);
    pico_pcm_line(7);
    EXPECT_EQ(pico_pcm_buffer_position(), (int)(44100.0 / 60.0 * 8 / 262));
    pico_pcm_line(135);
    EXPECT_EQ(pico_pcm_buffer_position(), (int)(44100.0 / 60.0 * 136 / 262));
    frame(735);
    EXPECT_EQ(pico_pcm_buffer_position(), 0);
}

TEST_F(PicoPcm, StateBlockLayoutAndChecks)
{
    bytes({0x85, 0x1F, 0x12, 0x34});
    wr(0x12, 0x0085);
    frame(3);
    std::vector<uint8_t> state(500, 0xAA);
    ASSERT_EQ(pico_pcm_state_size(), (uint32_t)PICO_PCM_BLOCK_SIZE);
    ASSERT_EQ(pico_pcm_save_state(state.data() + 360), (uint32_t)PICO_PCM_BLOCK_SIZE);
    const uint8_t *b = state.data() + 360;
    EXPECT_EQ(memcmp(b + 136, "PPCM", 4), 0);
    EXPECT_EQ(b[132], 132);
    EXPECT_EQ(b[128], 0x85);
    EXPECT_EQ(memcmp(b, &pico_pcm, 52), 0);
    PicoPcmState saved = pico_pcm;
    // Restored from its place inside a larger buffer.
    pico_pcm_hw_reset();
    ASSERT_EQ(pico_pcm_load_state(b, PICO_PCM_BLOCK_SIZE), (uint32_t)PICO_PCM_BLOCK_SIZE);
    EXPECT_EQ(pico_pcm.nibbles, saved.nibbles);
    EXPECT_EQ(pico_pcm.sample, saved.sample);
    EXPECT_EQ(rd(0x12) & 0x7FFF, 0x85u);
    // No block, or another console: the chip stays as it was.
    PicoPcmState now = pico_pcm;
    std::vector<uint8_t> none(300, 0);
    EXPECT_EQ(pico_pcm_load_state(none.data(), (uint32_t)none.size()), 0u);
    EXPECT_EQ(pico_pcm_load_state(b, PICO_PCM_BLOCK_SIZE - 1), 0u);
    EXPECT_EQ(memcmp(&now, &pico_pcm, sizeof now), 0);
    // A step index out of range is bounded; a bad FIFO position resets the chip.
    std::vector<uint8_t> bad(state.begin() + 360, state.end());
    bad[8] = 0x40;
    bad[9] = 0x7F;
    ASSERT_EQ(pico_pcm_load_state(bad.data(), (uint32_t)bad.size()), (uint32_t)PICO_PCM_BLOCK_SIZE);
    EXPECT_EQ(pico_pcm.step_index, 15);
    bad[124] = 66;
    ASSERT_EQ(pico_pcm_load_state(bad.data(), (uint32_t)bad.size()), (uint32_t)PICO_PCM_BLOCK_SIZE);
    EXPECT_EQ(rd(0x12), 0x8000u);
    EXPECT_EQ(rd(0x10), 63u);
    fake_machine(MODEL_MEGA_DRIVE);
    pico_pcm_install();
    EXPECT_EQ(pico_pcm_state_size(), 0u);
    EXPECT_EQ(pico_pcm_save_state(bad.data()), 0u);
    EXPECT_EQ(pico_pcm_load_state(b, PICO_PCM_BLOCK_SIZE), 0u);
}

// The block is the decoder's fields in their places, then the FIFO and its counters: a
// chip part-way through a filtered block of nibbles, with more waiting, saves the bytes
// its decoder holds in memory, gaps as zeros, with a fixed CRC; a load into a scrambled
// decoder restores every field but the filter's history, which a load starts afresh.
TEST_F(PicoPcm, TheBlockHoldsEveryFieldInItsPlace)
{
    wr(0x12, 0x4000 | 0x40 | 2);  // interrupt on, the first filter, gain 24
    bytes({0x83, 0xFF, 0x7F, 0x19, 0xE3, 0x5A, 0x08, 0xC4, 0x2F, 0x91, 0x77, 0x3B, 0xA6, 0x0D, 0xF2, 0x68});
    frame(9);
    bytes({0x4E, 0x81, 0x2C, 0xB7, 0x55, 0x90});
    frame(5);
    ASSERT_EQ(pico_pcm.port_state, 2);
    ASSERT_GT(pico_pcm.nibbles, 0);
    std::vector<uint8_t> block(PICO_PCM_BLOCK_SIZE);
    ASSERT_EQ(pico_pcm_save_state(block.data()), (uint32_t)PICO_PCM_BLOCK_SIZE);
    EXPECT_EQ(crc32(0, block.data(), (uInt)block.size()), 0x110124EAu);
    EXPECT_EQ(memcmp(block.data(), &pico_pcm, sizeof pico_pcm), 0);

    memset(&pico_pcm, 0xA5, sizeof pico_pcm);
    ASSERT_EQ(pico_pcm_load_state(block.data(), (uint32_t)block.size()), (uint32_t)PICO_PCM_BLOCK_SIZE);
    std::vector<uint8_t> again(PICO_PCM_BLOCK_SIZE);
    pico_pcm_save_state(again.data());
    std::vector<uint8_t> restored(block);
    memset(&restored[offsetof(PicoPcmState, history)], 0, sizeof pico_pcm.history);
    EXPECT_EQ(again, restored);
}

TEST_F(PicoPcm, FilterAtHalfTheRateIsInactive)
{
    core_audio_state.sample_rate = 11025;
    pico_pcm_hw_reset();
    wr(0x12, 0x00C0);  // selector 3: 7500 Hz
    bytes({0x7F, 0x7F, 0x08, 0x7F});
    std::vector<int16_t> unfiltered = frame(400);
    bool steps_kept = false;
    for (size_t i = 1; i < unfiltered.size(); i++)
        steps_kept |= unfiltered[i] != unfiltered[i - 1] && unfiltered[i] != 0;
    EXPECT_TRUE(steps_kept);
    for (int16_t v : unfiltered) EXPECT_EQ(v % 4, 0) << "gain 32 x sample, clamped, not smoothed";
    // The 3000 Hz filter at the same rate smooths.
    pico_pcm_hw_reset();
    wr(0x12, 0x0040);
    bytes({0x7F, 0x7F, 0x08, 0x7F});
    std::vector<int16_t> smooth = frame(400);
    int odd = 0;
    for (int16_t v : smooth) odd += v % 4 != 0;
    EXPECT_GT(odd, 0);
}
