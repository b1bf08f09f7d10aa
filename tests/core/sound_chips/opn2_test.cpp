// Cycle-exact OPN2: ROM tables, bus timing, status ports, key-on, output stage, CSM,
// long silent runs, damaged contexts and the pitch of a sine note on both chip types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bandbuf.h"
#include "opn2.h"
#include "peak_frequency.h"

namespace opn2_test {

namespace {

const double kPi = 3.14159265358979323846;

class Opn2 : public ::testing::Test {
public:
    Opn2Chip chip;
    int16_t out[2];

    void SetUp() override { start(OPN2_TYPE_YM2612); }
    void TearDown() override { opn2_cycle_set_chip_type(OPN2_TYPE_YM2612); }
    void start(int type)
    {
        opn2_cycle_set_chip_type(type);
        opn2_reset(&chip);
    }
    void clock(int n)
    {
        for (int i = 0; i < n; i++) opn2_clock(&chip, out);
    }
    void run_to_cycle(uint32_t c)
    {
        while (chip.cycles != c) clock(1);
    }
    // A register write as a sound driver makes it: address, then data, then waiting
    // out the busy time and a full pass of the 24 slots.
    void reg(int r, int v)
    {
        uint32_t bank = r & 0x100 ? 2 : 0;
        opn2_write(&chip, bank, (uint8_t)r);
        clock(4);
        opn2_write(&chip, bank | 1, (uint8_t)v);
        clock(48);
    }
    // n cycles in one opn2_run against the same cycles one opn2_clock at a time, from the
    // same chip: output and whole record must agree.
    void expect_long_run_as_cycle_by_cycle(uint32_t n)
    {
        static int16_t run_out[24 * 211][2], clock_out[24 * 211][2];
        ASSERT_LE(n, 24u * 211);
        Opn2Chip by_clock = chip;
        opn2_run(&chip, run_out, n);
        for (uint32_t i = 0; i < n; i++) opn2_clock(&by_clock, clock_out[i]);
        EXPECT_EQ(memcmp(run_out, clock_out, n * sizeof run_out[0]), 0);
        EXPECT_EQ(memcmp(&chip, &by_clock, sizeof chip), 0);
    }
    // Channel 0 as a sine through algorithm 7's S4, instant attack, no decay.
    void sine_note(int fnum, int block, int mul)
    {
        reg(0xB0, 0x07);
        for (int off : {0x0, 0x4, 0x8, 0xC}) {
            reg(0x30 + off, mul);
            reg(0x40 + off, off == 0xC ? 0 : 127);
            reg(0x50 + off, 0x1F);
            reg(0x60 + off, 0x00);
            reg(0x70 + off, 0x00);
            reg(0x80 + off, 0x0F);
        }
        reg(0xA4, (block << 3) | (fnum >> 8));
        reg(0xA0, fnum & 0xFF);
        reg(0x28, 0xF0);
    }
};

}  // namespace

TEST(Opn2Tables, RomsMatchTheirFormulas)
{
    for (int i = 0; i < 256; i++) {
        double s = std::sin((i + 0.5) * kPi / 512.0);
        EXPECT_EQ(opn2_logsin_rom[i], (uint16_t)std::lround(-std::log(s) / std::log(2.0) * 256.0)) << i;
        EXPECT_EQ(opn2_exp_rom[i], (uint16_t)std::lround((std::exp(std::log(2.0) * i / 256.0) - 1.0) * 1024.0)) << i;
    }
    // The ends the operator depends on: full level at the peak, 1018 + 1024 as the largest mantissa.
    EXPECT_EQ(opn2_logsin_rom[255], 0);
    EXPECT_EQ(opn2_logsin_rom[0], 2137);
    EXPECT_EQ(opn2_exp_rom[0], 0);
    EXPECT_EQ(opn2_exp_rom[255], 1018);
}

TEST_F(Opn2, DataWriteIsBusyForThirtyTwoCycles)
{
    for (int type : {OPN2_TYPE_YM2612, OPN2_TYPE_YM3438}) {
        start(type);
        clock(30);
        opn2_write(&chip, 0, 0x30);
        clock(4);
        EXPECT_EQ(opn2_read(&chip, 0) & 0x80, 0u);  // an address write is not busy
        opn2_write(&chip, 1, 0x71);
        std::vector<int> busy;
        for (int i = 0; i < 40; i++) {
            clock(1);
            busy.push_back((opn2_read(&chip, 0) >> 7) & 1);
        }
        int first = -1, count = 0;
        for (int i = 0; i < 40; i++) {
            if (busy[i] && first < 0) first = i;
            count += busy[i];
        }
        EXPECT_EQ(count, 32) << "type " << type;
        ASSERT_GE(first, 0);
        for (int i = first; i < first + 32 && i < 40; i++) EXPECT_EQ(busy[i], 1) << "cycle " << i;
        EXPECT_LE(first, 2);
    }
}

TEST_F(Opn2, StatusOnOtherPortsByChipType)
{
    // Timer A at its shortest period sets its flag within a sample or two.
    for (int type : {OPN2_TYPE_YM2612, OPN2_TYPE_YM3438}) {
        start(type);
        reg(0x24, 0xFF);
        reg(0x25, 0x03);
        reg(0x27, 0x05);
        clock(24 * 4);
        ASSERT_EQ(opn2_read(&chip, 0) & 1, 1u) << type;
        reg(0x27, 0x10);  // timer off, flag cleared
        clock(24 * 4);
        if (type == OPN2_TYPE_YM2612) {
            // Ports 1-3 show the last port-0 status while the bus holds it.
            EXPECT_EQ(opn2_read(&chip, 1) & 1, 1u);
            EXPECT_EQ(opn2_read(&chip, 3) & 1, 1u);
            clock(300000 - 52 - 24 * 4 - 1);
            EXPECT_EQ(opn2_read(&chip, 2) & 1, 1u);
            clock(1);
            EXPECT_EQ(opn2_read(&chip, 2), 0u);
            // A port-0 read refreshes it.
            EXPECT_EQ(opn2_read(&chip, 0) & 1, 0u);
            EXPECT_EQ(opn2_read(&chip, 0) & 0x80, 0u);
        } else {
            // Every port reads the live status.
            EXPECT_EQ(opn2_read(&chip, 1) & 1, 0u);
            EXPECT_EQ(opn2_read(&chip, 3) & 1, 0u);
            clock(400000);
            EXPECT_EQ(opn2_read(&chip, 2) & 3, 0u);
        }
    }
}

TEST_F(Opn2, KeyOnRegisterSelectsChannelAndOperators)
{
    struct Case {
        int value;
        int slots[4];  // slots keyed on, -1 for none
    } cases[] = {
        {0xF0, {0, 6, 12, 18}},   {0xF1, {1, 7, 13, 19}},
        {0xF2, {2, 8, 14, 20}},   {0xF4, {3, 9, 15, 21}},   // first channel of the second bank
        {0xF6, {5, 11, 17, 23}},  {0x10, {0, -1, -1, -1}},  // S1
        {0x20, {12, -1, -1, -1}},                           // S2
        {0x40, {6, -1, -1, -1}},                            // S3
        {0x80, {18, -1, -1, -1}},                           // S4
        {0xF3, {-1, -1, -1, -1}},                           // channel bits 3 name no channel
        {0xF7, {-1, -1, -1, -1}},
    };
    for (const Case &k : cases) {
        start(OPN2_TYPE_YM2612);
        reg(0x28, k.value);
        clock(48);  // the key-on register is sampled once per pass, the latch once more
        for (int s = 0; s < 24; s++) {
            bool want = false;
            for (int w : k.slots) want |= w == s;
            EXPECT_EQ(chip.mode_kon[s], want ? 1 : 0) << "value " << std::hex << k.value << " slot " << std::dec << s;
            EXPECT_EQ(chip.eg_kon[s], want ? 1 : 0) << "value " << std::hex << k.value << " slot " << std::dec << s;
        }
    }
}

TEST_F(Opn2, OutputStageOfEachChipType)
{
    // After reset every channel is silent and panned to both sides.
    start(OPN2_TYPE_YM2612);
    for (int i = 0; i < 48; i++) {
        clock(1);
        EXPECT_EQ(out[0], 3) << i;
        EXPECT_EQ(out[1], 3) << i;
    }
    start(OPN2_TYPE_YM3438);
    for (int i = 0; i < 48; i++) {
        clock(1);
        EXPECT_EQ(out[0], 0) << i;
        EXPECT_EQ(out[1], 0) << i;
    }
    // The DAC at its most negative value (-256) plays in the cycles 4-7 of each sample;
    // the discrete chip sounds one of the four and rests at the sign level in the others.
    const struct {
        int type;
        int level[4];  // output in cycles 4, 5, 6, 7
    } cases[] = {{OPN2_TYPE_YM2612, {-3, -3, -3, -768}}, {OPN2_TYPE_YM3438, {0, -256, -256, -256}}};
    for (const auto &k : cases) {
        start(k.type);
        reg(0x2A, 0x00);
        reg(0x2B, 0x80);
        run_to_cycle(4);
        for (int i = 0; i < 4; i++) {
            clock(1);
            EXPECT_EQ(out[0], k.level[i]) << "type " << k.type << " cycle " << 4 + i;
            EXPECT_EQ(out[1], k.level[i]);
        }
        // Panned off on the right: that side rests at the sign level (or 0).
        reg(0xB6 | 0x100, 0x80);
        reg(0xB6, 0x80);
        reg(0xB5 | 0x100, 0x80);
        reg(0xB5, 0x80);
        reg(0xB4 | 0x100, 0x80);
        reg(0xB4, 0x80);
        run_to_cycle(4);
        clock(4);
        EXPECT_EQ(out[0], k.level[3]);
        EXPECT_EQ(out[1], k.type == OPN2_TYPE_YM2612 ? -3 : 0);
    }
}

TEST_F(Opn2, RegisterTakesTheValueLatchedWhenTheSlotIsReached)
{
    // TL of channel 0's S1 is applied when cycle 0 or 12 passes; two data writes
    // before that leave only the second.
    run_to_cycle(2);
    opn2_write(&chip, 0, 0x40);
    clock(2);
    opn2_write(&chip, 1, 0x11);
    clock(3);
    opn2_write(&chip, 1, 0x22);
    bool saw_first = false;
    for (int i = 0; i < 48; i++) {
        clock(1);
        saw_first |= chip.tl[0] == 0x11;
    }
    EXPECT_FALSE(saw_first);
    EXPECT_EQ(chip.tl[0], 0x22);
    // Operator registers with offset +8 reach slot + 12, +4 slot + 6.
    reg(0x48, 0x33);
    reg(0x44, 0x44);
    reg(0x4D | 0x100, 0x55);
    EXPECT_EQ(chip.tl[12], 0x33);
    EXPECT_EQ(chip.tl[6], 0x44);
    EXPECT_EQ(chip.tl[18 + 4], 0x55);
}

TEST_F(Opn2, CsmKeysTheThirdChannelOnTimerA)
{
    for (int off : {0x2, 0x6, 0xA, 0xE}) {
        reg(0x40 + off, 0x20);
        reg(0x50 + off, 0x1F);
        reg(0x80 + off, 0x0F);
    }
    reg(0x24, 0xFF);
    reg(0x25, 0x03);
    reg(0x27, 0x85);  // CSM mode, timer A loaded and enabled
    bool keyed[24] = {};
    int min_level = 0x3FF;
    for (int i = 0; i < 24 * 8; i++) {
        clock(1);
        for (int s = 0; s < 24; s++) keyed[s] |= chip.eg_kon_csm[s] != 0;
        if (chip.eg_state[2] != 3 && chip.eg_level[2] < min_level) min_level = chip.eg_level[2];
    }
    for (int s = 0; s < 24; s++) EXPECT_EQ(keyed[s], s % 6 == 2) << s;
    for (int s = 0; s < 24; s++) EXPECT_EQ(chip.mode_kon[s], 0) << s;  // the key-on register itself is untouched
    // The key-on starts from the channel's TL, not from silence.
    EXPECT_EQ(min_level, 0x20 << 3);
}

TEST_F(Opn2, LiveContextSurvivesTheLoadFix)
{
    std::mt19937 rng(4105);
    sine_note(700, 4, 3);
    reg(0x22, 0x0B);
    reg(0xB4, 0xF7);
    reg(0x27, 0x40);
    reg(0xA9, 0x44);
    for (int i = 0; i < 2000; i++) {
        int r = 0x30 + (int)(rng() % 0x88);
        if (r >= 0xB8) r = 0xB0;
        reg(r | (rng() & 0x100), (int)(rng() & 0xFF));
        Opn2Chip copy = chip;
        opn2_fix_after_load(&copy);
        ASSERT_EQ(memcmp(&copy, &chip, sizeof chip), 0) << "after write " << i;
    }
}

// A silent chip in one long run against the same cycles one at a time: the output and
// the whole record must agree, whatever else the quiet chip is doing.
TEST_F(Opn2, SilentChipInLongRunsAsCycleByCycle)
{
    // Register writes, then the case's own set-up; each leaves the chip on a sample's
    // first cycle or not.
    struct Case {
        const char *name;
        int type;
        std::vector<std::pair<int, int>> writes;
        void (*setup)(Opn2 &t);
    };
    auto none = [](Opn2 &) {};
    auto stale_latch = [](Opn2 &t) {
        t.run_to_cycle(0);
        t.chip.data = 0x12;
    };
    const Case cases[] = {
        {"after reset", OPN2_TYPE_YM2612, {}, [](Opn2 &t) { t.clock(7); }},
        {"DAC and pans", OPN2_TYPE_YM2612, {{0x2B, 0x80}, {0x2A, 0x37}, {0xB4, 0x80}, {0x1B5, 0x40}}, none},
        {"DAC on the ASIC", OPN2_TYPE_YM3438, {{0x2B, 0x80}, {0x2A, 0xC1}, {0x1B6, 0x00}}, none},
        {"timers running", OPN2_TYPE_YM2612, {{0x24, 0xFF}, {0x25, 0x02}, {0x26, 0xFD}, {0x27, 0x3F}}, none},
        {"LFO with pitch depth",
         OPN2_TYPE_YM2612,
         {{0x22, 0x0F}},
         [](Opn2 &t) {
             for (int ch = 0; ch < 6; ch++) {
                 int port = ch >= 3 ? 0x100 : 0;
                 t.reg(port | (0xB4 + ch % 3), 0xC0 | (ch + 2));
                 t.reg(port | (0x30 + ch % 3 + 4 * (ch & 3)), 0x17 + 0x11 * ch);
                 t.reg(port | (0xA4 + ch % 3), 0x0A + ch);
                 t.reg(port | (0xA0 + ch % 3), 0x55 + 0x21 * ch);
                 for (int op = 0; op < 4; op++) {
                     t.reg(port | (0x50 + ch % 3 + 4 * op), 0x40 * ((ch + op) & 3));
                     t.reg(port | (0x80 + ch % 3 + 4 * op), (ch * 7 + op * 5) & 0x0F);
                 }
             }
             t.reg(0x84, 0x5F);
         }},
        {"third channel's own frequencies",
         OPN2_TYPE_YM2612,
         {{0x27, 0x40}, {0xAD, 0x2A}, {0xA9, 0x11}, {0xAE, 0x13}, {0xAA, 0x99}},
         none},
        {"status held after a read", OPN2_TYPE_YM2612, {}, [](Opn2 &t) { opn2_read(&t.chip, 0); }},
        {"data latch behind the bus", OPN2_TYPE_YM2612, {{0x40, 0x10}}, stale_latch},
        {"data latch behind the bus after a mode register", OPN2_TYPE_YM2612, {{0x2B, 0x00}}, stale_latch},
        {"after a released note",
         OPN2_TYPE_YM2612,
         {},
         [](Opn2 &t) {
             t.sine_note(600, 4, 2);
             t.clock(3000);
             t.reg(0x28, 0x00);
             t.clock(20000);
         }},
    };
    // Whole samples, three lengths so that the run ends at each step of the envelope
    // timer's divider by three.
    for (const Case &c : cases) {
        for (uint32_t n : {24 * 208, 24 * 209, 24 * 210}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(n) + " cycles");
            start(c.type);
            for (const auto &w : c.writes) reg(w.first, w.second);
            c.setup(*this);
            expect_long_run_as_cycle_by_cycle(n);
        }
    }
}

