// The FM core choice per console and setting, and the cycle-exact OPLL behind the glue:
// its hooks, the 18-step adapter and its block.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "glue_fakes.h"
#include "opll.h"
#include "soundchips.h"
#include "ym2413.h"
#include "core/config.h"

namespace {

class OpllGlue : public ::testing::Test {
protected:
    void TearDown() override { fake_machine_free(); }
    void start(uint8_t model = 0x20, uint8_t mode = 1)
    {
        fake_machine(model);
        core_config.opll_nuked = 1;
        core_config.ym2413_mode = mode;
        soundchips_init();
        soundchips_reset();
        glue_fakes.steps.clear();
    }
    // Address and data a few Z80 instructions apart.
    static uint32_t reg(uint32_t t, int r, int v)
    {
        fm_write(t, 0, (uint32_t)r);
        fm_write(t + 300, 1, (uint32_t)v);
        return t + 2400;
    }
    static uint32_t note(uint32_t t)
    {
        t = reg(t, 0x30, 0x30);
        t = reg(t, 0x10, 0x40);
        return reg(t, 0x20, 0x19);
    }
    static int32_t final_level(void)
    {
        int32_t level = 0;
        for (const FakeStep &s : glue_fakes.steps) level += s.left;
        return level;
    }
};

}  // namespace

TEST_F(OpllGlue, CoreChoicePerConsoleAndSetting)
{
    struct Case {
        uint8_t model, ym3438, opll_nuked, ym2413_mode;
        int step_clocks;
        bool sounds;
        int block_size;
    };
    const Case cases[] = {
        {0x80, 1, 0, 0, 42, true, SOUND_BLOCK_OPN2_CYCLE},   // Mega Drive, cycle-exact OPN2
        {0x80, 0, 1, 1, 1008, true, SOUND_BLOCK_YM2612},     // the OPLL setting means nothing there
        {0x82, 1, 0, 0, 42, true, SOUND_BLOCK_OPN2_CYCLE},   // Pico
        {0x84, 0, 0, 0, 1008, true, SOUND_BLOCK_YM2612},     // Mega CD
        {0x81, 1, 1, 1, 60, true, SOUND_BLOCK_OPLL_CYCLE},   // Power Base Converter: an 8-bit machine
        {0x20, 0, 1, 1, 60, true, SOUND_BLOCK_OPLL_CYCLE},   // Master System
        {0x20, 0, 1, 0, 60, false, SOUND_BLOCK_OPLL_CYCLE},  // FM unit off
        {0x20, 0, 0, 1, 1080, true, SOUND_BLOCK_YM2413},     // table-driven YM2413
        {0x21, 0, 0, 2, 1080, false, SOUND_BLOCK_YM2413},    // automatic, not turned on
        {0x40, 0, 1, 3, 60, true, SOUND_BLOCK_OPLL_CYCLE},   // Game Gear, automatic and on
        {0x10, 0, 1, 1, 60, true, SOUND_BLOCK_OPLL_CYCLE},   // Mark III
        {0x01, 1, 1, 1, 60, true, SOUND_BLOCK_OPLL_CYCLE},   // SG-1000
    };
    for (const Case &c : cases) {
        fake_machine(c.model);
        core_config.ym3438 = c.ym3438;
        core_config.opll_nuked = c.opll_nuked;
        core_config.ym2413_mode = c.ym2413_mode;
        soundchips_init();
        soundchips_reset();
        EXPECT_EQ(fm_glue.step_clocks, c.step_clocks) << std::hex << (int)c.model << " " << (int)c.opll_nuked;
        EXPECT_EQ(fm_glue.update != nullptr, c.sounds) << std::hex << (int)c.model;
        std::vector<uint8_t> block(SOUND_BLOCK_MAX);
        EXPECT_EQ(soundchips_save_state(block.data()), c.block_size) << std::hex << (int)c.model;
        bool cycle_exact = c.step_clocks == 42 || c.step_clocks == 60;
        EXPECT_EQ(block[0], cycle_exact ? 1 : 0) << std::hex << (int)c.model;
        EXPECT_EQ(glue_fakes.log_lines, 0);
    }
}

