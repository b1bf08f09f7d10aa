// The library's 68000: the run loop (budgets, the stopped state, interrupts, trace),
// reset, address errors, masking of what the machine writes, code fetch at the edges of
// the storage, and the dispatch table.
#include <array>
#include <memory>

#include "fm68k_fixture.h"
#include "test_cases.h"

namespace fm68k_run_test {

namespace {

enum : uint16_t { NOP = 0x4E71 };
enum : uint32_t { HANDLER = 0x2000 };

class Fm68kRun : public Fm68kTest {
protected:
    // The vector table starts at address 0 with four bytes an entry, so vector 30 lies at 0x78. An
    // interrupt uses vector 24 + level, hence 30 for level 6 and 25 for level 1.
    void vector(int n, uint32_t target) { put32((uint32_t)n * 4, target); }
    void handler_nops() { code({NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP}, HANDLER); }
};

struct BudgetCase {
    const char *name;
    int32_t budget;
    std::vector<uint16_t> program;
    int32_t clocks;
    uint32_t pc_after;
};
VANTREL_PRINT_CASE_BY_NAME(BudgetCase)

const BudgetCase budget_cases[] = {
    {"zero runs a NOP", 0, {NOP, NOP}, 4, Fm68kTest::CODE + 2},
    {"one runs a NOP", 1, {NOP, NOP}, 4, Fm68kTest::CODE + 2},
    {"zero runs a long immediate move", 0, {0x203C, 0x1234, 0x5678, NOP}, 12, Fm68kTest::CODE + 6},
    {"negative runs one instruction", -5, {NOP, NOP}, 4, Fm68kTest::CODE + 2},
};

class Fm68kBudget : public Fm68kRun, public ::testing::WithParamInterface<BudgetCase> {};

// The budget is checked after an instruction, not before it, and the result is the clocks really
// used: the long move given 0 returns 12. Code that steps with run(0) depends on this.
TEST_P(Fm68kBudget, RunsExactlyOneInstruction)
{
    const BudgetCase &c = GetParam();
    start(c.program);
    EXPECT_EQ(run(c.budget), c.clocks);
    EXPECT_EQ(ctx->stored_pc, c.pc_after);
}
INSTANTIATE_TEST_SUITE_P(Budgets, Fm68kBudget, ::testing::ValuesIn(budget_cases), case_name<BudgetCase>);

TEST_F(Fm68kRun, StoppedProcessorReturnsItsBudgetAndChangesNothing)
{
    start({NOP});
    ctx->run_state = RUN_STOPPED;
    ctx->pending_irq = 7;  // not above mask 7
    // A marker value: the early return must leave this field alone and not load the budget into
    // it.
    ctx->cycles_left = 123;
    EXPECT_EQ(run(500), 500);
    EXPECT_EQ(ctx->run_state, RUN_STOPPED);
    EXPECT_EQ(ctx->stored_pc, CODE);
    EXPECT_EQ(ctx->stored_sr, 0x2700);
    EXPECT_EQ(ctx->cycles_left, 123);
    EXPECT_TRUE(log.empty());
}

TEST_F(Fm68kRun, InterruptOnEntryTakesItsClocksAndStartsTheHandler)
{
    vector(30, HANDLER);
    handler_nops();
    start({NOP}, 0x8319);    // T set, user mode, mask 3, X and C
    ctx->regs[15] = 0x7000;  // user stack
    // In user mode regs[15] is the user stack pointer and inactive_sp the supervisor one. The
    // entry swaps them before it pushes, so the frame lands below STACK and 0x7000 moves to
    // inactive_sp.
    ctx->inactive_sp = STACK;
    ctx->pending_irq = 6;
    // The entry costs 44 clocks and uses the budget up exactly, so the PC still stands on the
    // handler's first instruction.
    EXPECT_EQ(run(44), 44);
    EXPECT_EQ(ctx->stored_pc, HANDLER);
    EXPECT_EQ(ctx->stored_sr, 0x2619);  // S set, T clear, mask 6
    EXPECT_EQ(ctx->regs[15], STACK - 6);
    EXPECT_EQ(ctx->inactive_sp, 0x7000u);
    EXPECT_EQ(get16(STACK - 6), 0x8319);
    EXPECT_EQ(get32(STACK - 4), CODE);
    EXPECT_EQ(ctx->pending_irq, 0);  // no acknowledge callback
    // The next slice runs the handler.
    EXPECT_EQ(run(8), 8);
    EXPECT_EQ(ctx->stored_pc, HANDLER + 4);
}

int acked_level;
// The core does not clear pending_irq after the callback, so the level stored here stands. A
// callback has to lower it itself, here from 5 to 2.
int32_t ack_to_two(int32_t level)
{
    acked_level = level;
    LumoCpuFM68k.pending_irq = 2;
    return 0;
}

TEST_F(Fm68kRun, AcknowledgeCallbackChoosesWhatFollows)
{
    vector(29, HANDLER);
    handler_nops();
    start({NOP}, 0x2000);
    ctx->irq_ack_cb = ack_to_two;
    ctx->pending_irq = 5;
    // The entry takes 44 clocks and one handler NOP takes 4. The new level 2 is below the mask of
    // 5 set by the entry, so the handler is not interrupted at once.
    run(44 + 4);
    EXPECT_EQ(acked_level, 5);
    EXPECT_EQ(ctx->pending_irq, 2);
    EXPECT_EQ(ctx->stored_pc, HANDLER + 2);
    EXPECT_EQ(ctx->stored_sr & FM68K_SR_MASK, 0x500);
}

TEST_F(Fm68kRun, LevelSevenIsMaskedByMaskSeven)
{
    vector(31, HANDLER);
    start({NOP, NOP}, 0x2700);
    ctx->pending_irq = 7;
    EXPECT_EQ(run(4), 4);
    EXPECT_EQ(ctx->stored_pc, CODE + 2);
    EXPECT_EQ(ctx->pending_irq, 7);
}

TEST_F(Fm68kRun, StopEndsTheSliceAndTheNextCallReturnsItsBudget)
{
    start({0x4E72, 0x2000, NOP});  // STOP #0x2000
    // STOP gives up the rest of the slice and the call returns the budget plus 6. Instructions
    // before it change nothing: the raise test below gets 400 + 6 after a MOVE.W.
    EXPECT_EQ(run(100), 106);
    EXPECT_TRUE(ctx->run_state & RUN_STOPPED);
    EXPECT_EQ(ctx->stored_pc, CODE + 4);
    EXPECT_EQ(ctx->stored_sr, 0x2000);
    EXPECT_EQ(run(50), 50);
    EXPECT_EQ(ctx->stored_pc, CODE + 4);
    // A level above the new mask wakes it.
    vector(25, HANDLER);
    handler_nops();
    ctx->pending_irq = 1;
    EXPECT_EQ(run(44), 44);
    EXPECT_FALSE(ctx->run_state & RUN_STOPPED);
    EXPECT_EQ(ctx->stored_pc, HANDLER);
    // The PC was left past both words of STOP, so a return from the handler goes on behind it and
    // does not stop again.
    EXPECT_EQ(get32(STACK - 4), CODE + 4);
}

struct UnmaskCase {
    const char *name;
    std::vector<uint16_t> program;
    int32_t cost;
    uint32_t resume;  // the pushed PC, from CODE
};
VANTREL_PRINT_CASE_BY_NAME(UnmaskCase)

const UnmaskCase unmask_cases[] = {
    {"MOVE to SR", {0x46FC, 0x2000, NOP}, 16, 4},
    {"MOVE to SR from a register", {0x46C0, NOP}, 12, 2},  // D0 = 0x2000
    {"RTE", {0x4E73, NOP}, 20, 2},
};

class Fm68kUnmask : public Fm68kRun, public ::testing::WithParamInterface<UnmaskCase> {};

// Pending levels must be looked at again after an instruction that lowers the mask, not just on
// entry to the loop. For RTE the budget is 20 + 44 + 4 = 68: the instruction, the interrupt entry
// and one handler NOP.
TEST_P(Fm68kUnmask, PendingLevelIsTakenWithinTheSameCall)
{
    const UnmaskCase &c = GetParam();
    vector(28, HANDLER);
    handler_nops();
    start(c.program, 0x2700);
    d(0) = 0x2000;
    // An RTE frame: SR 0x2000, PC CODE + 2.
    ctx->regs[15] = STACK - 6;
    // The frame is laid down in all the cases, though only RTE pops it. After RTE the interrupt
    // frame starts at STACK - 6, after the MOVEs at STACK - 12, which is why the pushed PC is read
    // through regs[15].
    put16(STACK - 6, 0x2000);
    put32(STACK - 4, CODE + 2);
    ctx->pending_irq = 4;
    EXPECT_EQ(run(c.cost + 44 + 4), c.cost + 44 + 4);
    EXPECT_EQ(ctx->stored_pc, HANDLER + 2);
    EXPECT_EQ(ctx->stored_sr, 0x2400);
    EXPECT_EQ(get32(ctx->regs[15] + 2), CODE + c.resume);  // the instruction after
}
INSTANTIATE_TEST_SUITE_P(Unmask, Fm68kUnmask, ::testing::ValuesIn(unmask_cases), case_name<UnmaskCase>);

// A device that raises level 4 when written at 0xC00004, as the video chip does when a
// pending interrupt is switched on, during the writing instruction.
struct RaiseCase {
    const char *name;
    std::vector<uint16_t> program;  // A0 = 0xC00004, SR 0x2000
    uint32_t resume;                // the pushed PC, from CODE; 0: still stopped
};
VANTREL_PRINT_CASE_BY_NAME(RaiseCase)

const RaiseCase raise_cases[] = {
    {"MOVE.W: one instruction more", {0x3080, NOP, NOP, NOP}, 4},  // MOVE.W D0,(A0)
    {"MOVE.L: at once", {0x2080, NOP, NOP, NOP}, 2},               // MOVE.L D0,(A0)
    {"STOP that lets it through", {0x3080, 0x4E72, 0x2000, NOP}, 6},
    {"STOP that masks it", {0x3080, 0x4E72, 0x2700, NOP}, 0},
};

class Fm68kRaise : public Fm68kRun, public ::testing::WithParamInterface<RaiseCase> {
protected:
    // The word goes through the fixture's w16 first. Then the level is set and the core told of it
    // while the writing instruction is still under way.
    static void device_w16(uint32_t address, uint16_t v)
    {
        w16(address, v);
        if ((address & 0xFFFFFF) == 0xC00004) {
            LumoCpuFM68k.pending_irq = 4;
            fm68k_irq_raised(&LumoCpuFM68k);
        }
    }
    static void device_w32(uint32_t address, uint32_t v)
    {
        // High word first. Only this half falls on 0xC00004, the other on 0xC00006, so a long
        // write raises the level once.
        device_w16(address, (uint16_t)(v >> 16));
        device_w16(address + 2, (uint16_t)v);
    }
};

// After a word write one more instruction runs before the level is taken: MOVE.W and NOP give a
// pushed PC of CODE + 4. After a long write it is taken at once, at CODE + 2. If the one
// instruction is STOP, its new mask decides: 0x2000 lets level 4 in with CODE + 6 pushed, 0x2700
// leaves the processor stopped.
TEST_P(Fm68kRaise, LevelIsTakenAfterTheNextInstructionOrAtOnce)
{
    const RaiseCase &c = GetParam();
    vector(28, HANDLER);
    handler_nops();
    ctx->write16 = device_w16;
    ctx->write32 = device_w32;
    start(c.program, 0x2000);
    a(0) = 0xC00004;
    const int32_t used = run(400);
    if (c.resume) {  // taken in this call
        EXPECT_GE(used, 400);
        EXPECT_FALSE(ctx->run_state & RUN_STOPPED);
        EXPECT_EQ(ctx->stored_sr & 0x0700, 0x0400);
        EXPECT_EQ(get32(ctx->regs[15] + 2), CODE + c.resume);
    } else {
        EXPECT_EQ(used, 400 + 6);  // stopped for the rest of the slice, as STOP leaves it
        EXPECT_TRUE(ctx->run_state & RUN_STOPPED);
        EXPECT_EQ(ctx->stored_pc, CODE + 6);
        EXPECT_EQ(ctx->pending_irq, 4);
    }
    EXPECT_FALSE(ctx->run_state & RUN_IRQ_NEXT);
}
INSTANTIATE_TEST_SUITE_P(Raise, Fm68kRaise, ::testing::ValuesIn(raise_cases), case_name<RaiseCase>);

TEST_F(Fm68kRun, TraceRunsOneInstructionThenVectorNine)
{
    vector(9, HANDLER);
    handler_nops();
    start({0x7005, NOP}, 0xA700);  // MOVEQ #5,D0
    // MOVEQ takes 4, the trace entry 34 and two handler NOPs 8. Those NOPs are not traced, because
    // the entry clears T.
    EXPECT_EQ(run(4 + 34 + 8), 46);
    EXPECT_EQ(d(0), 5u);
    EXPECT_EQ(ctx->stored_pc, HANDLER + 4);
    EXPECT_EQ(ctx->stored_sr, 0x2700);
    EXPECT_EQ(get16(STACK - 6), 0xA700);  // pushed with T set
    EXPECT_EQ(get32(STACK - 4), CODE + 2);
    EXPECT_TRUE(ctx->run_state & RUN_TRACE_TAKEN);
}

TEST_F(Fm68kRun, ResetReadsTheStackPointerFirstAndKeepsTheConditionCodes)
{
    // T set, S clear, mask 0 and all five condition codes set. Reset forces the upper byte to 0x27
    // and keeps the low five bits, which gives 0x271F.
    ctx->stored_sr = 0x801F;
    ctx->pending_irq = 3;
    ctx->run_state = RUN_STOPPED;
    d(3) = 0x33;
    put32(0, 0x00123456);
    put32(4, 0x00000400);
    ASSERT_EQ(fm68k_reset(ctx), 0);
    std::vector<Fm68kAccess> want = {{R32, 0, 0x00123456, 0}, {R32, 4, 0x400, 0}};
    EXPECT_EQ(log, want);
    EXPECT_EQ(ctx->stored_sr, 0x271F);
    EXPECT_EQ(ctx->regs[15], 0x00123456u);
    EXPECT_EQ(ctx->stored_pc, 0x400u);
    EXPECT_EQ(ctx->pending_irq, 0);
    EXPECT_EQ(ctx->run_state, 0);
    EXPECT_EQ(d(3), 0x33u);
}

TEST_F(Fm68kRun, ResetIsRefusedWhileRunning)
{
    ctx->run_state = RUN_ACTIVE;
    ctx->stored_pc = 0x1234;
    // The result 1 is the refusal. It comes before any change: no vector is read and the PC stays
    // as it was.
    EXPECT_EQ(fm68k_reset(ctx), 1);
    EXPECT_EQ(ctx->stored_pc, 0x1234u);
    EXPECT_TRUE(log.empty());
}

TEST_F(Fm68kRun, WhatTheMachineWritesIsHeldToTheFieldWidths)
{
    start({NOP, NOP});
    ctx->stored_sr = 0x7FFF;
    // Cut to three bits this is 7, which mask 7 holds back. Compared at full width, 255 would beat
    // the mask and be taken.
    ctx->pending_irq = 0xFF;
    ctx->run_state = 0xFF00;
    EXPECT_EQ(run(4), 4);  // level 7 against mask 7: not taken
    EXPECT_EQ(ctx->stored_sr, 0x271F);
    EXPECT_EQ(ctx->pending_irq, 7);
    EXPECT_EQ(ctx->run_state & ~RUN_STATE_BITS, 0);
    EXPECT_EQ(fm68k_would_interrupt(ctx), 0);
}

// Address errors ------------------------------------------------------------------------------
struct OddCase {
    const char *name;
    std::vector<uint16_t> program;
    uint16_t sr;
    // Branch targets count from the word after the opcode. BRA.B at CODE + 2 with -1 gives CODE +
    // 4 - 1 = CODE + 3; BRA.W at CODE with 0x11 gives CODE + 0x13.
    uint32_t odd;
    // BSR and JSR push their return address before the odd target is met, so their frame starts
    // four bytes lower.
    uint32_t frame_top;  // A7 above the frame
};
VANTREL_PRINT_CASE_BY_NAME(OddCase)

const OddCase odd_cases[] = {
    {"JMP in user mode", {0x4ED0}, 0x0004, 0x3001, Fm68kTest::STACK},  // JMP (A0)
    {"RTS", {0x4E75}, 0x2004, 0x3001, Fm68kTest::STACK},               // pops 0x3001
    {"BRA B minus one", {NOP, 0x60FF}, 0x2004, Fm68kTest::CODE + 3, Fm68kTest::STACK},
    {"BRA W odd", {0x6000, 0x0011}, 0x2004, Fm68kTest::CODE + 0x13, Fm68kTest::STACK},
    {"BSR B one", {0x6101}, 0x2004, Fm68kTest::CODE + 3, Fm68kTest::STACK - 4},
    {"JSR", {0x4E90}, 0x2004, 0x3001, Fm68kTest::STACK - 4},  // JSR (A0)
};

class Fm68kOdd : public Fm68kRun, public ::testing::WithParamInterface<OddCase> {};

TEST_P(Fm68kOdd, BuildsTheFrameAndEndsTheSlice)
{
    const OddCase &c = GetParam();
    vector(3, HANDLER);
    handler_nops();
    start(c.program, c.sr);
    a(0) = 0x3001;
    if (c.sr & FM68K_SR_S) {
        // RTS takes its odd target from the stack. It pops those four bytes first, so its frame
        // starts at STACK again.
        ctx->regs[15] = c.program[0] == 0x4E75 ? STACK - 4 : STACK;
        put32(STACK - 4, 0x3001);
    } else {
        ctx->regs[15] = 0x7000;
        ctx->inactive_sp = STACK;
    }
    // An address error uses up the whole slice: the full budget comes back and the handler has not
    // begun.
    EXPECT_EQ(run(1000), 1000);
    uint32_t sp = ctx->regs[15];
    EXPECT_EQ(sp, c.frame_top - 14);
    EXPECT_EQ(get16(sp), (uint16_t)c.odd);
    EXPECT_EQ(get32(sp + 2), 0u);
    EXPECT_EQ(get16(sp + 6), 0u);
    EXPECT_EQ(get16(sp + 8), 0x0012u);
    EXPECT_EQ(get32(sp + 10), 0u);
    EXPECT_EQ(ctx->stored_sr & (FM68K_SR_T | FM68K_SR_S), FM68K_SR_S);
    EXPECT_EQ(ctx->stored_pc, HANDLER);
    EXPECT_TRUE(ctx->run_state & RUN_ADDR_ERROR);
    if (c.frame_top != STACK) {
        EXPECT_EQ(get32(STACK - 4), CODE + 2);  // the return address stays under the frame
    }
    EXPECT_EQ(run(4), 4);
    EXPECT_EQ(ctx->stored_pc, HANDLER + 2);
}
INSTANTIATE_TEST_SUITE_P(Odd, Fm68kOdd, ::testing::ValuesIn(odd_cases), case_name<OddCase>);

TEST_F(Fm68kRun, BneMinusOneLoopsOnItself)
{
    start({0x66FF});
    ctx->stored_sr = 0x2700;  // Z clear
    // Three taken branches of 10 clocks. The displacement byte is the same -1 as in the BRA case
    // above, but here no frame is built and the PC comes back to CODE.
    EXPECT_EQ(run(30), 30);
    EXPECT_EQ(ctx->stored_pc, CODE);
    EXPECT_EQ(ctx->regs[15], STACK);
    EXPECT_FALSE(ctx->run_state & RUN_ADDR_ERROR);
}

TEST_F(Fm68kRun, UserModePrivilegedInstructionPushesItsOwnAddress)
{
    vector(8, HANDLER);
    handler_nops();
    start({NOP, 0x46FC, 0x2700}, 0x0000);
    ctx->regs[15] = 0x7000;
    ctx->inactive_sp = STACK;
    EXPECT_EQ(run(4 + 34), 38);
    EXPECT_EQ(ctx->stored_pc, HANDLER);
    // The leading NOP puts the refused instruction at CODE + 2, so its own address can be told
    // from the start of the program.
    EXPECT_EQ(get32(STACK - 4), CODE + 2);
    EXPECT_EQ(ctx->inactive_sp, 0x7000u);
}

// Code fetch at the edges of the storage ----------------------------------------------------
TEST_F(Fm68kRun, CodeRunningOffTheTopOfTheBusMeetsPageZero)
{
    // Work RAM of exactly one page at the top of the bus.
    std::unique_ptr<uint16_t[]> ram(new uint16_t[0x8000]());
    // An entry holds the storage's address less the page's bus address, so adding the PC gives the
    // place to read. Bus address 0xFFFFFC is word 0x7FFE here.
    ctx->fetch_pages[0xFF] = (uintptr_t)ram.get() - 0xFF0000;
    ram[0x7FFE] = NOP;
    ram[0x7FFF] = NOP;
    code({0x7007, NOP}, 0);  // MOVEQ #7,D0 at 0x000000
    // start sets the PC to CODE, so the test's own PC has to be stored after it.
    start({});
    ctx->stored_pc = 0xFFFFFC;
    EXPECT_EQ(run(12), 12);
    EXPECT_EQ(d(0), 7u);
    // The stored PC is not cut to 24 bits, though the fetch wrapped to page zero: 0xFFFFFC plus
    // three words is 0x1000002.
    EXPECT_EQ(ctx->stored_pc, 0x1000002u);
}

TEST_F(Fm68kRun, BankSmallerThanItsPageIsReadThroughTheBusBeyondItsEnd)
{
    std::unique_ptr<uint16_t[]> bank(new uint16_t[0x20]());  // 64 bytes at 0x20000
    ctx->fetch_pages[2] = (uintptr_t)bank.get() - 0x20000;
    ctx->fetch_limit[2] = 0x40;
    for (int i = 0; i < 0x20; i++) bank[i] = NOP;
    // Word 0x1E is address 0x2003C. The opcode and the high half come from the bank, the low half
    // at 0x20040 over the bus, so the limit must hold for operand words as well as opcodes.
    bank[0x1E] = 0x203C;  // MOVE.L #0x12345678,D0 across the end of the bank
    bank[0x1F] = 0x1234;
    put16(0x20040, 0x5678);
    put16(0x20042, 0x7209);  // MOVEQ #9,D1
    start({});
    ctx->stored_pc = 0x20038;
    EXPECT_EQ(run(4 + 4 + 12), 20);
    EXPECT_EQ(d(0), 0x12345678u);
    EXPECT_EQ(ctx->stored_pc, 0x20042u);
    EXPECT_EQ(run(4), 4);
    EXPECT_EQ(d(1), 9u);
    EXPECT_EQ(ctx->stored_pc, 0x20044u);
}

TEST_F(Fm68kRun, ShortBranchAcrossAPageMeetsTheNextPagesStorage)
{
    std::unique_ptr<uint16_t[]> page3(new uint16_t[0x8000]());
    ctx->fetch_pages[3] = (uintptr_t)page3.get() - 0x30000;
    // The target is 0x2FFF4 + 0x10 = 0x30004. Page 3 has storage of its own, so the branch must
    // pick up that page's base; with the old one it would read the wrong memory.
    code({0x6710}, 0x2FFF2);  // BEQ.S to 0x30004
    page3[2] = 0x7203;        // MOVEQ #3,D1 at 0x30004
    start({});
    ctx->stored_pc = 0x2FFF2;
    ctx->stored_sr = 0x2704;  // Z set
    EXPECT_EQ(run(10 + 4), 14);
    EXPECT_EQ(d(1), 3u);
    EXPECT_EQ(ctx->stored_pc, 0x30006u);
}

TEST_F(Fm68kRun, PageWithoutStorageIsReadThroughTheBus)
{
    ctx->fetch_pages[5] = 0;
    put16(0x50000, 0x7404);  // MOVEQ #4,D2
    start({});
    ctx->stored_pc = 0x50000;
    EXPECT_EQ(run(4), 4);
    EXPECT_EQ(d(2), 4u);
    EXPECT_EQ(log.at(0).kind, R16);
    EXPECT_EQ(log.at(0).address, 0x50000u);
}

// Dispatch table ------------------------------------------------------------------------------
TEST(Fm68kDispatch, UndefinedOpcodesReachTheIllegalInstructionHandler)
{
    fm68k_init();
    // Undefined opcodes share the handler of ILLEGAL, so equality with this entry is the test for
    // undefined.
    Fm68kHandler illegal = JumpTable[0x4AFC];
    for (uint16_t op : {0x4E74, 0x0008, 0x7100, 0x4E7A, 0x1008, 0x42C0, 0x4848, 0x50FA, 0x4AFC})
        EXPECT_EQ(JumpTable[op], illegal) << std::hex << op;
    for (uint16_t op : {0xA123, 0xF123, 0x6000, 0x6002, 0x4E71, 0x51C8, 0x2040})
        EXPECT_NE(JumpTable[op], illegal) << std::hex << op;
    EXPECT_NE(JumpTable[0xA123], JumpTable[0xF123]);
    EXPECT_NE(JumpTable[0x6000], JumpTable[0x6002]);
    // A nonzero low byte is the displacement itself, 0xFF included, since the 68000 has no long
    // branch. Only 0x6000 takes a following word.
    for (int op = 0x6001; op <= 0x60FF; op++) EXPECT_EQ(JumpTable[op], JumpTable[0x6002]);
}

TEST(Fm68kDispatch, ExactlyTheUndefinedOpcodesReachTheIllegalInstructionHandler)
{
    fm68k_init();
    std::array<int, 16> undefined{};
    int total = 0;
    for (int op = 0; op < 0x10000; op++) {
        bool illegal = JumpTable[op] == JumpTable[0x4AFC];
        undefined[op >> 12] += illegal;
        total += illegal;
    }
    // Per line, as the 68000 defines its opcodes (ILLEGAL itself counted in line 4).
    const std::array<int, 16> want = {1108, 1446, 558, 558, 2139, 512, 0, 2048, 840, 328, 0, 328, 648, 328, 688, 0};
    EXPECT_EQ(undefined, want);
    EXPECT_EQ(total, 11529);
    EXPECT_EQ(JumpTable[0x0C3A], JumpTable[0x4AFC]);  // CMPI.B to (d16,PC)
    EXPECT_NE(JumpTable[0x083A], JumpTable[0x4AFC]);  // BTST #,(d16,PC)
}

TEST(Fm68kDispatch, SecondInitChangesNothing)
{
    fm68k_init();
    std::vector<Fm68kHandler> before(JumpTable, JumpTable + 0x10000);
    fm68k_init();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), JumpTable));
}

