// The Mega CD gate array as the main 68000 sees it, with the real 68000 instances
// running small programs: polling park and wake, the level-2 request, sub-CPU reset and
// bus request, the PRG-RAM window, word RAM hand-over and the stopwatch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bus.h"
#include "cd_hw/cd_controller.h"
#include "cd_hw/megacd_regs.h"
#include "cpu68k.h"
#include "cpu68k_fakes.h"
#include "machine.h"
#include "megacd_fakes.h"

namespace {

constexpr uint32_t PROGRAM = 0x200;      // main program, in the BIOS bank
constexpr uint32_t SUB_PROGRAM = 0x200;  // sub program, in PRG-RAM
constexpr uint16_t BRA_SELF = 0x60FE;
constexpr uint16_t STOP = 0x4E72;
constexpr uint16_t NOP = 0x4E71;

std::vector<uint16_t> bios;       // banks $00-$01 (and $40-$41 for a boot cartridge)
std::vector<uint16_t> other_ram;  // every bank without a role here
std::vector<uint16_t> stack_ram;  // bank $FF
// Counts only reads that come through bank $A1 of the memory map; a test that calls
// megacd_regs_read8 directly does not change it.
int register_reads;               // $A120xx reads the main program made

// Bank $A1 holds more than the gate array, so only addresses $A120xx are passed on. Anything else
// reads as all ones and is not counted, and the write handlers drop it.
uint32_t a1_read8(uint32_t address)
{
    if ((address & 0xFF00) != 0x2000) return 0xFF;
    register_reads++;
    return megacd_regs_read8(address);
}
uint32_t a1_read16(uint32_t address)
{
    if ((address & 0xFF00) != 0x2000) return 0xFFFF;
    register_reads++;
    return megacd_regs_read16(address);
}
void a1_write8(uint32_t address, uint32_t data)
{
    if ((address & 0xFF00) == 0x2000) megacd_regs_write8(address, data);
}
void a1_write16(uint32_t address, uint32_t data)
{
    if ((address & 0xFF00) == 0x2000) megacd_regs_write16(address, data);
}

// The offset is in bytes, while the returned pointer steps in 16-bit words.
uint16_t *prg_words(uint32_t offset) { return reinterpret_cast<uint16_t *>(megacd_hw.prg_ram + offset); }

class MegaCdRegs : public ::testing::Test {
protected:
    // Builds the whole machine state from nothing. Tests with a case table call it again for each
    // case, so everything a case can change has to be set back here, including the globals that
    // outlive a test.
    void SetUp() override
    {
        console_model = MODEL_MEGA_CD;
        mcd_fakes_clear();
        fake_acks_clear();
        register_reads = 0;
        std::memset(&megacd_hw, 0, sizeof megacd_hw);
        // Sets the ratio of the two clocks: sub time is main time * 3184 / 3420, so main cycle
        // 34,200 is sub cycle 31,840. It has to follow the memset, which zeroes it.
        megacd_hw.cycles_per_line = 3184;
        // After a hard reset: sub CPU held in reset and halted, RET 1 in 2M mode.
        megacd_hw.regs[MCD_REG_RESET] = 0x0002;
        megacd_hw.regs[MCD_REG_MEMORY] = 0x0001;

        bios.assign(0x10000, 0);
        other_ram.assign(0x8000, 0);
        stack_ram.assign(0x8000, 0);
        cpu68k_main_state = Cpu68kState{};
        cpu68k_sub_state = Cpu68kState{};
        cpu68k_main_init(fake_vdp_irq_ack);
        cpu68k_sub_init(fake_sub_irq_ack);
        // Every bank starts as plain memory without handlers. The sub CPU sees the 512 KB of
        // PRG-RAM repeated through its whole map, since bank & 7 wraps every eight banks. Clearing
        // the Z80 map removes handlers left by an earlier test.
        for (int bank = 0; bank < 256; bank++) {
            cpu68k_main_state.memory_map[bank] = Cpu68kMapEntry{other_ram.data(), nullptr, nullptr, nullptr, nullptr};
            cpu68k_sub_state.memory_map[bank] =
                Cpu68kMapEntry{prg_words((bank & 7) * 0x10000), nullptr, nullptr, nullptr, nullptr};
            z80_bank_map[bank] = Z80BankHandler{nullptr, nullptr};
        }
        // The same BIOS image is visible from bank $00 and from bank $40, so the vectors and the
        // main program are found with either boot setting.
        for (int bank : {0x00, 0x40})
            for (int half = 0; half < 2; half++)
                cpu68k_main_state.memory_map[bank + half].base = bios.data() + half * 0x8000;
        // The main CPU's 128 KB window starts on the first PRG-RAM bank; the bank bits of $A12003
        // move it later.
        for (int bank = 2; bank < 4; bank++) cpu68k_main_state.memory_map[bank].base = prg_words((bank - 2) * 0x10000);
        for (int bank = 0x20; bank < 0x24; bank++)
            cpu68k_main_state.memory_map[bank].base =
                reinterpret_cast<uint16_t *>(megacd_hw.word_ram_2m + (bank - 0x20) * 0x10000);
        cpu68k_main_state.memory_map[0xFF].base = stack_ram.data();
        // The only bank with handlers at the start. They are what lets a running main program
        // reach the registers.
        cpu68k_main_state.memory_map[0xA1] =
            Cpu68kMapEntry{other_ram.data(), a1_read8, a1_read16, a1_write8, a1_write16};
        // Vectors: stack at the top of bank $FF, programs at $200.
        bios[0] = 0x00FF;
        bios[1] = 0xFFF0;
        bios[2] = 0;
        bios[3] = PROGRAM;
        *prg_words(0) = 0;
        *prg_words(2) = 0x8000;
        *prg_words(4) = 0;
        *prg_words(6) = SUB_PROGRAM;
        // Gives the sub CPU something harmless to run in tests that release it without a program
        // of their own.
        put_sub({BRA_SELF});
        // The reset takes the stack and program counter from PRG-RAM, so the vectors must be in
        // place first. The halt then makes the CPU agree with the reset register set to 2 above.
        cpu68k_sub_reset();
        cpu68k_sub_halt();
    }

