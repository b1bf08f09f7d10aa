// The cycle-exact OPN2 behind the glue: its hooks, the 24-cycle adapter and its block.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "glue_fakes.h"
#include "opn2.h"
#include "sn76489.h"
#include "soundchips.h"
#include "ym2612.h"
#include "core/config.h"

namespace {

class Opn2Glue : public ::testing::Test {
protected:
    void TearDown() override
    {
        fake_machine_free();
        opn2_cycle_set_chip_type(OPN2_TYPE_YM2612);
    }
    void start(int type)
    {
        fake_machine(0x80);
        core_config.ym3438 = 1;
        opn2_cycle_set_chip_type(type);
        soundchips_init();
        soundchips_reset();
        glue_fakes.steps.clear();
    }
    // Address and data a few chip cycles apart, as the 68000 or Z80 would write them.
    static uint32_t reg(uint32_t t, int r, int v)
    {
        fm_write(t, r & 0x100 ? 2 : 0, r & 0xFF);
        fm_write(t + 42 * 4, r & 0x100 ? 3 : 1, (uint32_t)v);
        return t + 42 * 40;
    }
    static uint32_t note(uint32_t t)
    {
        t = reg(t, 0xB0, 0x07);
        for (int off : {0x0, 0x4, 0x8, 0xC}) {
            t = reg(t, 0x30 + off, 0x01);
            t = reg(t, 0x40 + off, off == 0xC ? 0 : 127);
            t = reg(t, 0x50 + off, 0x1F);
            t = reg(t, 0x80 + off, 0x0F);
        }
        t = reg(t, 0xA4, 0x22);
        t = reg(t, 0xA0, 0x84);
        return reg(t, 0x28, 0xF0);
    }
};

}  // namespace

TEST_F(Opn2Glue, SilentChipLevelByType)
{
    // Each cycle of a silent YM2612 gives 3 per side: 24 x 3 x 11 per sample.
    const struct {
        int type;
        int32_t level;
    } cases[] = {{OPN2_TYPE_YM2612, 792}, {OPN2_TYPE_YM3438, 0}};
    for (const auto &k : cases) {
        start(k.type);
        soundchips_run_frame(kFrame);
        int32_t left = 0, right = 0;
        int changes = 0;
        for (const FakeStep &s : glue_fakes.steps) {
            left += s.left;
            right += s.right;
            changes += s.left != 0 || s.right != 0;
        }
        EXPECT_EQ(left, k.level);
        EXPECT_EQ(right, k.level);
        EXPECT_LE(changes, 2);  // a ring started mid-way completes once partly filled
    }
}

TEST_F(Opn2Glue, BusyBitThroughTheHooks)
{
    start(OPN2_TYPE_YM2612);
    fm_write(1000, 0, 0x30);
    fm_write(1200, 1, 0x71);
    EXPECT_EQ(fm_read(1300, 0) & 0x80, 0x80u);
    EXPECT_EQ(fm_read(1200 + 42 * 20, 0) & 0x80, 0x80u);
    EXPECT_EQ(fm_read(1200 + 42 * 36, 0) & 0x80, 0u);
    EXPECT_EQ(fm_glue.cycles % 42, 0);
}

TEST_F(Opn2Glue, BlockRoundTripReplaysTheSameSteps)
{
    for (int type : {OPN2_TYPE_YM2612, OPN2_TYPE_YM3438}) {
        start(type);
        note(0);
        soundchips_run_frame(kFrame - 42 * 5);  // leaves the adapter mid-sample
        std::vector<uint8_t> block(SOUND_BLOCK_MAX);
        int size = soundchips_save_state(block.data());
        ASSERT_EQ(size, SOUND_BLOCK_OPN2_CYCLE);
        EXPECT_EQ(block[0], 1);
        EXPECT_EQ(memcmp(block.data() + 1, &opn2_chip, OPN2_CHIP_SIZE), 0);  // the raw chip at offset 1
        ASSERT_NO_FATAL_FAILURE(expect_same_steps_after_load(block.data(), size, [] { reg(5000, 0x28, 0x00); }));
        ASSERT_GT(glue_fakes.steps.size(), 10u);  // in each of the two runs
    }
}

