// The cycle-exact FM chips under a few seconds of random register traffic from a fixed
// seed: the CRC of every cycle's output and of the chip record at regular points must
// stay as recorded, whatever the chips' inner structure becomes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "opll.h"
#include "opn2.h"
#include "ym2612.h"
#include "test_cases.h"

namespace {

struct Checksums {
    uint32_t samples;
    uint32_t contexts;
    int32_t low, high;  // the output's range, to show that the run sounds
};

// Feeds chunks of bytes into a CRC-32.
struct Crc {
    uLong value = crc32(0L, Z_NULL, 0);
    void add(const void *p, size_t n) { value = crc32(value, (const Bytef *)p, (uInt)n); }
};

// Cycles between two writes: mostly a sound driver's pace, sometimes back to back,
// sometimes a long wait.
uint32_t random_gap(std::mt19937 &rng)
{
    uint32_t r = rng() % 100;
    if (r < 10) return rng() % 4;
    if (r < 90) return 8 + rng() % 200;
    return 500 + rng() % 20000;
}

uint32_t opn2_random_register(std::mt19937 &rng)
{
    uint32_t r = rng() % 1000;
    uint32_t bank = (rng() & 1) ? 0x100 : 0;
    if (r < 150) return 0x28;
    if (r < 250) return 0x22 + rng() % 10;           // LFO, timers, channel 3 mode, DAC
    if (r < 260) return (rng() & 1) ? 0x21 : 0x2C;   // test registers
    if (r < 270) return bank | (rng() % 256);        // anything, unused addresses too
    if (r < 400) return bank | (0xA0 + rng() % 16);  // frequencies, with channel 3's
    if (r < 480) return bank | (0xB0 + rng() % 8);
    return bank | (0x30 + rng() % 0x70);  // operator registers
}

// LOUD: any traffic. QUIET: key-ons are rare and releases fast, so that the chip falls
// silent between notes (the test registers then stay clear). SILENCES: quiet, and every
// other stretch all keys are released and none pressed, with no SSG-EG or CSM, while the
// other registers go on being written.
enum Traffic { LOUD, QUIET, SILENCES };

uint32_t opn2_random_data(std::mt19937 &rng, uint32_t reg, Traffic traffic, bool keys_off)
{
    uint32_t v = rng() & 0xFF;
    if (traffic != LOUD) {
        if (reg == 0x21 || reg == 0x2C) return 0;
        if (reg == 0x28 && (rng() % 4 || keys_off)) return v & 0x07;
        // Released keys are soon at the bottom; then slower release rates may follow.
        if ((reg & 0xF0) == 0x80) return v | (keys_off ? 0x08 : 0x0F);
        if ((reg & 0xF0) == 0x50) return v | 0x18;
        if ((reg & 0xF0) == 0x90 && (rng() % 32 || traffic == SILENCES)) return v & 0x07;
    }
    // Test bits that freeze the chip are kept rare so that the run keeps sounding.
    if ((reg == 0x21 || reg == 0x2C) && (rng() % 4) != 0) v = 0;
    if (reg == 0x27 && (rng() % 2)) v = (v & 0xC0) | 0x3F;  // timers loaded, enabled and reset
    if (reg == 0x27 && traffic == SILENCES) v &= 0x7F;
    return v;
}

Checksums opn2_random_run(int type, uint32_t run_length, Traffic traffic, uint32_t seed, uint32_t cycles,
                          uint32_t context_every, uint32_t gap_scale)
{
    opn2_cycle_set_chip_type(type);
    static Opn2Chip chip;
    opn2_reset(&chip);
    std::mt19937 rng(seed);
    Crc samples, contexts;
    std::vector<int16_t> block;
    block.reserve(2 * 8192);
    uint32_t done = 0;
    uint32_t next_context = 0;
    int32_t low = 0, high = 0;
    // Cycle by cycle, or in runs that end where a context is taken. Every other long run
    // tries opn2_run_silent first.
    bool try_silent = false;
    auto run = [&](uint32_t n) {
        while (n && done < cycles) {
            static int16_t out[4096][2];
            uint32_t k = 1;
            if (run_length > 1) {
                k = n < run_length ? n : run_length;
                k = k < cycles - done ? k : cycles - done;
                k = k < next_context - done + 1 ? k : next_context - done + 1;
                try_silent = run_length >= 4096 && !try_silent;
                uint32_t silent = try_silent && k >= 24 ? opn2_run_silent(&chip, out, k / 24) : 0;
                for (uint32_t i = 1; i < silent; i++) memcpy(out + 24 * i, out, 24 * sizeof *out);
                if (silent) k = 24 * silent;
                else opn2_run(&chip, out, k);
            } else {
                opn2_clock(&chip, out[0]);
            }
            for (uint32_t i = 0; i < k; i++) {
                low = out[i][0] < low ? out[i][0] : low;
                high = out[i][0] > high ? out[i][0] : high;
                block.push_back(out[i][0]);
                block.push_back(out[i][1]);
                if (block.size() == block.capacity()) {
                    samples.add(block.data(), block.size() * 2);
                    block.clear();
                }
            }
            n -= k;
            done += k;
            if (done - 1 == next_context) {
                contexts.add(&chip, sizeof chip);
                next_context += context_every;
            }
        }
    };
    bool keys_off = false;
    while (done < cycles) {
        // Back-to-back writes overtake each other in the bus latch and may press keys:
        // SILENCES leaves a few cycles between them.
        const uint32_t apart = traffic == SILENCES ? 4 : 0;
        run(random_gap(rng) * (traffic != LOUD ? 3 : 1) * gap_scale + apart);
        if (traffic == SILENCES && keys_off != ((done / 150000) % 2 == 1)) {
            keys_off = !keys_off;
            for (uint32_t ch = 0; keys_off && ch < 7; ch++) {
                opn2_write(&chip, 0, 0x28);
                run(4);
                opn2_write(&chip, 1, (uint8_t)ch);
                run(40);
            }
        }
        uint32_t reg = opn2_random_register(rng);
        uint32_t port = reg & 0x100 ? 2 : 0;
        opn2_write(&chip, port, (uint8_t)reg);
        run(rng() % 6 + apart);
        opn2_write(&chip, port | 1, (uint8_t)opn2_random_data(rng, reg, traffic, keys_off));
        if (rng() % 8 == 0) {
            run(rng() % 40 + apart);
            uint8_t status = (uint8_t)opn2_read(&chip, rng() % 4);
            contexts.add(&status, 1);
        }
    }
    samples.add(block.data(), block.size() * 2);
    contexts.add(&chip, sizeof chip);
    opn2_cycle_set_chip_type(OPN2_TYPE_YM2612);
    return {(uint32_t)samples.value, (uint32_t)contexts.value, low, high};
}

uint32_t opll_random_register(std::mt19937 &rng)
{
    uint32_t r = rng() % 1000;
    if (r < 60) return 0x0E;          // rhythm mode and drum keys
    if (r < 70) return 0x0F;          // test register
    if (r < 200) return rng() % 8;    // user instrument
    if (r < 220) return rng() % 256;  // anything, unused addresses too
    return 0x10 + rng() % 0x30;       // channel registers, 9-15 aliasing 0-6
}

// With keys_held_back, the first half of the run writes every register but presses no
// key and leaves rhythm mode and the test bits off, so that the chip stays silent.
// Runs of up to run_length steps go through opll_run_silent where they can and through
// opll_run otherwise; gap_scale stretches the time between writes.
Checksums opll_random_run(uint32_t seed, uint32_t steps, uint32_t run_length = 1, bool keys_held_back = false,
                          uint32_t context_every = 65521, uint32_t gap_scale = 1)
{
    static OpllChip chip;
    opll_reset(&chip, OPLL_TYPE_YM2413);
    std::mt19937 rng(seed);
    Crc samples, contexts;
    std::vector<int32_t> block;
    block.reserve(2 * 8192);
    uint32_t done = 0;
    uint32_t next_context = 0;
    int32_t low = 0, high = 0;
    // The instrument ROM's link is a host address: it is left out of the record's CRC.
    auto add_context = [&]() {
        OpllChip copy = chip;
        copy.patchrom = nullptr;
        contexts.add(&copy, sizeof copy);
    };
    auto take = [&](int32_t m, int32_t r) {
        low = m < low ? m : low;
        high = m > high ? m : high;
        block.push_back(m);
        block.push_back(r);
        if (block.size() == block.capacity()) {
            samples.add(block.data(), block.size() * 4);
            block.clear();
        }
    };
    auto run = [&](uint32_t n) {
        while (n && done < steps) {
            uint32_t k = n < run_length ? n : run_length;
            k = k < steps - done ? k : steps - done;
            k = k < next_context - done + 1 ? k : next_context - done + 1;
            uint32_t silent = k >= 36 && chip.cycles == 0 ? 18 * opll_run_silent(&chip, k / 18) : 0;
            if (silent) {
                for (uint32_t i = 0; i < silent; i++) take(1, 1);
                k = silent;
            } else if (run_length > 1) {
                static int32_t out[4096][2];
                opll_run(&chip, out, k);
                for (uint32_t i = 0; i < k; i++) take(out[i][0], out[i][1]);
            } else {
                int32_t out[2];
                opll_clock(&chip, out);
                take(out[0], out[1]);
                k = 1;
            }
            n -= k;
            done += k;
            if (done - 1 == next_context) {
                add_context();
                next_context += context_every;
            }
        }
    };
    while (done < steps) {
        // Writes closer than a few steps overtake each other in the bus latch and may
        // press keys: while keys are held back they are kept apart.
        const bool held_back = keys_held_back && done < steps / 2;
        const uint32_t apart = held_back ? 4 : 0;
        run(random_gap(rng) * gap_scale + apart);
        uint32_t reg = opll_random_register(rng);
        opll_write(&chip, 0, (uint8_t)reg);
        run(rng() % 6 + apart);
        uint8_t v = (uint8_t)rng();
        if (reg == 0x0F && (rng() % 4) != 0) v = 0;
        if (held_back) {
            if ((reg & 0xF0) == 0x20) v &= 0xEF;
            else if (reg == 0x0E) v &= 0x1F;
            else if (reg == 0x0F) v = 0;
        }
        opll_write(&chip, 1, v);
    }
    samples.add(block.data(), block.size() * 4);
    add_context();
    return {(uint32_t)samples.value, (uint32_t)contexts.value, low, high};
}

// The table-driven YM2612 under the quiet traffic, with every other stretch all keys
// released, none pressed and CSM off, fed in runs of the writes' spacing.
Checksums ym2612_random_run(int type, uint32_t seed, uint32_t total, uint32_t context_every)
{
    ym2612_init();
    ym2612_set_type(type);
    ym2612_reset();
    std::mt19937 rng(seed);
    Crc samples, contexts;
    static int32_t out[2 * 4096];
    static uint8_t state[YM2612_STATE_SIZE];
    uint32_t done = 0;
    uint32_t next_context = context_every;
    int32_t low = 0, high = 0;
    auto run = [&](uint32_t n) {
        while (n && done < total) {
            uint32_t k = n < 4096 ? n : 4096;
            k = k < total - done ? k : total - done;
            k = k < next_context - done ? k : next_context - done;
            ym2612_update(out, (int)k);
            for (uint32_t i = 0; i < k; i++) {
                low = out[2 * i] < low ? out[2 * i] : low;
                high = out[2 * i] > high ? out[2 * i] : high;
            }
            samples.add(out, k * 8);
            n -= k;
            done += k;
            if (done == next_context) {
                contexts.add(state, ym2612_save_state(state));
                next_context += context_every;
            }
        }
    };
    auto write = [](uint32_t reg, uint8_t v) {
        ym2612_write(reg & 0x100 ? 2 : 0, (uint8_t)reg);
        ym2612_write(reg & 0x100 ? 3 : 1, v);
    };
    bool keys_off = false;
    while (done < total) {
        run(random_gap(rng) / 16);
        if (keys_off != ((done / 40000) % 2 == 1)) {
            keys_off = !keys_off;
            for (uint32_t ch = 0; keys_off && ch < 7; ch++) write(0x28, (uint8_t)ch);
            if (keys_off) write(0x27, 0x00);  // CSM off
        }
        uint32_t reg = opn2_random_register(rng);
        uint8_t v = (uint8_t)opn2_random_data(rng, reg, QUIET, keys_off);
        if (keys_off && (reg & 0xF0) == 0x80) v |= 0x0F;  // fast releases: the stretch is soon silent
        if (keys_off && reg == 0x27) v &= 0x7F;
        write(reg, v);
        if (rng() % 8 == 0) {
            uint8_t status = ym2612_status();
            contexts.add(&status, 1);
        }
    }
    contexts.add(state, ym2612_save_state(state));
    return {(uint32_t)samples.value, (uint32_t)contexts.value, low, high};
}

struct Opn2Case {
    const char *name;
    int type;
    uint32_t run_length;  // cycles per opn2_run at most; 1 for opn2_clock
    Traffic traffic;
    uint32_t context_every;
    uint32_t seed;
    uint32_t samples, contexts;  // as recorded
    uint32_t gap_scale = 1;      // stretches the time between writes
};
VANTREL_PRINT_CASE_BY_NAME(Opn2Case)

const uint32_t kOpn2Cycles = 3 * (53693175 / 42);  // three seconds
const uint32_t kOpllSteps = 3 * (53693175 / 60);

}  // namespace

