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
    if (r < 10)
        return rng() % 4;
    if (r < 90)
        return 8 + rng() % 200;
    return 500 + rng() % 20000;
}

uint32_t opn2_random_register(std::mt19937 &rng)
{
    uint32_t r = rng() % 1000;
    uint32_t bank = (rng() & 1) ? 0x100 : 0;
    if (r < 150)
        return 0x28;
    if (r < 250)
        return 0x22 + rng() % 10;  // LFO, timers, channel 3 mode, DAC
    if (r < 260)
        return (rng() & 1) ? 0x21 : 0x2C;  // test registers
    if (r < 270)
        return bank | (rng() % 256);  // anything, unused addresses too
    if (r < 400)
        return bank | (0xA0 + rng() % 16);  // frequencies, with channel 3's
    if (r < 480)
        return bank | (0xB0 + rng() % 8);
    return bank | (0x30 + rng() % 0x70);  // operator registers
}

// quiet: key-ons are rare and releases fast, so that the chip falls silent between notes
// (the test registers then stay clear).
uint32_t opn2_random_data(std::mt19937 &rng, uint32_t reg, bool quiet)
{
    uint32_t v = rng() & 0xFF;
    if (quiet) {
        if (reg == 0x21 || reg == 0x2C)
            return 0;
        if (reg == 0x28 && rng() % 4)
            return v & 0x07;
        if ((reg & 0xF0) == 0x80)
            return v | 0x0F;
        if ((reg & 0xF0) == 0x50)
            return v | 0x18;
        if ((reg & 0xF0) == 0x90 && rng() % 32)
            return v & 0x07;
    }
    // Test bits that freeze the chip are kept rare so that the run keeps sounding.
    if ((reg == 0x21 || reg == 0x2C) && (rng() % 4) != 0)
        v = 0;
    if (reg == 0x27 && (rng() % 2))
        v = (v & 0xC0) | 0x3F;  // timers loaded, enabled and reset
    return v;
}

Checksums opn2_random_run(int type, bool batched, bool quiet, uint32_t seed, uint32_t cycles)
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
    // Cycle by cycle, or in runs that end where a context is taken.
    auto run = [&](uint32_t n) {
        while (n && done < cycles) {
            int16_t out[64][2];
            uint32_t k = 1;
            if (batched) {
                k = n < 64 ? n : 64;
                k = k < cycles - done ? k : cycles - done;
                k = k < next_context - done + 1 ? k : next_context - done + 1;
                opn2_run(&chip, out, k);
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
                next_context += 65521;
            }
        }
    };
    while (done < cycles) {
        run(random_gap(rng) * (quiet ? 3 : 1));
        uint32_t reg = opn2_random_register(rng);
        uint32_t port = reg & 0x100 ? 2 : 0;
        opn2_write(&chip, port, (uint8_t)reg);
        run(rng() % 6);
        opn2_write(&chip, port | 1, (uint8_t)opn2_random_data(rng, reg, quiet));
        if (rng() % 8 == 0) {
            run(rng() % 40);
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
    if (r < 60)
        return 0x0E;  // rhythm mode and drum keys
    if (r < 70)
        return 0x0F;  // test register
    if (r < 200)
        return rng() % 8;  // user instrument
    if (r < 220)
        return rng() % 256;  // anything, unused addresses too
    return 0x10 + rng() % 0x30;  // channel registers, 9-15 aliasing 0-6
}

Checksums opll_random_run(uint32_t seed, uint32_t steps)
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
    auto run = [&](uint32_t n) {
        for (uint32_t i = 0; i < n && done < steps; i++, done++) {
            int32_t out[2];
            opll_clock(&chip, out);
            low = out[0] < low ? out[0] : low;
            high = out[0] > high ? out[0] : high;
            block.push_back(out[0]);
            block.push_back(out[1]);
            if (block.size() == block.capacity()) {
                samples.add(block.data(), block.size() * 4);
                block.clear();
            }
            if (done == next_context) {
                add_context();
                next_context += 65521;
            }
        }
    };
    while (done < steps) {
        run(random_gap(rng));
        uint32_t reg = opll_random_register(rng);
        opll_write(&chip, 0, (uint8_t)reg);
        run(rng() % 6);
        uint8_t v = (uint8_t)rng();
        if (reg == 0x0F && (rng() % 4) != 0)
            v = 0;
        opll_write(&chip, 1, v);
    }
    samples.add(block.data(), block.size() * 4);
    add_context();
    return {(uint32_t)samples.value, (uint32_t)contexts.value, low, high};
}

struct Opn2Case {
    const char *name;
    int type;
    bool batched;  // opn2_run rather than opn2_clock
    bool quiet;    // silences between rare notes
    uint32_t seed;
    uint32_t samples, contexts;  // as recorded
};
VANTREL_PRINT_CASE_BY_NAME(Opn2Case)

const uint32_t kOpn2Cycles = 3 * (53693175 / 42);  // three seconds
const uint32_t kOpllSteps = 3 * (53693175 / 60);

}  // namespace

class Opn2RandomWrites : public ::testing::TestWithParam<Opn2Case> {};

TEST_P(Opn2RandomWrites, OutputAndContextsAsRecorded)
{
    const Opn2Case &c = GetParam();
    Checksums got = opn2_random_run(c.type, c.batched, c.quiet, c.seed, kOpn2Cycles);
    EXPECT_EQ(got.samples, c.samples) << std::hex << got.samples;
    EXPECT_EQ(got.contexts, c.contexts) << std::hex << got.contexts;
    EXPECT_GT(got.high - got.low, 200) << got.low << " " << got.high;
}

INSTANTIATE_TEST_SUITE_P(Chips, Opn2RandomWrites,
                         ::testing::Values(
                             Opn2Case{"YM2612", OPN2_TYPE_YM2612, false, false, 2612, 0x71E5DCEBu, 0x36F2A253u},
                             Opn2Case{"YM3438", OPN2_TYPE_YM3438, false, false, 3438, 0x9D26A688u, 0x37F7222Fu},
                             Opn2Case{"YM2612 in runs", OPN2_TYPE_YM2612, true, false, 2612, 0x71E5DCEBu, 0x36F2A253u},
                             Opn2Case{"YM3438 in runs", OPN2_TYPE_YM3438, true, false, 3438, 0x9D26A688u, 0x37F7222Fu},
                             Opn2Case{"YM2612 quiet in runs", OPN2_TYPE_YM2612, true, true, 2613, 0xF659DFD9u, 0xC85BC9DBu},
                             Opn2Case{"YM3438 quiet in runs", OPN2_TYPE_YM3438, true, true, 3439, 0x089634FBu, 0xF38F01AEu}),
                         case_name<Opn2Case>);

TEST(OpllRandomWrites, OutputAndContextsAsRecorded)
{
    Checksums got = opll_random_run(2413, kOpllSteps);
    EXPECT_EQ(got.samples, 0x94419AB4u) << std::hex << got.samples;
    EXPECT_EQ(got.contexts, 0x5172BD3Eu) << std::hex << got.contexts;
    EXPECT_GT(got.high - got.low, 200) << got.low << " " << got.high;
}
