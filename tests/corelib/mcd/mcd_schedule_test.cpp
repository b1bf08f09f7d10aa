// Clocking the sub CPU against the main one: the ratios, the events, the lag limit, both
// busy-wait detectors, the timer, the tick, the stopwatch and the interrupt lines.
#include "mcd_fixture.h"

#include "cpu_glue.h"
#include "test_cases.h"

namespace {

// Sets up the two CPUs' clocks and the gate array registers by hand, then checks what one register
// access, one sync or one line slice does to them. A CPU's present time is its cycle count less
// the cycles left in its slice, so many tests set that pair to place an access at an exact moment.
// Events live in lmcd_event_times, where 0 means not scheduled and a scheduled time has its lowest
// bit set. Tests that execute sub CPU code first write vectors and a small program to program RAM,
// then release the sub CPU.
const std::vector<uint16_t> kSubLoop = {0x4E71, 0x60FC};  // nop; bra back
// tst.w $FF8010; beq back: a sub CPU polling the first command word.
const std::vector<uint16_t> kSubPoll = {0x4A79, 0x00FF, 0x8010, 0x67F8, 0x60F6};

// The 68000 takes its stack pointer from the first long word at reset and its program counter from
// the second, high word first. The stack starts at 0x7FF00, near the top of the 512 KB program
// RAM. This has to be in place before release_sub().
void put_vectors(uint32_t pc)
{
    Lumo_mcd->prg_ram[0] = 0x0007, Lumo_mcd->prg_ram[1] = 0xFF00;
    Lumo_mcd->prg_ram[2] = (uint16_t)(pc >> 16), Lumo_mcd->prg_ram[3] = (uint16_t)pc;
}

// One region: the pal flag, the two 16.16 multipliers expected for it, and the main CPU's clock in
// Hz.
struct RatioCase {
    const char *name;
    uint8_t pal;
    uint32_t m68k_mult, s68k_mult;
    uint32_t main_clock;
};
VANTREL_PRINT_CASE_BY_NAME(RatioCase)

class McdRatioTest : public McdTest, public ::testing::WithParamInterface<RatioCase> {};

// The multipliers are fractions of 65,536: 0x1A12F is 106,799, or about 1.6296 sub cycles for each
// main cycle. For NTSC, 7,670,453 main cycles convert to about 12,499,950 sub cycles. One part in
// 65,536 of 12,500,000 is about 191, hence the tolerance of 200.
TEST_P(McdRatioTest, SecondOfMainCyclesIsSubClock)
{
    const RatioCase &c = GetParam();
    Lumo.m.pal = c.pal;
    LumoMCDPrepare();
    EXPECT_EQ(mcd_m68k_cycle_mult, c.m68k_mult);
    EXPECT_EQ(mcd_s68k_cycle_mult, c.s68k_mult);
    // 16.16 ratios: within one part in 65,536.
    EXPECT_NEAR((double)lmcd_cycles_m68k_to_s68k(c.main_clock), 12500000.0, 200.0);
    // The product is near 5 * 10^11 and does not fit 32 bits, so it is widened before the shift.
    EXPECT_NEAR((double)(((uint64_t)12500000 * mcd_s68k_cycle_mult) >> 16), (double)c.main_clock, 200.0);
}

INSTANTIATE_TEST_SUITE_P(Regions, McdRatioTest,
                         ::testing::Values(RatioCase{"ntsc", 0, 0x1A12F, 0x9D17, 7670453},
                                           RatioCase{"pal", 1, 0x1A507, 0x9BA8, 7600489}),
                         case_name<RatioCase>);

// The present is 6000 - 5000 = 1000. With t = 1 the period is 2 * 384 = 768, so the event is due
// at 1768 | 1 = 1769 and the running slice shrinks to 768 cycles. With t = 255 the period is
// 98,304, beyond the slice, which keeps its 5,000.
TEST_F(McdTest, TimerFiresEveryPeriodFromTheWriteAndStopsAtZero)
{
    for (uint32_t t : {1u, 2u, 255u}) {
        SCOPED_TRACE(t);
        regs()[0x33] = 1 << 3;
        misc().sub_irq_pending = 0;
        // Written inside a running slice of 5,000 cycles: the slice ends at the event.
        SekCycleCntS68k = 6000;
        LumoCpuFS68k.cycles_left = 5000;
        s68k_write8(0xFF8031, (uint8_t)t);
        uint32_t period = (t + 1) * 384;
        uint32_t first = (1000 + period) | 1;
        EXPECT_EQ(lmcd_event_times[MCD_EV_TIMER], first);
        EXPECT_EQ(LumoCpuFS68k.cycles_left, period < 5000 ? (int32_t)period : 5000);
        LumoCpuFS68k.cycles_left = 0;

        lmcd_run_events(first - 1);
        EXPECT_EQ(misc().sub_irq_pending, 0);
        lmcd_run_events(first);
        EXPECT_EQ(misc().sub_irq_pending, 1 << 3);
        EXPECT_EQ(LumoCpuFS68k.pending_irq, 3);
        // The next time counts from the event's due time, not from when it was run, so lateness
        // does not add up. The period is even, so the time stays odd.
        EXPECT_EQ(lmcd_event_times[MCD_EV_TIMER], (first + period) | 1);

        s68k_write8(0xFF8031, 0);
        EXPECT_EQ(lmcd_event_times[MCD_EV_TIMER], 0u);
        // The drive tick would otherwise still be queued, and the next event time could not come
        // out as 0.
        lmcd_event_times[MCD_EV_TICK] = 0;
        lmcd_run_events(first + 10 * period);
        EXPECT_EQ(lmcd_event_time_next, 0u);
    }
}

TEST_F(McdTest, DriveTickComesEvery166666Cycles)
{
    // 166,666 is even and is stored as 166,667. The next is 166,667 + 166,666 = 333,333, already
    // odd, so the rounding happens once and does not accumulate.
    EXPECT_EQ(lmcd_event_times[MCD_EV_TICK], 166667u);
    lmcd_run_events(166666);
    EXPECT_EQ(lmcd_event_times[MCD_EV_TICK], 166667u);
    EXPECT_EQ(lmcd_event_time_next, 166667u);
    lmcd_run_events(166667);
    EXPECT_EQ(lmcd_event_times[MCD_EV_TICK], 333333u);
    // With HOCK set and level 4 enabled the tick raises it.
    regs()[0x33] = 1 << 4;
    regs()[0x37] = 4;
    lmcd_run_events(333333);
    EXPECT_EQ(misc().sub_irq_pending, 1 << 4);
    EXPECT_EQ(lmcd_event_times[MCD_EV_TICK], (333333u + 166666u) | 1);
}

TEST_F(McdTest, EventsDueTogetherAllRunAndTheQueueKeepsTheNext)
{
    regs()[0x33] = (1 << 3) | (1 << 1);
    regs()[0x31] = 1;
    regs()[0x58] = 0x80;  // an operation on its last step
    // Takes the tick out of the queue, so the next event time depends on the three events below
    // alone.
    lmcd_event_times[MCD_EV_TICK] = 0;
    lmcd_event_schedule(1000, MCD_EV_GFX, 0);
    lmcd_event_schedule(1000, MCD_EV_TIMER, 0);
    lmcd_event_schedule(1000, MCD_EV_DMA, 0);
    EXPECT_EQ(lmcd_event_times[MCD_EV_TIMER], 1001u);
    EXPECT_EQ(lmcd_event_time_next, 1001u);
    lmcd_run_events(1000);
    EXPECT_EQ(misc().sub_irq_pending, 0);
    lmcd_run_events(1001);
    EXPECT_EQ(misc().sub_irq_pending, (1u << 3) | (1u << 1));
    // Levels 1 and 3 are both pending; the CPU is shown the higher one.
    EXPECT_EQ(LumoCpuFS68k.pending_irq, 3);
    EXPECT_EQ(regs()[0x58], 0);
    EXPECT_EQ(lmcd_event_times[MCD_EV_GFX], 0u);
    EXPECT_EQ(lmcd_event_times[MCD_EV_DMA], 0u);
    EXPECT_EQ(lmcd_event_times[MCD_EV_TIMER], (1001u + 768u) | 1);
    EXPECT_EQ(lmcd_event_time_next, (1001u + 768u) | 1);
}

TEST_F(McdTest, HaltedSubCpuFollowsTheMainOneAndStillRunsEvents)
{
    // The sub CPU is held in this state, so no instruction runs and the sync moves its count and
    // its aim to the same time.
    ASSERT_EQ(misc().sub_reset_busreq, 2);
    regs()[0x33] = 1 << 3;
    s68k_write8(0xFF8031, 9);  // every 3,840 cycles
    uint32_t main_time = 200000;
    // Worked out from the NTSC ratio instead of calling the conversion function, so a mistake
    // there would show. 200,000 main cycles give 325,924 sub cycles, past the first tick at
    // 166,667 but short of the second at 333,333.
    uint32_t sub_time = (uint32_t)(((uint64_t)main_time * 0x1A12F) >> 16);
    EXPECT_EQ(lmcd_sync_s68k(main_time), 0);
    EXPECT_EQ(SekCycleCntS68k, sub_time);
    EXPECT_EQ(SekCycleAimS68k, sub_time);
    EXPECT_EQ(lmcd_event_times[MCD_EV_TICK], 333333u);  // the tick at 166,667 ran
    EXPECT_EQ(misc().sub_irq_pending, 1 << 3);
    uint32_t next_timer = lmcd_event_times[MCD_EV_TIMER];
    EXPECT_GT(next_timer, sub_time);
    // However many periods went by during the sync, the timer must end up less than about one
    // period ahead, neither stuck in the past nor skipped too far.
    EXPECT_LE(next_timer, sub_time + 3841);
}

// A line of 488 main cycles is about 795 sub cycles. Six lines leave a lag of about 4,771, still
// allowed, while a seventh would make it about 5,566, so a sync has to come by then. Over 24
// lines, about 19,000 sub cycles, that happens more than twice.
TEST_F(McdTest, SubCpuNeverLagsMoreThan5000Cycles)
{
    put_vectors(0x200);
    put_prg(0x200, kSubLoop);
    release_sub();
    uint32_t synced = 0;
    int32_t widest = 0;
    for (int i = 0; i < 24; i++) {
        uint32_t before = SekCycleAimS68k;
        lmcd_run_cpus(488);
        uint32_t main_sub = lmcd_cycles_m68k_to_s68k(Lumo.m68k_target);
        // Taken as a signed difference, so an aim that is ahead of the main CPU counts as a
        // negative lag and not as a huge one.
        int32_t lag = (int32_t)(main_sub - SekCycleAimS68k);
        EXPECT_LE(lag, 5000) << i;
        if (SekCycleAimS68k != before) synced++;
        if (lag > widest) widest = lag;
    }
    EXPECT_GE(synced, 2u);
    EXPECT_GT(widest, 4000);  // the sub CPU runs lazily between
}

// If each CPU waited for the other to write, neither would go on. The main CPU's wait is given up
// and its count cleared, while the sub CPU's wait stands.
TEST_F(McdTest, MainPollingIsDroppedWhenTheSubCpuPollsToo)
{
    put_vectors(0x200);
    put_prg(0x200, kSubPoll);
    release_sub();
    misc().run_flags |= MCD_RUN_MAIN_POLL | MCD_RUN_SUB_POLL;
    misc().main_poll_count = 16;
    lmcd_run_cpus(488);
    EXPECT_EQ(Lumo.m68k_cycles, Lumo.m68k_target);
    EXPECT_TRUE(misc().run_flags & MCD_RUN_SUB_POLL);
    EXPECT_FALSE(misc().run_flags & MCD_RUN_MAIN_POLL);
    EXPECT_EQ(misc().main_poll_count, 0);
}

TEST_F(McdTest, MainPollingWaitsForTheSubCpusWrite)
{
    // The sub CPU writes the first status word after a short delay; the main CPU, polling,
    // is skipped until then and goes on for the rest of the slice.
    const std::vector<uint16_t> writer = {
        0x303C, 0x0040,                  // move.w #64, d0
        0x51C8, 0xFFFE,                  // dbra d0, *
        0x33FC, 0x0001, 0x00FF, 0x8020,  // move.w #1, $FF8020
        0x60FE,                          // bra *
    };
    // The dbra branches to itself 64 times at 10 cycles, so the write lands after roughly 680 sub
    // cycles. The slice of 488 main cycles is worth about 795, which leaves the main CPU some time
    // to run after the wake.
    put_vectors(0x200);
    put_prg(0x200, writer);
    release_sub();
    // The register the main CPU waits on has to be the one the program stores to, offset 0x20.
    misc().main_poll_reg = 0x20;
    misc().run_flags |= MCD_RUN_MAIN_POLL;
    misc().main_poll_count = 16;
    lmcd_run_cpus(488);
    EXPECT_EQ(regs()[0x21], 1);
    EXPECT_FALSE(misc().run_flags & MCD_RUN_MAIN_POLL);
    EXPECT_EQ(misc().main_poll_count, 0);
    // After the wake the main CPU ran the rest itself (its last instruction may overshoot).
    EXPECT_GE(Lumo.m68k_cycles, Lumo.m68k_target);
    // The difference is unsigned, so it only makes sense together with the check before it that
    // the count has reached the target.
    EXPECT_LT(Lumo.m68k_cycles - Lumo.m68k_target, 16u);
}

// The present is 1500 - 1000 = 500. Cutting the slice to 64 cycles must lower the count by the
// same amount, to 500 + 64 = 564, or the main CPU's time would jump.
TEST_F(McdTest, ReadingA1200EIn1MGivesA64CycleSliceAndASync)
{
    for (bool one_meg : {false, true}) {
        SCOPED_TRACE(one_meg);
        regs()[3] = one_meg ? MCD_MODE_1M : MCD_MODE_RET;
        misc().run_flags &= ~MCD_RUN_SYNC;
        Lumo.m68k_cycles = 1500;
        LumoCpuFM68k.cycles_left = 1000;
        m68k_read16(0xA1200E);
        EXPECT_EQ(LumoCpuFM68k.cycles_left, one_meg ? 64 : 1000);
        EXPECT_EQ(Lumo.m68k_cycles, one_meg ? 564u : 1500u);
        EXPECT_EQ((misc().run_flags & MCD_RUN_SYNC) != 0, one_meg);
    }
}

// Reads of one register a fixed number of cycles apart, and whether the last of them marks the
// main CPU as polling.
struct PollCase {
    const char *name;
    uint32_t spacing;
    int reads;
    bool polling;
};
VANTREL_PRINT_CASE_BY_NAME(PollCase)

class McdMainPollTest : public McdTest, public ::testing::WithParamInterface<PollCase> {};

// The first read has nothing to be measured against, so sixteen counted reads take seventeen in
// all. A gap of 16 or 53 cycles is outside the range, and even 40 such reads do not count as
// polling.
TEST_P(McdMainPollTest, SixteenReadsSeventeenToFiftyTwoCyclesApart)
{
    const PollCase &c = GetParam();
    uint32_t t = 1000;
    for (int i = 0; i < c.reads; i++, t += c.spacing) {
        // Each read inside a slice with 100 cycles left.
        Lumo.m68k_cycles = t + 100;
        LumoCpuFM68k.cycles_left = 100;
        m68k_read16(0xA12010);
    }
    EXPECT_EQ((misc().run_flags & MCD_RUN_MAIN_POLL) != 0, c.polling);
    EXPECT_EQ(LumoCpuFM68k.cycles_left, c.polling ? 8 : 100);
    // A write by the main CPU itself ends the wait, and so does a read of another register.
    m68k_write8(0xA12011, 0);
    EXPECT_FALSE(misc().run_flags & MCD_RUN_MAIN_POLL);
    misc().run_flags |= MCD_RUN_MAIN_POLL;
    main_at(t + 20);
    m68k_read16(0xA12012);
    EXPECT_FALSE(misc().run_flags & MCD_RUN_MAIN_POLL);
}

INSTANTIATE_TEST_SUITE_P(Spacing, McdMainPollTest,
                         ::testing::Values(PollCase{"seventeen_reads_20_apart", 20, 17, true},
                                           PollCase{"sixteen_reads_20_apart", 20, 16, false},
                                           PollCase{"reads_17_apart", 17, 17, true},
                                           PollCase{"reads_52_apart", 52, 17, true},
                                           PollCase{"reads_16_apart", 16, 40, false},
                                           PollCase{"reads_53_apart", 53, 40, false}),
                         case_name<PollCase>);

// Like PollCase, with the cycles the slice has left after the last read: 1000 if untouched, 240
// after the first cut, 8 once polling is found.
struct SubPollCase {
    const char *name;
    uint32_t spacing;
    int reads;
    int32_t budget_after;
    bool polling;
};
VANTREL_PRINT_CASE_BY_NAME(SubPollCase)

class McdSubPollTest : public McdTest, public ::testing::WithParamInterface<SubPollCase> {};

// The first read only starts the series, so the fourth read is the third counted one and cuts the
// slice to 240, and the eighteenth is the seventeenth counted one and marks the sub CPU as
// polling.
TEST_P(McdSubPollTest, SeventeenReadsWithinFiftyTwoCycles)
{
    const SubPollCase &c = GetParam();
    uint32_t t = 1000;
    for (int i = 0; i < c.reads; i++, t += c.spacing) {
        // The slice is refilled for each read, so the cycles left at the end show the effect of
        // the last read alone.
        SekCycleCntS68k = t + 1000;
        LumoCpuFS68k.cycles_left = 1000;
        s68k_read16(0xFF8012);
    }
    EXPECT_EQ((misc().run_flags & MCD_RUN_SUB_POLL) != 0, c.polling);
    EXPECT_EQ(LumoCpuFS68k.cycles_left, c.budget_after);
    // The loop has already stepped t past the last read. With 18 reads 20 apart that read is at
    // 1340, so 8 cycles left go with a count of 1348.
    EXPECT_EQ(lmcd_s68k_now(), t - c.spacing);  // the cut keeps the present
    if (c.polling) {
        // A main-CPU write of a new value to that register wakes it.
        LumoCpuFS68k.cycles_left = 0;
        m68k_write16(0xA12012, 0x0102);
        EXPECT_FALSE(misc().run_flags & MCD_RUN_SUB_POLL);
        EXPECT_EQ(misc().sub_poll_count, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Spacing, McdSubPollTest,
                         ::testing::Values(SubPollCase{"three_reads", 20, 3, 1000, false},
                                           SubPollCase{"fourth_read_cuts_to_240", 20, 4, 240, false},
                                           SubPollCase{"seventeen_reads", 20, 17, 240, false},
                                           SubPollCase{"eighteenth_read_polls", 20, 18, 8, true},
                                           SubPollCase{"reads_52_apart", 52, 18, 8, true},
                                           SubPollCase{"reads_53_apart", 53, 30, 1000, false}),
                         case_name<SubPollCase>);

TEST_F(McdTest, StopwatchCounts384CycleUnitsIn12Bits)
{
    sub_at(5000);
    s68k_write8(0xFF800D, 0);
    // The write stores only a starting time; a read works out the value from the time passed
    // since, so no event is needed to advance it.
    EXPECT_EQ(misc().stopwatch_origin, 5000u);
    const struct {
        uint32_t after;
        uint32_t value;
    } cases[] = {{383, 0}, {384, 1}, {384 * 5 + 10, 5}, {384 * 4095, 4095}, {384 * 4096, 0}, {384 * 4099, 3}};
    // The count wraps at 4,096: after 384 * 4099 cycles it reads 4099 - 4096 = 3.
    for (const auto &c : cases) {
        sub_at(5000 + c.after);
        EXPECT_EQ(s68k_read16(0xFF800C), c.value) << c.after;
    }
    // The main CPU's reading converts its own count.
    uint32_t main_time = 50000;
    main_at(main_time);
    // 50,000 main cycles are 81,481 sub cycles; less 5,000 and divided by 384 that is 199.
    uint32_t expect = ((lmcd_cycles_m68k_to_s68k(main_time) - 5000) / 384) & 0xFFF;
    EXPECT_EQ(m68k_read16(0xA1200C), expect);
}

TEST_F(McdTest, InterruptLinesPendIgnoringTheMaskAndAckClearsIfl2)
{
    regs()[0x33] = 0;
    lmcd_irq_s68k(5, 1);
    EXPECT_EQ(LumoCpuFS68k.pending_irq, 5);  // raised without the mask
    SekIntAckFS68k(5);
    EXPECT_EQ(LumoCpuFS68k.pending_irq, 0);

    // $A12000: level 2 only while enabled, with IFL2 until the sub CPU takes it.
    m68k_write8(0xA12000, 1);
    EXPECT_EQ(m68k_read16(0xA12000) & 0x100, 0);
    s68k_write8(0xFF8033, 1 << 2);
    m68k_write8(0xA12000, 1);
    // 0x8000 shows that level 2 is enabled, 0x100 is IFL2, and the 2 is the sub CPU's reset and
    // bus request state after set-up.
    EXPECT_EQ(m68k_read16(0xA12000), 0x8100 | 2);
    EXPECT_EQ(LumoCpuFS68k.pending_irq, 2);
    lmcd_irq_s68k(3, 1);
    SekIntAckFS68k(3);
    // Level 3 was raised past the mask, but the acknowledge works the level out again from the
    // enabled requests, and level 2 is still waiting.
    EXPECT_EQ(LumoCpuFS68k.pending_irq, 2);  // recomputed under the mask
    SekIntAckFS68k(2);
    EXPECT_EQ(m68k_read16(0xA12000), 0x8000 | 2);
    EXPECT_EQ(LumoCpuFS68k.pending_irq, 0);

    // Switching level 2 off drops a waiting request.
    m68k_write8(0xA12000, 1);
    s68k_write8(0xFF8033, 0);
    EXPECT_EQ(m68k_read16(0xA12000) & 0x100, 0);
    EXPECT_EQ(misc().sub_irq_pending & 4, 0);
}

}  // namespace
