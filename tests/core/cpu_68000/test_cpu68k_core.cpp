// 68000 core: interrupts, STOP, address errors, the sub CPU's abort and resume,
// MOVEM bus order, timing conventions and the register interface.
#include <gtest/gtest.h>

#include <vector>

#include "cpu68k.h"
#include "cpu68k_fakes.h"
#include "cpu68k_test_machine.h"

namespace {

Cpu68kState &M = cpu68k_main_state;
Cpu68kState &S = cpu68k_sub_state;

class Cpu68kCore : public ::testing::Test {
protected:
    void SetUp() override { test_machine.init(); }
    void TearDown() override { cpu68k_set_debug_hook(nullptr); }

    // Reset the main CPU and start counting from `cycles`, with no refresh stall.
    void reset_main(uint32_t cycles = 0)
    {
        cpu68k_main_reset();
        M.cycles = cycles;
        M.refresh_deadline = 0x7FFFFFFF;
    }
    void reset_sub(uint32_t cycles = 0)
    {
        cpu68k_sub_reset();
        S.cycles = cycles;
    }
};

// ---------------------------------------------------------------- interrupts
struct EntryCase {
    bool sub;
    uint32_t start;
    uint32_t cost;
};

TEST_F(Cpu68kCore, InterruptEntryCostFollowsCounterPhase)
{
    const EntryCase cases[] = {
        {false, 0, 350}, {false, 7, 413}, {false, 14, 406}, {false, 63, 357}, {false, 70, 350},
        {false, 6, 350}, {true, 0, 200},  {true, 4, 236},   {true, 36, 204},
    };
    for (const EntryCase &t : cases) {
        SCOPED_TRACE(testing::Message() << (t.sub ? "sub" : "main") << " at " << t.start);
        test_machine.init();
        Cpu68kState &c = t.sub ? S : M;
        if (t.sub) {
            reset_sub(t.start);
            cpu68k_sub_set_irq_from_pending(0x20);  // level 6
        } else {
            reset_main(t.start);
            cpu68k_main_set_irq_level(6);
        }
        c.int_mask = 0x300;
        c.stopped = CPU68K_STOP;  // a STOP is ended by the entry
        if (t.sub) cpu68k_sub_execute_until(t.start + 1);
        else cpu68k_main_execute_until(t.start + 1);
        EXPECT_EQ(c.cycles - t.start, t.cost);
        EXPECT_EQ(c.pc, TEST_LEVEL6);
        EXPECT_EQ(c.int_mask, 0x600u);
        EXPECT_EQ(c.stopped, 0u);
        EXPECT_EQ(c.exception_in_bit, 8u);
        EXPECT_EQ(t.sub ? fake_sub_ack_level : fake_vdp_ack_level, 6);
        // Frame: SR (supervisor, mask 3) then the interrupted pc.
        std::vector<uint16_t> &ram = t.sub ? test_machine.sub_ram : test_machine.main_ram;
        EXPECT_EQ(c.a[7], TEST_SSP - 6);
        EXPECT_EQ(ram[(TEST_SSP - 6) >> 1] & 0xFF00, 0x2300);
        EXPECT_EQ((uint32_t)ram[(TEST_SSP - 4) >> 1] << 16 | ram[(TEST_SSP - 2) >> 1], TEST_START);
    }
}

TEST_F(Cpu68kCore, InterruptLevelsAndMasking)
{
    reset_main();
    // Levels raised together are ORed: 4 then 2 reads as 6.
    cpu68k_main_set_irq_level(4);
    cpu68k_main_raise_irq_level(2);
    EXPECT_EQ(M.int_level, 6u << 8);

    // Mask 7 blocks level 6; the run only executes.
    test_machine.poke_main(TEST_START, {0x46FC, 0x2300, 0x7205});  // MOVE #$2300,SR; MOVEQ #5,D1
    M.d[1] = 0;
    cpu68k_main_execute_until(1);
    // The MOVE to SR ran and took the interrupt inside the instruction; the MOVEQ has
    // not run.
    EXPECT_EQ(M.pc, TEST_LEVEL6);
    EXPECT_EQ(fake_vdp_ack_count, 1);
    EXPECT_EQ(M.d[1], 0u);
    EXPECT_EQ(test_machine.peek32_main(M.a[7] + 2), TEST_START + 4);
}

TEST_F(Cpu68kCore, RunWithTargetReachedDoesNothing)
{
    reset_main(5000);
    cpu68k_main_set_irq_level(6);
    M.int_mask = 0;
    uint32_t pc = M.pc;
    cpu68k_main_execute_until(5000);
    cpu68k_main_execute_until(100);
    EXPECT_EQ(M.cycles, 5000u);
    EXPECT_EQ(M.pc, pc);
    EXPECT_EQ(fake_vdp_ack_count, 0);
}

TEST_F(Cpu68kCore, ZeroAutovectorUsesUninitialisedVector)
{
    reset_main();
    test_machine.poke32_main(0x70, 0);  // level 4 autovector empty
    cpu68k_main_set_irq_level(4);
    M.int_mask = 0;
    cpu68k_main_execute_until(1);
    EXPECT_EQ(M.pc, TEST_UNINITIALISED);
}

// Writes to the I/O bank at 0xC00000 enable a pending level late, as the video
// chip does.
void late_level6(uint32_t, uint32_t) { cpu68k_main_set_irq_level_late(6); }

struct LateCase {
    const char *name;
    uint16_t opcode;  // D0 to (0xC00000).L
    uint32_t table;   // opcode's master clocks
    bool extra_runs;  // the next instruction runs before the entry
};

TEST_F(Cpu68kCore, LateInterruptLevel)
{
    const LateCase cases[] = {
        {"MOVE.L takes the level at once", 0x23C0, 140, false},
        {"MOVE.W lets one more instruction run", 0x33C0, 112, true},
    };
    const uint32_t iack[10] = {350, 413, 406, 399, 392, 385, 378, 371, 364, 357};
    for (const LateCase &t : cases) {
        SCOPED_TRACE(t.name);
        test_machine.init();
        test_machine.main_io_write = late_level6;
        test_machine.poke_main(TEST_START, {t.opcode, 0x00C0, 0x0000, 0x7205});  // ...; MOVEQ #5,D1
        reset_main();
        M.int_mask = 0x300;
        M.d[1] = 0;
        cpu68k_main_execute_until(1);
        EXPECT_EQ(M.pc, TEST_LEVEL6);
        EXPECT_EQ(M.late_irq_guard, 0u);
        EXPECT_EQ(M.d[1], t.extra_runs ? 5u : 0u);
        uint32_t pushed = test_machine.peek32_main(M.a[7] + 2);
        EXPECT_EQ(pushed, t.extra_runs ? TEST_START + 8 : TEST_START + 6);
        // MOVE.W: its own time is counted before the extra MOVEQ (28), whose time the
        // run loop adds after the entry. MOVE.L: the entry comes first.
        uint32_t expect = t.extra_runs ? t.table + iack[(t.table / 7) % 10] + 28 : iack[0] + t.table;
        EXPECT_EQ(M.cycles, expect);
    }
}

TEST_F(Cpu68kCore, LateLevelFromInsideTheExtraInstructionIsNotNested)
{
    // The extra instruction writes the chip again: that call only checks the mask.
    test_machine.main_io_write = late_level6;
    test_machine.poke_main(TEST_START, {0x33C0, 0x00C0, 0x0000, 0x33C0, 0x00C0, 0x0002, 0x7205});
    reset_main();
    M.int_mask = 0x300;
    cpu68k_main_execute_until(1);
    EXPECT_EQ(M.pc, TEST_LEVEL6);
    EXPECT_EQ(fake_vdp_ack_count, 1);
    EXPECT_EQ(M.d[1], 0u);
    EXPECT_EQ(test_machine.peek32_main(M.a[7] + 2), TEST_START + 12);
    EXPECT_EQ(M.cycles, 112u + 378 + 112);
    EXPECT_EQ(M.late_irq_guard, 0u);
}

TEST_F(Cpu68kCore, LateLevelOutsideRunWaitsForNextRun)
{
    test_machine.poke_main(TEST_START, {0x4E72, 0x2300});  // a STOP that must not run now
    reset_main(1000);
    M.int_mask = 0x300;
    cpu68k_main_set_irq_level_late(6);
    EXPECT_EQ(M.int_level, 6u << 8);
    EXPECT_EQ(M.pc, TEST_START);
    EXPECT_EQ(M.cycles, 1000u);
    cpu68k_main_execute_until(1001);
    EXPECT_EQ(M.pc, TEST_LEVEL6);
}

TEST_F(Cpu68kCore, AddressErrorInExtraInstructionClearsLateGuard)
{
    test_machine.main_io_write = late_level6;
    test_machine.poke_main(TEST_START, {0x33C0, 0x00C0, 0x0000, 0x3080});  // ...; MOVE.W D0,(A0)
    reset_main();
    M.int_mask = 0x300;
    M.a[0] = 0x1001;
    cpu68k_main_execute_until(1);
    EXPECT_EQ(M.late_irq_guard, 0u);
    EXPECT_EQ(M.pc, TEST_ADDRESS_ERROR);
    EXPECT_EQ(M.stopped, 0u);
}

// ---------------------------------------------------------------- STOP
TEST_F(Cpu68kCore, StopWithPendingLevelAboveNewMaskTakesInterrupt)
{
    test_machine.poke_main(TEST_START, {0x4E72, 0x2000});
    reset_main();
    cpu68k_main_set_irq_level(6);
    cpu68k_main_execute_until(2000);
    EXPECT_EQ(M.stopped, 0u);
    EXPECT_EQ(M.pc, TEST_LEVEL6);
    EXPECT_EQ(test_machine.peek32_main(M.a[7] + 2), TEST_START + 4);
    EXPECT_GE(M.cycles, 2000u);
}

TEST_F(Cpu68kCore, StopStaysStoppedUntilStatusRegisterWrite)
{
    test_machine.poke_main(TEST_START, {0x4E72, 0x2700});
    reset_main();
    cpu68k_main_set_irq_level(6);
    cpu68k_main_execute_until(1000);
    EXPECT_EQ(M.stopped, CPU68K_STOP);
    EXPECT_EQ(M.cycles, 1000u);  // ends exactly at the target
    EXPECT_EQ(M.pc, TEST_START + 4);
    cpu68k_main_execute_until(1500);
    EXPECT_EQ(M.cycles, 1500u);
    EXPECT_EQ(M.pc, TEST_START + 4);
    EXPECT_EQ(fake_vdp_ack_count, 0);
    // Lowering the mask through the register interface takes the level.
    cpu68k_main_write_register(CPU68K_REG_SR, 0x2000);
    EXPECT_EQ(M.stopped, 0u);
    EXPECT_EQ(M.pc, TEST_LEVEL6);
    EXPECT_EQ(fake_vdp_ack_count, 1);
}

// A bus handler that halts the CPU (a lock-up) ends the run call: no further
// instruction runs, with or without a hook, and later run calls only move the counter.
TEST_F(Cpu68kCore, HaltFromInsideAnInstructionEndsTheRun)
{
    for (int hook = 0; hook < 2; hook++) {
        SCOPED_TRACE(hook ? "hook" : "no hook");
        test_machine.init();
        test_machine.main_io_write = [](uint32_t, uint32_t) { cpu68k_main_halt(); };
        test_machine.poke_main(TEST_START, {0x7201, 0x33C0, 0x00C0, 0x0000, 0x7205, 0x7207});
        reset_main();
        test_machine.record_hook(hook != 0);
        cpu68k_main_execute_until(2000);
        test_machine.record_hook(false);
        EXPECT_EQ(M.stopped, CPU68K_HALT);
        EXPECT_EQ(M.d[1], 1u);  // the MOVEQ after the write never ran
        EXPECT_EQ(M.pc, TEST_START + 8);
        EXPECT_EQ(M.cycles, 2000u + 16 * 7);  // the target, then the MOVE.W's own time
        cpu68k_main_execute_until(5000);
        EXPECT_EQ(M.cycles, 5000u);
        EXPECT_EQ(M.d[1], 1u);
    }
}

TEST_F(Cpu68kCore, StopInUserModeIsPrivilegeViolation)
{
    test_machine.poke32_main(32, 0x2800);
    test_machine.poke_main(0x2800, {0x60FE});
    test_machine.poke_main(TEST_START, {0x4E72, 0x2700});
    reset_main();
    cpu68k_main_write_register(CPU68K_REG_SR, 0x0000);
    cpu68k_main_execute_until(1);
    EXPECT_EQ(M.stopped, 0u);
    EXPECT_EQ(M.pc, 0x2800u);
    EXPECT_EQ(M.cycles, 238u);
    EXPECT_EQ(test_machine.peek32_main(M.a[7] + 2), TEST_START);
}

// ---------------------------------------------------------------- address errors
struct FaultCase {
    const char *name;
    std::initializer_list<uint16_t> code;
    uint16_t start_sr;
    uint32_t a0, d0;
    uint16_t status;  // status word of the frame
    uint32_t pushed_pc;
    uint16_t pushed_sr;
};

TEST_F(Cpu68kCore, AddressErrorFrames)
{
    const FaultCase cases[] = {
        // Flags of the moved value are set before the store faults.
        {"MOVE.W D0,(A0) write", {0x3080}, 0x2700, 0x1001, 0x8000, 0x05, TEST_START + 2, 0x2708},
        {"MOVE.W (A0),D1 read", {0x3210}, 0x2700, 0x1001, 0, 0x15, TEST_START + 2, 0x2700},
        {"MOVE.W D0,(abs).W past the extension", {0x31C0, 0x1001}, 0x2700, 0, 0, 0x05, TEST_START + 4, 0x2704},
        {"user mode function code", {0x3080}, 0x0000, 0x1001, 1, 0x01, TEST_START + 2, 0x0000},
        {"MOVE.L D0,-(A0) low word first", {0x2100}, 0x2700, 0x1005, 0, 0x05, TEST_START + 2, 0x2704},
    };
    for (const FaultCase &t : cases) {
        SCOPED_TRACE(t.name);
        test_machine.init();
        test_machine.poke_main(TEST_START, t.code);
        reset_main();
        cpu68k_main_write_register(CPU68K_REG_SR, t.start_sr);
        M.a[0] = t.a0;
        M.d[0] = t.d0;
        cpu68k_main_execute_until(1);
        EXPECT_EQ(M.pc, TEST_ADDRESS_ERROR);
        EXPECT_EQ(M.exception_busy, 1u);
        EXPECT_EQ(M.cycles, 350u);
        EXPECT_EQ(M.a[7], TEST_SSP - 14);
        uint32_t sp = M.a[7];
        EXPECT_EQ(test_machine.peek_main(sp), t.status);
        uint32_t fault = t.a0 == 0 ? 0x1001 : (t.code.begin()[0] == 0x2100 ? t.a0 - 4 + 2 : t.a0);
        EXPECT_EQ(test_machine.peek32_main(sp + 2), fault);
        EXPECT_EQ(test_machine.peek_main(sp + 6), t.code.begin()[0]);
        EXPECT_EQ(test_machine.peek_main(sp + 8), t.pushed_sr);
        EXPECT_EQ(test_machine.peek32_main(sp + 10), t.pushed_pc);
    }
}

TEST_F(Cpu68kCore, SecondAddressErrorBeforeRteHalts)
{
    // The handler faults again: double fault.
    test_machine.poke_main(TEST_START, {0x3080});
    test_machine.poke_main(TEST_ADDRESS_ERROR, {0x3080});
    reset_main();
    M.a[0] = 0x1001;
    cpu68k_main_execute_until(5000);
    EXPECT_EQ(M.stopped, 2u);
    EXPECT_EQ(M.cycles, 5000u);
    cpu68k_main_execute_until(6000);
    EXPECT_EQ(M.cycles, 6000u);
    EXPECT_EQ(M.stopped, 2u);
    // Only the reset releases the halt.
    cpu68k_main_reset();
    EXPECT_EQ(M.stopped, 0u);
}

TEST_F(Cpu68kCore, AddressErrorAfterRteIsOrdinary)
{
    // Two faulting MOVEs; the handler drops the group 0 words and returns.
    test_machine.poke_main(TEST_START, {0x3080, 0x3080, 0x60FE});
    test_machine.poke_main(TEST_ADDRESS_ERROR, {0x4FEF, 0x0008, 0x4E73});  // LEA 8(A7),A7; RTE
    reset_main();
    M.a[0] = 0x1001;
    cpu68k_main_execute_until(5000);
    EXPECT_EQ(M.stopped, 0u);
    EXPECT_EQ(M.exception_busy, 0u);
    EXPECT_EQ(M.pc, TEST_START + 4);
    EXPECT_EQ(M.a[7], TEST_SSP);
}

TEST_F(Cpu68kCore, OddStackDuringAddressErrorHalts)
{
    test_machine.poke_main(TEST_START, {0x3080});
    reset_main();
    M.a[0] = 0x1001;
    M.a[7] = 0x8001;
    cpu68k_main_execute_until(3000);
    EXPECT_EQ(M.stopped, 2u);
    EXPECT_EQ(M.cycles, 3000u);
}

TEST_F(Cpu68kCore, AddressCheckOffUsesEvenAddress)
{
    test_machine.poke_main(0x1000, {0x1234, 0x5678, 0x9ABC});
    test_machine.poke_main(TEST_START, {0x3210, 0x2428, 0x0000});  // MOVE.W (A0),D1; MOVE.L (0,A0),D2
    reset_main();
    M.address_error_check = 0;
    M.a[0] = 0x1001;
    cpu68k_main_execute_until(57);
    EXPECT_EQ(M.d[1] & 0xFFFF, 0x1234u);
    EXPECT_EQ(M.d[2], 0x12345678u);
}

// ---------------------------------------------------------------- sub abort and resume
struct AbortCase {
    const char *name;
    uint16_t opcode;
    uint32_t a0, a1;
    uint32_t a0_after_abort, a1_after_abort;  // registers when the instruction ended
};

TEST_F(Cpu68kCore, SubAbortAndResumeRestoreRegisters)
{
    const AbortCase cases[] = {
        {"MOVE.W (A0)+,-(A1) write waits", 0x3318, 0x1000, 0x80010, 0x1002, 0x8000E},
        {"MOVE.W (A1)+,D0 read waits", 0x3019, 0x1000, 0x80010, 0x1000, 0x80012},
        {"MOVE.W -(A1),(A0)+ read waits", 0x30E1, 0x1000, 0x80010, 0x1002, 0x8000E},
        {"CMPM.W (A0)+,(A1)+ second read waits", 0xB348, 0x1000, 0x80010, 0x1002, 0x80012},
    };
    for (const AbortCase &t : cases) {
        SCOPED_TRACE(t.name);
        test_machine.init();
        test_machine.poke_sub(TEST_START, {t.opcode, 0x60FE});
        test_machine.poke_sub(0x1000, {0x4444});
        test_machine.poke_sub(0x1000 - 2, {0x4444});
        test_machine.poke_sub(0x80010, {0x4444});
        test_machine.poke_sub(0x8000E, {0x4444});
        reset_sub();
        S.a[0] = t.a0;
        S.a[1] = t.a1;
        test_machine.sub_wait = true;
        cpu68k_sub_execute_until(1000);
        EXPECT_EQ(S.stopped, 4u);
        EXPECT_EQ(S.cycles, 1000u);
        EXPECT_EQ(S.a[0], t.a0_after_abort);
        EXPECT_EQ(S.a[1], t.a1_after_abort);
        // A second abort keeps the first snapshot; a run moves only the counter.
        cpu68k_sub_abort_instruction(0x80010, 0);
        cpu68k_sub_execute_until(2000);
        EXPECT_EQ(S.cycles, 2000u);
        EXPECT_EQ(S.pc, TEST_START + 2);
        cpu68k_sub_resume_instruction();
        EXPECT_EQ(S.stopped, 0u);
        EXPECT_EQ(S.pc, TEST_START);
        EXPECT_EQ(S.a[0], t.a0);
        EXPECT_EQ(S.a[1], t.a1);
        // Run again with the area free: the instruction completes normally.
        test_machine.sub_wait = false;
        cpu68k_sub_execute_until(2001);
        EXPECT_EQ(S.a[0], t.a0_after_abort);
        EXPECT_EQ(S.a[1], t.a1_after_abort);
        EXPECT_EQ(S.pc, TEST_START + 2);
    }
}

TEST_F(Cpu68kCore, SubResetClearsAbortWithoutRestoring)
{
    test_machine.poke_sub(TEST_START, {0x3318});
    reset_sub();
    S.a[0] = 0x1000;
    S.a[1] = 0x80010;
    test_machine.sub_wait = true;
    cpu68k_sub_execute_until(100);
    ASSERT_EQ(S.stopped, 4u);
    cpu68k_sub_reset();
    EXPECT_EQ(S.stopped, 0u);
    EXPECT_EQ(S.a[0], 0x1002u);
    EXPECT_EQ(S.pc, TEST_START);
    cpu68k_sub_resume_instruction();  // nothing to resume
    EXPECT_EQ(S.a[0], 0x1002u);
}

TEST_F(Cpu68kCore, SubAbortOutsideRunIsIgnored)
{
    reset_sub(300);
    cpu68k_sub_abort_instruction(0x80000, 0);
    EXPECT_EQ(S.stopped, 0u);
    EXPECT_EQ(S.cycles, 300u);
}

TEST_F(Cpu68kCore, SubHaltAndRelease)
{
    test_machine.poke_sub(TEST_START, {0x7205, 0x60FE});
    reset_sub();
    cpu68k_sub_halt();
    cpu68k_sub_execute_until(500);
    EXPECT_EQ(S.cycles, 500u);
    EXPECT_EQ(S.pc, TEST_START);
    cpu68k_sub_unhalt();
    cpu68k_sub_execute_until(600);
    EXPECT_EQ(S.d[1], 5u);
}

// ---------------------------------------------------------------- MOVEM
struct MovemCase {
    const char *name;
    std::initializer_list<uint16_t> code;
    uint32_t a0, a7;
    std::vector<HookReport> reports;
};

TEST_F(Cpu68kCore, MovemBusOrder)
{
    const uint32_t d0 = 0x11112222, d1 = 0x33334444;
    const MovemCase cases[] = {
        {"MOVEM.L D0/D1,-(A7): low words first, downwards",
         {0x48E7, 0xC000},
         0,
         0xFF0000,
         {{4, 2, 0xFEFFFE, 0x4444}, {4, 2, 0xFEFFFC, 0x3333}, {4, 2, 0xFEFFFA, 0x2222}, {4, 2, 0xFEFFF8, 0x1111}}},
        {"MOVEM.L D0/D1,(A0): one long report each",
         {0x48D0, 0x0003},
         0x2000,
         TEST_SSP,
         {{4, 4, 0x2000, d0}, {4, 4, 0x2004, d1}}},
        {"MOVEM.W D0/D1,-(A0)", {0x48A0, 0xC000}, 0x2000, TEST_SSP, {{4, 2, 0x1FFE, 0x4444}, {4, 2, 0x1FFC, 0x2222}}},
        {"MOVEM.W (A0)+,D0/A0 then one extra read",
         {0x4C98, 0x0101},
         0x1000,
         TEST_SSP,
         {{2, 2, 0x1000, 0x8001}, {2, 2, 0x1002, 0x7FFE}, {2, 2, 0x1004, 0x0000}}},
        {"MOVEM.L (A0),D0 one long report and the extra read",
         {0x4CD0, 0x0001},
         0x1000,
         TEST_SSP,
         {{2, 4, 0x1000, 0x80017FFE}, {2, 2, 0x1004, 0x0000}}},
        {"MOVEM.W (d16,PC),D0-D1 reads program space", {0x4CBA, 0x0003, 0x0BFC}, 0, TEST_SSP, {{2, 2, 0x1004, 0x0000}}},
        {"MOVEM.W (A0)+ with an empty mask", {0x4C98, 0x0000}, 0x1000, TEST_SSP, {{2, 2, 0x1000, 0x8001}}},
    };
    for (const MovemCase &t : cases) {
        SCOPED_TRACE(t.name);
        test_machine.init();
        test_machine.poke_main(TEST_START, t.code);
        test_machine.poke_main(0x1000, {0x8001, 0x7FFE});
        reset_main();
        M.d[0] = d0;
        M.d[1] = d1;
        M.a[0] = t.a0;
        M.a[7] = t.a7;
        test_machine.record_hook(true);
        cpu68k_main_execute_until(1);
        test_machine.record_hook(false);
        EXPECT_EQ(test_machine.data_reports(), t.reports);
    }
}

TEST_F(Cpu68kCore, MovemRegisterResults)
{
    test_machine.poke_main(0x1000, {0x8001, 0x7FFE});
    // MOVEM.W (A0)+,D0/A0: both sign-extended, then A0 is the final address.
    test_machine.poke_main(TEST_START, {0x4C98, 0x0101});
    reset_main();
    M.a[0] = 0x1000;
    M.d[0] = 0x12345678;
    cpu68k_main_execute_until(1);
    EXPECT_EQ(M.d[0], 0xFFFF8001u);
    EXPECT_EQ(M.a[0], 0x1004u);

    // MOVEM.L A0,-(A0) stores A0's starting value and lowers A0 once.
    test_machine.init();
    test_machine.poke_main(TEST_START, {0x48E0, 0x0080});
    reset_main();
    M.a[0] = 0x2000;
    cpu68k_main_execute_until(1);
    EXPECT_EQ(M.a[0], 0x1FFCu);
    EXPECT_EQ(test_machine.peek32_main(0x1FFC), 0x2000u);

    // An empty mask leaves An alone in the (An)+ and -(An) modes.
    test_machine.init();
    test_machine.poke_main(TEST_START, {0x4C98, 0x0000, 0x48A0, 0x0000});
    reset_main();
    M.a[0] = 0x1000;
    cpu68k_main_execute_until(2);
    EXPECT_EQ(M.a[0], 0x1000u);
}

// With no debugger listening, MOVEM moves the registers straight into or out of a RAM
// bank; the memory, the registers and the time must be those of the word-by-word walk
// that runs while the hook listens, also at a bank edge, over a bank with handlers and
// at an odd address.
TEST_F(Cpu68kCore, MovemDirectAsTheAccesses)
{
    struct Case {
        const char *name;
        uint16_t opcode, mask;
        uint32_t a0;
    };
    const Case cases[] = {
        {"MOVEM.L all,-(A0)", 0x48E0, 0xFFFF, 0x2040},
        {"MOVEM.W D0-D3/A5,-(A0)", 0x48A0, 0xF004, 0x2040},
        {"MOVEM.L D0-D7/A1-A6,(A0)", 0x48D0, 0x7EFF, 0x2000},
        {"MOVEM.W D1/D3/A2,(A0)", 0x4890, 0x040A, 0x2000},
        {"MOVEM.L (A0)+,D0-D7/A1-A6", 0x4CD8, 0x7EFF, 0x2000},
        {"MOVEM.W (A0)+,D0-D3/A4", 0x4C98, 0x100F, 0x2000},
        {"MOVEM.L (A0),D1/A3", 0x4CD0, 0x0802, 0x2000},
        {"MOVEM.L D0-D7,-(A0) across a bank edge", 0x48E0, 0xFF00, 0x10010},
        {"MOVEM.L (A0)+,D0-D7 across a bank edge", 0x4CD8, 0x00FF, 0xFFF0},
        {"MOVEM.W (A0)+,D0-D3 from the handler bank", 0x4C98, 0x000F, 0xC00000},
        {"MOVEM.L D0-D3,(A0) at an odd address", 0x48D0, 0x000F, 0x2001},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        std::vector<uint16_t> ram[2];
        uint32_t regs[2][16], cycles[2];
        for (int hook = 0; hook < 2; hook++) {
            test_machine.init();
            test_machine.poke_main(TEST_START, {t.opcode, t.mask});
            for (uint32_t i = 0; i < 0x40; i += 2) {
                test_machine.poke_main(0x2000 + i, {(uint16_t)(0x8001 + 0x1111 * i)});
                test_machine.poke_main(0xFFF0 + i, {(uint16_t)(0x7F00 + i)});
            }
            reset_main();
            M.address_error_check = 0;
            for (int r = 0; r < 8; r++) {
                M.d[r] = 0x10203040u * (uint32_t)(r + 1);
                if (r < 7) M.a[r] = 0xA0B0C0D0u + 0x01010101u * (uint32_t)r;
            }
            M.a[0] = t.a0;
            test_machine.record_hook(hook != 0);
            cpu68k_main_execute_until(1);
            test_machine.record_hook(false);
            ram[hook] = test_machine.main_ram;
            for (int r = 0; r < 8; r++) {
                regs[hook][r] = M.d[r];
                regs[hook][8 + r] = M.a[r];
            }
            cycles[hook] = M.cycles;
        }
        EXPECT_TRUE(ram[0] == ram[1]);
        for (int r = 0; r < 16; r++) EXPECT_EQ(regs[0][r], regs[1][r]) << "register " << r;
        EXPECT_EQ(cycles[0], cycles[1]);
    }
}

struct MovemTimeCase {
    const char *name;
    uint16_t opcode;
    uint32_t table;
    uint32_t extra;
    bool pushes_refresh;
};

TEST_F(Cpu68kCore, MovemTimeAndRefreshPush)
{
    const MovemTimeCase cases[] = {
        {"MOVEM.L (A0),all", 0x4CD0, 12 * 7, 896, true},
        {"MOVEM.W (A0),all", 0x4C90, 12 * 7, 448, false},
        {"MOVEM.L all,(A0)", 0x48D0, 8 * 7, 896, true},
    };
    for (const MovemTimeCase &t : cases) {
        SCOPED_TRACE(t.name);
        test_machine.init();
        test_machine.poke_main(TEST_START, {t.opcode, 0xFFFF});
        reset_main();
        M.a[0] = 0x4000;
        M.refresh_deadline = 500;
        cpu68k_main_execute_until(1);
        EXPECT_EQ(M.cycles, t.table + t.extra);
        EXPECT_EQ(M.refresh_deadline, t.pushes_refresh ? 1396u : 500u);
    }
}

// ---------------------------------------------------------------- timing conventions
struct RatioCase {
    uint32_t ratio;
    uint32_t cost;
};

TEST_F(Cpu68kCore, SpeedRatioScalesTableAndExtraCycles)
{
    // BEQ.S not taken: table 70, extra -14, each scaled on its own (floor).
    const RatioCase cases[] = {{0x100000, 56}, {0x80000, 28}, {0xC0000, 52 - 11}, {0x200000, 112}};
    for (const RatioCase &t : cases) {
        SCOPED_TRACE(t.ratio);
        test_machine.init();
        test_machine.poke_main(TEST_START, {0x6702});
        reset_main();
        cpu68k_main_write_register(CPU68K_REG_SR, 0x2700);  // Z clear
        M.speed_ratio = t.ratio;
        cpu68k_main_execute_until(1);
        EXPECT_EQ(M.cycles, t.cost);
        EXPECT_EQ(M.pc, TEST_START + 2);
    }
}

TEST_F(Cpu68kCore, RefreshStallEvery896Clocks)
{
    test_machine.poke_main(TEST_START, {0x4E71, 0x4E71, 0x4E71});
    reset_main();
    M.refresh_deadline = 28;
    cpu68k_main_execute_until(1);  // before the deadline
    EXPECT_EQ(M.cycles, 28u);
    cpu68k_main_execute_until(29);  // at the deadline: a 14-clock stall
    EXPECT_EQ(M.cycles, 28u + 14 + 28);
    EXPECT_EQ(M.refresh_deadline, 28u + 896);
}

// A run call over many instructions: the stalls fall at the first instruction that
// starts at or after each deadline, whether or not a hook listens (the loop without a
// hook looks at the deadline only when the counter reaches it), also when a MOVEM.L
// pushes the deadline, the counter already stands past it, or the speed ratio scales
// the table cycles.
struct LongRunCase {
    const char *name;
    uint32_t deadline;
    uint32_t target;
    uint32_t ratio;
};

TEST_F(Cpu68kCore, RefreshStallsInLongRunsAsInTheHookedLoop)
{
    const LongRunCase cases[] = {
        {"one deadline inside", 100, 400, 0x100000},
        {"deadline at the target", 400, 400, 0x100000},
        {"deadline past the target", 5000, 400, 0x100000},
        {"deadline already passed", 0xFFFFFF00u, 3000, 0x100000},
        {"many deadlines, MOVEM.L pushes one", 700, 9000, 0x100000},
        {"many deadlines at half speed", 700, 9000, 0x80000},
    };
    // 24 NOPs, MOVEM.L (A0),D0-D7/A1-A6 (98 + 896 clocks with refresh push), BRA to start.
    std::vector<uint16_t> code(24, 0x4E71);
    code.insert(code.end(), {0x4CD0, 0x7EFF, 0x60CA});
    auto load = [&code] {
        test_machine.init();
        for (size_t i = 0; i < code.size(); i++) test_machine.poke_main(TEST_START + 2 * (uint32_t)i, {code[i]});
    };
    for (const LongRunCase &t : cases) {
        SCOPED_TRACE(t.name);
        uint32_t cycles[2], deadline[2], pc[2];
        for (int hook = 0; hook < 2; hook++) {
            load();
            reset_main();
            M.a[0] = 0x4000;
            M.refresh_deadline = t.deadline;
            M.speed_ratio = t.ratio;
            test_machine.record_hook(hook != 0);
            cpu68k_main_execute_until(t.target / 3);
            cpu68k_main_execute_until(t.target);
            test_machine.record_hook(false);
            cycles[hook] = M.cycles;
            deadline[hook] = M.refresh_deadline;
            pc[hook] = M.pc;
        }
        EXPECT_EQ(cycles[0], cycles[1]);
        EXPECT_EQ(deadline[0], deadline[1]);
        EXPECT_EQ(pc[0], pc[1]);
    }
    // The first case worked out: NOPs start at 0, 28, 56, 84 and 112, where the stall
    // comes; the counter then runs 126, 154, ... to 406.
    load();
    reset_main();
    M.refresh_deadline = 100;
    cpu68k_main_execute_until(400);
    EXPECT_EQ(M.cycles, 406u);
    EXPECT_EQ(M.refresh_deadline, 112u + 896);
}

TEST_F(Cpu68kCore, OddBranchTargetFetchesEvenWordAndKeepsPcOdd)
{
    test_machine.poke_main(TEST_START, {0x60FF});  // BRA.S to pc - 1
    reset_main();
    cpu68k_main_execute_until(1);
    EXPECT_EQ(M.pc, TEST_START + 1);
    // The next opcode comes from the even word below (the same BRA), branching from
    // the odd pc + 2 to TEST_START + 2; no address error.
    cpu68k_main_execute_until(71);
    EXPECT_EQ(M.pc, TEST_START + 2);
    EXPECT_EQ(M.exception_busy, 0u);
    EXPECT_EQ(M.cycles, 140u);
}

TEST_F(Cpu68kCore, UnassignedAndLineOpcodesReachTheirVectors)
{
    struct Case {
        uint16_t opcode;
        uint32_t vector;
    };
    const Case cases[] = {{0x4AFC, 4}, {0x4AFA, 4}, {0xA123, 10}, {0xF000, 11}, {0xFFFF, 11}, {0x4E7B, 4}};
    for (const Case &t : cases) {
        SCOPED_TRACE(t.opcode);
        test_machine.init();
        test_machine.poke32_main(t.vector * 4, 0x2C00);
        test_machine.poke_main(0x2C00, {0x60FE});
        test_machine.poke_main(TEST_START, {t.opcode});
        reset_main();
        cpu68k_main_execute_until(1);
        EXPECT_EQ(M.pc, 0x2C00u);
        EXPECT_EQ(M.cycles, 238u);
        EXPECT_EQ(test_machine.peek32_main(M.a[7] + 2), TEST_START);
        EXPECT_EQ(M.exception_in_bit, t.vector == 4 ? 8u : 0u);
    }
}

// ---------------------------------------------------------------- register interface
TEST_F(Cpu68kCore, RegisterInterfaceMasksAndPlacesValues)
{
    reset_main();
    cpu68k_main_write_register(CPU68K_REG_IR, 0x12345678);
    EXPECT_EQ(cpu68k_main_read_register(CPU68K_REG_IR), 0x5678u);
    cpu68k_sub_write_register(CPU68K_REG_SUB_IR, 0xABCDEF);
    EXPECT_EQ(cpu68k_sub_read_register(CPU68K_REG_SUB_IR), 0xCDEFu);
    cpu68k_main_write_register(CPU68K_REG_SR, 0xFFFF);
    EXPECT_EQ(cpu68k_main_read_register(CPU68K_REG_SR), 0xA71Fu);
    cpu68k_main_write_register(99, 5);
    EXPECT_EQ(cpu68k_main_read_register(99), 0u);
    EXPECT_EQ(cpu68k_main_read_register(-1), 0u);

    // Supervisor: 19 is usp, 20 is A7. User: 19 is A7, 20 is isp.
    cpu68k_main_write_register(CPU68K_REG_SR, 0x2700);
    cpu68k_main_write_register(CPU68K_REG_USP, 0x5000);
    cpu68k_main_write_register(CPU68K_REG_SSP, 0x6000);
    EXPECT_EQ(M.a[7], 0x6000u);
    cpu68k_main_write_register(CPU68K_REG_SR, 0x0000);
    EXPECT_EQ(M.a[7], 0x5000u);
    EXPECT_EQ(cpu68k_main_read_register(CPU68K_REG_A7), 0x5000u);
    EXPECT_EQ(cpu68k_main_read_register(CPU68K_REG_USP), 0x5000u);
    EXPECT_EQ(cpu68k_main_read_register(CPU68K_REG_SSP), 0x6000u);
    cpu68k_main_write_register(CPU68K_REG_SSP, 0x7000);
    EXPECT_EQ(M.isp, 0x7000u);
}

TEST_F(Cpu68kCore, RegisterLoadDoesNotReuseStalePrefetch)
{
    // A state load puts pc where the prefetch address already points; the word there
    // changed since it was prefetched.
    test_machine.poke_main(0x1000, {0x7205});  // MOVEQ #5,D1
    reset_main();
    cpu68k_main_write_register(CPU68K_REG_PREFETCH_ADDR, 0x1000);
    test_machine.poke_main(0x1000, {0x7407});  // MOVEQ #7,D2 (written behind the core)
    cpu68k_main_write_register(CPU68K_REG_PC, 0x1000);
    EXPECT_EQ(cpu68k_main_read_register(CPU68K_REG_PREFETCH_WORD), 0x7407u);
    cpu68k_main_execute_until(1);
    EXPECT_EQ(M.d[2], 7u);
    EXPECT_EQ(M.d[1], 0u);
}

TEST_F(Cpu68kCore, RegisterInterfaceStatusWriteWithOddStackDoesNotEscape)
{
    // A pending level taken by an SR write outside a run, with an odd supervisor stack:
    // the fault is caught and the CPU halts instead of leaving the call.
    reset_main();
    cpu68k_main_write_register(CPU68K_REG_SR, 0x0700);  // user mode, mask 7
    M.isp = 0x8001;
    cpu68k_main_set_irq_level(6);
    uint32_t cycles = M.cycles;
    cpu68k_main_write_register(CPU68K_REG_SR, 0x2000);
    EXPECT_EQ(M.stopped, 2u);
    EXPECT_EQ(M.cycles, cycles);
    EXPECT_EQ(M.trap_armed, 0u);
}

}  // namespace