TEST_F(OpllGlue, ControlPortAndStatus)
{
    start();
    fm_write(500, 2, 1);
    EXPECT_EQ(fm_read(600, 0), 0xF9u);
    fm_write(700, 2, 0xFE);  // only bit 0 counts
    EXPECT_EQ(fm_read(800, 1), 0xF8u);
    EXPECT_EQ(fm_glue.cycles, 0);  // neither the control port nor the status runs the chip
    fm_write(2000, 0, 0x10);       // an address write does, to the next 60-clock step
    EXPECT_EQ(fm_glue.cycles, 2040);
    fm_write(2040, 1, 0x00);
    EXPECT_EQ(fm_glue.cycles, 2040);
}

// A silent chip's 36 outputs each read +1: the sample is 36 x 16. The enable bit gates
// the whole FM output, note and all.
TEST_F(OpllGlue, OutputEnableGatesTheSound)
{
    start();
    fm_write(0, 2, 1);
    soundchips_run_frame(kFrame);
    EXPECT_EQ(final_level(), 36 * 16);

    start();
    fm_write(0, 2, 1);
    note(0);
    soundchips_run_frame(kFrame);
    EXPECT_GT(fm_changes(), 500);  // about one a sample

    start();  // the unit starts disabled
    note(0);
    soundchips_run_frame(kFrame);
    EXPECT_EQ(fm_changes(), 0);

    // The control port does not run the chip: the new enable holds from the chip's
    // last access on, here an address write that selects nothing.
    start();
    fm_write(0, 2, 1);
    note(0);
    fm_write(400000, 0, 0x40);
    fm_write(400000, 2, 0);
    soundchips_run_frame(kFrame);
    EXPECT_GT(fm_changes(), 100);
    EXPECT_EQ(final_level(), 0);
    for (const FakeStep &s : glue_fakes.steps) {
        if (s.time > 400000 + 1080 * 2) {
            ASSERT_EQ(s.left, 0) << s.time;
        }
    }
}

TEST_F(OpllGlue, BlockRoundTripReplaysTheSameSteps)
{
    start();
    fm_write(0, 2, 1);
    note(0);
    soundchips_run_frame(kFrame);
    std::vector<uint8_t> block(SOUND_BLOCK_MAX), again(SOUND_BLOCK_MAX);
    int size = soundchips_save_state(block.data());
    ASSERT_EQ(size, SOUND_BLOCK_OPLL_CYCLE);
    EXPECT_EQ(block[0], 1);
    // The chip's host link is not part of the block.
    for (size_t i = 0; i < 8; i++) EXPECT_EQ(block[1 + offsetof(OpllChip, patchrom) + i], 0) << i;
    ASSERT_NO_FATAL_FAILURE(expect_same_steps_after_load(block.data(), size, [] { reg(9000, 0x20, 0x09); }));
    soundchips_load_state(block.data(), (uint32_t)size);
    soundchips_save_state(again.data());
    EXPECT_EQ(memcmp(block.data(), again.data(), (size_t)size), 0);
}

TEST_F(OpllGlue, BlockOfTheOtherCoreLeavesTheActiveOneAlone)
{
    start();
    note(0);
    soundchips_run_frame(kFrame);
    OpllChip before = opll_chip;
    std::vector<uint8_t> block(SOUND_BLOCK_YM2413, 0);
    EXPECT_EQ(soundchips_load_state(block.data(), (uint32_t)block.size()), SOUND_BLOCK_YM2413);
    EXPECT_EQ(memcmp(&before, &opll_chip, sizeof before), 0);

    // And the other way: an OPLL block under the table-driven YM2413.
    fake_machine(0x20);
    core_config.ym2413_mode = 1;
    soundchips_init();
    soundchips_reset();
    std::vector<uint8_t> table(YM2413_CONTEXT_SIZE);
    memcpy(table.data(), &ym2413, table.size());
    std::vector<uint8_t> opll_block(SOUND_BLOCK_OPLL_CYCLE, 0x33);
    opll_block[0] = 1;
    EXPECT_EQ(soundchips_load_state(opll_block.data(), (uint32_t)opll_block.size()), SOUND_BLOCK_OPLL_CYCLE);
    EXPECT_EQ(memcmp(table.data(), &ym2413, table.size()), 0);
    EXPECT_EQ(soundchips_load_state(opll_block.data(), SOUND_BLOCK_OPLL_CYCLE - 1), 0);
}

