// The scheduler with a scripted run function, the event queue, poll detection on both
// sides and the interrupt lines.
#include "lumo32x_fixture.h"

#include "fm68k.h"
#include "sh2_peri.h"
#include "test_cases.h"

namespace {

struct SliceRun {
    int cpu;
    int32_t budget;
    uint32_t m68k_time;
};
std::vector<SliceRun> runs;

// Uses the whole budget; the slave marks itself polling when asked to.
int32_t scripted(Sh2Context *sh, int32_t cycles)
{
    runs.push_back({sh->cpu_index, cycles, sh->m68k_time});
    sh->cycles_left = 0;
    return 0;
}

class Schedule : public Lumo32xTest {
protected:
    void SetUp() override
    {
        Lumo32xTest::SetUp();
        make_32x_image(0x10000);
        start();
        runs.clear();
        for (Sh2Context &sh : sh2s) {
            sh.run_fn = scripted;
            sh.state_flags = 0;
            sh.m68k_time = 1000;
        }
        std::memset(q32x_event_times, 0, sizeof q32x_event_times);
        event_time_next = 0;
    }
};

TEST_F(Schedule, SlicesOf164SlaveFirst)
{
    q32x_sync_sh2s(1000 + 400);
    const int32_t full = 164 * 2457 >> 10, tail = 72 * 2457 >> 10;
    const std::vector<std::pair<int, int32_t>> want = {{1, full}, {0, full}, {1, full},
                                                       {0, full}, {1, tail}, {0, tail}};
    ASSERT_EQ(runs.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(runs[i].cpu, want[i].first) << i;
        EXPECT_EQ(runs[i].budget, want[i].second) << i;
    }
    // Each ran from where the last slice left it (3 SH-2 cycles of rounding a slice).
    EXPECT_EQ(runs[2].m68k_time, 1000u + ((full + 3) * 426 >> 10));
}

TEST_F(Schedule, ShortSpanRunsTheTwentyCycleFloor)
{
    q32x_sync_sh2s(1000 + 5);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].budget, 20 * 2457 >> 10);
}

TEST_F(Schedule, IdleCpuOnlyJumpsToTheTarget)
{
    sh2s[1].state_flags = SH2_STATE_CPOLL;
    q32x_sync_sh2s(1000 + 400);
    for (const SliceRun &r : runs) EXPECT_EQ(r.cpu, 0);
    EXPECT_EQ(sh2s[1].m68k_time, 1400u);
}

TEST_F(Schedule, HeldInResetOnlyClocksMove)
{
    hold_sh2s();
    q32x_event_schedule(P32X_EVENT_FILLEND, 1000, 10);
    Lumo32x.vdp_regs[5] |= P32X_FB_FEN;
    q32x_sync_sh2s(5000);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(sh2s[0].m68k_time, 5000u);
    EXPECT_EQ(sh2s[1].m68k_time, 5000u);
    EXPECT_TRUE(Lumo32x.vdp_regs[5] & P32X_FB_FEN);  // no event ran
}

TEST_F(Schedule, EventsCutSlicesAndRunWithTheirOwnTimes)
{
    // HINT every line (count 0): its handler reschedules from its own time.
    Lumo32x.irq_mask[0] = P32X_INT_H;
    Lumo32x.hint_fraction = 0;
    q32x_schedule_hint(nullptr, 1000);
    EXPECT_EQ(q32x_event_times[P32X_EVENT_HINT], (1000u + 488) | 1);
    EXPECT_EQ(Lumo32x.hint_fraction, 8u);  // 7816 = 488 x 16 + 8
    q32x_sync_sh2s(1000 + 600);
    // The slice before the event stops at it.
    int32_t before = 0;
    for (const SliceRun &r : runs) before += r.cpu == 0 && r.m68k_time < 1489 ? r.budget : 0;
    EXPECT_LE(before, (489 * 2457 >> 10) + (20 * 2457 >> 10));
    // 1489 + (7816 + 8) / 16 = 1489 + 489.
    EXPECT_EQ(q32x_event_times[P32X_EVENT_HINT], (1489u + 489) | 1);
    EXPECT_EQ(Lumo32x.hint_fraction, 0u);
    EXPECT_TRUE(Lumo32x.irq_pending[0] & P32X_PEND_H);
}

