// Table-driven YM2413: control port, reset, channel aliasing, rhythm mode, key-off
// from damp and attack, pitch, raw contexts.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "ym2413.h"
#include "peak_frequency.h"

namespace ym2413_test {

namespace {

const double kPi = 3.14159265358979323846;
const double kRate = 53693175.0 / 1080.0;

void reg(int r, int v)
{
    ym2413_write(0, (uint8_t)r);
    ym2413_write(1, (uint8_t)v);
}

void start(void)
{
    ym2413_init();
    ym2413_reset();
    ym2413_write(2, 1);
}

std::vector<int32_t> render(int n)
{
    std::vector<int32_t> out(2 * (size_t)n);
    ym2413_update(out.data(), n);
    std::vector<int32_t> left(n);
    for (int i = 0; i < n; i++) left[i] = out[2 * i];
    return left;
}


}  // namespace

TEST(Ym2413, ControlPortGatesTheOutputOnly)
{
    start();
    EXPECT_EQ(ym2413_status(), 0xF9u);
    reg(0x30, 0x30);  // piano, loudest
    reg(0x10, 0x20);
    reg(0x20, 0x19);  // key on, block 4
    render(2000);
    Ym2413Context before = ym2413;
    ym2413_write(2, 0);
    EXPECT_EQ(ym2413_status(), 0xF8u);
    before.status = 0;
    EXPECT_EQ(memcmp(&before, &ym2413, sizeof before), 0);  // nothing but the enable changes
    for (int32_t v : render(500)) ASSERT_EQ(v, 0);
    ym2413_write(2, 1);
    bool sounds = false;
    for (int32_t v : render(500)) sounds |= v != 0;
    EXPECT_TRUE(sounds);
}

// Switched off, the chip still runs: its envelopes, phases, noise and the modulators'
// feedback move as they do with the output on, so switching it on again sounds the same.
TEST(Ym2413, OutputSwitchedOffKeepsEveryChannelRunning)
{
    const struct {
        const char *name;
        std::vector<std::pair<int, int>> writes;
    } cases[] = {
        {"feedback melody", {{0x30, 0x30}, {0x10, 0x20}, {0x20, 0x19}, {0x31, 0x10}, {0x11, 0x80}, {0x21, 0x1B}}},
        {"user instrument",
         {{0x00, 0x21},
          {0x01, 0x01},
          {0x02, 0x00},
          {0x03, 0x07},
          {0x04, 0xF0},
          {0x05, 0xF0},
          {0x32, 0x00},
          {0x12, 0x40},
          {0x22, 0x15}}},
        {"rhythm",
         {{0x16, 0x20},
          {0x26, 0x05},
          {0x17, 0x50},
          {0x27, 0x05},
          {0x18, 0xC0},
          {0x28, 0x01},
          {0x36, 0x00},
          {0x37, 0x00},
          {0x38, 0x00},
          {0x0E, 0x3F}}},
    };
    for (const auto &k : cases) {
        start();
        for (const auto &w : k.writes) reg(w.first, w.second);
        render(4);
        const Ym2413Context begun = ym2413;
        std::vector<int32_t> heard = render(150);
        const Ym2413Context after_heard = ym2413;
        render(200);
        std::vector<int32_t> on_again = render(500);

        ym2413 = begun;
        ym2413_write(2, 0);
        for (int32_t v : render(150)) ASSERT_EQ(v, 0) << k.name;
        Ym2413Context after_unheard = ym2413;
        after_unheard.status = 1;
        EXPECT_EQ(memcmp(&after_unheard, &after_heard, sizeof after_heard), 0) << k.name;
        render(200);
        ym2413_write(2, 1);
        EXPECT_EQ(render(500), on_again) << k.name;
        bool sounds = false;
        for (int32_t v : heard) sounds |= v != 0;
        EXPECT_TRUE(sounds) << k.name;
    }
}

TEST(Ym2413, ResetLeavesUserInstrumentAndRegisterAliases)
{
    start();
    for (int c = 0; c < 9; c++) {
        EXPECT_EQ(ym2413.instvol[c], 0) << c;
        EXPECT_EQ(ym2413.ch[c].slot[1].tl, 0u) << c;
        EXPECT_EQ(ym2413.ch[c].slot[0].mul, 1) << c;  // user instrument, all zero: MUL 0
        EXPECT_EQ(ym2413.ch[c].slot[1].volume, 127);
        EXPECT_EQ(ym2413.ch[c].slot[1].state, 0);
    }
    // 0x19-0x1F, 0x29-0x2F and 0x39-0x3F name channels 0-6 again.
    const struct {
        int reg, channel;
    } cases[] = {{0x19, 0}, {0x1B, 2}, {0x1F, 6}, {0x29, 0}, {0x2D, 4}, {0x39, 0}, {0x3F, 6}, {0x18, 8}};
    for (const auto &k : cases) {
        start();
        if ((k.reg & 0xF0) == 0x30) {
            reg(k.reg, 0x35);
            EXPECT_EQ(ym2413.instvol[k.channel], 0x35) << std::hex << k.reg;
            EXPECT_EQ(ym2413.ch[k.channel].slot[1].tl, 5u * 8);
        } else if ((k.reg & 0xF0) == 0x20) {
            reg(k.reg, 0x1F);
            EXPECT_EQ(ym2413.ch[k.channel].block_fnum, 0xF00u) << std::hex << k.reg;
            EXPECT_NE(ym2413.ch[k.channel].slot[1].key, 0u);
        } else {
            reg(k.reg, 0xAB);
            EXPECT_EQ(ym2413.ch[k.channel].block_fnum, 0xABu) << std::hex << k.reg;
        }
    }
}

TEST(Ym2413, RhythmModeKeepsDrumsAndRestoresInstruments)
{
    start();
    reg(0x36, 0x53);
    reg(0x37, 0x72);
    reg(0x38, 0x91);
    reg(0x0E, 0x20);
    // The drum instruments replace channels 6-8; 7 and 8 take the high nibble as volume.
    EXPECT_EQ(ym2413.ch[6].slot[0].tl, (uint32_t)(0x18 & 0x3F) * 2);
    EXPECT_EQ(ym2413.ch[7].slot[0].tl, 7u * 8);
    EXPECT_EQ(ym2413.ch[8].slot[0].tl, 9u * 8);
    // Writes to 0x36-0x38 in rhythm mode change volumes but load no instrument.
    reg(0x36, 0xC4);
    reg(0x37, 0xA6);
    EXPECT_EQ(ym2413.ch[6].slot[0].tl, (uint32_t)(0x18 & 0x3F) * 2);
    EXPECT_EQ(ym2413.ch[6].slot[1].tl, 4u * 8);
    EXPECT_EQ(ym2413.ch[7].slot[0].tl, 10u * 8);
    EXPECT_EQ(ym2413.ch[7].slot[1].tl, 6u * 8);
    // Keys: bass drum both slots, high hat, snare, tom, cymbal.
    reg(0x0E, 0x3F);
    for (int c = 6; c < 9; c++)
        for (int k = 0; k < 2; k++) EXPECT_EQ(ym2413.ch[c].slot[k].key, 2u) << c << k;
    reg(0x0E, 0x21);  // only the high hat stays
    EXPECT_EQ(ym2413.ch[7].slot[0].key, 2u);
    EXPECT_EQ(ym2413.ch[7].slot[1].key, 0u);
    EXPECT_EQ(ym2413.ch[6].slot[0].key, 0u);
    bool drums = false;
    for (int32_t v : render(3000)) drums |= v != 0;
    EXPECT_TRUE(drums);
    // Leaving rhythm mode: the instruments last written come back, the drum keys go off.
    reg(0x0E, 0x00);
    EXPECT_EQ(ym2413.ch[7].slot[0].key, 0u);
    Ym2413Context rhythm_left = ym2413;
    start();
    reg(0x36, 0xC4);
    reg(0x37, 0xA6);
    reg(0x38, 0x91);
    for (int c = 6; c < 9; c++) {
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(rhythm_left.ch[c].slot[k].tl, ym2413.ch[c].slot[k].tl) << c << k;
            EXPECT_EQ(rhythm_left.ch[c].slot[k].ar, ym2413.ch[c].slot[k].ar) << c << k;
            EXPECT_EQ(rhythm_left.ch[c].slot[k].mul, ym2413.ch[c].slot[k].mul) << c << k;
        }
    }
}