struct TrapCase {
    const char *name;
    uint16_t opcode;
    int vector;
    // With 0 the handler finds the address of the refused opcode itself, with 2 that of the
    // instruction after it, as TRAP needs to go on when its handler returns.
    uint32_t pushed;  // relative to CODE
    int finished;     // calls of the machine's end of the idle-loop scheme
};
VANTREL_PRINT_CASE_BY_NAME(TrapCase)

const TrapCase trap_cases[] = {
    {"ILLEGAL", 0x4AFC, 4, 0, 1},        {"undefined 4E7A", 0x4E7A, 4, 0, 1},   {"undefined 4E74", 0x4E74, 4, 0, 1},
    {"ORI to An 0008", 0x0008, 4, 0, 1}, {"MOVEQ bit 8 7100", 0x7100, 4, 0, 1}, {"line 1010", 0xA123, 10, 0, 0},
    {"line 1111", 0xF123, 11, 0, 0},     {"TRAP 15", 0x4E4F, 47, 2, 0},
};

class Fm68kTrap : public Fm68kRun, public ::testing::WithParamInterface<TrapCase> {};

TEST_P(Fm68kTrap, EntersItsVectorWith34Clocks)
{
    const TrapCase &c = GetParam();
    vector(c.vector, HANDLER);
    handler_nops();
    start({c.opcode, NOP});
    EXPECT_EQ(run(34), 34);
    EXPECT_EQ(ctx->stored_pc, HANDLER);
    EXPECT_EQ(get32(STACK - 4), CODE + c.pushed);
    EXPECT_EQ(get16(STACK - 6), 0x2700);
    EXPECT_EQ(fm68k_test_idle_finished, c.finished);
}
INSTANTIATE_TEST_SUITE_P(Traps, Fm68kTrap, ::testing::ValuesIn(trap_cases), case_name<TrapCase>);

}  // namespace

}  // namespace fm68k_run_test
