// The SH-2 on-chip modules: the DMA controller (auto request, DREQ0 from the 68000's FIFO),
// the division unit, the watchdog as interval timer, the serial link and the reset values.
#include "lumo32x_fixture.h"

#include <cstring>

#include "sh2_peri.h"
#include "test_cases.h"

namespace lumo32x_peri_test {

// Added to every register offset passed to the accessors below. The block is 0x200 bytes long, so
// offset 0x1FF lands on 0xFFFFFFFF, the last address.
constexpr uint32_t PERI = 0xFFFFFE00;

// Register accesses go straight to the peripheral handlers of the chosen SH-2 (0 master, 1 slave),
// while the data that DMA moves is written and checked through the ordinary bus accessors. Each
// test therefore sees both the register side and the memory side of a transfer.
class OnChip : public Lumo32xTest {
protected:
    void SetUp() override
    {
        Lumo32xTest::SetUp();
        start_held();
        for (Sh2Context &sh : sh2s) {
            sh.state_flags = 0;
            // The watchdog tests compute their expected event times from this 1000, so changing it
            // breaks them.
            sh.m68k_time = 1000;
            sh.int_irq_level = 0;
            sh.int_irq_vector = 0;
            sh2_peripheral_reset(&sh);
        }
        // A zero entry means that nothing is scheduled in that slot. Real times are stored with
        // bit 0 set, which is why the expected values below end in | 1.
        std::memset(q32x_event_times, 0, sizeof q32x_event_times);
        event_time_next = 0;
    }
    static void w8(int cpu, uint32_t o, uint32_t v) { sh2_peripheral_write8(PERI + o, v, &sh2s[cpu]); }
    static void w16(int cpu, uint32_t o, uint32_t v) { sh2_peripheral_write16(PERI + o, v, &sh2s[cpu]); }
    static void w32(int cpu, uint32_t o, uint32_t v) { sh2_peripheral_write32(PERI + o, v, &sh2s[cpu]); }
    static uint32_t r8(int cpu, uint32_t o) { return sh2_peripheral_read8(PERI + o, &sh2s[cpu]); }
    static uint32_t r32(int cpu, uint32_t o) { return sh2_peripheral_read32(PERI + o, &sh2s[cpu]); }
};

// Auto request ----------------------------------------------------------------------------------
enum : uint32_t {
    CHCR_LONG_INC_AUTO = 0x5A01,  // DM and SM increment, long words, AR, DE
    CHCR_IE = 0x4,
    CHCR_TE = 0x2,
};

TEST_F(OnChip, AutoRequestLongMovesEveryUnitWithoutInterruptAtPriorityZero)
{
    // Each long word differs in both halves (i = 2 gives 0x33330002), so a skipped, repeated or
    // half-moved unit shows up.
    for (uint32_t i = 0; i < 8; i++) sh2_write32(0, 0x26000100 + i * 4, 0x11110000u * (i + 1) + i);
    w32(0, 0x1B0, 1);  // DME
    w32(0, 0x180, 0x26000100);
    w32(0, 0x184, 0x26000200);
    w32(0, 0x188, 0xAB000008);  // the top byte is not part of the count
    // Written last: DME is already set, so this write starts the transfer at once, and addresses
    // and count must be in place by then.
    w32(0, 0x18C, CHCR_LONG_INC_AUTO | CHCR_IE);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(sh2_read32(0, 0x26000200 + i * 4), 0x11110000u * (i + 1) + i) << i;
    // The long word just past the eight units (0x200 + 8 x 4 = 0x220) must stay untouched.
    EXPECT_EQ(sh2_read32(0, 0x26000220), 0u);
    EXPECT_EQ(r32(0, 0x188), 0u);
    EXPECT_EQ(r32(0, 0x18C) & CHCR_TE, CHCR_TE);
    EXPECT_EQ(r32(0, 0x180), 0x26000120u);
    EXPECT_EQ(r32(0, 0x184), 0x26000220u);
    // IE is set, but no DMAC priority was written, so the end of the transfer raises nothing.
    EXPECT_EQ(sh2s[0].int_irq_level, 0);
    EXPECT_EQ(sh2s[0].state_flags & SH2_STATE_SLEEP, 0u);
}

TEST_F(OnChip, AutoRequestEndRaisesTheChannelVector)
{
    w16(0, 0xE2, 0x0900);  // DMAC priority 9
    w32(0, 0x1A8, 0x47);   // channel 1's vector
    w32(0, 0x1B0, 1);
    w32(0, 0x190, 0x26000100);
    w32(0, 0x194, 0x26000300);
    w32(0, 0x198, 3);
    // Words, destination fixed, source decrementing: unit by unit.
    sh2_write16(0, 0x260000FC, 0x3333);
    sh2_write16(0, 0x260000FE, 0x2222);
    sh2_write16(0, 0x26000100, 0x1111);
    // This value includes both IE and DE. The three words go out as 0x1111, 0x2222, 0x3333 to one
    // address, so the last one stays there, and the source ends at 0x100 - 3 x 2 = 0xFA.
    w32(0, 0x19C, 0x2605);
    EXPECT_EQ(sh2_read16(0, 0x26000300), 0x3333u);
    EXPECT_EQ(r32(0, 0x194), 0x26000300u);
    EXPECT_EQ(r32(0, 0x190), 0x260000FAu);
    EXPECT_EQ(sh2s[0].int_irq_level, 9);
    EXPECT_EQ(sh2s[0].int_irq_vector, 0x47);
}

TEST_F(OnChip, DmaorOneAgainStartsNothingOneAfterZeroStartsTheReadyChannels)
{
    sh2_write32(0, 0x26000100, 0xCAFEF00D);
    w32(0, 0x180, 0x26000100);
    w32(0, 0x184, 0x26000200);
    w32(0, 0x188, 1);
    w32(0, 0x18C, CHCR_LONG_INC_AUTO);  // DME still 0: nothing
    EXPECT_EQ(r32(0, 0x188), 1u);
    sh2_peri_long(&sh2s[0], 0x1B0) = 1;  // DME set behind the unit's back
    // The stored value is already 1, so this is no change from 0 to 1 and the ready channel stays
    // idle with its count at 1.
    w32(0, 0x1B0, 1);
    EXPECT_EQ(r32(0, 0x188), 1u);
    EXPECT_EQ(sh2_read32(0, 0x26000200), 0u);
    // Going through 0 makes the next write a real start, and the channel set up earlier then runs
    // without its CHCR being written again.
    w32(0, 0x1B0, 0);
    w32(0, 0x1B0, 1);
    EXPECT_EQ(r32(0, 0x188), 0u);
    EXPECT_EQ(sh2_read32(0, 0x26000200), 0xCAFEF00Du);
}

// DREQ0: four words per refill from the 68000 -------------------------------------------------
TEST_F(OnChip, Dreq0WithCountEightEndsOnlyAfterTheSecondRefill)
{
    w32(0, 0x1B0, 1);
    w32(0, 0x180, 0x20004012);
    w32(0, 0x184, 0x06002000);
    w32(0, 0x188, 8);
    // The channel is armed before the 68000 sends anything. Nothing moves yet, since the units
    // come only on request.
    w32(0, 0x18C, 0x4405 | CHCR_IE);  // DM increment, words, on request, IE, DE
    m68k_write16(0xA15110, 8);
    m68k_write16(0xA15106, P32X_DREQ_68S);
    for (uint16_t i = 0; i < 4; i++) m68k_write16(0xA15112, 0x1000 + i);
    // The first four words take the count from 8 to 4. The transfer is unfinished, so TE stays
    // clear and the SH-2 is left in the sleep state until the second refill ends it.
    EXPECT_EQ(r32(0, 0x188), 4u);
    EXPECT_EQ(r32(0, 0x18C) & CHCR_TE, 0u);
    EXPECT_NE(sh2s[0].state_flags & SH2_STATE_SLEEP, 0u);
    EXPECT_EQ(Lumo32x.dreq_fifo_count, 0u);
    for (uint16_t i = 4; i < 8; i++) m68k_write16(0xA15112, 0x1000 + i);
    EXPECT_EQ(r32(0, 0x188), 0u);
    EXPECT_EQ(r32(0, 0x18C) & CHCR_TE, CHCR_TE);
    EXPECT_EQ(sh2s[0].state_flags & SH2_STATE_SLEEP, 0u);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(sh2_read16(0, 0x06002000 + i * 2), 0x1000u + i) << i;
    EXPECT_EQ(r32(0, 0x184), 0x06002010u);
}

// Division --------------------------------------------------------------------------------------
struct DivCase {
    const char *name;
    bool wide;  // 64/32 through DVDNTH:DVDNTL, else 32/32 through DVDNT
    // hi is ignored in the 32-bit cases, where the test writes lo alone.
    uint32_t hi, lo, divisor;
    uint32_t quot, rem;
};
VANTREL_PRINT_CASE_BY_NAME(DivCase)

const DivCase div_cases[] = {
    {"plain32", false, 0, (uint32_t)-100, 7, (uint32_t)-14, (uint32_t)-2},
    {"min_by_minus1_32", false, 0, 0x80000000, 0xFFFFFFFF, 0x7FFFFFFF, 0},
    {"zero32", false, 0, 5, 0, 0, 0},
    {"plain64", true, 0, 100, (uint32_t)-7, (uint32_t)-14, 2},
    {"over_positive", true, 1, 0, 1, 0x7FFFFFFF, 0},
    {"over_negative", true, 1, 0, 0xFFFFFFFF, 0x80000000, 0},
    {"over_keeps_remainder", true, 3, 1, 2, 0x7FFFFFFF, 1},
    {"min_by_minus1_64", true, 0x80000000, 0, 0xFFFFFFFF, 0x7FFFFFFF, 0},
    {"zero64", true, 0x1234, 0x5678, 0, 0, 0},
};

class Division : public OnChip, public ::testing::WithParamInterface<DivCase> {};

// The remainder takes the sign of the dividend: -100 / 7 gives -14 and -2. A quotient that does
// not fit is held at the signed limit while the true remainder is kept: (3 x 2^32 + 1) / 2 gives
// 0x7FFFFFFF and 1.
TEST_P(Division, ResultsAndCopies)
{
    const DivCase &c = GetParam();
    // The divisor goes first and the low dividend word last, because writing that word performs
    // the division with whatever the other registers hold.
    w32(0, 0x100, c.divisor);
    if (c.wide) {
        w32(0, 0x110, c.hi);
        w32(0, 0x114, c.lo);
    } else {
        w32(0, 0x104, c.lo);
        // On division by zero this register still shows the dividend (5 in zero32), while the
        // result registers checked below read 0.
        EXPECT_EQ(r32(0, 0x104), c.divisor ? c.quot : c.lo);
    }
    EXPECT_EQ(r32(0, 0x114), c.quot);
    EXPECT_EQ(r32(0, 0x11C), c.quot);
    EXPECT_EQ(r32(0, 0x110), c.rem);
    EXPECT_EQ(r32(0, 0x118), c.rem);
}

INSTANTIATE_TEST_SUITE_P(Peri, Division, ::testing::ValuesIn(div_cases), case_name<DivCase>);

// Watchdog --------------------------------------------------------------------------------------
TEST_F(OnChip, WatchdogEightKTicksOverflowAtItsPriority)
{
    w16(0, 0xE2, 0x0050);  // WDT priority 5
    w16(0, 0xE4, 0x4400);  // vector 0x44
    // The high byte is a key that picks the target: 0x5A writes the counter, 0xA5 the control
    // register.
    w16(0, 0x80, 0x5AF0);  // WTCNT 0xF0
    w16(0, 0x80, 0xA527);  // TME, CKS 7
    // 16 ticks remain before overflow: 16 x 8192 = 131072 SH-2 cycles, or 43690 cycles of the
    // 68000 at three to one.
    const uint32_t after = (256 - 0xF0) * 8192 / 3;
    EXPECT_EQ(q32x_event_times[P32X_EVENT_M_WDT], (1000 + after) | 1);
    // Two ticks and two SH-2 cycles later the counter has moved by two.
    sh2s[0].m68k_time = 1000 + 5462;
    // Reading brings the counter up to date, so the remainder is checked only afterwards: 5462 x 3
    // = 16386 = 2 x 8192 + 2.
    EXPECT_EQ(r8(0, 0x81), 0xF2u);
    EXPECT_EQ(Lumo32x.wdt_remainder[0], 2u);
    q32x_run_events(q32x_event_times[P32X_EVENT_M_WDT]);
    EXPECT_EQ(r8(0, 0x80) & 0x80, 0x80u);  // OVF
    EXPECT_EQ(r8(0, 0x81), 0u);
    EXPECT_EQ(sh2s[0].int_irq_level, 5);
    EXPECT_EQ(sh2s[0].int_irq_vector, 0x44);
    EXPECT_NE(q32x_event_times[P32X_EVENT_M_WDT], 0u);
}

TEST_F(OnChip, WatchdogOtherKeyChangesNothingButRestartsTheRemainder)
{
    w16(1, 0xE2, 0x0050);
    w16(1, 0x80, 0x5A10);
    w16(1, 0x80, 0xA521);           // TME, CKS 1 (64 cycles a tick)
    sh2s[1].m68k_time = 1000 + 30;  // 90 SH-2 cycles: one tick and 26
    EXPECT_EQ(r8(1, 0x81), 0x11u);
    EXPECT_EQ(Lumo32x.wdt_remainder[1], 26u);
    sh2s[1].m68k_time = 1040;
    // By now 26 + 10 x 3 = 56 cycles have gathered, short of the 64 for a tick, so the counter
    // stays at 0x11. The write still drops those 56.
    w16(1, 0x80, 0x1234);
    EXPECT_EQ(r8(1, 0x80), 0x21u);
    EXPECT_EQ(r8(1, 0x81), 0x11u);
    EXPECT_EQ(Lumo32x.wdt_remainder[1], 0u);
    EXPECT_EQ(timer_last_cycle[1], 1040u);
    // With the remainder gone, 239 full ticks are due from 1040: 15296 / 3 = 5098, giving 6138,
    // stored as 6139.
    EXPECT_EQ(q32x_event_times[P32X_EVENT_S_WDT], (1040 + ((255 - 0x11) * 64 + 64) / 3) | 1);
}

// Serial link -----------------------------------------------------------------------------------
TEST_F(OnChip, SerialByteWaitsWhileReceiverIsOffThenArrivesWithItsVector)
{
    w16(1, 0x60, 0xA000);  // slave's serial priority 10
    w16(1, 0x62, 0x0055);  // receive vector
    w8(0, 0x02, 0x20);     // master TE
    w8(0, 0x03, 0x5A);
    w8(0, 0x04, 0x00);  // TDRE cleared: send
    EXPECT_EQ(r8(0, 0x04) & 0x80, 0u);
    EXPECT_EQ(r8(1, 0x05), 0u);
    w8(1, 0x02, 0x50);  // slave RE and RIE: not delivered by itself
    EXPECT_EQ(r8(1, 0x05), 0u);
    EXPECT_EQ(sh2s[1].int_irq_level, 0);
    // Writing the sender's status register again is what retries the pending byte, now that the
    // slave can receive.
    w8(0, 0x04, 0x00);
    EXPECT_EQ(r8(1, 0x05), 0x5Au);
    EXPECT_EQ(r8(1, 0x04) & 0x40, 0x40u);  // RDRF
    EXPECT_EQ(r8(0, 0x04) & 0x80, 0x80u);  // TDRE
    EXPECT_EQ(sh2s[1].int_irq_level, 10);
    EXPECT_EQ(sh2s[1].int_irq_vector, 0x55);
    // The master only enabled its transmitter, so completing the send interrupts the slave alone.
    EXPECT_EQ(sh2s[0].int_irq_level, 0);
}

// Register storage and reset --------------------------------------------------------------------
struct RegCase {
    const char *name;
    uint32_t offset;
    uint32_t reset;       // byte after reset
    uint32_t written;     // byte written
    // Differs from written where bits are fixed or protected: TIER keeps bits 4 to 6 at zero (0xFF
    // reads 0x8F), TOCR keeps its top three set, and SSR flags that are clear cannot be set by a
    // write, so 0xFF over 0x84 gives 0x85.
    uint32_t reads_back;  // byte read after the write
};
VANTREL_PRINT_CASE_BY_NAME(RegCase)

const RegCase reg_cases[] = {
    {"brr", 0x01, 0xFF, 0x12, 0x12},
    {"tdr", 0x03, 0xFF, 0x34, 0x34},
    {"ssr_clears_only", 0x04, 0x84, 0xFF, 0x85},
    {"tier", 0x10, 0x01, 0xFF, 0x8F},
    {"tocr", 0x17, 0xE0, 0x00, 0xE0},
    {"frt_plain", 0x12, 0x00, 0x9C, 0x9C},
    {"bsc_plain", 0x1E3, 0x00, 0x5D, 0x5D},
    {"scr", 0x02, 0x00, 0x0F, 0x0F},
};

class OnChipRegs : public OnChip, public ::testing::WithParamInterface<RegCase> {};

TEST_P(OnChipRegs, ResetValueAndByteWrite)
{
    const RegCase &c = GetParam();
    EXPECT_EQ(r8(0, c.offset), c.reset);
    w8(0, c.offset, c.written);
    EXPECT_EQ(r8(0, c.offset), c.reads_back);
    // The block repeats through the whole on-chip range.
    EXPECT_EQ(sh2_peripheral_read8(0xFE000000 + c.offset, &sh2s[0]), c.reads_back);
}

INSTANTIATE_TEST_SUITE_P(Peri, OnChipRegs, ::testing::ValuesIn(reg_cases), case_name<RegCase>);

TEST_F(OnChip, EveryOtherRegisterResetsToZero)
{
    for (uint32_t o = 0; o < 0x200; o++) {
        // These five offsets have non-zero reset values, which the table above checks. A register
        // given a new reset value needs a change in both places.
        if (o == 0x01 || o == 0x03 || o == 0x04 || o == 0x10 || o == 0x17) continue;
        EXPECT_EQ(sh2_peri_byte(&sh2s[1], o), 0u) << o;
    }
}

}  // namespace lumo32x_peri_test