// A sounding chip in one long run against the same cycles one at a time, with a register
// write taken inside the run: the output and the whole record must agree.
// Accesses at random cycles, made once between single cycles and once inside long runs
// (opn2_run_accesses), each read's value taken ahead on a copy that runs the bus and
// timers only (opn2_run_control): the outputs, the records and every value read must
// agree. Traffic as sound drivers make it: a DAC stream, busy and timer polls, register
// writes between them (the DAC register latched again after each).
TEST_F(Opn2, AccessesInsideRunsAsBetweenCycles)
{
    struct Case {
        const char *name;
        int type;
        int dac, reads, writes;  // shares of the accesses, out of their sum
        bool timers;             // timers A and B loaded and flagging
        uint32_t gap;            // largest gap between accesses, in cycles
        bool silent = false;     // no note: a DAC stream and polls on a silent chip
    };
    const Case cases[] = {
        {"DAC stream under notes", OPN2_TYPE_YM2612, 8, 1, 1, false, 120},
        {"DAC stream on the ASIC", OPN2_TYPE_YM3438, 8, 1, 1, false, 120},
        {"DAC bytes close together", OPN2_TYPE_YM2612, 9, 0, 1, false, 30},
        {"busy and timer polls", OPN2_TYPE_YM2612, 1, 8, 1, true, 40},
        {"timer polls on the ASIC", OPN2_TYPE_YM3438, 2, 6, 2, true, 60},
        {"register writes", OPN2_TYPE_YM2612, 2, 2, 6, true, 200},
        {"DAC stream of a silent chip", OPN2_TYPE_YM2612, 8, 2, 0, false, 70, true},
        {"busy polls of a silent ASIC", OPN2_TYPE_YM3438, 4, 4, 0, true, 50, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        start(k.type);
        if (!k.silent) sine_note(700, 4, 3);
        reg(0xB4, 0xC0);
        reg(0x2B, 0x80);
        if (k.timers) {
            reg(0x24, 0xF8);
            reg(0x26, 0xF0);
            reg(0x27, 0x3F);
        }
        opn2_write(&chip, 0, 0x2A);
        clock(7);
        std::mt19937 rng(k.dac * 100 + k.reads * 10 + k.writes + k.type);
        // The traffic: after `at` cycles, a write of data to port, or a read of port.
        std::vector<Opn2Access> accesses;
        uint32_t at = 0;
        for (int n = 0; n < 3000; n++) {
            at += rng() % 10 == 0 ? rng() % 2 : 1 + rng() % k.gap;
            const int kind = (int)(rng() % (uint32_t)(k.dac + k.reads + k.writes));
            if (kind < k.dac) {
                accesses.push_back({at, 1, (uint8_t)rng()});
            } else if (kind < k.dac + k.reads) {
                accesses.push_back({at, (uint8_t)(OPN2_ACCESS_READ | (rng() % 4)), 0});
            } else {
                // A frequency or a key, then the DAC register again.
                static const uint8_t regs[] = {0xA0, 0xA4, 0x28, 0x40, 0xB4};
                const uint8_t r = regs[rng() % 5];
                accesses.push_back({at, 0, r});
                accesses.push_back({at += 3, 1, (uint8_t)(r == 0x28 ? 0xF0 * (rng() % 2) : r == 0xB4 ? 0xC0 : rng())});
                accesses.push_back({at += 3 + rng() % 30, 0, 0x2A});
            }
        }
        const uint32_t total = at + 500;

        // Between single cycles.
        Opn2Chip by_clock = chip;
        std::vector<int16_t> want, got;
        std::vector<uint8_t> read_want;
        uint32_t done = 0;
        for (const Opn2Access &a : accesses) {
            for (; done < a.at; done++) {
                opn2_clock(&by_clock, out);
                want.insert(want.end(), out, out + 2);
            }
            if (a.port & OPN2_ACCESS_READ) read_want.push_back((uint8_t)opn2_read(&by_clock, a.port & 3));
            else opn2_write(&by_clock, a.port, a.data);
        }
        for (; done < total; done++) {
            opn2_clock(&by_clock, out);
            want.insert(want.end(), out, out + 2);
        }

        // Inside runs of random lengths, the reads answered ahead.
        Opn2Chip ahead = chip;
        uint32_t ahead_at = 0;
        size_t reads = 0;
        for (Opn2Access &a : accesses) {
            opn2_run_control(&ahead, a.at - ahead_at);
            ahead_at = a.at;
            if (a.port & OPN2_ACCESS_READ) {
                a.data = (uint8_t)opn2_read(&ahead, a.port & 3);
                ASSERT_EQ(a.data, read_want[reads]) << "read " << reads << " at cycle " << a.at;
                reads++;
            } else {
                opn2_write(&ahead, a.port, a.data);
            }
        }
        static int16_t run_out[4096][2];
        size_t next = 0;
        for (done = 0; done < total;) {
            const uint32_t n = std::min<uint32_t>(total - done, 1 + rng() % 4096);
            std::vector<Opn2Access> in_run;
            for (; next < accesses.size() && accesses[next].at < done + n; next++)
                in_run.push_back({accesses[next].at - done, accesses[next].port, accesses[next].data});
            opn2_run_accesses(&chip, run_out, n, in_run.data(), (uint32_t)in_run.size());
            got.insert(got.end(), &run_out[0][0], &run_out[0][0] + 2 * n);
            done += n;
        }
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
        EXPECT_EQ(memcmp(&chip, &by_clock, sizeof chip), 0);
    }
}

TEST_F(Opn2, SoundingChipInLongRunsAsCycleByCycle)
{
    struct Case {
        const char *name;
        int type;
        std::vector<std::pair<int, int>> setup;  // after a sine note on channel 0
        std::pair<int, int> in_run;              // written as the long run starts
        int starts;                              // cycles of a sample tried for the write
    };
    const std::vector<std::pair<int, int>> lfo = {{0x22, 0x0F}, {0xB4, 0xF7}, {0x6C, 0x80}, {0x64, 0x80}};
    const std::vector<std::pair<int, int>> third = {{0xAD, 0x22}, {0xA9, 0x40}, {0xAE, 0x1A}, {0xAA, 0x99},
                                                    {0xB2, 0x07}, {0x3E, 0x01}, {0x4E, 0x00}, {0x5E, 0x1F},
                                                    {0x8E, 0x0F}, {0x28, 0x82}};
    std::vector<std::pair<int, int>> third_on = third;
    third_on.push_back({0x27, 0x40});
    const Case cases[] = {
        {"LFO pitch and amplitude depth", OPN2_TYPE_YM2612, lfo, {0x30, 0x02}, 1},
        {"LFO on the ASIC", OPN2_TYPE_YM3438, lfo, {0x4C, 0x04}, 1},
        {"new frequency", OPN2_TYPE_YM2612, {}, {0xA0, 0x99}, 1},
        {"new frequency under the LFO", OPN2_TYPE_YM2612, lfo, {0xA0, 0x21}, 1},
        {"new multiple and detune", OPN2_TYPE_YM2612, {}, {0x3C, 0x75}, 1},
        {"key scaling", OPN2_TYPE_YM2612, {{0x8C, 0x4F}, {0x6C, 0x0F}}, {0x5C, 0xDF}, 1},
        {"SSG-EG on under a held key", OPN2_TYPE_YM2612, {}, {0x9C, 0x0C}, 1},
        {"SSG-EG on under a decaying key", OPN2_TYPE_YM3438, {{0x6C, 0x0C}, {0x8C, 0x2F}}, {0x9C, 0x08}, 1},
        {"SSG-EG off", OPN2_TYPE_YM2612, {{0x9C, 0x0D}}, {0x9C, 0x00}, 1},
        {"key off", OPN2_TYPE_YM2612, {}, {0x28, 0x00}, 1},
        {"third channel's own frequencies", OPN2_TYPE_YM2612, third, {0x27, 0x40}, 24},
        {"third channel's frequency in its own mode", OPN2_TYPE_YM2612, third_on, {0xA9, 0x77}, 24},
        {"DAC", OPN2_TYPE_YM2612, {{0x2A, 0x91}}, {0x2B, 0x80}, 1},
        {"DAC on the ASIC", OPN2_TYPE_YM3438, {{0x2A, 0x23}, {0xB4, 0x40}}, {0x2B, 0x80}, 1},
        {"pans", OPN2_TYPE_YM3438, {}, {0xB4, 0x80}, 1},
    };
    for (const Case &c : cases) {
        for (int o = 0; o < c.starts; o++) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(o));
            start(c.type);
            sine_note(700, 4, 3);
            for (const auto &w : c.setup) reg(w.first, w.second);
            clock(500 + o);
            uint32_t bank = c.in_run.first & 0x100 ? 2 : 0;
            opn2_write(&chip, bank, (uint8_t)c.in_run.first);
            clock(4);
            opn2_write(&chip, bank | 1, (uint8_t)c.in_run.second);
            expect_long_run_as_cycle_by_cycle(24 * 210 + 7);
        }
    }
}