TEST_F(OpllGlue, DamagedBlocksLoadIntoRange)
{
    std::mt19937 rng(4101);
    std::vector<uint8_t> junk(SOUND_BLOCK_OPLL_CYCLE);
    start();
    for (int round = 0; round < 10000; round++) {
        for (uint8_t &b : junk) b = (uint8_t)rng();
        junk[0] = 1;
        ASSERT_EQ(soundchips_load_state(junk.data(), (uint32_t)junk.size()), SOUND_BLOCK_OPLL_CYCLE);
        ASSERT_GE(opll_adapter.index, 0);
        ASSERT_LT(opll_adapter.index, 18);
        ASSERT_LT(opll_chip.cycles, 18u);
        ASSERT_TRUE(opll_adapter.output_enable == 0 || opll_adapter.output_enable == 1);
        glue_fakes.steps.clear();
        fm_write(60 * 10, (uint32_t)round & 1, (uint32_t)rng());
        soundchips_run_frame(60 * 40);
        // 36 outputs of at most a 9-bit level, times 16.
        for (const FakeStep &s : glue_fakes.steps) ASSERT_LE(std::abs(s.left), 2 * 36 * 257 * 16) << round;
    }
}

// A chip with its registers set but no key down is silent: two frames with writes that
// press no key, with the sound block after each, as recorded.
TEST_F(OpllGlue, SilentChipFramesAsRecorded)
{
    start();
    fm_write(0, 2, 1);
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const void *p, size_t n) {
        for (size_t i = 0; i < n; i++) hash = (hash ^ ((const uint8_t *)p)[i]) * 1099511628211ull;
    };
    std::vector<uint8_t> block(SOUND_BLOCK_MAX);
    for (int frame = 0; frame < 2; frame++) {
        uint32_t t = 1000;
        for (int ch = 0; ch < 9; ch++) {
            t = reg(t, 0x30 + ch, (ch + 1 + frame) << 4 | ch);
            t = reg(t, 0x10 + ch, 0x51 + 37 * ch);
            t = reg(t + 20000 * ch, 0x20 + ch, 0x20 | (ch % 8) << 1);  // sustain on, key up
        }
        for (int r = 0; r < 8; r++) t = reg(t, r, 0x5A ^ (r * 0x33));
        soundchips_run_frame(kFrame);
        for (const FakeStep &s : glue_fakes.steps) mix(&s, sizeof s.time + sizeof s.left + sizeof s.right);
        glue_fakes.steps.clear();
        int size = soundchips_save_state(block.data());
        mix(block.data(), (size_t)size);
    }
    EXPECT_EQ(hash, 0xCEB3ED2C8C5704ADull) << std::hex << hash;
}

// The block is the chip's fields in their places (the link to the instrument ROM as
// zeros), then the adapter: a chip under register traffic from a fixed seed, rhythm mode
// on and the user instrument written, saves the bytes it holds in memory, gaps as zeros,
// with a fixed CRC; a load into a scrambled chip restores every field.
TEST_F(OpllGlue, TheBlockHoldsEveryFieldInItsPlace)
{
    start();
    std::mt19937 rng(392);
    uint32_t t = 0;
    for (int i = 0; i < 250; i++) {
        int r = (int)(rng() % 0x39);
        int v = (int)(rng() & 0xFF);
        if (r == 0x0F) v = 0;  // the test register
        if (i % 12 == 0) {
            r = 0x20 + (int)(rng() % 9);
            v |= 0x10;
        }
        t = reg(t, r, v) + 60 * (rng() % 16);
    }
    t = reg(t, 0x0E, 0x3F);
    ASSERT_LT(t, kFrame - 60 * 500);
    soundchips_run_frame(t + 60 * 500 + 60 * 5);
    std::vector<uint8_t> block(SOUND_BLOCK_MAX);
    ASSERT_EQ(soundchips_save_state(block.data()), (uint32_t)SOUND_BLOCK_OPLL_CYCLE);
    block.resize(SOUND_BLOCK_OPLL_CYCLE);
    EXPECT_EQ(crc32(0, block.data(), (uInt)block.size()), 0xE8FC84C2u);
    OpllChip chip = opll_chip;
    memset(&chip.patchrom, 0, sizeof chip.patchrom);
    EXPECT_EQ(memcmp(block.data() + 1, &chip, OPLL_CHIP_SIZE), 0);

    memset(&opll_chip, 0xA5, sizeof opll_chip);
    ASSERT_EQ(soundchips_load_state(block.data(), (uint32_t)block.size()), (uint32_t)SOUND_BLOCK_OPLL_CYCLE);
    std::vector<uint8_t> again(SOUND_BLOCK_MAX);
    soundchips_save_state(again.data());
    again.resize(SOUND_BLOCK_OPLL_CYCLE);
    EXPECT_EQ(again, block);
}