    void put_main(const std::vector<uint16_t> &words)
    {
        for (size_t i = 0; i < words.size(); i++) bios[PROGRAM / 2 + i] = words[i];
    }
    // Takes effect on the sub CPU's next fetch from PRG-RAM, so a program should be placed before
    // release_sub runs it.
    void put_sub(const std::vector<uint16_t> &words)
    {
        for (size_t i = 0; i < words.size(); i++) *prg_words(SUB_PROGRAM + 2 * i) = words[i];
    }
    // The reset starts the program from the vector at $200. The run target is an absolute cycle
    // count, hence the present count plus the length: 20 lines are 68,400 master clocks.
    void run_main(uint32_t lines)
    {
        cpu68k_main_reset();
        cpu68k_main_execute_until(cpu68k_main_state.cycles + lines * MCLOCKS_PER_LINE);
    }
    // Releases the sub CPU from reset and lets it run its program for a while.
    void release_sub(uint32_t units)
    {
        // Goes through the register as a main program would: bit 0 set lifts the reset, bit 1
        // clear drops the bus request. This also changes the PRG-RAM window, which becomes open
        // bus for the main CPU.
        megacd_regs_write8(0xA12001, 1);
        cpu68k_sub_execute_until(cpu68k_sub_state.cycles + units);
    }
    uint8_t a12001() { return (uint8_t)megacd_regs_read8(0xA12001); }
    uint8_t a12003() { return (uint8_t)megacd_regs_read8(0xA12003); }
};

// A loop that reads one register; the extra words go between the read and the branch.
std::vector<uint16_t> read_loop(uint16_t opcode, uint32_t address, const std::vector<uint16_t> &between)
{
    std::vector<uint16_t> w = {opcode, (uint16_t)(address >> 16), (uint16_t)address};
    w.insert(w.end(), between.begin(), between.end());
    // The displacement counts from the word after the BRA opcode. With nothing in between, the
    // read takes 6 bytes, that word is at 8, and the displacement is -8, which leads back to 0.
    const int32_t disp = -(int32_t)(w.size() * 2 + 2);  // back to the read, BRA.W
    w.push_back(0x6000);
    w.push_back((uint16_t)disp);
    return w;
}

struct PollCase {
    const char *name;
    uint16_t opcode;  // MOVE.B or MOVE.W abs.l,D0
    uint32_t address;
    std::vector<uint16_t> between;
    uint32_t parked;  // expected stop word, 0 = never parked
};

TEST_F(MegaCdRegs, PollingLoopsParkOnTheThirdReadWithinTheWindow)
{
    const std::vector<uint16_t> slow(40, NOP);  // 40 NOPs: 1,120 master clocks between reads
    // The expected bit number is the low five bits of the byte address: $0F gives bit 15, $2F
    // gives bit 31, and the word at $20 gives bits 16 and 17. The memory mode word is the
    // exception, parking on bit 3 alone as its low byte does.
    const PollCase cases[] = {
        {"sub flags byte", 0x1039, 0xA1200F, {}, 0x8000},
        {"status word", 0x3039, 0xA12020, {}, 3u << 16},
        {"status byte", 0x1039, 0xA1202F, {}, 1u << 31},
        {"memory mode byte", 0x1039, 0xA12003, {}, 8},
        {"memory mode word", 0x3039, 0xA12002, {}, 8},
        {"counted loop (ADDQ to a data register)", 0x1039, 0xA1200F, {0x5241}, 0},
        {"reads further apart than the window", 0x1039, 0xA1200F, slow, 0},
        {"main flags are not polled", 0x1039, 0xA1200E, {}, 0},
    };
    for (const PollCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has already run this once, but each case needs an unparked CPU, empty poll
        // state and a zero read count.
        SetUp();
        put_main(read_loop(c.opcode, c.address, c.between));
        run_main(20);
        EXPECT_EQ(cpu68k_main_state.stopped, c.parked);
        // A parked CPU stops reading, so the count stays at exactly three. Even the slow loop, at
        // roughly 1,300 clocks a pass, makes some fifty reads in 68,400 clocks, so a count above
        // three shows that it went on.
        if (c.parked) EXPECT_EQ(register_reads, 3);
        else EXPECT_GT(register_reads, 3);
    }
}

TEST_F(MegaCdRegs, ParkedMainCpuStaysParkedAcrossRunCalls)
{
    put_main(read_loop(0x1039, 0xA1200F, {}));
    run_main(1);
    ASSERT_EQ(cpu68k_main_state.stopped, 0x8000u);
    // A parked CPU must still let time pass: the count has to reach the target although no
    // instruction runs, or the caller's schedule would stand still. The unchanged read count shows
    // that the loop did not resume.
    const uint32_t target = cpu68k_main_state.cycles + 10 * MCLOCKS_PER_LINE;
    cpu68k_main_execute_until(target);
    EXPECT_EQ(register_reads, 3);
    EXPECT_GE(cpu68k_main_state.cycles, target);
}

TEST_F(MegaCdRegs, PollReadOutsideARunCallNeverParks)
{
    // Five reads are more than the three that park a running program. With no main run call in
    // progress there is no polling loop to stop, so the stop word must stay 0.
    for (int i = 0; i < 5; i++) megacd_regs_read8(0xA1200F);
    EXPECT_EQ(cpu68k_main_state.stopped, 0u);
}

TEST_F(MegaCdRegs, WakeRestartsAParkedSubAfterTheMainInstruction)
{
    // The writes are lambdas without captures, which is what lets them be stored as plain function
    // pointers in the table.
    struct Case {
        const char *name;
        uint32_t sub_stopped;
        void (*write)();
        bool woken;
    };
    // sub_stopped uses the same bit numbering as the polling test: bit 14 is $A1200E, bit 19 is
    // $A12013. A write wakes only a park on its own bits, except the level-2 request, which ends
    // any polling park but must not end a STOP, whose stop word is 1.
    const Case cases[] = {
        {"main flags wake a park on them", 0x4000, [] { megacd_regs_write8(0xA1200E, 0x55); }, true},
        {"a byte write to the sub flags wakes as the main flags", 0x4000, [] { megacd_regs_write8(0xA1200F, 0x55); },
         true},
        {"main flags leave a park on the sub flags", 0x8000, [] { megacd_regs_write8(0xA1200E, 0x55); }, false},
        {"command byte wakes its own bit", 1u << 19, [] { megacd_regs_write8(0xA12013, 1); }, true},
        {"command word wakes both bytes", 1u << 21, [] { megacd_regs_write16(0xA12014, 1); }, true},
        {"command byte leaves another byte's park", 1u << 20, [] { megacd_regs_write8(0xA12013, 1); }, false},
        {"memory mode wakes group 8", 8, [] { megacd_regs_write8(0xA12003, 0); }, true},
        {"level-2 request wakes any park", 0x10, [] { megacd_regs_write8(0xA12000, 1); }, true},
        {"level-2 request leaves STOP", 1, [] { megacd_regs_write8(0xA12000, 1); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Without this bit a level-2 request would be ignored and the two request cases would test
        // nothing. The other cases do not depend on it.
        megacd_hw.regs[MCD_REG_IRQ_MASK] = 0x04;  // level 2 enabled
        cpu68k_main_state.cycles = 34200;         // present sub time 31,840
        // The restart time depends on the length of the main instruction being executed, so the
        // test needs a known opcode here.
        cpu68k_main_state.ir = NOP;
        // The park is set by hand instead of being reached by polling. Cycle 100 lies far behind
        // the present sub time, so any catching up shows in the count.
        cpu68k_sub_state.stopped = c.sub_stopped;
        cpu68k_sub_state.cycles = 100;
        // Bit 0 is an extra bit that belongs to no park under test; the checks below look only at
        // the parked bits.
        cpu68k_sub_state.poll.detected = c.sub_stopped | 1;
        c.write();
        if (c.woken) {
            EXPECT_EQ(cpu68k_sub_state.stopped, 0u);
            // The sub CPU resumes when the main instruction ends, not when it starts: present sub
            // time 34,200 * 3184 / 3420 = 31,840, plus the instruction's length scaled by the same
            // ratio.
            EXPECT_EQ(cpu68k_sub_state.cycles, 31840u + cpu68k_main_op_cycles() * 3184 / 3420);
            EXPECT_EQ(cpu68k_sub_state.poll.detected & c.sub_stopped, 0u);
        } else {
            // A write that misses the park must not move the sub CPU's clock either, so the old
            // count of 100 has to survive.
            EXPECT_EQ(cpu68k_sub_state.stopped, c.sub_stopped);
            EXPECT_EQ(cpu68k_sub_state.cycles, 100u);
        }
    }
}

// While the sub CPU's own run call is in progress, a main-CPU access neither runs it
// again nor restarts it: a wake only clears the polling bits of both CPUs.
TEST_F(MegaCdRegs, ASubInsideItsRunCallIsNeitherRunNorWoken)
{
    struct Case {
        const char *name;
        uint32_t sub_stopped;
        void (*access)();
        uint32_t cleared;  // poll bits the access clears
    };
    // The first two entries are wakes and clear their own poll bits; the last two only ask for the
    // sub CPU to be brought up to date, so they clear none.
    const Case cases[] = {
        {"wake by the main flags", 0, [] { megacd_regs_write8(0xA1200E, 1); }, 0x4000},
        {"wake by a command word", 0, [] { megacd_regs_write16(0xA12010, 1); }, 3u << 16},
        {"sync before a read", 0, [] { megacd_regs_read8(0xA12000); }, 0},
        {"sync before a status word", 0, [] { megacd_regs_read16(0xA12020); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        release_sub(100);
        const uint32_t sub_cycles = cpu68k_sub_state.cycles;
        // A run target ahead of the cycle count is what a sub CPU inside its run call looks like.
        // Without it, the accesses below would run the sub CPU forward, as
        // WakeCatchesARunningSubUp shows.
        cpu68k_sub_state.run_target = sub_cycles + 5000;
        cpu68k_main_state.cycles = 34200;  // present sub time far ahead of the sub
        // Several bits are set at once so that clearing too many shows up. From $34001, the main
        // flags wake must leave $30001 and the command word wake $4001.
        cpu68k_sub_state.poll.detected = 0x4000 | (3u << 16) | 1;
        cpu68k_main_state.poll.detected = 0x4000 | (3u << 16);
        c.access();
        EXPECT_EQ(cpu68k_sub_state.cycles, sub_cycles);
        EXPECT_EQ(cpu68k_sub_state.stopped, c.sub_stopped);
        EXPECT_EQ(cpu68k_sub_state.poll.detected, (0x4000 | (3u << 16) | 1) & ~c.cleared);
        if (c.cleared) EXPECT_EQ(cpu68k_main_state.poll.detected, (0x4000 | (3u << 16)) & ~c.cleared);
    }
}

TEST_F(MegaCdRegs, WakeCatchesARunningSubUp)
{
    release_sub(100);
    cpu68k_main_state.cycles = 34200;
    megacd_regs_write8(0xA1200E, 0x81);
    // The sub CPU finishes the instruction it is in, so its count may end past the present time
    // but never short of it.
    EXPECT_GE(cpu68k_sub_state.cycles, 31840u);
    EXPECT_EQ(megacd_hw.regs[MCD_REG_FLAGS] >> 8, 0x81);
}

TEST_F(MegaCdRegs, LevelTwoRequestFollowsTheSubInterruptMask)
{
    struct Case {
        const char *name;
        uint8_t mask;
        bool word;
        uint32_t data;
        bool raised;
    };
    // Bit 2 of the mask stands for level 2, and $7A has every bit from 1 to 6 except that one. In
    // a word write the request is bit 0 of the high byte, hence $0100.
    const Case cases[] = {
        {"byte, level 2 masked", 0x00, false, 0x01, false},  {"byte, other levels only", 0x7A, false, 0x01, false},
        {"byte, level 2 enabled", 0x04, false, 0x01, true},  {"byte, bit 0 clear", 0x04, false, 0xFE, false},
        {"word, level 2 enabled", 0x04, true, 0x0100, true}, {"word, level 2 masked", 0x00, true, 0x0100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        megacd_hw.regs[MCD_REG_IRQ_MASK] = c.mask;
        if (c.word) megacd_regs_write16(0xA12000, c.data | 0x02);  // keep the sub halted
        else megacd_regs_write8(0xA12000, c.data);
        // The request bit reads back as 1 only if the request was accepted; a masked one leaves no
        // trace to be raised later. Pending bit 2 (value 4) and interrupt level 2 in bits 8 and up
        // must agree with it.
        EXPECT_EQ(megacd_regs_read8(0xA12000) & 1, c.raised ? 1u : 0u);
        EXPECT_EQ(megacd_hw.irq_pending, c.raised ? 4 : 0);
        EXPECT_EQ(cpu68k_sub_state.int_level, c.raised ? 2u << 8 : 0u);
    }
}

TEST_F(MegaCdRegs, SubControlReadBack)
{
    struct Case {
        const char *name;
        bool sub_in_stop;
        uint8_t write;
        uint8_t read_back;
        bool halted;
    };
    // Bit 0 is the reset line (1 = running) and bit 1 the bus request. Bit 1 does not simply
    // return what was written: with the reset held it reads 1 even after writing 0, and with the
    // sub CPU in STOP it reads 0 even after writing 1.
    const Case cases[] = {
        {"reset held, bus request set", false, 0x02, 0x02, true},
        {"reset held, bus request clear", false, 0x00, 0x02, true},
        {"running", false, 0x01, 0x01, false},
        {"running, bus requested", false, 0x03, 0x03, true},
        {"STOP, bus requested", true, 0x03, 0x01, true},
        {"STOP, reset held", true, 0x00, 0x00, true},
        {"STOP, running", true, 0x01, 0x01, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.sub_in_stop) {
            // STOP #$2700 masks interrupts up to level 6. The assertion makes sure that the CPU
            // really got there before the register is written.
            put_sub({STOP, 0x2700});
            release_sub(1000);
            ASSERT_EQ(cpu68k_sub_state.stopped, CPU68K_STOP);
        }
        megacd_regs_write8(0xA12001, c.write);
        EXPECT_EQ(a12001(), c.read_back);
        // Checked apart from the read-back because the two can differ: in STOP with the bus
        // requested, $A12001 reads 1 although the CPU is halted.
        EXPECT_EQ((cpu68k_sub_state.stopped & CPU68K_HALT) != 0, c.halted);
    }
}

TEST_F(MegaCdRegs, ReleasingTheResetRestartsTheSubOnlyOnce)
{
    release_sub(1000);
    // A marker that no reset would produce. Writing 1 again while the CPU runs must leave it
    // alone; only the step from 0 to 1 reloads the program counter from the vector.
    cpu68k_sub_state.pc = 0x1234;
    megacd_regs_write8(0xA12001, 1);
    EXPECT_EQ(cpu68k_sub_state.pc, 0x1234u);
    megacd_regs_write8(0xA12001, 0);
    megacd_regs_write8(0xA12001, 1);
    EXPECT_EQ(cpu68k_sub_state.pc, SUB_PROGRAM);
}

TEST_F(MegaCdRegs, BusRequestHandsThePrgRamWindowOverAndPausesItsDma)
{
    release_sub(100);
    // With the sub CPU running and no bus request, PRG-RAM belongs to it. SetUp left these banks
    // as plain memory, so the open-bus handlers can only come from the release.
    EXPECT_EQ(cpu68k_main_state.memory_map[2].read16, mem68k_read16_open_bus);
    EXPECT_EQ(cpu68k_main_state.memory_map[3].write8, mem68k_write8_unused);
    EXPECT_EQ(z80_bank_map[2].read, zbank_read_unused);

    // Sets up a transfer into PRG-RAM in progress. Its old cycle count of 5 must be replaced on
    // resuming.
    megacd_hw.cdc.dma_writer = cd_controller_dma_prg_ram;
    megacd_hw.cdc.cycles = 5;
    cpu68k_main_state.cycles = 3420;
    megacd_regs_write8(0xA12001, 3);
    // Null handlers make both banks plain memory again, for the 68000 as well as for the Z80.
    for (int bank = 2; bank < 4; bank++) {
        EXPECT_EQ(cpu68k_main_state.memory_map[bank].read8, nullptr);
        EXPECT_EQ(cpu68k_main_state.memory_map[bank].write16, nullptr);
        EXPECT_EQ(z80_bank_map[bank].read, nullptr);
        EXPECT_EQ(z80_bank_map[bank].write, nullptr);
    }
    // The writer is moved, not dropped: it waits in dma_suspended until the bus goes back. Before
    // that, the transfer is brought up to the present sub time once, 3420 * 3184 / 3420 = 3184.
    EXPECT_EQ(megacd_hw.cdc.dma_writer, nullptr);
    EXPECT_EQ(megacd_hw.cdc.dma_suspended, cd_controller_dma_prg_ram);
    EXPECT_EQ(mcd_fakes.dma_updates, 1);
    EXPECT_EQ(mcd_fakes.dma_update_time, 3184u);

    // Two lines of main time are 2 * 3184 = 6368 sub cycles. The transfer continues from that
    // time, so the pause itself does not count as time it could have used.
    cpu68k_main_state.cycles = 6840;
    megacd_regs_write8(0xA12001, 1);
    EXPECT_EQ(cpu68k_main_state.memory_map[2].read8, mem68k_read8_open_bus);
    EXPECT_EQ(megacd_hw.cdc.dma_writer, cd_controller_dma_prg_ram);
    EXPECT_EQ(megacd_hw.cdc.dma_suspended, nullptr);
    EXPECT_EQ(megacd_hw.cdc.cycles, 6368);
}

TEST_F(MegaCdRegs, PrgRamWindowFollowsTheBankBits)
{
    for (uint32_t bits = 0; bits < 4; bits++) {
        // Bits 6 and 7 pick one of four 128 KB parts: 3 gives $C0 in the register, $60000 for bank
        // 2 and $70000 for bank 3.
        megacd_regs_write8(0xA12003, bits << 6);
        EXPECT_EQ(cpu68k_main_state.memory_map[2].base, prg_words(bits * 0x20000));
        EXPECT_EQ(cpu68k_main_state.memory_map[3].base, prg_words(bits * 0x20000 + 0x10000));
        EXPECT_EQ(a12003() & 0xC0, bits << 6);
    }
}

TEST_F(MegaCdRegs, WordRamHandOverInBothModes)
{
    struct Case {
        const char *name;
        uint8_t stored;  // $A12003 before
        uint8_t write;
        uint8_t read_back;
        uint8_t request;
        bool to_sub;
    };
    // In $A12003, bit 0 is RET, bit 1 DMNA and bit 2 the 1M mode. The mode bit survives each write
    // here although the written values leave it clear. For $04 with $40 written, the result $46 is
    // the bank bits, the kept mode and DMNA 1, with RET still 0.
    const Case cases[] = {
        {"2M, DMNA 1: RET 0, DMNA 1", 0x01, 0x02, 0x02, 1, true},
        {"2M, DMNA 0 keeps RET", 0x01, 0x00, 0x01, 0, false},
        {"1M, DMNA 0 reads back DMNA 1", 0x05, 0x00, 0x07, 0, false},
        {"1M, DMNA 1 asks the sub side", 0x05, 0x02, 0x05, 1, false},
        {"1M, DMNA 0 keeps RET 0", 0x04, 0x40, 0x46, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        megacd_hw.regs[MCD_REG_MEMORY] = c.stored;
        megacd_regs_write8(0xA12003, c.write);
        EXPECT_EQ(a12003(), c.read_back);
        EXPECT_EQ(megacd_hw.dmna_request, c.request);
        // Only the 2M hand-over takes the window from the main CPU; in the other cases these banks
        // must not read as open bus.
        for (int bank = 0x20; bank < 0x24; bank++)
            EXPECT_EQ(cpu68k_main_state.memory_map[bank].read16 == mem68k_read16_open_bus, c.to_sub);
    }
}

TEST_F(MegaCdRegs, WordRamGivenToTheSubReadsOpenBusOnTheMainCpu)
{
    // MOVE.W #$0002,$A12002 ; MOVE.W $200000,D0 ; MOVE.W $23FFFE,D1 ; BRA self
    put_main({0x33FC, 0x0002, 0x00A1, 0x2002, 0x3039, 0x0020, 0x0000, 0x3239, 0x0023, 0xFFFE, BRA_SELF});
    // A read that still reached word RAM would bring back $1111 instead of the open-bus word. The
    // hand-over happens inside the running program, so the new map must already hold for the next
    // instruction.
    reinterpret_cast<uint16_t *>(megacd_hw.word_ram_2m)[0] = 0x1111;
    run_main(2);
    EXPECT_EQ(cpu68k_main_state.d[0] & 0xFFFF, FAKE_OPEN_BUS_WORD);
    EXPECT_EQ(cpu68k_main_state.d[1] & 0xFFFF, FAKE_OPEN_BUS_WORD);
    EXPECT_EQ(a12003() & 3, 2u);
    // The sub CPU's word RAM banks 8 to 11 appear again every 16 banks, and all the copies must
    // allow direct reads.
    for (int copy = 0; copy < 0x100; copy += 0x10)
        for (int bank = 8; bank < 12; bank++) EXPECT_EQ(cpu68k_sub_state.memory_map[copy + bank].read16, nullptr);
}

TEST_F(MegaCdRegs, HandOverResumesASubAbortedOnWordRam)
{
    // The sub CPU touched word RAM it did not own, and its instruction was broken off. prev_pc is
    // where that instruction started.
    cpu68k_sub_state.stopped = CPU68K_ABORTED;
    cpu68k_sub_state.prev_pc = 0x2468;
    // Gives the graphics unit and a suspended word RAM transfer something to resume as well; their
    // clocks and writer have to follow the hand-over.
    megacd_hw.regs[MCD_REG_GFX] = 0x8000;
    megacd_hw.gfx.cycles = 10;
    megacd_hw.cdc.dma_suspended = cd_controller_dma_word_ram_2m;
    cpu68k_main_state.cycles = 3420;
    megacd_regs_write8(0xA12003, 0x02);
    EXPECT_EQ(cpu68k_sub_state.stopped & CPU68K_ABORTED, 0u);
    // The instruction is run again from its start, at the present sub time of 3184. Graphics
    // continue from that same time instead of the old count of 10.
    EXPECT_EQ(cpu68k_sub_state.pc, 0x2468u);
    EXPECT_EQ(cpu68k_sub_state.cycles, 3184u);
    EXPECT_EQ(megacd_hw.gfx.cycles, 3184);
    EXPECT_EQ(megacd_hw.cdc.dma_writer, cd_controller_dma_word_ram_2m);
    EXPECT_EQ(megacd_hw.cdc.dma_suspended, nullptr);
}

TEST_F(MegaCdRegs, MemoryModeWordWriteSetsTheWriteProtectByte)
{
    // The high byte $2A is the write-protect value and the low byte $02 hands word RAM over, so
    // the word reads back unchanged. The later byte write to $A12003 must leave the high byte as
    // it was.
    megacd_regs_write16(0xA12002, 0x2A02);
    EXPECT_EQ(megacd_hw.regs[MCD_REG_MEMORY] >> 8, 0x2A);
    EXPECT_EQ(megacd_regs_read16(0xA12002), 0x2A02u);
    megacd_regs_write8(0xA12003, 0x00);
    EXPECT_EQ(megacd_hw.regs[MCD_REG_MEMORY] >> 8, 0x2A);
}

TEST_F(MegaCdRegs, StopwatchCountsFromItsBaseAndWraps)
{
    struct Case {
        uint16_t count;
        uint32_t base;
        uint32_t now;  // present sub time
        uint32_t expected;
    };
    // One count lasts 1,536 sub cycles, so 1,535 after the base still gives 0. The counter has 12
    // bits: $FFE plus 3 is $1001, which reads as 1.
    const Case cases[] = {
        {5, 0, 0, 5},        {0, 1000, 1000 + 1535, 0}, {0, 1000, 1000 + 1536, 1},
        {0xFFF, 0, 1536, 0}, {0xFFE, 0, 1536 * 3, 1},   {0xE00, 0, 1536 * 0x200, 0},
    };
    // With equal line lengths the conversion changes nothing, and the times in the table can be
    // used directly as main cycles.
    megacd_hw.cycles_per_line = MCLOCKS_PER_LINE;  // sub time = main time
    for (const Case &c : cases) {
        megacd_hw.regs[MCD_REG_STOPWATCH] = c.count;
        megacd_hw.stopwatch_base = c.base;
        cpu68k_main_state.cycles = c.now;
        EXPECT_EQ(megacd_regs_read16(0xA1200C), c.expected) << c.count << " " << c.now;
    }
}

TEST_F(MegaCdRegs, MainFlagsTakeTheLowByteOfAWord)
{
    // The sub CPU's flags are in the low byte of this word and must stay $77 through both writes.
    // Of $0102 only $02 is kept, in the high byte; the byte written to the odd address lands there
    // too.
    megacd_hw.regs[MCD_REG_FLAGS] = 0x0077;
    megacd_regs_write16(0xA1200E, 0x0102);
    EXPECT_EQ(megacd_regs_read8(0xA1200E), 0x02u);
    EXPECT_EQ(megacd_regs_read8(0xA1200F), 0x77u);
    megacd_regs_write8(0xA1200F, 0x33);  // the sub CPU's byte is never written here
    EXPECT_EQ(megacd_hw.regs[MCD_REG_FLAGS], 0x3377);
}

TEST_F(MegaCdRegs, CommandWordsAreWrittenStatusWordsAreNot)
{
    megacd_regs_write16(0xA12010, 0xABCD);
    megacd_regs_write8(0xA1201F, 0x42);
    megacd_regs_write16(0xA12020, 0x1111);
    megacd_regs_write8(0xA1202F, 0x22);
    EXPECT_EQ(megacd_regs_read16(0xA12010), 0xABCDu);
    EXPECT_EQ(megacd_regs_read8(0xA1201F), 0x42u);
    // The register array is indexed by word, so $A12020 is word $10 and $A1202E-$A1202F is word
    // $17, the first and last status words.
    EXPECT_EQ(megacd_hw.regs[0x10], 0u);
    EXPECT_EQ(megacd_hw.regs[0x17], 0u);
}

TEST_F(MegaCdRegs, HintVectorLivesInTheBiosBank)
{
    for (uint8_t boot : {0x00, 0x40}) {
        // Clears the fakes and the BIOS image, so the boot setting has to come after it and the
        // second round cannot find the first one's value.
        SetUp();
        mcd_fakes.boot_cartridge = boot;
        megacd_regs_write16(0xA12006, 0xBEEF);
        // The vector's low word is at byte $72 of the boot bank, so the write changes the BIOS
        // image itself and the register reads it back.
        EXPECT_EQ(cpu68k_main_state.memory_map[boot].base[0x72 / 2], 0xBEEF);
        EXPECT_EQ(megacd_regs_read16(0xA12006), 0xBEEFu);
    }
}

TEST_F(MegaCdRegs, HostDataReadsTheControllerForTheMainCpu)
{
    megacd_hw.regs[MCD_REG_CDC_MODE] = 0x4000;  // data ready
    // The controller hands back 32 bits and the main CPU gets the low 16, here $5678. A write to
    // the port also counts as a host read, which is why the count below is 2.
    EXPECT_EQ(megacd_regs_read16(0xA12008), FAKE_HOST_WORD & 0xFFFF);
    EXPECT_EQ(mcd_fakes.host_reader, (int)MEGACD_CPU_MAIN);
    megacd_regs_write16(0xA12008, 0);
    EXPECT_EQ(mcd_fakes.host_reads, 2);
}

TEST_F(MegaCdRegs, ReadMasks)
{
    // All ones in storage show which bits each read lets through. $C7 keeps bits 7, 6, 2, 1 and 0.
    // At $A12004 the byte and word reads differ: the byte is masked to $C7, the word gives its
    // high byte whole and its low byte as 0.
    megacd_hw.regs[MCD_REG_MEMORY] = 0xFFFF;
    megacd_hw.regs[MCD_REG_CDC_MODE] = 0xFFFF;
    EXPECT_EQ(megacd_regs_read8(0xA12003), 0xC7u);
    EXPECT_EQ(megacd_regs_read16(0xA12002), 0xFFC7u);
    EXPECT_EQ(megacd_regs_read8(0xA12004), 0xC7u);
    EXPECT_EQ(megacd_regs_read16(0xA12004), 0xFF00u);
    EXPECT_EQ(megacd_regs_read8(0xA12005), 0u);
}

TEST_F(MegaCdRegs, UpperPageReadsOpenBus)
{
    for (uint32_t a = 0xA12030; a < 0xA12040; a++) {
        EXPECT_EQ(megacd_regs_read8(a), FAKE_OPEN_BUS_BYTE);
        // Word reads are tried on even addresses only, as the 68000 cannot make them on odd ones.
        if (!(a & 1)) {
            EXPECT_EQ(megacd_regs_read16(a), FAKE_OPEN_BUS_WORD);
        }
    }
}

TEST_F(MegaCdRegs, OtherModelsSeeOpenBusAndChangeNothing)
{
    console_model = MODEL_MEGA_DRIVE;
    // With level 2 enabled, the $FF writes below would raise a request and release the sub CPU on
    // a Mega CD, so unchanged state shows that the model check comes first.
    megacd_hw.regs[MCD_REG_IRQ_MASK] = 0x04;
    const uint32_t sub_stopped = cpu68k_sub_state.stopped;
    for (uint32_t a = 0xA12000; a < 0xA12040; a++) {
        EXPECT_EQ(megacd_regs_read8(a), FAKE_OPEN_BUS_BYTE);
        megacd_regs_write8(a, 0xFF);
        if (!(a & 1)) {
            EXPECT_EQ(megacd_regs_read16(a), FAKE_OPEN_BUS_WORD);
            megacd_regs_write16(a, 0xFFFF);
        }
    }
    EXPECT_EQ(megacd_hw.regs[MCD_REG_RESET], 0x0002);
    EXPECT_EQ(megacd_hw.regs[MCD_REG_MEMORY], 0x0001);
    // Words 2 to $17 cover $A12004-$A1202F. The two words before them are checked above against
    // the values from SetUp, as they do not start at zero.
    for (uint32_t w = 2; w < 0x18; w++) EXPECT_EQ(megacd_hw.regs[w], 0u) << w;
    EXPECT_EQ(megacd_hw.irq_pending, 0);
    EXPECT_EQ(cpu68k_sub_state.stopped, sub_stopped);
    EXPECT_EQ(mcd_fakes.host_reads, 0);
}

}  // namespace