// Whole samples and runs that start and end inside samples, from records at the edges of
// the per-sample work (the envelope counter about to step or to carry, the LFO about to
// move, the rate stage's latches, CSM key-ons left behind) against the same cycles one at
// a time.
TEST_F(Opn2, WholeSamplesFromEdgeStatesAsCycleByCycle)
{
    struct Case {
        const char *name;
        int type;
        void (*edit)(Opn2Chip &c);
    };
    const Case cases[] = {
        {"CSM key-on left after CSM went off", OPN2_TYPE_YM2612, [](Opn2Chip &c) { c.mode_kon_csm = 1; }},
        {"CSM key-ons of slots 22 and 23", OPN2_TYPE_YM3438,
         [](Opn2Chip &c) { c.eg_kon_csm[22] = c.eg_kon_csm[23] = 1; }},
        {"envelope counter starts stepping", OPN2_TYPE_YM2612, [](Opn2Chip &c) { c.eg_quotient = 1; }},
        {"envelope counter stops stepping", OPN2_TYPE_YM2612, [](Opn2Chip &c) { c.eg_quotient = 2; }},
        {"envelope timer carries", OPN2_TYPE_YM3438,
         [](Opn2Chip &c) {
             c.eg_timer = 0xFFF;
             c.eg_timer_inc = 1;
             c.eg_quotient = 1;
         }},
        {"LFO about to step", OPN2_TYPE_YM2612,
         [](Opn2Chip &c) {
             c.lfo_freq = 7;
             c.lfo_quotient = 5;
             c.lfo_cnt = 0x7F;
         }},
        {"rate stage latches of slots 22 and 23", OPN2_TYPE_YM2612,
         [](Opn2Chip &c) {
             c.eg_rate = 0x1F;
             c.eg_ksv = 3;
             c.eg_inc = 2;
             c.eg_ratemax = 1;
             c.eg_quotient = 2;
         }},
        {"phase resets in the pipe", OPN2_TYPE_YM3438,
         [](Opn2Chip &c) {
             for (int s = 18; s < 24; s++) c.pg_reset[s] = 1;
         }},
    };
    for (const Case &c : cases) {
        // Whole samples from position 0, then runs from the edited record at other positions.
        for (int runs : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (runs ? ", odd runs" : ""));
            start(c.type);
            sine_note(700, 4, 3);
            // Channel 1 by feedback and two stacked modulators, channel 5 in algorithm 4.
            reg(0xB1, 0x38);
            reg(0x1B2, 0x04);
            for (int off : {0x1, 0x5, 0x9, 0xD}) {
                reg(0x30 + off, 0x21);
                reg(0x40 + off, 0x10);
                reg(0x50 + off, 0x1C);
                reg(0x130 + off + 1, 0x12);
                reg(0x140 + off + 1, 0x08);
                reg(0x150 + off + 1, 0x19);
            }
            reg(0xA5, 0x22);
            reg(0xA1, 0x81);
            reg(0x1A6, 0x1B);
            reg(0x1A2, 0x44);
            reg(0x22, 0x0C);
            reg(0x28, 0xF1);
            reg(0x28, 0xF6);
            clock(300);
            run_to_cycle(0);
            c.edit(chip);
            if (runs) {
                for (uint32_t n : {1u, 5u, 13u, 2u, 23u, 7u, 19u, 49u, 11u, 3u, 17u, 24u * 50 + 5})
                    expect_long_run_as_cycle_by_cycle(n);
                continue;
            }
            // The records must agree after each of the first samples, after a long run and
            // inside a sample.
            for (int k = 0; k < 24; k++) expect_long_run_as_cycle_by_cycle(24);
            expect_long_run_as_cycle_by_cycle(24 * 100);
            expect_long_run_as_cycle_by_cycle(24 * 110 + 7);
        }
    }
}