class Opn2RandomWrites : public ::testing::TestWithParam<Opn2Case> {};

TEST_P(Opn2RandomWrites, OutputAndContextsAsRecorded)
{
    const Opn2Case &c = GetParam();
    Checksums got = opn2_random_run(c.type, c.run_length, c.traffic, c.seed, kOpn2Cycles, c.context_every, c.gap_scale);
    EXPECT_EQ(got.samples, c.samples) << std::hex << got.samples;
    EXPECT_EQ(got.contexts, c.contexts) << std::hex << got.contexts;
    EXPECT_GT(got.high - got.low, 200) << got.low << " " << got.high;
}

INSTANTIATE_TEST_SUITE_P(
    Chips, Opn2RandomWrites,
    ::testing::Values(
        Opn2Case{"YM2612", OPN2_TYPE_YM2612, 1, LOUD, 65521, 2612, 0x71E5DCEBu, 0x36F2A253u},
        Opn2Case{"YM3438", OPN2_TYPE_YM3438, 1, LOUD, 65521, 3438, 0x9D26A688u, 0x37F7222Fu},
        Opn2Case{"YM2612 in runs", OPN2_TYPE_YM2612, 64, LOUD, 65521, 2612, 0x71E5DCEBu, 0x36F2A253u},
        Opn2Case{"YM3438 in runs", OPN2_TYPE_YM3438, 64, LOUD, 65521, 3438, 0x9D26A688u, 0x37F7222Fu},
        Opn2Case{"YM2612 quiet in runs", OPN2_TYPE_YM2612, 64, QUIET, 65521, 2613, 0xF659DFD9u, 0xC85BC9DBu},
        Opn2Case{"YM3438 quiet in runs", OPN2_TYPE_YM3438, 64, QUIET, 65521, 3439, 0x089634FBu, 0xF38F01AEu},
        // Sounding chips in long runs, the chip record taken at every position.
        Opn2Case{"YM2612 in long runs", OPN2_TYPE_YM2612, 4096, LOUD, 65521, 2612, 0x71E5DCEBu, 0x36F2A253u},
        Opn2Case{"YM2612 quiet in long runs", OPN2_TYPE_YM2612, 4096, QUIET, 4099, 2615, 0x7895F112u, 0x90729DC5u},
        Opn2Case{"YM3438 quiet in long runs", OPN2_TYPE_YM3438, 4096, QUIET, 4099, 3441, 0xAE4B3C2Au, 0x208A4BB1u},
        // Long silences in long runs, the chip record taken at every position.
        Opn2Case{"YM2612 silences in long runs", OPN2_TYPE_YM2612, 4096, SILENCES, 4099, 2614, 0xAED62083u,
                 0x7F296EF2u},
        Opn2Case{"YM3438 silences in long runs", OPN2_TYPE_YM3438, 4096, SILENCES, 4099, 3440, 0x71CF9A07u,
                 0xB8D6B7BCu},
        // Sparse writes: mostly whole samples with no register change, which
        // the chip runs a sample at a time.
        Opn2Case{"YM2612 sparse writes cycle by cycle", OPN2_TYPE_YM2612, 1, QUIET, 4099, 2616, 0x34D704F1u,
                 0x030B2253u, 8},
        Opn2Case{"YM2612 sparse writes in long runs", OPN2_TYPE_YM2612, 4096, QUIET, 4099, 2616, 0x34D704F1u,
                 0x030B2253u, 8},
        Opn2Case{"YM3438 sparse writes in runs", OPN2_TYPE_YM3438, 64, QUIET, 4099, 3442, 0x28BF9039u, 0xBAA68DC7u, 8},
        Opn2Case{"YM3438 sparse writes in long runs", OPN2_TYPE_YM3438, 4096, QUIET, 4099, 3442, 0x28BF9039u,
                 0xBAA68DC7u, 8},
        // Runs that start and end at every position of a sample, some
        // in the busy time or before the latched write has reached its
        // slots.
        Opn2Case{"YM2612 in runs of 37", OPN2_TYPE_YM2612, 37, LOUD, 65521, 2612, 0x71E5DCEBu, 0x36F2A253u},
        Opn2Case{"YM3438 quiet in runs of 37", OPN2_TYPE_YM3438, 37, QUIET, 4099, 3441, 0xAE4B3C2Au, 0x208A4BB1u}),
    case_name<Opn2Case>);

