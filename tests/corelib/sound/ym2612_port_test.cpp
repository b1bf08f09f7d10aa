// The YM2612's ports: timers, busy flag, the status models, the shadow, the sound log and
// the timer block of save states.
#include "sound_fixture.h"

using Ym2612Port = SoundTest;

// Drives the chip with register writes at chosen Z80 cycles and checks what they do to the status
// byte and the global state. The fixture's at() sets the present cycle, reg() writes an address
// and then its data, and port() writes a single port, so the order of these calls is the timeline
// under test. Times kept in Lumo are in 1/256 of a cycle, hence the factors of 256.
TEST_F(Ym2612Port, TimerA1023OverflowsEvery67Point2Cycles)
{
    reg(0, 0x24, 0xFF);
    reg(0, 0x25, 0x03);
    EXPECT_EQ(ym2612.ta, 1023);
    EXPECT_EQ(Lumo.timer_a_step, 17203);
    reg(0, 0x27, YM_MODE_A_RUN | YM_MODE_A_FLAG);  // starts on the next tick boundary
    // The first overflow comes after two steps, 34406 units or 134.4 cycles, so cycle 134 still
    // reads 0 and 135 reads 1.
    at(134);
    EXPECT_EQ(status() & 1, 0);
    at(135);
    EXPECT_EQ(status() & 1, 1);
    // Bit 4 clears the flag and the timer keeps counting.
    reg(0, 0x27, YM_MODE_A_RESET | YM_MODE_A_RUN | YM_MODE_A_FLAG);
    EXPECT_EQ(ym2612.status & 1, 0);
    EXPECT_NE(Lumo.timer_a_next, 0x70000000);
    at(201);
    EXPECT_EQ(status() & 1, 0);
    at(202);
    EXPECT_EQ(status() & 1, 1);  // 67.2 cycles later
}

TEST_F(Ym2612Port, TimerBStartsOnASixteenTickBoundary)
{
    reg(0, 0x26, 0xF0);
    EXPECT_EQ(Lumo.timer_b_step, 16 * 275256);
    at(1000);
    reg(0, 0x27, YM_MODE_B_RUN | YM_MODE_B_FLAG);
    EXPECT_EQ(Lumo.timer_b_next, 16 * 275256);  // from 0, not from the present
}

TEST_F(Ym2612Port, BusyHoldsFor89Cycles)
{
    at(1000);
    reg(0, 0x30, 0x01);
    // Busy lasts 0x599A units, about 89.6 cycles, so it ends at 1089.6, between the two reads.
    at(1089);
    EXPECT_EQ(status() & 0x80, 0x80);
    at(1090);
    EXPECT_EQ(status() & 0x80, 0);
}

TEST_F(Ym2612Port, DiscreteModelHoldsPortZerosStatusOnTheOtherPorts)
{
    LumoIn.option_word |= OPT_YM2612_MODEL;
    ym2612.status = 3;
    EXPECT_EQ(status(0), 3);
    // Port 0 is not read again after this, so port 1 can show 3 only from the held value.
    ym2612.status = 0;
    at(100);
    EXPECT_EQ(status(1), 3);
    at(715909);
    EXPECT_EQ(status(1), 0);
    LumoIn.option_word &= ~OPT_YM2612_MODEL;
    ym2612.status = 2;
    EXPECT_EQ(status(3), 2);  // the integrated chip answers on every port
}

TEST_F(Ym2612Port, UnchangedTimerValueDoesNotResynchronise)
{
    reg(0, 0x24, 0x40);
    ym2612.mode = YM_MODE_A_RUN;
    // A marker already in the past: the equal write must leave it alone, while 0x41 must schedule
    // an overflow later than the present.
    Lumo.timer_a_next = 100;
    at(1000);
    reg(0, 0x24, 0x40);
    EXPECT_EQ(Lumo.timer_a_next, 100);
    reg(0, 0x24, 0x41);
    EXPECT_GT(Lumo.timer_a_next, 1000 * 256);
}

TEST_F(Ym2612Port, ModeWriteRendersFmOnlyWhenChannel3ModeChanges)
{
    at(10000);
    reg(0, 0x27, 0x00);
    EXPECT_EQ(Lumo.snd.fm_pos, 0u);
    reg(0, 0x27, 0x40);
    EXPECT_EQ(Lumo.snd.fm_pos, 10000u * Lumo.snd.z80_to_sample);
    EXPECT_EQ(ym2612.mode, 0x40);
    EXPECT_EQ(ym2612.ch[2].slot[0].incr, -1);
}