// The block is the chip's fields in their places, then the adapter: a chip under register
// traffic from a fixed seed, left part-way through a sample, saves the bytes it holds in
// memory, gaps as zeros, with a fixed CRC for each die; a load into a scrambled chip
// restores every field.
TEST_F(Opn2Glue, TheBlockHoldsEveryFieldInItsPlace)
{
    const struct {
        int type;
        uint32_t crc;
    } cases[] = {{OPN2_TYPE_YM2612, 0xC052C112u}, {OPN2_TYPE_YM3438, 0x0EB7B40Fu}};
    for (const auto &c : cases) {
        start(c.type);
        std::mt19937 rng(1252);
        uint32_t t = 0;
        for (int i = 0; i < 300; i++) {
            const int port = (int)(rng() & 0x100);
            const int r = i % 6 == 0 ? 0x28 : 0x22 + (int)(rng() % 0x96);
            int v = (int)(rng() & 0xFF);
            if (r == 0x28) v |= 0xF0;
            else if (r == 0x21 || r == 0x2C) v = 0;  // the test registers would freeze the chip
            else if (r == 0x27) v = (v & 0xC0) | 0x3F;
            t = reg(t, port | r, v) + 42 * (rng() % 16);
        }
        ASSERT_LT(t, kFrame - 42 * 1000);
        soundchips_run_frame(t + 42 * 1000 + 42 * 7);
        std::vector<uint8_t> block(SOUND_BLOCK_MAX);
        ASSERT_EQ(soundchips_save_state(block.data()), (uint32_t)SOUND_BLOCK_OPN2_CYCLE);
        block.resize(SOUND_BLOCK_OPN2_CYCLE);
        EXPECT_EQ(crc32(0, block.data(), (uInt)block.size()), c.crc) << c.type;
        EXPECT_EQ(memcmp(block.data() + 1, &opn2_chip, OPN2_CHIP_SIZE), 0);

        memset(&opn2_chip, 0xA5, sizeof opn2_chip);
        ASSERT_EQ(soundchips_load_state(block.data(), (uint32_t)block.size()), (uint32_t)SOUND_BLOCK_OPN2_CYCLE);
        std::vector<uint8_t> again(SOUND_BLOCK_MAX);
        soundchips_save_state(again.data());
        again.resize(SOUND_BLOCK_OPN2_CYCLE);
        EXPECT_EQ(again, block);
    }
}

TEST_F(Opn2Glue, TableCoreBlockLeavesTheCycleExactCoreAlone)
{
    start(OPN2_TYPE_YM2612);
    note(0);
    soundchips_run_frame(kFrame);
    Opn2Chip before = opn2_chip;
    std::vector<uint8_t> block(SOUND_BLOCK_YM2612, 0);
    block[0] = 0;
    EXPECT_EQ(soundchips_load_state(block.data(), (uint32_t)block.size()), SOUND_BLOCK_YM2612);
    EXPECT_EQ(memcmp(&before, &opn2_chip, sizeof before), 0);
}

TEST_F(Opn2Glue, DamagedBlocksLoadIntoRange)
{
    std::vector<uint8_t> junk(SOUND_BLOCK_OPN2_CYCLE);
    uint32_t seed = 99;
    start(OPN2_TYPE_YM3438);
    for (int round = 0; round < 10000; round++) {
        for (uint8_t &b : junk) {
            seed = seed * 1664525u + 1013904223u;
            b = (uint8_t)(seed >> 24);
        }
        junk[0] = 1;
        ASSERT_EQ(soundchips_load_state(junk.data(), (uint32_t)junk.size()), SOUND_BLOCK_OPN2_CYCLE);
        ASSERT_GE(opn2_adapter.index, 0);
        ASSERT_LT(opn2_adapter.index, 24);
        ASSERT_LT(opn2_chip.cycles, 24u);
        fm_read(42 * 30, (uint32_t)round & 3);
        soundchips_run_frame(42 * 30);
    }
}