// Channels whose operators all give zero (muted by TL, or released to the bottom) in
// whole samples and runs against the same cycles one at a time: on channels 0 and 1,
// whose fourth operators a sample takes from the last one, and on channel 5; at the
// envelope level where an operator first gives zero and one step louder; going silent
// and keyed again; and with values of the last sample left in the channel's sum and its
// modulation inputs.
TEST_F(Opn2, SilentChannelsInLongRunsAsCycleByCycle)
{
    struct Case {
        const char *name;
        int type;
        int tl;        // of all four operators
        int alg_fb;    // register 0xB0
        bool release;  // keyed off after the first runs, then on again
        void (*edit)(Opn2Chip &c, int ch);
    };
    const Case cases[] = {
        {"muted by TL where the operators give zero", OPN2_TYPE_YM2612, 0x68, 0x07, false, nullptr},
        {"TL one step louder", OPN2_TYPE_YM3438, 0x67, 0x07, false, nullptr},
        {"released to the bottom with feedback, keyed again", OPN2_TYPE_YM2612, 0x00, 0x38, true, nullptr},
        {"released through stacked modulators, keyed again", OPN2_TYPE_YM3438, 0x00, 0x00, true, nullptr},
        {"a damaged sum on a muted channel", OPN2_TYPE_YM2612, 0x7F, 0x07, false,
         [](Opn2Chip &c, int ch) { c.ch_acc[ch] = 1000; }},
        {"a muted channel with modulation inputs left", OPN2_TYPE_YM3438, 0x7F, 0x3C, false,
         [](Opn2Chip &c, int ch) {
             c.fm_op1[ch][1] = -77;
             c.fm_op2[ch] = 31;
         }},
        {"a muted channel with phase offsets and channel 0's fourth output left", OPN2_TYPE_YM2612, 0x7F, 0x07, false,
         [](Opn2Chip &c, int ch) {
             for (int s = ch; s < 24; s += 6) c.fm_mod[s] = 0x155;
             c.fm_out[18] = -200;
         }},
    };
    for (const Case &c : cases) {
        for (int ch : {0, 1, 5}) {
            SCOPED_TRACE(std::string(c.name) + ", channel " + std::to_string(ch));
            start(c.type);
            const int r = (ch >= 3 ? 0x100 : 0) | ch % 3;
            const uint8_t key = (uint8_t)(ch < 3 ? ch : ch + 1);
            reg(r | 0xB0, c.alg_fb);
            reg(r | 0xB4, 0xC0);
            for (int off : {0x0, 0x4, 0x8, 0xC}) {
                reg((r | 0x30) + off, 0x01 + off / 4);
                reg((r | 0x40) + off, c.tl);
                reg((r | 0x50) + off, 0x1F);
                reg((r | 0x80) + off, 0x0F);
            }
            reg(r | 0xA4, 0x22);
            reg(r | 0xA0, 0x69);
            reg(0x28, 0xF0 | key);
            clock(300);
            run_to_cycle(0);
            if (c.edit) c.edit(chip, ch);
            for (int k = 0; k < 4; k++) expect_long_run_as_cycle_by_cycle(24);
            expect_long_run_as_cycle_by_cycle(24 * 100 + 5);
            if (!c.release) continue;
            opn2_write(&chip, 0, 0x28);
            clock(4);
            opn2_write(&chip, 1, key);
            expect_long_run_as_cycle_by_cycle(24 * 210);
            expect_long_run_as_cycle_by_cycle(24 * 210);
            for (int s = ch; s < 24; s += 6) ASSERT_EQ(chip.eg_level[s], 0x3FF) << "slot " << s;
            opn2_write(&chip, 0, 0x28);
            clock(4);
            opn2_write(&chip, 1, 0xF0 | key);
            expect_long_run_as_cycle_by_cycle(24 * 50 + 13);
        }
    }
}

