// Sound chip glue: lazy FM runs, busy bit, frame conversion, sound blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "glue_fakes.h"
#include "sn76489.h"
#include "soundchips.h"
#include "ym2612.h"
#include "core/config.h"

namespace {

// Drives the sound chips through the glue's public calls and checks when the FM core runs, what
// level steps reach the main buffer and what a saved block restores. Most tests call start_md,
// write registers with master-clock times, end the frame with soundchips_run_frame, then look at
// fm_glue or the recorded steps. The chips, settings and recorded steps are globals, so every
// machine set up here must go through fake_machine and init again before its results mean
// anything.
int update_calls;
FmUpdateFn real_update;

// Put in place of the core's own update by start_md, which must have filled real_update first.
void counting_update(int32_t *out, int count)
{
    update_calls++;
    real_update(out, count);
}

class Glue : public ::testing::Test {
protected:
    void TearDown() override { fake_machine_free(); }

    // A Mega Drive with the table-driven YM2612 of the given type.
    void start_md(int type, int ym3438 = 0)
    {
        // Order matters: fake_machine zeroes the settings, so they are set after it, and init
        // picks the core from them, so they are set before it.
        fake_machine(0x80);
        core_config.ym2612_core = (uint8_t)type;
        core_config.ym3438 = (uint8_t)ym3438;
        soundchips_init();
        soundchips_reset();
        // Relies on init having installed the core's function again. Tests call start_md
        // repeatedly; if the wrapper were still in place, real_update would point to
        // counting_update and the call would recurse without end.
        real_update = fm_glue.update;
        fm_glue.update = counting_update;
        update_calls = 0;
        glue_fakes.steps.clear();
    }
    // Bit 8 of r picks the second port pair: 0x1A4 puts 0xA4 on address 2 and the value on 3,
    // while 0xA4 uses 0 and 1. The address goes first because the data write lands in the register
    // it selects.
    static void reg(uint32_t t, int r, int v)
    {
        fm_write(t, r & 0x100 ? 2 : 0, r & 0xFF);
        fm_write(t, r & 0x100 ? 3 : 1, (uint32_t)v);
    }
    // Channel 0 as a loud sine through algorithm 7's S4.
    static void note(uint32_t t)
    {
        reg(t, 0xB0, 0x07);
        for (int off : {0x0, 0x4, 0x8, 0xC}) {
            reg(t, 0x30 + off, 0x01);
            // In algorithm 7 all four operators are heard directly, so the other three are turned
            // down to total level 127 and only the one at offset 0xC, at level 0, sounds.
            reg(t, 0x40 + off, off == 0xC ? 0 : 127);
            reg(t, 0x50 + off, 0x1F);
            reg(t, 0x80 + off, 0x0F);
        }
        // The high byte goes first: the chip holds it until the low byte is written. 0x22 and 0x84
        // give block 4 and F-number 0x284.
        reg(t, 0xA4, 0x22);
        reg(t, 0xA0, 0x84);
        // The upper four bits key on all four operators, the low bits select channel 0.
        reg(t, 0x28, 0xF0);
    }
};

}  // namespace

TEST_F(Glue, WritesInsideOneStepRunTheCoreOnce)
{
    start_md(1);
    fm_write(100, 0, 0x30);
    fm_write(150, 1, 0x71);  // first data write: runs one step, to 1008
    EXPECT_EQ(update_calls, 1);
    EXPECT_EQ(fm_glue.cycles, 1008);
    fm_write(900, 1, 0x72);  // same step
    fm_read(1008, 0);        // not later than the run so far
    EXPECT_EQ(update_calls, 1);
    fm_write(1009, 1, 0x73);
    EXPECT_EQ(update_calls, 2);
    EXPECT_EQ(fm_glue.cycles, 2016);
    // The two steps run so far wait in the glue's buffer until the frame end takes them and sets
    // the position back to 0.
    EXPECT_EQ(fm_glue.write_pos, 2);
    // Address writes never run the core.
    fm_write(50000, 0, 0x28);
    EXPECT_EQ(update_calls, 2);
}