TEST(Ym2413, KeyOffFromDampOrAttackReleases)
{
    for (int render_first : {0, 1, 40}) {
        start();
        reg(0x30, 0x10);  // violin: slow attack
        reg(0x10, 0x80);
        reg(0x20, 0x18);
        render(render_first);
        int state = ym2413.ch[0].slot[1].state;
        ASSERT_TRUE(state == 5 || state == 4 || state == 0) << state;
        reg(0x20, 0x08);
        int after = ym2413.ch[0].slot[1].state;
        // Near silence it goes off at once; else it releases.
        if ((ym2413.ch[0].slot[1].volume & ~3) == 124) EXPECT_EQ(after, 0);
        else EXPECT_EQ(after, 1);
    }
}

TEST(Ym2413, NotePitchFollowsTheFNumberFormula)
{
    // f = F-number x sample rate x 2^(block - 19), with and without vibrato.
    const struct {
        int inst, fnum, block;
    } notes[] = {{3, 288, 4}, {3, 181, 3}, {15, 257, 5}};
    for (const auto &n : notes) {
        start();
        reg(0x30, n.inst << 4);
        reg(0x10, n.fnum & 0xFF);
        reg(0x20, 0x30 | n.block << 1 | n.fnum >> 8);
        std::vector<int32_t> x = render(20000);
        x.erase(x.begin(), x.begin() + 2000);
        double expect = n.fnum * kRate * std::pow(2.0, n.block - 19);
        double got = peak_frequency(x, kRate, expect * 0.6, expect * 1.4);
        EXPECT_NEAR(got / expect, 1.0, 0.01) << "instrument " << n.inst << " F-number " << n.fnum;
    }
}

