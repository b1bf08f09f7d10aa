// The gate array with both 68000s: line length, polling sleep and wake, the word RAM
// hand-over and layouts, timer, interrupts, stopwatch, PRG-RAM write protection, and
// the main CPU's view of the gate-array page and the word RAM mirrors.
#include <cstdlib>

#include "bus.h"
#include "cd_hw/megacd_regs.h"
#include "cpu_68000/cpu68k.h"
#include "machine.h"
#include "mcd_fixture.h"
#include "test_cases.h"

namespace {

using GateArray = MegaCdMachine;

uint8_t memory_mode(void) { return mcd_reg_low(MCD_REG_MEMORY); }

struct LineCase {
    const char *name;
    uint32_t clock;
    int32_t units;
};

TEST_F(GateArray, UnitsPerLineFollowTheMasterClock)
{
    // A line is 3,420 master clocks, counted in units of a 50 MHz clock and rounded down: 3420 *
    // 50000000 / 53693175 is 3,184.8, so 3,184. The slower PAL clock makes the line longer.
    const LineCase cases[] = {{"ntsc", 53693175, 3184}, {"pal", 53203424, 3214}};
    const uint32_t saved = system_clock_hz;
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.name);
        system_clock_hz = c.clock;
        // The line length is worked out in the init, so it has to run after each change of the
        // clock, including the restore at the end.
        megacd_init();
        EXPECT_EQ(megacd_hw.cycles_per_line, c.units);
    }
    system_clock_hz = saved;
    megacd_init();
}

// move.b $FF8003, d0; addq.w #1, $7F100; nops; bra.s back: one read every 184 units
// plus 16 a nop.
std::vector<uint16_t> poll_loop(int nops)
{
    std::vector<uint16_t> p = {0x1039, 0x00FF, 0x8003, 0x5279, 0x0007, 0xF100};
    p.insert(p.end(), (size_t)nops, 0x4E71);
    // The branch counts from the word after itself, so it goes back over the whole program plus
    // its own two bytes. Without nops that is 12 + 2 = 14, giving 0x60F2. The 8-bit distance
    // reaches back 128 bytes, which limits the loop to 57 nops.
    p.push_back((uint16_t)(0x6000 | (uint8_t)(-(int)(2 * p.size() + 2))));
    return p;
}

struct PollCase {
    const char *name;
    int nops;
    bool sleeps;
};

TEST_F(GateArray, SubSleepsOnItsThirdReadWithin392Units)
{
    // 13 nops make 184 + 13 * 16 = 392 units, the longest gap that still counts as polling; one
    // more gives 408 and the sub CPU stays awake.
    const PollCase cases[] = {{"184_units", 0, true}, {"392_units", 13, true}, {"408_units", 14, false}};
    for (const PollCase &c : cases) {
        SCOPED_TRACE(c.name);
        core_reset();
        // The program counts its rounds in this word, so it must start from 0 in each case.
        mcd_prg_word(0x7F100) = 0;
        mcd_start_sub(poll_loop(c.nops));
        cpu68k_sub_execute_until(100000);
        EXPECT_EQ(cpu68k_sub_state.stopped, c.sleeps ? MCD_POLL_MEMORY : 0u);
        if (c.sleeps) {
            // The count follows the read in the loop, so a CPU stopped by its third read has
            // counted only two rounds.
            EXPECT_EQ(mcd_prg_word(0x7F100), 2) << "asleep on the third read";
        } else {
            // 100,000 units hold about 245 rounds of 408, so a count above 100 means it never
            // stopped for long.
            EXPECT_GT(mcd_prg_word(0x7F100), 100);
        }
    }
}