TEST(OpllRandomWrites, OutputAndContextsAsRecorded)
{
    Checksums got = opll_random_run(2413, kOpllSteps);
    EXPECT_EQ(got.samples, 0x94419AB4u) << std::hex << got.samples;
    EXPECT_EQ(got.contexts, 0x5172BD3Eu) << std::hex << got.contexts;
    EXPECT_GT(got.high - got.low, 200) << got.low << " " << got.high;
}

// The same traffic in runs of many samples, which opll_run works through a whole sample
// at a time wherever no register changes, and sparser traffic that leaves it long
// stretches; both as recorded step by step.
struct OpllRunsCase {
    const char *name;
    uint32_t seed;
    uint32_t run_length;  // steps per opll_run at most; 1 for opll_clock
    uint32_t gap_scale;
    uint32_t context_every;
    uint32_t samples, contexts;  // as recorded
};
VANTREL_PRINT_CASE_BY_NAME(OpllRunsCase)

class OpllRandomWritesInRuns : public ::testing::TestWithParam<OpllRunsCase> {};

TEST_P(OpllRandomWritesInRuns, OutputAndContextsAsRecorded)
{
    const OpllRunsCase &c = GetParam();
    Checksums got = opll_random_run(c.seed, kOpllSteps, c.run_length, false, c.context_every, c.gap_scale);
    EXPECT_EQ(got.samples, c.samples) << std::hex << got.samples;
    EXPECT_EQ(got.contexts, c.contexts) << std::hex << got.contexts;
    EXPECT_GT(got.high - got.low, 200) << got.low << " " << got.high;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OpllRandomWritesInRuns,
    ::testing::Values(OpllRunsCase{"in long runs", 2413, 4096, 1, 65521, 0x94419AB4u, 0x5172BD3Eu},
                      // The chip record at every step position.
                      OpllRunsCase{"in long runs, record every 4099 steps", 2413, 4096, 1, 4099, 0x94419AB4u,
                                   0x93DC5567u},
                      OpllRunsCase{"sparse writes step by step", 2416, 1, 8, 4099, 0x9EA57E46u, 0xBEE30F53u},
                      OpllRunsCase{"sparse writes in long runs", 2416, 4096, 8, 4099, 0x9EA57E46u, 0xBEE30F53u},
                      // Runs that start and end at every step of a sample.
                      OpllRunsCase{"sparse writes in runs of 37", 2416, 37, 8, 4099, 0x9EA57E46u, 0xBEE30F53u}),
    case_name<OpllRunsCase>);