TEST_F(Schedule, TiedEventsRunInSlotOrder)
{
    // The fill end wakes the VDP pollers; the HINT raised in the same pass then finds
    // the master awake and not polling.
    Lumo32x.irq_mask[0] = P32X_INT_H;
    sh2s[0].state_flags = SH2_STATE_VPOLL;
    sh2s[0].poll_address = 0x410A;
    q32x_event_schedule(P32X_EVENT_HINT, 1000, 100);
    q32x_event_schedule(P32X_EVENT_FILLEND, 1000, 100);
    Lumo32x.vdp_regs[5] |= P32X_FB_FEN;
    q32x_run_events(1200);
    EXPECT_FALSE(Lumo32x.vdp_regs[5] & P32X_FB_FEN);
    EXPECT_EQ(sh2s[0].state_flags & SH2_STATE_VPOLL, 0u);
    EXPECT_EQ(q32x_event_times[P32X_EVENT_FILLEND], 0u);
    EXPECT_EQ(event_time_next, q32x_event_times[P32X_EVENT_HINT]);
}

// A watchdog overflow with a priority raises the on-chip interrupt and comes again 256
// ticks later; without one it only sets OVF.
TEST_F(Schedule, WatchdogOverflowEvent)
{
    Sh2Context *sh = &sh2s[1];
    sh2_peri_byte(sh, 0x80) = 0x20;  // TME
    sh2_peri_byte(sh, 0x81) = 0x99;
    sh2_peri_byte(sh, 0xE3) = 0x50;  // priority 5
    sh2_peri_byte(sh, 0xE4) = 0x44;  // vector
    timer_tick_shift[1] = 13;
    q32x_event_schedule(P32X_EVENT_S_WDT, 3000, 0);
    q32x_run_events(3001);
    EXPECT_EQ(sh2_peri_byte(sh, 0x80), 0xA0);
    EXPECT_EQ(sh2_peri_byte(sh, 0x81), 0);
    EXPECT_EQ(sh->int_irq_level, 5);
    EXPECT_EQ(sh->int_irq_vector, 0x44);
    EXPECT_EQ(timer_last_cycle[1], 3001u);
    EXPECT_EQ(q32x_event_times[P32X_EVENT_S_WDT], (sh->m68k_time + (256u << 13) / 3) | 1);
    // No priority: not rescheduled.
    sh2_peri_byte(sh, 0xE3) = 0;
    q32x_run_events(q32x_event_times[P32X_EVENT_S_WDT]);
    EXPECT_EQ(q32x_event_times[P32X_EVENT_S_WDT], 0u);
}

// SH-2 poll detection: the same long word read again and again.
struct PollCase {
    const char *name;
    int32_t spacing;  // SH-2 cycles between reads
    bool dt_between;
    uint32_t threshold;
    int polls_at;  // read number that marks it polling, 0 never
};

const PollCase poll_cases[] = {
    {"every5", 5, false, 9, 10}, {"every20", 20, false, 9, 10}, {"every21", 21, false, 9, 0},
    {"every2", 2, false, 9, 0},  {"dt", 5, true, 9, 0},         {"hcount", 5, false, 5, 6},
};

class Sh2Poll : public Schedule, public ::testing::WithParamInterface<PollCase> {};

TEST_P(Sh2Poll, MarksPollingAtTheThresholdRead)
{
    const PollCase &c = GetParam();
    Sh2Context *sh = &sh2s[0];
    sh->state_flags = SH2_STATE_RUN;
    sh->slice_cycles = 10000;
    sh->cycles_left = 10000;
    int polled = 0;
    for (int n = 1; n <= 14 && !polled; n++) {
        if (c.dt_between) sh->poll_suppress = 1;
        q32x_sh2_poll_detect(0x20004020, sh, SH2_STATE_CPOLL, c.threshold);
        if (sh->state_flags & SH2_STATE_CPOLL) {
            polled = n;
            EXPECT_EQ(sh->cycles_left, 0);  // the slice ends at once
        }
        sh->cycles_left -= c.spacing;
    }
    EXPECT_EQ(polled, c.polls_at);
}