TEST_F(GateArray, MainWriteWakesTheSubAfterItsCurrentInstruction)
{
    mcd_start_sub(poll_loop(0));
    Cpu68kState &sub = cpu68k_sub_state;
    cpu68k_sub_execute_until(100000);
    ASSERT_EQ(sub.stopped, MCD_POLL_MEMORY);
    cpu68k_sub_execute_until(150000);
    EXPECT_EQ(sub.stopped, MCD_POLL_MEMORY) << "asleep across runs";

    cpu68k_main_state.cycles = 200 * 3420;
    // The value already there is written back: the write itself wakes the sub CPU, no bit has to
    // change.
    megacd_regs_write8(0xA12003, memory_mode());
    const uint32_t cpl = (uint32_t)megacd_hw.cycles_per_line;
    EXPECT_EQ(sub.stopped, 0u);
    // The sleeping CPU's clock is brought up to the moment of the write, the main CPU's time
    // converted to sub units, so it doesn't run through the time it slept.
    EXPECT_EQ(sub.cycles, 200u * cpl + cpu68k_main_op_cycles() * cpl / 3420u);
    // 100 units are less than a round's 184, enough to finish the interrupted read's round with
    // one more count.
    cpu68k_sub_execute_until(sub.cycles + 100);
    EXPECT_EQ(mcd_prg_word(0x7F100), 3);
}

TEST_F(GateArray, PollingDetectionOffKeepsTheSubAwake)
{
    megacd_poll_detection = 0;
    mcd_start_sub(poll_loop(0));
    cpu68k_sub_execute_until(100000);
    EXPECT_EQ(cpu68k_sub_state.stopped, 0u);
}

TEST_F(GateArray, DmnaHandsWordRamOverAtOnceAndRestartsTheAbortedInstruction)
{
    // move.w $080000, d0; move.w d0, $7F100; bra.s to itself
    mcd_start_sub({0x3039, 0x0008, 0x0000, 0x33C0, 0x0007, 0xF100, 0x60FE});
    // Word RAM belongs to the main CPU at this point, so the sub CPU's read of $080000 cannot
    // complete and its store to $7F100 is not reached.
    reinterpret_cast<uint16_t *>(megacd_hw.word_ram_2m)[0] = 0x1234;
    cpu68k_sub_execute_until(5000);
    EXPECT_TRUE(cpu68k_sub_state.stopped & CPU68K_ABORTED);
    EXPECT_EQ(mcd_prg_word(0x7F100), 0);

    // Two lines are about 6,400 sub units, later than the 5,000 already run, so the hand-over
    // comes after the abort in time.
    cpu68k_main_state.cycles = 3420 * 2;
    megacd_regs_write8(0xA12003, MCD_DMNA);
    EXPECT_EQ(megacd_regs_read8(0xA12003) & 3, MCD_DMNA) << "RET 0, DMNA 1";
    EXPECT_FALSE(cpu68k_sub_state.stopped & CPU68K_ABORTED);
    cpu68k_sub_execute_until(20000);
    // The read was started again from its beginning: only then does d0 hold the word that the next
    // instruction stores.
    EXPECT_EQ(mcd_prg_word(0x7F100), 0x1234);
}

struct RetCase {
    const char *name;
    uint8_t stored;
    uint8_t written;
    uint8_t result;
};

TEST_F(GateArray, SubRetZeroIn2MChangesOnlyPriorityModeBits)
{
    // Only bits 3 and 4 follow the write: 0x59 with both cleared is 0x41, and 0x03 with 0x08 set
    // is 0x0B. RET stays 1 although 0 was written.
    const RetCase cases[] = {
        {"pm_set", 0x01, 0x18, 0x19},
        {"pm_cleared_bank_kept", 0x59, 0x00, 0x41},
        {"dmna_kept", 0x03, 0x08, 0x0B},
    };
    for (const RetCase &c : cases) {
        SCOPED_TRACE(c.name);
        mcd_set_reg_low(MCD_REG_MEMORY, c.stored);
        megacd_hw.dmna_request = 0;
        mcd_sub_reg_write8(0xFF8003, c.written);
        EXPECT_EQ(memory_mode(), c.result);
        // No read handler means the block is mapped as plain memory, so the main CPU still reaches
        // word RAM directly.
        EXPECT_EQ(cpu68k_main_state.memory_map[0x20].read16, nullptr) << "word RAM stays the main CPU's";
    }
}