// Runs that end inside a sample against the same cycles one at a time, at every
// position of a sample: then the rest of the sample, a second run that ends inside it
// again, a status read or a byte to the DAC between the two halves, and whole samples
// after. From sounding records with work at every stage: LFO, envelopes in attack, decay
// and release, the DAC, timers about to overflow, a busy bus, the envelope counter about
// to step or carry, and channel sums at the ends of the output's range and past them.
TEST_F(Opn2, CutSamplesAsCycleByCycle)
{
    struct Case {
        const char *name;
        int type;
        std::vector<std::pair<int, int>> writes;  // after two notes
        void (*edit)(Opn2Chip &c);
    };
    const Case cases[] = {
        {"LFO pitch and amplitude, pans",
         OPN2_TYPE_YM2612,
         {{0x22, 0x0E}, {0xB4, 0x77}, {0x1B6, 0x80}, {0x6C, 0x80}, {0x60, 0x80}},
         nullptr},
        {"LFO on the ASIC, one side panned off",
         OPN2_TYPE_YM3438,
         {{0x22, 0x0B}, {0xB4, 0x47}, {0x1B6, 0xB5}},
         nullptr},
        {"attack and release under way",
         OPN2_TYPE_YM2612,
         {{0x5C, 0x0C}, {0x50, 0x08}, {0x84, 0x03}, {0x28, 0x00}, {0x28, 0xF6}},
         nullptr},
        {"DAC over the notes", OPN2_TYPE_YM3438, {{0x2B, 0x80}, {0x2A, 0x9B}, {0xB6, 0xC0}}, nullptr},
        {"timers about to overflow",
         OPN2_TYPE_YM2612,
         {{0x24, 0xFF}, {0x25, 0x03}, {0x26, 0xFF}, {0x27, 0x3F}},
         nullptr},
        {"busy after a DAC byte",
         OPN2_TYPE_YM2612,
         {{0x2B, 0x80}, {0x2A, 0x40}},
         [](Opn2Chip &c) {
             c.write_busy = 1;
             c.write_busy_cnt = 9;
         }},
        {"envelope counter about to carry",
         OPN2_TYPE_YM3438,
         {},
         [](Opn2Chip &c) {
             c.eg_timer = 0xFFF;
             c.eg_quotient = 1;
         }},
        {"envelope counter stepping", OPN2_TYPE_YM2612, {}, [](Opn2Chip &c) { c.eg_quotient = 2; }},
        {"keys of channels 0 and 5 just taken, phases reset",
         OPN2_TYPE_YM3438,
         {},
         [](Opn2Chip &c) {
             for (int s : {0, 5, 6, 11, 12, 17, 18, 23}) c.eg_kon[s] = 0;
         }},
        {"channel sums at the ends of the range",
         OPN2_TYPE_YM2612,
         {},
         [](Opn2Chip &c) {
             c.ch_out[1] = -256;
             c.ch_out[5] = 255;
             c.ch_out[3] = 1000;
         }},
        {"channel sums past the range on the ASIC",
         OPN2_TYPE_YM3438,
         {{0xB5, 0x40}},
         [](Opn2Chip &c) {
             c.ch_out[1] = -3000;
             c.ch_out[5] = 255;
             c.ch_out[3] = -256;
         }},
    };
    for (const Case &c : cases) {
        for (uint32_t e = 1; e < 24; e++) {
            for (int then = 0; then < 4; then++) {
                SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(e) + ", then " + std::to_string(then));
                start(c.type);
                sine_note(700, 4, 3);
                // Channel 5 in algorithm 4 with feedback, its carriers apart.
                reg(0x1B2, 0x3C);
                for (int off : {0x2, 0x6, 0xA, 0xE}) {
                    reg(0x130 + off, 0x11 + off);
                    reg(0x140 + off, off == 0x2 ? 0x18 : 0x04);
                    reg(0x150 + off, 0x14);
                    reg(0x160 + off, 0x06);
                    reg(0x180 + off, 0x27);
                }
                reg(0x1A6, 0x1C);
                reg(0x1A2, 0x37);
                reg(0x28, 0xF6);
                for (const auto &w : c.writes) reg(w.first, w.second);
                clock(240 + (int)e * 7);
                run_to_cycle(0);
                expect_long_run_as_cycle_by_cycle(24 * 3);
                if (c.edit) c.edit(chip);
                expect_long_run_as_cycle_by_cycle(e);
                uint32_t at = e;
                if (then == 1 && e < 23) {
                    const uint32_t more = 1 + (e * 5) % (23 - e);
                    expect_long_run_as_cycle_by_cycle(more);
                    at += more;
                } else if (then == 2) {
                    opn2_read(&chip, e & 3);
                } else if (then == 3) {
                    opn2_write(&chip, 0, 0x2A);
                    expect_long_run_as_cycle_by_cycle(3);
                    opn2_write(&chip, 1, (uint8_t)(0x11 * e));
                    at = (at + 3) % 24;
                }
                expect_long_run_as_cycle_by_cycle(24 - at);
                expect_long_run_as_cycle_by_cycle(24 * 4 + e);
            }
        }
    }
}