INSTANTIATE_TEST_SUITE_P(Lumo32x, Sh2Poll, ::testing::ValuesIn(poll_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Schedule, M68kHaltedAtTwelfthReadAndRestartedByDbcc)
{
    Fm68kContext &c = LumoCpuFM68k;
    int halted_at = 0;
    for (int n = 1; n <= 14 && !halted_at; n++) {
        set_now(1000 + 10 * (uint32_t)n);
        m68k_read16(0xA15120);
        if (c.run_state & RUN_STOPPED) halted_at = n;
    }
    EXPECT_EQ(halted_at, 12);
    EXPECT_TRUE(Lumo32x.emu_flags & P32X_EMU_68K_POLL);
    c.dbcc_seen = 1;
    set_now(1200);
    m68k_read16(0xA15120);
    EXPECT_FALSE(c.run_state & RUN_STOPPED);
    EXPECT_EQ(c.dbcc_seen, 0);
}

TEST_F(Schedule, Sh2CommWriteReleasesTheHalted68000)
{
    for (uint32_t n = 1; n <= 12; n++) {
        set_now(1000 + 10 * n);
        m68k_read16(0xA15122);
    }
    ASSERT_TRUE(LumoCpuFM68k.run_state & RUN_STOPPED);
    sh2_write16(0, 0x20004022, 0x1234);
    EXPECT_FALSE(LumoCpuFM68k.run_state & RUN_STOPPED);
    EXPECT_EQ(Lumo32x.emu_flags & P32X_EMU_68K_POLL, 0u);
}

TEST_F(Schedule, SameValueCommWriteWakesNobody)
{
    Sh2Context *sh = &sh2s[1];
    Lumo32x.regs[16] = 0x1111;
    sh->state_flags = SH2_STATE_CPOLL;
    sh->poll_address = 0x4020;
    set_now(2000);
    m68k_write16(0xA15120, 0x1111);
    EXPECT_TRUE(sh->state_flags & SH2_STATE_CPOLL);
    m68k_write16(0xA15120, 0x2222);
    EXPECT_FALSE(sh->state_flags & SH2_STATE_CPOLL);
    EXPECT_EQ(sh->m68k_time, 2000u);  // woken at the write's time
}

// Interrupt lines -----------------------------------------------------------------------------
class Irq : public Lumo32xTest {
protected:
    void SetUp() override
    {
        Lumo32xTest::SetUp();
        make_32x_image(0x10000);
        start();
        for (Sh2Context &sh : sh2s) {
            sh.sr = 0;  // mask 0
            sh.vbr = 0x06000000;
        }
        // Vectors 67-71 point at distinct handlers.
        for (uint32_t v = 64; v < 72; v++) sh2_write32(0, 0x06000000 + 4 * v, 0x06001000 + 0x10 * v);
    }
};

TEST_F(Irq, CmdInterruptGoesToTheSelectedSh2)
{
    Lumo32x.irq_mask[0] = P32X_INT_CMD;
    Lumo32x.irq_mask[1] = P32X_INT_CMD;
    set_now(lumo_m68k_now() + 100);
    m68k_write16(0xA15102, 2);  // the slave only
    EXPECT_EQ(Lumo32x.irq_pending[0] & P32X_PEND_CMD, 0);
    EXPECT_TRUE(Lumo32x.irq_pending[1] & P32X_PEND_CMD);
    EXPECT_EQ(sh2s[1].pc, 0x06001000u + 0x10 * 68);  // level 8, vector 68, taken at once
    EXPECT_EQ(sh2s[1].ext_irq_level, 8);
    // The slave's clear register drops it again.
    sh2_write16(1, 0x2000401A, 0);
    EXPECT_EQ(Lumo32x.regs[1], 0u);
    EXPECT_EQ(Lumo32x.irq_pending[1] & P32X_PEND_CMD, 0);
}

TEST_F(Irq, RaisedWhileHeldInResetIsDeliveredOnRelease)
{
    hold_sh2s();
    Lumo32x.irq_mask[0] = P32X_INT_V;
    q32x_trigger_irq(nullptr, lumo_m68k_now(), P32X_PEND_V);
    EXPECT_TRUE(Lumo32x.irq_pending[0] & P32X_PEND_V);
    EXPECT_EQ(sh2s[0].irq_level, 0);
    Lumo32x.regs[0] |= P32X_RES;
    q32x_update_irls(nullptr, lumo_m68k_now());
    EXPECT_EQ(sh2s[0].pc, 0x06001000u + 0x10 * 70);  // VINT: level 12, vector 70
}

// H and V latched for each SH-2 whatever its mask: a masked source waits off the line
// until the CPU unmasks it or writes its clear register, and masking a raised one takes
// it off the line again.
struct HeldSourceCase {
    const char *name;
    uint8_t mask_bit;
    uint8_t pending_bit;
    uint32_t clear_register;
    int32_t level;
};
VANTREL_PRINT_CASE_BY_NAME(HeldSourceCase)

const HeldSourceCase held_source_cases[] = {
    {"h", P32X_INT_H, P32X_PEND_H, 0x20004018, 10},
    {"v", P32X_INT_V, P32X_PEND_V, 0x20004016, 12},
};

class IrqHeld : public Irq, public ::testing::WithParamInterface<HeldSourceCase> {
protected:
    static uint32_t handler(int32_t level) { return 0x06001000u + 0x10 * (64 + level / 2); }
    static void mask(int cpu, uint8_t bits) { sh2_write8(cpu, 0x20004001, bits); }
};

TEST_P(IrqHeld, MaskedSourceIsTakenWhenUnmasked)
{
    const HeldSourceCase &c = GetParam();
    mask(0, c.mask_bit);
    mask(1, 0);
    const uint32_t slave_pc = sh2s[1].pc;
    q32x_trigger_irq(nullptr, lumo_m68k_now(), c.pending_bit);
    EXPECT_EQ(sh2s[0].pc, handler(c.level));  // the master enables it: taken at once
    EXPECT_EQ(sh2s[1].pc, slave_pc);
    EXPECT_EQ(sh2s[1].ext_irq_level, 0);
    mask(1, c.mask_bit);
    EXPECT_EQ(sh2s[1].pc, handler(c.level));
    EXPECT_EQ(sh2s[1].ext_irq_level, c.level);
    sh2_write16(1, c.clear_register, 0);
    EXPECT_EQ(sh2s[1].ext_irq_level, 0);
}

TEST_P(IrqHeld, ClearedWhileMaskedIsNotTaken)
{
    const HeldSourceCase &c = GetParam();
    mask(1, 0);
    const uint32_t slave_pc = sh2s[1].pc;
    q32x_trigger_irq(nullptr, lumo_m68k_now(), c.pending_bit);
    sh2_write16(1, c.clear_register, 0);
    mask(1, c.mask_bit);
    EXPECT_EQ(sh2s[1].pc, slave_pc);
    EXPECT_EQ(sh2s[1].ext_irq_level, 0);
    EXPECT_EQ(Lumo32x.irq_pending[1], 0);
}

TEST_P(IrqHeld, MaskingARaisedSourceHoldsItBack)
{
    const HeldSourceCase &c = GetParam();
    sh2s[1].sr = 0xF0;  // nothing taken: the line alone shows
    mask(1, c.mask_bit);
    q32x_trigger_irq(nullptr, lumo_m68k_now(), c.pending_bit);
    EXPECT_EQ(sh2s[1].ext_irq_level, c.level);
    mask(1, 0);
    EXPECT_EQ(sh2s[1].ext_irq_level, 0);
    EXPECT_EQ(Lumo32x.irq_pending[1] & c.pending_bit, 0);
    mask(1, c.mask_bit);
    EXPECT_EQ(sh2s[1].ext_irq_level, c.level);
}

INSTANTIATE_TEST_SUITE_P(Sources, IrqHeld, ::testing::ValuesIn(held_source_cases), case_name<HeldSourceCase>);

TEST_F(Irq, ResetRaisesVResetOnBoth)
{
    LumoReset32x();
    for (int i = 0; i < 2; i++) {
        EXPECT_TRUE(Lumo32x.irq_pending[i] & P32X_PEND_VRES);
        EXPECT_EQ(sh2s[i].pc, 0x06001000u + 0x10 * 71) << i;
    }
}

TEST_F(Irq, OnChipInterruptAcknowledgedBelowTheExternalLevel)
{
    Sh2Context *sh = &sh2s[0];
    sh->ext_irq_level = 6;
    sh->int_irq_level = 8;
    sh->int_irq_vector = 0x55;
    EXPECT_EQ(sh2_irq_cb(sh, 8), 0x55);
    EXPECT_EQ(sh->int_irq_level, 0);
    EXPECT_EQ(sh->irq_level, 6);
    sh->int_irq_level = 4;
    EXPECT_EQ(sh2_irq_cb(sh, 6), 64 + 3);
}

TEST_F(Irq, VintAndFrameBufferSwapAtVblank)
{
    Lumo32x.irq_mask[0] = P32X_INT_V;
    Lumo32x.vdp_regs[0] = 1;  // a bitmap shows
    Lumo32x.vdp_regs[5] &= (uint16_t)~P32X_FB_VBLK;
    m68k_write16(0xA15100, P32X_ADEN | P32X_RES);  // the 68000 owns the VDP (FM 0)
    m68k_write16(0xA1518A, 1);
    EXPECT_EQ(Lumo32x.vdp_regs[5] & P32X_FB_FS, 0);
    EXPECT_EQ(m68k_read16(0xA1518A) & P32X_FB_FS, 0u);  // still the old one
    Lumo32xMem->dram[0][0] = 0xAAAA;
    Lumo32xMem->dram[1][0] = 0xBBBB;
    EXPECT_EQ(m68k_read16(0x840000), 0xBBBBu);
    for (Sh2Context &sh : sh2s) sh.run_fn = scripted;
    LumoFrame();
    EXPECT_EQ(Lumo32x.vdp_regs[5] & P32X_FB_FS, 1);
    EXPECT_EQ(m68k_read16(0x840000), 0xAAAAu);  // the CPUs now reach the other one
    EXPECT_EQ(sh2_read16(0, 0x24000000), 0xAAAAu);
    EXPECT_TRUE(Lumo32x.irq_pending[0] & P32X_PEND_V);
}

}  // namespace