// From power-on a chip whose keys stay up runs through the silent path; step by step and
// in long runs must agree, with the record taken every 4,099 steps.
struct OpllRunCase {
    const char *name;
    uint32_t run_length;
};
VANTREL_PRINT_CASE_BY_NAME(OpllRunCase)

class OpllSilentStart : public ::testing::TestWithParam<OpllRunCase> {};

TEST_P(OpllSilentStart, OutputAndContextsAsRecorded)
{
    Checksums got = opll_random_run(2414, kOpllSteps, GetParam().run_length, true, 4099);
    EXPECT_EQ(got.samples, 0xEC09E0BAu) << std::hex << got.samples;
    EXPECT_EQ(got.contexts, 0xC3D6F792u) << std::hex << got.contexts;
    EXPECT_GT(got.high - got.low, 200) << got.low << " " << got.high;
}

INSTANTIATE_TEST_SUITE_P(Runs, OpllSilentStart,
                         ::testing::Values(OpllRunCase{"step by step", 1}, OpllRunCase{"in long runs", 4096}),
                         case_name<OpllRunCase>);

struct Ym2612RunCase {
    const char *name;
    int type;
    uint32_t seed;
    uint32_t samples, contexts;  // as recorded
};
VANTREL_PRINT_CASE_BY_NAME(Ym2612RunCase)

class Ym2612RandomWrites : public ::testing::TestWithParam<Ym2612RunCase> {};

TEST_P(Ym2612RandomWrites, OutputAndContextsAsRecorded)
{
    const Ym2612RunCase &c = GetParam();
    Checksums got = ym2612_random_run(c.type, c.seed, 3 * 53267, 4099);
    EXPECT_EQ(got.samples, c.samples) << std::hex << got.samples;
    EXPECT_EQ(got.contexts, c.contexts) << std::hex << got.contexts;
    EXPECT_GT(got.high - got.low, 200) << got.low << " " << got.high;
}

INSTANTIATE_TEST_SUITE_P(Types, Ym2612RandomWrites,
                         ::testing::Values(Ym2612RunCase{"discrete", 0, 612, 0xE8DBE051u, 0xE726C438u},
                                           Ym2612RunCase{"asic", 1, 3438, 0x8632D17Fu, 0xFA867A75u}),
                         case_name<Ym2612RunCase>);