TEST_F(Glue, BusyBitAfterDataWrites)
{
    struct Case {
        int type;
        uint32_t write_time;
        uint32_t read_time;
        uint32_t address;
        uint32_t expect;
    };
    // The write time is rounded up to a multiple of 42 clocks before the 1344 busy clocks are
    // added: 1000 becomes 1008. The bit is still set one clock before the end and clear exactly on
    // it.
    const uint32_t busy_end = ((1000 + 41) / 42) * 42 + 1344;  // 2352
    const Case cases[] = {
        {0, 1000, 1001, 0, 0x80},     {0, 1000, busy_end - 1, 0, 0x80},
        {0, 1000, busy_end, 0, 0x00}, {1, 1000, busy_end - 1, 2, 0x80},
        {1, 1000, busy_end, 3, 0x00}, {0, 1000, 1001, 1, 0x00},  // type 0: only address 0 reads the status
        {2, 1000, 1001, 0, 0x00},                                // enhanced type: never busy
    };
    for (const Case &c : cases) {
        start_md(c.type);
        fm_write(c.write_time, 0, 0x30);
        fm_write(c.write_time, 1, 0x00);
        EXPECT_EQ(fm_read(c.read_time, c.address), c.expect)
            << "type " << c.type << " read " << c.read_time << " address " << c.address;
    }
}

TEST_F(Glue, BusyTimeAtTheFrameEnd)
{
    start_md(0);
    fm_write(kFrame - 10, 1, 0);  // busy until past the frame's end
    // By the rounding used in the test above, 896030 goes up to 896070, and 1344 more gives
    // 897414, which leaves 1374 clocks for the next frame.
    uint32_t busy = fm_glue.busy_until;
    ASSERT_GT(busy, kFrame);
    soundchips_run_frame(kFrame);
    EXPECT_EQ(fm_glue.busy_until, busy - kFrame);
    EXPECT_EQ(fm_read(busy - kFrame - 1, 0) & 0x80, 0x80u);
    soundchips_run_frame(kFrame);
    // The 1374 clocks left are less than a frame, so the time stops at 0 and does not wrap below
    // it as an unsigned value. The write at 1000 below ends inside its frame and gives 0 as well.
    EXPECT_EQ(fm_glue.busy_until, 0u);
    fm_write(1000, 1, 0);
    soundchips_run_frame(kFrame);
    EXPECT_EQ(fm_glue.busy_until, 0u);
}

TEST_F(Glue, FrameEndCarriesTheNextSampleTime)
{
    start_md(2);
    int32_t avail = soundchips_run_frame(kFrame);
    // 889 samples of 1008 clocks end 72 clocks into the next frame.
    EXPECT_EQ(fm_glue.frame_start, 889 * 1008 - (int32_t)kFrame);
    EXPECT_EQ(fm_glue.cycles, fm_glue.frame_start);
    EXPECT_EQ(fm_glue.write_pos, 0);
    // 896040 / 53693175 x 48000 is about 801, so the tolerance of one is needed.
    EXPECT_NEAR(avail, 800, 1);  // 48 kHz over one NTSC frame
}

TEST_F(Glue, PreampScalesTheFmSteps)
{
    std::vector<std::vector<FakeStep>> runs;
    for (int preamp : {100, 200, 0}) {
        start_md(2);
        // Set after start_md, which puts the preamp back to 100, and before the frame that uses
        // it.
        core_config.fm_preamp = (int16_t)preamp;
        note(0);
        soundchips_run_frame(kFrame);
        runs.push_back(glue_fakes.steps);
    }
    // Makes sure there is a real note to compare; the loop below would pass on empty lists.
    ASSERT_GT(runs[0].size(), 100u);
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); i++) {
        ASSERT_EQ(runs[1][i].left, 2 * runs[0][i].left) << i;
        ASSERT_EQ(runs[1][i].time, runs[0][i].time);
    }
    for (const FakeStep &s : runs[2]) ASSERT_EQ(s.left, 0);  // preamp 0: silent
}