TEST(Ym2413, DamagedContextsStayInRange)
{
    std::mt19937 rng(4106);
    start();
    std::vector<int32_t> out(2 * 8);
    std::vector<uint8_t> junk(ym2413_state_size());
    for (int round = 0; round < 10000; round++) {
        for (uint8_t &b : junk) b = (uint8_t)rng();
        ASSERT_EQ(ym2413_load_state(junk.data(), (uint32_t)junk.size()), ym2413_state_size());
        ym2413_update(out.data(), 8);
        reg(0x0E, (int)(rng() & 0x3F));
        reg(0x30 + (int)(rng() % 16), (int)(rng() & 0xFF));
        ym2413_update(out.data(), 2);
    }
}

// The block is the context's fields in their places: a chip under register traffic from
// a fixed seed (melodic channels, the user instrument, rhythm mode) saves the bytes it
// holds in memory, gaps as zeros, with a fixed CRC; a load into a scrambled chip
// restores every field.
TEST(Ym2413, TheBlockHoldsEveryFieldInItsPlace)
{
    std::mt19937 rng(5984);
    start();
    std::vector<int32_t> out(2 * 64);
    for (int i = 0; i < 600; i++) {
        reg((int)(rng() % 0x39), (int)(rng() & 0xFF));
        if (i % 16 == 0) reg(0x20 + (int)(rng() % 9), 0x10 | (int)(rng() & 0x2F));
        ym2413_update(out.data(), 1 + (int)(rng() % 60));
    }
    reg(0x0E, 0x3F);
    ym2413_update(out.data(), 50);
    std::vector<uint8_t> block(ym2413_state_size());
    ASSERT_EQ(ym2413_save_state(block.data()), (uint32_t)YM2413_CONTEXT_SIZE);
    EXPECT_EQ(crc32(0, block.data(), (uInt)block.size()), 0x786E937Du);
    EXPECT_EQ(memcmp(block.data(), &ym2413, sizeof ym2413), 0);

    memset(&ym2413, 0xA5, sizeof ym2413);
    ASSERT_EQ(ym2413_load_state(block.data(), (uint32_t)block.size()), ym2413_state_size());
    std::vector<uint8_t> again(ym2413_state_size());
    ym2413_save_state(again.data());
    EXPECT_EQ(again, block);
}

TEST(Ym2413, LiveContextSurvivesTheLoadFix)
{
    std::mt19937 rng(7);
    start();
    std::vector<int32_t> out(2 * 64);
    for (int i = 0; i < 3000; i++) {
        int r = (int)(rng() % 0x39);
        reg(r, (int)(rng() & 0xFF));
        ym2413_update(out.data(), 64);
        Ym2413Context live = ym2413;
        std::vector<uint8_t> block(ym2413_state_size());
        ASSERT_EQ(ym2413_save_state(block.data()), ym2413_state_size());
        ASSERT_EQ(ym2413_load_state(block.data(), (uint32_t)block.size()), ym2413_state_size());
        const uint8_t *a = (const uint8_t *)&live, *b = (const uint8_t *)&ym2413;
        size_t at = 0;
        while (at < sizeof live && a[at] == b[at]) at++;
        ASSERT_EQ(at, sizeof live) << "after write " << i << " to " << r << ": byte " << at;
    }
}

}  // namespace ym2413_test