TEST_F(GateArray, TwoMegToOneMegAndBackKeepsWordRam)
{
    uint16_t *w = reinterpret_cast<uint16_t *>(megacd_hw.word_ram_2m);
    std::vector<uint16_t> before(MEGACD_WORD_RAM_SIZE / 2);
    std::srand(25);
    for (uint16_t &v : before) v = (uint16_t)std::rand();
    std::copy(before.begin(), before.end(), w);
    mcd_sub_reg_write8(0xFF8003, MCD_MODE_1M);
    // Wiping the 2M copy makes sure that what comes back was rebuilt from the two 1M banks.
    std::fill(w, w + before.size(), 0);
    const uint16_t *bank0 = reinterpret_cast<uint16_t *>(megacd_hw.word_ram_1m[0]);
    const uint16_t *bank1 = reinterpret_cast<uint16_t *>(megacd_hw.word_ram_1m[1]);
    // Words alternate between the banks: word n goes to bank n & 1 at index n / 2, so 14 and 15
    // both land at index 7.
    EXPECT_EQ(bank0[7], before[14]);
    EXPECT_EQ(bank1[7], before[15]);
    mcd_sub_reg_write8(0xFF8003, MCD_RET);
    EXPECT_EQ(memory_mode() & (MCD_MODE_1M | MCD_RET), MCD_RET);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), w));
}

TEST_F(GateArray, TimerPeriodAndStop)
{
    mcd_sub_reg_write8(0xFF8033, 1 << 3);
    mcd_sub_reg_write8(0xFF8031, 255);
    // The count runs from the gate array's own clock, so the sub CPU's lead over it is taken off
    // first. What is left is (255 + 1) * 1,536 = 393,216 units.
    const int32_t now = (int32_t)cpu68k_sub_state.cycles - megacd_hw.cycles;
    EXPECT_EQ(megacd_hw.timer_count - now, 393216);
    // The whole lines that fit before the timer runs out, 123 at 3,184 units each. After them
    // nothing may be pending; one more line has to raise level 3.
    const int lines = megacd_hw.timer_count / megacd_hw.cycles_per_line;
    mcd_run_lines(lines);
    EXPECT_FALSE(megacd_hw.irq_pending & (1 << 3));
    megacd_run((uint32_t)(lines + 1) * 3420u);
    EXPECT_TRUE(megacd_hw.irq_pending & (1 << 3));
    mcd_sub_reg_write8(0xFF8031, 0);
    EXPECT_EQ(megacd_hw.timer_count, 0);
}

TEST_F(GateArray, MaskDropsLevelOneAndAcknowledgeClearsTheLevelTwoRequest)
{
    mcd_sub_reg_write8(0xFF8033, 0x06);
    megacd_hw.irq_pending |= 1 << 1;
    // 0x06 enables levels 1 and 2, 0x04 only level 2. Disabling a level also discards its waiting
    // request.
    mcd_sub_reg_write8(0xFF8033, 0x04);
    EXPECT_FALSE(megacd_hw.irq_pending & (1 << 1));

    megacd_regs_write8(0xA12000, 1);
    EXPECT_EQ(megacd_regs_read8(0xA12000), 0x81u) << "IEN2 and IFL2";
    EXPECT_TRUE(megacd_hw.irq_pending & (1 << 2));
    EXPECT_EQ(megacd_sub_irq_ack(2), -1);
    EXPECT_FALSE(megacd_hw.irq_pending & (1 << 2));
    // The acknowledge clears the request bit along with the pending level, while the enable bit
    // stays: 0x81 becomes 0x80.
    EXPECT_EQ(megacd_regs_read8(0xA12000), 0x80u);
}

TEST_F(GateArray, StopwatchCarriesAcrossFrames)
{
    Cpu68kState &sub = cpu68k_sub_state;
    const int32_t frame = 262 * megacd_hw.cycles_per_line;
    sub.cycles = 0;
    mcd_sub_reg_write16(0xFF800C, 0);
    int64_t total = 0;
    for (int f = 0; f < 3; f++) {
        megacd_hw.cycles = frame;
        sub.cycles = (uint32_t)frame;
        total += frame;
        // The stopwatch steps once every 1,536 units and keeps 12 bits. Dividing the running
        // total, not each frame by itself, checks that the remainder of a frame is carried into
        // the next.
        EXPECT_EQ(mcd_sub_reg_read16(0xFF800C), (uint32_t)(total / 1536) & 0xFFF) << "frame " << f;
        // Ending the frame takes its length off the clocks; the second read shows that the
        // stopwatch doesn't jump with them.
        megacd_end_frame(262 * 3420);
        EXPECT_EQ(mcd_sub_reg_read16(0xFF800C), (uint32_t)(total / 1536) & 0xFFF) << "after frame " << f;
    }
    // The sub CPU's clock now counts from the new frame's start, so this is five steps past the
    // total.
    sub.cycles = 1536 * 5;
    EXPECT_EQ(mcd_sub_reg_read16(0xFF800C), (uint32_t)((total + 1536 * 5) / 1536) & 0xFFF);
}

