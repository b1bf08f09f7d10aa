// Round trips on running machines: save, load, save gives the same bytes, and the
// frames after a load are the frames the machine would have drawn without it.
#include <gtest/gtest.h>

#include <cstring>

#include "core_state.h"
#include "machine.h"
#include "state_machine.h"
#include "vdp.h"

namespace {

struct Game {
    const char *name;
    std::vector<uint8_t> image;  // empty: testdata file
    const char *ext_or_file;
    uint8_t model;
};

std::vector<Game> games()
{
    return {
        {"Mega Drive program", state_md_program(false, false), ".bin", MODEL_MEGA_DRIVE},
        {"Mega Drive program holding the Z80 bus", state_md_program(true, false), ".bin", MODEL_MEGA_DRIVE},
        {"Mega Drive demo: palette fades", {}, "md/fading-test.bin", MODEL_MEGA_DRIVE},
        {"Mega Drive demo: logo", {}, "md/sega-logo.bin", MODEL_MEGA_DRIVE},
        {"Pico program", state_md_program(false, true), ".bin", MODEL_PICO},
        {"Master System program", state_8bit_program(true), ".sms", MODEL_SMS2},
        {"Game Gear program", state_8bit_program(true), ".gg", MODEL_GAME_GEAR},
        {"SG-1000 program", state_8bit_program(false), ".sg", MODEL_SG1000},
    };
}

bool load(const Game &g)
{
    return g.image.empty() ? state_machine_load_testdata(g.ext_or_file) : state_machine_load(g.image, g.ext_or_file);
}

constexpr int kBefore = 40;  // frames before the state is taken
constexpr int kAfter = 25;

TEST(StateRoundTrip, SaveLoadSaveIsIdenticalAndTheFramesAfterwardsMatch)
{
    for (const Game &g : games()) {
        SCOPED_TRACE(g.name);
        ASSERT_TRUE(load(g));
        ASSERT_EQ(console_model, g.model);
        // The reference: one uninterrupted run.
        const std::vector<uint32_t> straight = state_machine_run(kBefore + kAfter);
        const std::vector<uint32_t> straight_after(straight.begin() + kBefore, straight.end());

        ASSERT_TRUE(load(g));
        state_machine_run(kBefore);
        const std::vector<uint8_t> first = state_machine_save();
        ASSERT_FALSE(first.empty());
        // Saving leaves the machine alone: the run goes on as if nothing happened.
        EXPECT_EQ(state_machine_run(kAfter), straight_after);

        ASSERT_EQ(core_state_load(first.data(), (uint32_t)first.size()), (int32_t)first.size());
        const std::vector<uint8_t> second = state_machine_save();
        EXPECT_TRUE(first == second) << "save, load, save differs";
        EXPECT_EQ(state_machine_run(kAfter), straight_after);
    }
}

// Everything that decides the future is in the state: two machines loaded from one
// state stay equal, however they got there (the 68000's refresh phase, which the
// format does not hold, is realigned the same way by every load).
TEST(StateRoundTrip, MachinesLoadedFromOneStateStayEqual)
{
    for (const Game &g : games()) {
        SCOPED_TRACE(g.name);
        ASSERT_TRUE(load(g));
        state_machine_run(10);
        const std::vector<uint8_t> s = state_machine_save();
        state_machine_run(7);
        ASSERT_NE(core_state_load(s.data(), (uint32_t)s.size()), 0);
        const std::vector<uint32_t> frames = state_machine_run(kAfter);
        const std::vector<uint8_t> a = state_machine_save();

        ASSERT_TRUE(load(g));  // a machine that took another way
        state_machine_run(3);
        ASSERT_NE(core_state_load(s.data(), (uint32_t)s.size()), 0);
        EXPECT_EQ(state_machine_run(kAfter), frames);
        EXPECT_TRUE(a == state_machine_save());
    }
}

TEST(StateRoundTrip, ALoadReplacesTheStateOfAMachineThatRanOn)
{
    for (const Game &g : games()) {
        SCOPED_TRACE(g.name);
        ASSERT_TRUE(load(g));
        state_machine_run(5);
        const std::vector<uint8_t> early = state_machine_save();
        const std::vector<uint32_t> expected = state_machine_run(10);
        state_machine_run(30);
        ASSERT_NE(core_state_load(early.data(), (uint32_t)early.size()), 0);
        EXPECT_EQ(state_machine_run(10), expected);
    }
}

// The pattern cache outlives a load's reset; after the load, converting the rows left
// waiting must give what converting every pattern gives, though VRAM changed between
// the save and the load (some rows converted, one still waiting).
TEST(StateRoundTrip, ALoadLeavesThePatternCacheAsAFullConversion)
{
    for (const Game &g : games()) {
        if (g.model != MODEL_MEGA_DRIVE && g.model != MODEL_SMS2) continue;
        SCOPED_TRACE(g.name);
        ASSERT_TRUE(load(g));
        state_machine_run(20);
        const std::vector<uint8_t> s = state_machine_save();
        for (uint32_t a = 0; a < 0x10000; a += 97) {
            vdp.vram[a] ^= 0x5A;
            vdp_mark_dirty(a);
        }
        vdp.pattern_converter(vdp.dirty_count);
        vdp.dirty_count = 0;
        vdp.vram[0x1234] ^= 1;
        vdp_mark_dirty(0x1234);

        ASSERT_NE(core_state_load(s.data(), (uint32_t)s.size()), 0);
        vdp.pattern_converter(vdp.dirty_count);
        vdp.dirty_count = 0;
        const std::vector<uint8_t> after_load(pattern_cache, pattern_cache + sizeof pattern_cache);
        vdp_mark_all_dirty(vdp_mode5() ? 2048 : 512);
        vdp.pattern_converter(vdp.dirty_count);
        vdp.dirty_count = 0;
        EXPECT_EQ(0, memcmp(after_load.data(), pattern_cache, sizeof pattern_cache));
        EXPECT_EQ(state_machine_save(), s);
    }
}

}  // namespace
