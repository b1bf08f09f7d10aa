// The table-driven YM2413 behind the glue on the 8-bit machines.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "glue_fakes.h"
#include "soundchips.h"
#include "ym2413.h"
#include "core/config.h"

namespace {

class Ym2413Glue : public ::testing::Test {
protected:
    void TearDown() override { fake_machine_free(); }
    void start(uint8_t mode)
    {
        fake_machine(0x20);
        core_config.ym2413_mode = mode;
        soundchips_init();
        soundchips_reset();
        glue_fakes.steps.clear();
    }
    static void reg(uint32_t t, int r, int v)
    {
        fm_write(t, 0, (uint32_t)r);
        fm_write(t, 1, (uint32_t)v);
    }
    static void note(uint32_t t)
    {
        fm_write(t, 2, 1);
        reg(t, 0x30, 0x30);
        reg(t, 0x10, 0x40);
        reg(t, 0x20, 0x19);
    }
};

}  // namespace

TEST_F(Ym2413Glue, FmUnitBitGatesTheCore)
{
    start(0);
    EXPECT_EQ(fm_glue.update, nullptr);
    note(0);
    EXPECT_EQ(fm_glue.cycles, 0);  // no update installed: nothing runs
    soundchips_run_frame(kFrame);
    EXPECT_EQ(fm_changes(), 0);

    start(3);  // automatic, turned on for a game that uses the unit
    EXPECT_EQ(fm_glue.step_clocks, 1080);
    note(0);
    soundchips_run_frame(kFrame);
    EXPECT_GT(fm_changes(), 100);
}

TEST_F(Ym2413Glue, ControlPortAndStatus)
{
    start(1);
    fm_write(500, 2, 0);
    EXPECT_EQ(fm_read(600, 0), 0xF8u);
    EXPECT_EQ(fm_glue.cycles, 0);  // neither the control write nor the read runs the core
    fm_write(700, 2, 1);
    EXPECT_EQ(fm_read(800, 1), 0xF9u);
    fm_write(2000, 1, 0x00);  // a data write runs the core to its time first
    EXPECT_EQ(fm_glue.cycles, 2160);
}

TEST_F(Ym2413Glue, BlockRoundTripReplaysTheSameSteps)
{
    start(1);
    note(0);
    soundchips_run_frame(kFrame);
    std::vector<uint8_t> block(SOUND_BLOCK_MAX);
    int size = soundchips_save_state(block.data());
    ASSERT_EQ(size, SOUND_BLOCK_YM2413);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(memcmp(block.data() + 1, &ym2413, YM2413_CONTEXT_SIZE), 0);
    expect_same_steps_after_load(block.data(), size, [] { reg(9000, 0x20, 0x09); });
}