TEST_F(GateArray, WriteProtectionHoldsInEveryMegabyteCopy)
{
    megacd_regs_write8(0xA12002, 2);  // the first 1,024 bytes
    // The same three offsets are tried through several repeats of the 1 MB area. The protected
    // size is 2 * 512 = 0x400 bytes, so 0x0100 is refused and 0x0400 is the first address that
    // accepts a write. 0x10100 would be refused too if only the low 16 bits were compared.
    for (uint32_t copy : {0x000000u, 0x100000u, 0x500000u, 0xF00000u}) {
        SCOPED_TRACE(copy);
        mcd_sub_write16(copy + 0x0100, 0xAAAA);
        mcd_sub_write16(copy + 0x0400, 0xBBBB);
        mcd_sub_write16(copy + 0x10100, 0xCCCC);
        EXPECT_EQ(mcd_prg_word(0x0100), 0) << "below WP x 512";
        EXPECT_EQ(mcd_prg_word(0x0400), 0xBBBB);
        EXPECT_EQ(mcd_prg_word(0x10100), 0xCCCC) << "the offset counts from PRG-RAM's start";
        EXPECT_EQ(mcd_sub_read16(copy + 0x0400), 0xBBBBu);
        // Cleared so that the next copy has to write the values itself.
        mcd_prg_word(0x0400) = mcd_prg_word(0x10100) = 0;
    }
}

// $A12030-$A120FF: nothing answers the main CPU there.
TEST_F(GateArray, MainReadsPastTheRegistersGiveTheOpenBus)
{
    for (uint32_t a : {0xA12030u, 0xA1203Fu, 0xA12040u, 0xA12058u, 0xA120FEu}) {
        SCOPED_TRACE(a);
        EXPECT_EQ(megacd_regs_read8(a), mem68k_read8_open_bus(a));
        // Word accesses need an even address, so $A1203F is read as $A1203E.
        EXPECT_EQ(megacd_regs_read16(a & ~1u), mem68k_read16_open_bus(a & ~1u));
    }
    const uint16_t font = megacd_hw.regs[MCD_REG_FONT_BITS];
    // Writes must be ignored there as well: the sub CPU's font register keeps its value.
    megacd_regs_write16(0xA1204E, 0x1234);
    EXPECT_EQ(megacd_hw.regs[MCD_REG_FONT_BITS], font);
}

// Banks $24-$3F repeat word RAM's four banks, and follow it to the sub CPU.
TEST_F(GateArray, MainWordRamMirrorsFollowTheHandOver)
{
    // Word 3 of word RAM's second 64 KB, which the main CPU sees in bank $21. $25 and $3D have the
    // same two low bits, so they repeat that bank.
    reinterpret_cast<uint16_t *>(megacd_hw.word_ram_2m)[0x10000 / 2 + 3] = 0x5A5A;
    for (uint32_t bank : {0x21u, 0x25u, 0x3Du}) {
        const Cpu68kMapEntry &e = cpu68k_main_state.memory_map[bank];
        EXPECT_EQ(e.read16, nullptr) << bank;
        EXPECT_EQ(e.base[3], 0x5A5A) << bank;
    }
    megacd_regs_write8(0xA12003, MCD_DMNA);
    // After the hand-over the mirrors must change along with the first copy, or the main CPU could
    // still read word RAM through them.
    for (uint32_t bank : {0x21u, 0x25u, 0x3Du})
        EXPECT_EQ(cpu68k_main_state.memory_map[bank].read16, mem68k_read16_open_bus) << bank;
}

}  // namespace