TEST_F(Glue, StepsFollowTheQualitySettings)
{
    struct Case {
        int hq_fm, hq_psg;
    };
    for (const Case c : {Case{1, 0}, Case{0, 1}}) {
        start_md(2);
        core_config.hq_fm = (uint8_t)c.hq_fm;
        core_config.hq_psg = (uint8_t)c.hq_psg;
        note(0);
        // Tone channel 0 gets period 0x0FF, its low four bits from this byte and the rest from the
        // next; 0x90 then sets it to full volume.
        sn76489_write(0, 0x8F);
        sn76489_write(0, 0x0F);
        sn76489_write(0, 0x90);
        soundchips_run_frame(kFrame);
        int fm_band = 0, fm_linear = 0, psg_band = 0, psg_linear = 0;
        for (const FakeStep &s : glue_fakes.steps) {
            // With one channel at full volume and a preamp of 100 the PSG moves by exactly 2800
            // either way, which tells its steps from the FM steps. Changing the volume or the
            // preamp here means changing this number too.
            bool psg = s.left == 2800 || s.left == -2800;
            (psg ? (s.band_limited ? psg_band : psg_linear) : (s.band_limited ? fm_band : fm_linear))++;
        }
        EXPECT_EQ(fm_band > 0, c.hq_fm == 1);
        EXPECT_EQ(fm_linear > 0, c.hq_fm == 0);
        EXPECT_EQ(psg_band > 0, c.hq_psg == 1);
        EXPECT_EQ(psg_linear > 0, c.hq_psg == 0);
    }
}

TEST_F(Glue, SoundBlockSizesPerFmCore)
{
    struct Case {
        uint8_t model;
        uint8_t ym3438, opll_nuked;
        int size;
    };
    const Case cases[] = {
        {0x80, 0, 0, SOUND_BLOCK_YM2612}, {0x84, 1, 0, SOUND_BLOCK_OPN2_CYCLE}, {0x20, 0, 1, SOUND_BLOCK_OPLL_CYCLE},
        {0x40, 0, 0, SOUND_BLOCK_YM2413}, {0x01, 0, 1, SOUND_BLOCK_OPLL_CYCLE},
    };
    for (const Case &c : cases) {
        fake_machine(c.model);
        core_config.ym3438 = c.ym3438;
        core_config.opll_nuked = c.opll_nuked;
        soundchips_init();
        soundchips_reset();
        std::vector<uint8_t> block(SOUND_BLOCK_MAX);
        EXPECT_EQ(soundchips_save_state(block.data()), c.size) << (int)c.model;
        EXPECT_EQ(soundchips_load_state(block.data(), (uint32_t)c.size), c.size);
        // One byte less than the block's own size must be refused as a whole, with 0 as the
        // result.
        EXPECT_EQ(soundchips_load_state(block.data(), (uint32_t)c.size - 1), 0);  // short block refused
    }
}

TEST_F(Glue, CycleExactBlockLeavesTheTableCoreAlone)
{
    start_md(0);
    note(0);
    soundchips_run_frame(kFrame);
    std::vector<uint8_t> before(YM2612_STATE_SIZE), after(YM2612_STATE_SIZE);
    ym2612_save_state(before.data());
    std::vector<uint8_t> block(SOUND_BLOCK_OPN2_CYCLE, 0x5A);
    // The first byte marks a cycle-exact block. The load still reports its full size, though the
    // table-driven core is active and must keep its state.
    block[0] = 1;
    EXPECT_EQ(soundchips_load_state(block.data(), (uint32_t)block.size()), SOUND_BLOCK_OPN2_CYCLE);
    ym2612_save_state(after.data());
    EXPECT_EQ(before, after);
    EXPECT_GE(fm_glue.frame_start, 0);  // a damaged time is brought back into one step
    EXPECT_LT(fm_glue.frame_start, 1008);
}

TEST_F(Glue, StateRoundTripReplaysTheSameSteps)
{
    start_md(0);
    note(0);
    sn76489_write(0, 0x8A);
    sn76489_write(0, 0x04);
    sn76489_write(0, 0x91);
    soundchips_run_frame(kFrame);
    std::vector<uint8_t> block(SOUND_BLOCK_MAX), again(SOUND_BLOCK_MAX);
    int size = soundchips_save_state(block.data());
    // (The PSG's level step of the load itself is cleared with the frame's steps.)
    ASSERT_NO_FATAL_FAILURE(expect_same_steps_after_load(block.data(), size, [] {
        // Both chips change inside the replayed frame, with the FM key off and then the PSG
        // channel silenced, so the replay covers more than a steady tone. The lambda captures
        // nothing because the helper takes a plain function pointer.
        reg(5000, 0x28, 0x00);
        sn76489_write(7000, 0x9F);
    }));
    // The replay has moved the state on, so the block is loaded once more; saving at once must
    // give the same bytes.
    soundchips_load_state(block.data(), (uint32_t)size);
    soundchips_save_state(again.data());
    EXPECT_EQ(memcmp(block.data(), again.data(), (size_t)size), 0);
}