TEST_F(Ym2612Port, DacWritesRenderOnlyWhileTheDacIsOn)
{
    at(10000);
    reg(0, 0x2A, 0xFF);
    EXPECT_EQ(Lumo.snd.dac_pos, 0u);
    // (0xFF - 0x80) << 6: the value is stored even though the DAC is off and nothing renders.
    EXPECT_EQ(ym2612.dacout, 127 << 6);
    reg(0, 0x2B, 0x80);
    EXPECT_EQ(Lumo.snd.dac_pos, 0u);  // the enable never renders
    reg(0, 0x2A, 0x00);
    EXPECT_EQ(Lumo.snd.dac_pos, 10000u * Lumo.snd.z80_to_sample);
    EXPECT_EQ(ym2612.dacout, -8192);
}

TEST_F(Ym2612Port, OneChipLatchTwoShadowLatches)
{
    reg(0, 0x30, 0x11);
    // The chip's single latch now points at 0x1B4, so the data on port 1 lands there. The shadow's
    // own latch for that port still holds 0x30.
    port(2, 0xB4);
    port(1, 0x80);
    EXPECT_EQ(ym2612.regs[0x1B4], 0x80);
    EXPECT_EQ(ym2612.pan & (3u << 6), 2u << 6);  // channel 4: left only
    EXPECT_EQ(vtrl_ym_reg[0x30], 0x80);
    EXPECT_EQ(vtrl_ym_set[0x30], 1);
    EXPECT_EQ(vtrl_ym_latch[1], 0xB4);
}

TEST_F(Ym2612Port, KeyOnShadowAndChannelCode3)
{
    reg(0, 0x28, 0xF1);
    EXPECT_EQ(vtrl_ym_keyon[1], 0xF);
    EXPECT_EQ(ym2612.slot_mask, 0xFu << 4);
    reg(0, 0x28, 0xF3);
    EXPECT_EQ(vtrl_ym_keyon[3], 0);
    EXPECT_EQ(ym2612.slot_mask, 0xFu << 4);
    EXPECT_EQ(ym2612.regs[0x28], 0xF3);
}

static std::vector<int> log_when;
static void record_log(int chip, int, int, int when)
{
    if (chip == 1) log_when.push_back(when);
}

TEST_F(Ym2612Port, SoundLogPositionsAreClamped)
{
    log_when.clear();
    vtrl_snd_log = record_log;
    Lumo.z80_target = 0;
    CZ80.icount = 10;  // ten cycles before the frame
    port(0, 0x30);
    at(29868);
    port(1, 0x00);
    at(70000);
    // Cycle 29868 gives 32768; at that scale 70000 would be about 76797, above the 16-bit limit.
    port(0, 0x30);
    ASSERT_EQ(log_when.size(), 3u);
    EXPECT_EQ(log_when[0], 0);
    EXPECT_EQ(log_when[1], 32768);
    EXPECT_EQ(log_when[2], 0xFFFF);
}

TEST_F(Ym2612Port, TimerBlockRoundTripsAndShortBlocksAreIgnored)
{
    reg(0, 0x24, 0x80);
    reg(0, 0x26, 0x20);
    reg(0, 0x27, YM_MODE_A_RUN | YM_MODE_B_RUN);
    at(5000);
    reg(0, 0x30, 0);
    Lumo.ym2612_status_hold = 5000 * 256 + 40000;
    const int32_t a_next = Lumo.timer_a_next, b_next = Lumo.timer_b_next;
    uint8_t block[YM_TIMER_BLOCK];
    ASSERT_EQ(ym2612_pack_timers(block), 21);
    ym2612_unpack_timers(block, 15);
    EXPECT_EQ(Lumo.timer_a_next, a_next);
    // Zeroed so that the timer values checked below can come only from the block. The times return
    // to within a cycle, hence the tolerance of 256.
    Lumo.timer_a_next = Lumo.timer_b_next = 0;
    ym2612.ta = ym2612.tb = 0;
    ym2612_unpack_timers(block, 21);
    EXPECT_EQ(ym2612.ta, 0x200);
    EXPECT_EQ(ym2612.tb, 0x20);
    EXPECT_NEAR(Lumo.timer_a_next, a_next, 256);
    EXPECT_NEAR(Lumo.timer_b_next, b_next, 256);
    EXPECT_NEAR(Lumo.ym2612_busy, 5000 * 256 + 0x599A, 512);
    EXPECT_NEAR(Lumo.ym2612_status_hold, 5000 * 256 + 40000, 512);
}