// The adapter's entries as the ring gives them cycle by cycle, from every kind of start:
// the ring's index apart from the chip's position (as after a reset inside a frame), a
// sounding chip falling silent, and requests of every length.
TEST_F(Opn2Glue, EntriesAsTheRingGivesThemCycleByCycle)
{
    struct Case {
        int index;          // the ring's index at the start
        uint32_t position;  // the chip's position at the start
        bool sounding;
    };
    const Case cases[] = {{0, 0, false}, {7, 0, false}, {23, 13, false}, {0, 0, true}, {5, 19, true}};
    for (int type : {OPN2_TYPE_YM2612, OPN2_TYPE_YM3438}) {
        for (const Case &k : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << " index " << k.index << " position " << k.position);
            start(type);
            // A silent chip's DAC gives its pattern a shape.
            if (k.sounding) note(0);
            else reg(reg(0, 0x2B, 0x80), 0x2A, 0x20);
            soundchips_run_frame(kFrame);
            while (opn2_chip.cycles != k.position) {
                int16_t pair[2];
                opn2_clock(&opn2_chip, pair);
            }
            opn2_adapter.index = k.index;
            for (int j = 0; j < 24; j++) {
                opn2_adapter.ring[j][0] = (int16_t)j;
                opn2_adapter.ring[j][1] = (int16_t)-j;
            }
            Opn2Chip chip = opn2_chip;
            Opn2CycleAdapter ring = opn2_adapter;
            std::vector<int32_t> got, want;
            // n steps through the glue, and as the ring gives them cycle by cycle.
            auto steps = [&](int n) {
                std::vector<int32_t> out(2 * (size_t)n);
                fm_glue.update(out.data(), n);
                got.insert(got.end(), out.begin(), out.end());
                for (int i = 0; i < n; i++) {
                    int16_t pair[2];
                    opn2_clock(&chip, pair);
                    ring.ring[ring.index][0] = pair[0];
                    ring.ring[ring.index][1] = pair[1];
                    ring.index = (ring.index + 1) % 24;
                    if (ring.index == 0) {
                        ring.sum_left = ring.sum_right = 0;
                        for (int j = 0; j < 24; j++) {
                            ring.sum_left += ring.ring[j][0];
                            ring.sum_right += ring.ring[j][1];
                        }
                    }
                    want.push_back(11 * ring.sum_left);
                    want.push_back(11 * ring.sum_right);
                }
            };
            auto write = [&](uint32_t port, uint8_t data) {
                opn2_write(&opn2_chip, port, data);
                opn2_write(&chip, port, data);
            };
            // Requests of many lengths; the keys go up half-way, after which the chip
            // falls silent.
            for (int n : {1000, 1, 23, 24, 25, 48, 3}) steps(n);
            write(0, 0x28);
            steps(4);
            write(1, 0x00);
            for (int n : {5000, 47, 20000}) steps(n);
            ASSERT_EQ(got, want);
            EXPECT_EQ(memcmp(&chip, &opn2_chip, sizeof chip), 0);
            EXPECT_EQ(memcmp(&ring, &opn2_adapter, sizeof ring), 0);
        }
    }
}