// A machine set up again for the same game starts from the same sound state, whatever
// the previous one left in the cycle-exact core's ring.
TEST_F(Glue, CycleExactCoreStartsAlikeForEveryNewMachine)
{
    auto run = [this](uint32_t frame_end) {
        start_md(0, 1);
        fm_glue.update = real_update;
        note(0);
        soundchips_run_frame(frame_end);
        std::vector<uint8_t> block(SOUND_BLOCK_MAX);
        // Cut to the size the save reports, so that comparing two blocks covers the saved bytes
        // and no padding.
        block.resize((size_t)soundchips_save_state(block.data()));
        return std::make_pair(glue_fakes.steps, block);
    };
    auto first = run(kFrame);
    fake_machine_free();
    // The result is not used: this run only leaves the core in a different position, which the
    // next machine must not inherit.
    run(kFrame + 5 * 42);  // stops five chip cycles into a sample
    fake_machine_free();
    auto again = run(kFrame);
    ASSERT_EQ(first.first.size(), again.first.size());
    for (size_t i = 0; i < first.first.size(); i++) {
        ASSERT_EQ(first.first[i].time, again.first[i].time) << i;
        ASSERT_EQ(first.first[i].left, again.first[i].left) << i;
    }
    EXPECT_EQ(first.second, again.second);
}

TEST_F(Glue, EightBitMachinesAndTheMissingCores)
{
    fake_machine(0x01);
    core_config.ym2413_mode = 1;
    soundchips_init();
    soundchips_reset();
    // These assertions end the test before the call through fm_reset below could go through a null
    // pointer.
    ASSERT_NE(fm_write, nullptr);
    ASSERT_NE(fm_read, nullptr);
    ASSERT_NE(fm_reset, nullptr);
    fm_reset(100);
    EXPECT_EQ(sn76489_state.zero_freq_inc, 245760);  // the first SG-1000's discrete PSG
    fake_machine(0x02);
    soundchips_init();
    EXPECT_EQ(sn76489_state.zero_freq_inc, 240);
    // The cycle-exact OPLL is set up without a word in the log.
    fake_machine(0x20);
    core_config.ym2413_mode = 1;
    core_config.opll_nuked = 1;
    soundchips_init();
    EXPECT_EQ(glue_fakes.log_lines, 0);
    // 18 of these steps make one sample of 1080 clocks.
    EXPECT_EQ(fm_glue.step_clocks, 60);
    // The Mega Drive's cycle-exact choice steps once per chip cycle.
    fake_machine(0x80);
    core_config.ym3438 = 1;
    soundchips_init();
    // 24 of these steps make the 1008 clocks of one sample.
    EXPECT_EQ(fm_glue.step_clocks, 42);
}

TEST_F(Glue, DamagedBlocksLoadIntoRange)
{
    // A fixed seed gives the same junk in every run, so a failing round can be repeated.
    std::mt19937 rng(4101);
    std::vector<uint8_t> junk(SOUND_BLOCK_MAX);
    for (uint8_t model : {0x80, 0x20}) {
        fake_machine(model);
        soundchips_init();
        soundchips_reset();
        for (int round = 0; round < 50; round++) {
            for (uint8_t &b : junk) b = (uint8_t)rng();
            // The first byte is random too, so a block may claim either kind of core; the buffer
            // has the maximum size, so none is refused as short. Rounds follow each other without
            // a reset, each loading over what the last one left.
            int size = soundchips_load_state(junk.data(), (uint32_t)junk.size());
            ASSERT_GT(size, 0);
            EXPECT_GE(fm_glue.frame_start, 0);
            EXPECT_LT(fm_glue.frame_start, fm_glue.step_clocks);
            // The write hook may be null on a machine whose FM unit is off, as the 8-bit model is
            // with these settings.
            if (fm_write) note(1000);
            sn76489_write(2000, (uint8_t)rng());
            soundchips_run_frame(kFrame);  // bounded work, nothing outside the buffers
        }
    }
}