// Register changes between rows of whole samples, each reaching some slots' plan only,
// against the same cycles one at a time: every kind of operator and channel register,
// channel 3's own frequencies, and a frequency changed and changed back under the LFO,
// whose pitch steps the rows meet again.
TEST_F(Opn2, RegisterChangesBetweenRowsAsCycleByCycle)
{
    struct Case {
        const char *name;
        int type;
        std::vector<std::pair<int, int>> changes;  // one between each two rows
    };
    const Case cases[] = {
        {"operator registers",
         OPN2_TYPE_YM2612,
         {{0x3C, 0x75},
          {0x4C, 0x10},
          {0x5C, 0x9C},
          {0x6C, 0x88},
          {0x7C, 0x05},
          {0x8C, 0x3A},
          {0x54, 0xDF},
          {0x34, 0x0F}}},
        {"channel registers",
         OPN2_TYPE_YM3438,
         {{0xA4, 0x2B},
          {0xA0, 0x13},
          {0xB0, 0x3A},
          {0xB4, 0x80},
          {0xB4, 0x77},
          {0x1A6, 0x0C},
          {0x1A2, 0xEE},
          {0xB4, 0xC0}}},
        {"channel 3's own frequencies",
         OPN2_TYPE_YM2612,
         {{0xAD, 0x22},
          {0xA9, 0x40},
          {0x27, 0x40},
          {0xAE, 0x1A},
          {0xAA, 0x99},
          {0xAC, 0x13},
          {0xA8, 0x05},
          {0x27, 0x00}}},
        {"a frequency and back under the LFO",
         OPN2_TYPE_YM2612,
         {{0x22, 0x0F},
          {0xA0, 0x91},
          {0xA0, 0x30},
          {0xA0, 0x91},
          {0xB4, 0xC5},
          {0xA0, 0x30},
          {0xA6, 0x1A},
          {0xA2, 0x44}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.type);
        sine_note(700, 4, 3);
        reg(0xB4, 0xF7);
        reg(0xA0, 0x30);
        run_to_cycle(0);
        expect_long_run_as_cycle_by_cycle(24 * 150);
        for (const auto &w : c.changes) {
            SCOPED_TRACE(std::to_string(w.first) + " = " + std::to_string(w.second));
            reg(w.first, w.second);
            run_to_cycle(0);
            // Rows past a round of the fastest LFO, so that its pitch steps come again.
            for (int k = 0; k < 4; k++) expect_long_run_as_cycle_by_cycle(24 * 200);
            expect_long_run_as_cycle_by_cycle(24 * 60 + 11);
        }
    }
}

// A silent chip's rows of whole samples, in which only the LFO and the envelope counter
// count, against the same cycles one at a time: with the LFO on at each of its rates and
// off, from points all round its divider, with the envelope counter about to carry, and
// with the timers running.
TEST_F(Opn2, SilentRowsCountAsCycleByCycle)
{
    for (int type : {OPN2_TYPE_YM2612, OPN2_TYPE_YM3438}) {
        for (int lfo = 0; lfo < 9; lfo++) {
            for (int from = 0; from < 120; from += 17) {
                for (bool timers : {false, true}) {
                    SCOPED_TRACE("type " + std::to_string(type) + ", LFO " + std::to_string(lfo) + ", from " +
                                 std::to_string(from) + (timers ? ", timers" : ""));
                    start(type);
                    reg(0x22, lfo < 8 ? 0x08 | lfo : 0x05);
                    if (timers) {
                        reg(0x24, 0xFE);
                        reg(0x27, 0x15);
                    }
                    clock(24 * from);
                    run_to_cycle(0);
                    if (from > 100) {
                        chip.eg_timer = 0xFFD;
                        chip.eg_quotient = (uint16_t)(from % 3);
                    }
                    expect_long_run_as_cycle_by_cycle(24 * 211);
                    expect_long_run_as_cycle_by_cycle(24 * 37 + 5);
                }
            }
        }
    }
}

TEST_F(Opn2, DamagedContextsStayInRange)
{
    std::mt19937 rng(11);
    std::vector<uint8_t> junk(OPN2_CHIP_SIZE);
    for (int round = 0; round < 10000; round++) {
        for (uint8_t &b : junk) b = (uint8_t)rng();
        memcpy(&chip, junk.data(), sizeof chip);
        opn2_fix_after_load(&chip);
        opn2_cycle_set_chip_type(round & 1 ? OPN2_TYPE_YM3438 : OPN2_TYPE_YM2612);
        for (int i = 0; i < 30; i++) {
            clock(1);
            opn2_read(&chip, (uint32_t)i & 3);
        }
        ASSERT_LT(chip.cycles, 24u);
    }
}

namespace {

const double kMaster = 53693175.0;
const double kRate = 44100.0;


}  // namespace

TEST_F(Opn2, SineNoteFundamentalOnBothTypes)
{
    const struct {
        int fnum, block, mul;
    } notes[] = {{644, 4, 1}, {1000, 3, 1}, {653, 5, 2}};
    for (int type : {OPN2_TYPE_YM2612, OPN2_TYPE_YM3438}) {
        for (const auto &note : notes) {
            start(type);
            sine_note(note.fnum, note.block, note.mul);
            double expect = note.fnum * std::pow(2.0, note.block) * (kMaster / 1008.0) / 2097152.0 * note.mul;
            std::unique_ptr<BandLimitedBuffer, void (*)(BandLimitedBuffer *)> b(bandbuf_create(4410), bandbuf_destroy);
            bandbuf_set_rates(b.get(), kMaster, kRate);
            bandbuf_clear(b.get());
            std::vector<double> x;
            std::vector<int16_t> pcm(2 * 4410);
            const uint32_t frame = 896040;
            int32_t last = 0;
            uint32_t t = 0;
            double peak = 0;
            for (int f = 0; f < 12; f++) {
                for (; t < frame; t += 1008) {
                    int32_t sum = 0;
                    for (int i = 0; i < 24; i++) {
                        clock(1);
                        sum += out[0];
                    }
                    bandbuf_add_delta(b.get(), t, 11 * sum - last, 0);
                    last = 11 * sum;
                    peak = std::fmax(peak, std::fabs((double)sum));
                }
                t -= frame;
                bandbuf_advance(b.get(), frame);
                int n = bandbuf_read_stereo(b.get(), pcm.data(), bandbuf_samples_avail(b.get()));
                for (int i = 0; i < n; i++) x.push_back(pcm[2 * i]);
            }
            x.erase(x.begin(), x.begin() + 1000);
            EXPECT_GT(peak, 200.0) << "the note sounds";
            double got = peak_frequency(x, kRate, expect * 0.6, expect * 1.4);
            EXPECT_NEAR(got / expect, 1.0, 0.005) << "type " << type << " F-number " << note.fnum;
        }
    }
}

}  // namespace opn2_test