// Accesses through the hooks wait for a long run of the chip; reads are answered from
// the bus and timers alone. The chip, its sound and every read value come out as with
// each access made at its cycle: against a chip clocked cycle by cycle, and against the
// same traffic with the waiting cycles run after every access.
TEST_F(Opn2Glue, WaitingAccessesLandAtTheirCycles)
{
    struct Access {
        uint32_t time;
        bool read;
        uint32_t port;
        uint8_t data;
    };
    using Traffic = std::vector<Access> (*)(uint32_t & seed);
    // Offsets of a few master clocks so that accesses fall anywhere in a sample.
    static auto jitter = [](uint32_t &seed) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 20) % 500;
    };
    static auto add_reg = [](std::vector<Access> &a, uint32_t t, int r, int v) {
        a.push_back({t, false, r & 0x100 ? 2u : 0u, (uint8_t)r});
        a.push_back({t + 42 * 4, false, r & 0x100 ? 3u : 1u, (uint8_t)v});
        return t + 42 * 40;
    };
    const struct {
        const char *name;
        Traffic traffic;
    } cases[] = {
        {"DAC stream with busy polls",
         [](uint32_t &seed) {
             std::vector<Access> a;
             uint32_t t = add_reg(a, 100, 0x2B, 0x80);
             t = add_reg(a, t, 0xB6, 0xC0);
             a.push_back({t, false, 0, 0x2A});
             for (int k = 0; t < kFrame - 3000; k++) {
                 t += 2300 + jitter(seed);
                 a.push_back({t, true, 0, 0});
                 a.push_back({t + 40 + jitter(seed) / 8, false, 1, (uint8_t)(k * 9)});
             }
             return a;
         }},
        {"more accesses than wait at once",
         [](uint32_t &seed) {
             std::vector<Access> a;
             uint32_t t = add_reg(a, 0, 0x2B, 0x80);
             a.push_back({t, false, 0, 0x2A});
             for (int k = 0; t < kFrame - 1000; k++) {
                 t += 300 + jitter(seed);
                 a.push_back({t, false, 1, (uint8_t)(k * 5)});
             }
             return a;
         }},
        {"timers and their flags",
         [](uint32_t &seed) {
             std::vector<Access> a;
             uint32_t t = add_reg(a, 0, 0x24, 0xFF);
             t = add_reg(a, t, 0x25, 0x00);
             t = add_reg(a, t, 0x26, 0xF0);
             t = add_reg(a, t, 0x27, 0x3F);
             for (int k = 0; t < kFrame - 5000; k++) {
                 t += 700 + jitter(seed) * 4;
                 a.push_back({t, true, (uint32_t)k & 3, 0});
                 if (k % 7 == 3) t = add_reg(a, t + 50, 0x27, 0x3F);
             }
             return a;
         }},
        {"notes and key changes",
         [](uint32_t &seed) {
             std::vector<Access> a;
             uint32_t t = add_reg(a, 0, 0xB0, 0x07);
             for (int off : {0x0, 0x4, 0x8, 0xC}) {
                 t = add_reg(a, t, 0x40 + off, off == 0xC ? 0 : 127);
                 t = add_reg(a, t, 0x50 + off, 0x1F);
                 t = add_reg(a, t, 0x80 + off, 0x0F);
             }
             t = add_reg(a, t, 0xB4, 0xC0);
             for (int k = 0; t < kFrame - 20000; k++) {
                 t = add_reg(a, t + jitter(seed), 0xA4, 0x20 | (k & 7));
                 t = add_reg(a, t + jitter(seed), 0xA0, (k * 37) & 0xFF);
                 t = add_reg(a, t + jitter(seed), 0x28, k & 1 ? 0x00 : 0xF0);
                 a.push_back({t, true, 0, 0});
                 t += 6000 + jitter(seed) * 20;
             }
             return a;
         }},
        {"the test word in the status",
         [](uint32_t &seed) {
             std::vector<Access> a;
             uint32_t t = add_reg(a, 0, 0x2B, 0x80);
             t = add_reg(a, t, 0x2A, 0x90);
             t = add_reg(a, t, 0x21, 0x40);
             for (int k = 0; k < 40; k++) {
                 t += 1000 + jitter(seed);
                 a.push_back({t, true, (uint32_t)k & 3, 0});
             }
             t = add_reg(a, t, 0x21, 0x00);
             for (int k = 0; k < 40; k++) {
                 t += 1000 + jitter(seed);
                 a.push_back({t, true, 0, 0});
             }
             return a;
         }},
    };
    struct Run {
        std::vector<uint32_t> reads;
        std::vector<FakeStep> steps;
    };
    for (int type : {OPN2_TYPE_YM2612, OPN2_TYPE_YM3438}) {
        for (const auto &k : cases) {
            SCOPED_TRACE(testing::Message() << k.name << ", type " << type);
            // flush: the waiting cycles run after every access, as saving the sound block does.
            auto run = [&](bool flush) {
                Run r;
                start(type);
                Opn2Chip ref = opn2_chip;
                uint64_t clocked = 0, frames_done = 0;
                std::vector<uint8_t> block(SOUND_BLOCK_MAX);
                uint32_t seed = 7;
                for (int frame = 0; frame < 2; frame++) {
                    for (const Access &a : k.traffic(seed)) {
                        if (a.read) r.reads.push_back(fm_read(a.time, a.port));
                        else fm_write(a.time, a.port, a.data);
                        // The chip's cycles the glue has given out up to this access.
                        const uint64_t want = frames_done + (uint64_t)(fm_glue.cycles - fm_glue.frame_start) / 42;
                        for (; clocked < want; clocked++) {
                            int16_t pair[2];
                            opn2_clock(&ref, pair);
                        }
                        if (a.read) EXPECT_EQ(r.reads.back(), opn2_read(&ref, a.port) & 0xFFu) << "read at " << a.time;
                        else opn2_write(&ref, a.port, a.data);
                        if (flush) soundchips_save_state(block.data());
                    }
                    const int32_t frame_start = fm_glue.frame_start;
                    soundchips_run_frame(kFrame);
                    frames_done += (uint64_t)(fm_glue.cycles + (int32_t)kFrame - frame_start) / 42;
                    for (; clocked < frames_done; clocked++) {
                        int16_t pair[2];
                        opn2_clock(&ref, pair);
                    }
                    EXPECT_EQ(memcmp(&ref, &opn2_chip, sizeof ref), 0) << "frame " << frame;
                }
                r.steps = glue_fakes.steps;
                return r;
            };
            Run waiting = run(false);
            Run each = run(true);
            EXPECT_EQ(waiting.reads, each.reads);
            ASSERT_EQ(waiting.steps.size(), each.steps.size());
            for (size_t i = 0; i < each.steps.size(); i++) {
                ASSERT_EQ(waiting.steps[i].time, each.steps[i].time) << "step " << i;
                ASSERT_EQ(waiting.steps[i].left, each.steps[i].left) << "step " << i;
                ASSERT_EQ(waiting.steps[i].right, each.steps[i].right) << "step " << i;
            }
        }
    }
}
