// 68000 core: bus layout, data movement and program control on small programs.
#include <map>
#include <gtest/gtest.h>

#include "cpu68k.h"
#include "cpu68k_fakes.h"
#include "cpu68k_test_machine.h"

namespace test_cpu68k_move {

namespace {

Cpu68kState &M = cpu68k_main_state;

// One instruction (or a few) run from TEST_START in supervisor mode, mask 7, flags
// clear, A7 = TEST_SSP, with the hook recording.
struct ProgramCase {
    const char *name;
    std::initializer_list<uint16_t> code;
    void (*setup)(void);
    void (*check)(void);
    uint32_t target;  // run target in master clocks (1: one instruction)
};

void run_case(const ProgramCase &t)
{
    SCOPED_TRACE(t.name);
    test_machine.init();
    test_machine.poke_main(TEST_START, t.code);
    cpu68k_main_reset();
    M.cycles = 0;
    M.refresh_deadline = 0x7FFFFFFF;
    cpu68k_main_write_register(CPU68K_REG_SR, 0x2700);
    if (t.setup) t.setup();
    test_machine.record_hook(true);
    cpu68k_main_execute_until(t.target ? t.target : 1);
    test_machine.record_hook(false);
    t.check();
}

std::vector<HookReport> writes()
{
    std::vector<HookReport> out;
    for (const HookReport &r : test_machine.reports)
        if (r.kind == CPU_DEBUG_WRITE) out.push_back(r);
    return out;
}
std::vector<HookReport> reads()
{
    std::vector<HookReport> out;
    for (const HookReport &r : test_machine.reports)
        if (r.kind == CPU_DEBUG_READ) out.push_back(r);
    return out;
}
uint32_t sr() { return cpu68k_main_read_register(CPU68K_REG_SR); }

TEST(Cpu68kBus, MapLayoutAndBankBoundaries)
{
    const ProgramCase cases[] = {
        {"long read across banks takes the low word from the next bank's handler",
         {0x2039, 0x00BF, 0xFFFE},  // MOVE.L (0xBFFFFE).L,D0
         [] { test_machine.poke_main(0xBFFFFE, {0x1234}); },
         [] {
             EXPECT_EQ(M.d[0], 0x1234BEEFu);
             EXPECT_EQ(test_machine.io_reads, 1);
         },
         0},
        {"long read at 0xFFFFFE wraps to bank 0",
         {0x2039, 0x00FF, 0xFFFE},
         [] { test_machine.poke_main(0xFFFFFE, {0xABCD}); },
         [] { EXPECT_EQ(M.d[0], 0xABCD0000u | (TEST_SSP >> 16)); },
         0},
        {"bits 31-24 are ignored but reported",
         {0x3010},  // MOVE.W (A0),D0
         [] {
             M.a[0] = 0x12001000;
             test_machine.poke_main(0x1000, {0x5A5A});
         },
         [] {
             EXPECT_EQ(M.d[0] & 0xFFFF, 0x5A5Au);
             ASSERT_EQ(reads().size(), 1u);
             EXPECT_EQ(reads()[0].address, 0x12001000u);
         },
         0},
        {"byte at an even address is the high half of the host word",
         {0x1080},  // MOVE.B D0,(A0)
         [] {
             M.a[0] = 0x1000;
             M.d[0] = 0xC3;
         },
         [] { EXPECT_EQ(test_machine.peek_main(0x1000), 0xC300); },
         0},
        {"PC-relative operand read from base past the handler",
         {0x303A, 0x0BFE},  // MOVE.W (d16,PC),D0
         [] {
             // The operand lies in the I/O bank: patch the displacement to reach it.
             test_machine.poke_main(TEST_START + 2, {0x0000});
             M.pc = 0xC00000;
             test_machine.poke_main(0xC00000, {0x303A, 0x0010});
             test_machine.poke_main(0xC00012, {0x7777});
         },
         [] {
             EXPECT_EQ(M.d[0] & 0xFFFF, 0x7777u);
             EXPECT_EQ(test_machine.io_reads, 0);
             EXPECT_TRUE(reads().empty());
         },
         0},
    };
    for (const ProgramCase &t : cases) run_case(t);
}

TEST(Cpu68kBus, ExecuteReportOnlyOnMain)
{
    test_machine.init();
    test_machine.poke_main(TEST_START, {0x4E71, 0x4E71});
    test_machine.poke_sub(TEST_START, {0x4E71, 0x4E71});
    cpu68k_main_reset();
    cpu68k_sub_reset();
    M.cycles = 0;
    M.refresh_deadline = 0x7FFFFFFF;
    cpu68k_sub_state.cycles = 0;
    test_machine.record_hook(true);
    cpu68k_sub_execute_until(20);
    EXPECT_TRUE(test_machine.reports.empty());
    cpu68k_main_execute_until(29);
    test_machine.record_hook(false);
    const std::vector<HookReport> want = {{1, 0, TEST_START, 0}, {1, 0, TEST_START + 2, 0}};
    EXPECT_EQ(test_machine.reports, want);
}

TEST(Cpu68kMove, OperandOrderAndReports)
{
    const ProgramCase cases[] = {
        {"MOVE.W (A0)+,(A0)+",
         {0x30D8},
         [] {
             M.a[0] = 0x1000;
             test_machine.poke_main(0x1000, {0x4321});
         },
         [] {
             EXPECT_EQ(M.a[0], 0x1004u);
             EXPECT_EQ(test_machine.peek_main(0x1002), 0x4321);
         },
         0},
        {"MOVE.B (A0)+,(0,A1,A0.L) indexes with the new A0",
         {0x1398, 0x8800},
         [] {
             M.a[0] = 0x1000;
             M.a[1] = 0x2000;
             test_machine.poke_main(0x1000, {0x9900});
         },
         [] { EXPECT_EQ(test_machine.peek_main(0x3000) & 0xFF, 0x99); },
         0},  // 0x2000 + 0x1001
        {"MOVE.B (A7)+ steps the stack by 2",
         {0x101F},
         [] { test_machine.poke_main(TEST_SSP, {0x8100}); },
         [] {
             EXPECT_EQ(M.a[7], TEST_SSP + 2);
             EXPECT_EQ(M.d[0] & 0xFF, 0x81u);
         },
         0},
        {"MOVE.L D0,-(A0): two word writes, low first",
         {0x2100},
         [] {
             M.a[0] = 0x1000;
             M.d[0] = 0xAAAABBBB;
         },
         [] {
             EXPECT_EQ(M.a[0], 0xFFCu);
             const std::vector<HookReport> want = {{4, 2, 0xFFE, 0xBBBB}, {4, 2, 0xFFC, 0xAAAA}};
             EXPECT_EQ(writes(), want);
         },
         0},
        {"MOVE.L D0,(A0): one long report",
         {0x2080},
         [] {
             M.a[0] = 0x1000;
             M.d[0] = 0xAAAABBBB;
         },
         [] {
             const std::vector<HookReport> want = {{4, 4, 0x1000, 0xAAAABBBB}};
             EXPECT_EQ(writes(), want);
             EXPECT_EQ(test_machine.peek32_main(0x1000), 0xAAAABBBBu);
         },
         0},
        {"MOVE.L A0,-(A0) stores the old A0",
         {0x2108},
         [] { M.a[0] = 0x1000; },
         [] { EXPECT_EQ(test_machine.peek32_main(0xFFC), 0x1000u); },
         0},
        {"MOVEA.W #$8000,A0 sign-extends, flags kept",
         {0x307C, 0x8000},
         [] { cpu68k_main_write_register(CPU68K_REG_SR, 0x271F); },
         [] {
             EXPECT_EQ(M.a[0], 0xFFFF8000u);
             EXPECT_EQ(sr(), 0x271Fu);
         },
         0},
        {"MOVEQ #-1 sets N, keeps X",
         {0x70FF},
         [] { cpu68k_main_write_register(CPU68K_REG_SR, 0x2717); },
         [] {
             EXPECT_EQ(M.d[0], 0xFFFFFFFFu);
             EXPECT_EQ(sr(), 0x2718u);
         },
         0},
    };
    for (const ProgramCase &t : cases) run_case(t);
}

TEST(Cpu68kMove, WritesWithoutReads)
{
    const ProgramCase cases[] = {
        {"CLR.W to a handler bank: one write, no read",
         {0x4279, 0x00C0, 0x0010},
         nullptr,
         [] {
             EXPECT_EQ(test_machine.io_reads, 0);
             const std::vector<HookReport> want = {{4, 2, 0xC00010, 0}};
             EXPECT_EQ(test_machine.data_reports(), want);
             EXPECT_EQ(sr() & 0x1F, 0x04u);
         },
         0},
        {"MOVE from SR to a handler bank: one write, no read",
         {0x40F9, 0x00C0, 0x0010},
         nullptr,
         [] {
             EXPECT_EQ(test_machine.io_reads, 0);
             const std::vector<HookReport> want = {{4, 2, 0xC00010, 0x2700}};
             EXPECT_EQ(test_machine.data_reports(), want);
         },
         0},
        {"CLR.L -(A0) is one long write",
         {0x42A0},
         [] { M.a[0] = 0x1000; },
         [] {
             const std::vector<HookReport> want = {{4, 4, 0xFFC, 0}};
             EXPECT_EQ(writes(), want);
         },
         0},
        {"CLR.W to an odd address keeps the flags",
         {0x4250},
         [] {
             M.a[0] = 0x1001;
             cpu68k_main_write_register(CPU68K_REG_SR, 0x270B);
         },
         [] {
             EXPECT_EQ(M.pc, TEST_ADDRESS_ERROR);
             EXPECT_EQ(test_machine.peek_main(M.a[7] + 8), 0x270B);
         },
         0},
        {"SNE to a handler bank: one byte write",
         {0x56F9, 0x00C0, 0x0011},
         nullptr,
         [] {
             const std::vector<HookReport> want = {{4, 1, 0xC00011, 0xFF}};
             EXPECT_EQ(test_machine.data_reports(), want);
         },
         0},
    };
    for (const ProgramCase &t : cases) run_case(t);
}

TEST(Cpu68kMove, StatusRegisterMoves)
{
    const ProgramCase cases[] = {
        {"MOVE -(A0),SR in user mode: privilege, A0 untouched",
         {0x46E0},
         [] {
             test_machine.poke32_main(32, 0x2800);
             M.a[0] = 0x1000;
             cpu68k_main_write_register(CPU68K_REG_SR, 0x0000);
         },
         [] {
             EXPECT_EQ(M.pc, 0x2800u);
             EXPECT_EQ(M.a[0], 0x1000u);
             EXPECT_EQ(test_machine.peek32_main(M.a[7] + 2), TEST_START);
             // Only the vector is read.
             const std::vector<HookReport> want = {{2, 4, 32, 0x2800}};
             EXPECT_EQ(reads(), want);
         },
         0},
        {"MOVE from SR works in user mode",
         {0x40C0},
         [] {
             cpu68k_main_write_register(CPU68K_REG_SR, 0x0015);
             M.d[0] = 0xFFFF0000;
         },
         [] { EXPECT_EQ(M.d[0], 0xFFFF0015u); },
         0},
        {"MOVE to CCR takes no interrupt",
         {0x44FC, 0x001F},
         [] {
             cpu68k_main_write_register(CPU68K_REG_SR, 0x2000);
             cpu68k_main_set_irq_level(0);
             M.int_mask = 0x700;
             cpu68k_main_set_irq_level(6);
         },
         [] {
             EXPECT_EQ(M.pc, TEST_START + 4);
             EXPECT_EQ(sr(), 0x271Fu);
             EXPECT_EQ(fake_vdp_ack_count, 0);
         },
         0},
        {"MOVE USP in user mode is privileged",
         {0x4E68},
         [] {
             test_machine.poke32_main(32, 0x2800);
             cpu68k_main_write_register(CPU68K_REG_SR, 0x0000);
         },
         [] { EXPECT_EQ(M.pc, 0x2800u); },
         0},
    };
    for (const ProgramCase &t : cases) run_case(t);
}

TEST(Cpu68kMove, RegisterShufflesAndFrames)
{
    const ProgramCase cases[] = {
        {"EXG D0,A0 swaps all bits, no flags",
         {0xC188},
         [] {
             M.d[0] = 0x11112222;
             M.a[0] = 0x80000000;
         },
         [] {
             EXPECT_EQ(M.d[0], 0x80000000u);
             EXPECT_EQ(M.a[0], 0x11112222u);
             EXPECT_EQ(sr(), 0x2700u);
         },
         0},
        {"EXT.W keeps the high word",
         {0x4880},
         [] { M.d[0] = 0x12345680; },
         [] {
             EXPECT_EQ(M.d[0], 0x1234FF80u);
             EXPECT_EQ(sr(), 0x2708u);
         },
         0},
        {"SWAP sets flags on 32 bits",
         {0x4840},
         [] { M.d[0] = 0x00008000; },
         [] {
             EXPECT_EQ(M.d[0], 0x80000000u);
             EXPECT_EQ(sr(), 0x2708u);
         },
         0},
        {"LINK A6 then UNLK A6",
         {0x4E56, 0xFFF8, 0x4E5E},
         [] { M.a[6] = 0xCAFE0000; },
         [] {
             EXPECT_EQ(M.a[6], 0xCAFE0000u);
             EXPECT_EQ(M.a[7], TEST_SSP);
             EXPECT_EQ(test_machine.peek32_main(TEST_SSP - 4), 0xCAFE0000u);
         },
         16 * 7 + 1},
        {"LINK A6 frame",
         {0x4E56, 0xFFF8},
         [] { M.a[6] = 0xCAFE0000; },
         [] {
             EXPECT_EQ(M.a[6], TEST_SSP - 4);
             EXPECT_EQ(M.a[7], TEST_SSP - 12);
         },
         0},
        {"LINK A7 stores the lowered A7",
         {0x4E57, 0xFFF8},
         nullptr,
         [] {
             EXPECT_EQ(test_machine.peek32_main(TEST_SSP - 4), TEST_SSP - 4);
             EXPECT_EQ(M.a[7], TEST_SSP - 12);
         },
         0},
        {"PEA (8,A7) pushes A7 + 8 from before the push",
         {0x486F, 0x0008},
         nullptr,
         [] { EXPECT_EQ(test_machine.peek32_main(TEST_SSP - 4), TEST_SSP + 8); },
         0},
        {"MOVEP.L D0,(1,A0) writes odd bytes, high first",
         {0x01C8, 0x0001},
         [] {
             M.a[0] = 0x1000;
             M.d[0] = 0x11223344;
         },
         [] {
             const std::vector<HookReport> want = {
                 {4, 1, 0x1001, 0x11}, {4, 1, 0x1003, 0x22}, {4, 1, 0x1005, 0x33}, {4, 1, 0x1007, 0x44}};
             EXPECT_EQ(writes(), want);
             EXPECT_EQ(M.pc, TEST_START + 4);
         },
         0},
        {"MOVEP.W (0,A0),D0 keeps the high word",
         {0x0108, 0x0000},
         [] {
             M.a[0] = 0x1000;
             M.d[0] = 0xFFFFFFFF;
             test_machine.poke_main(0x1000, {0xAB00, 0xCD00});
         },
         [] { EXPECT_EQ(M.d[0], 0xFFFFABCDu); },
         0},
    };
    for (const ProgramCase &t : cases) run_case(t);
}

TEST(Cpu68kControl, BranchesAndReturns)
{
    const ProgramCase cases[] = {
        {"BSR.S pushes the address after the opcode",
         {0x6106},
         nullptr,
         [] {
             EXPECT_EQ(test_machine.peek32_main(M.a[7]), TEST_START + 2);
             EXPECT_EQ(M.pc, TEST_START + 8);
             EXPECT_EQ(M.cycles, 126u);
         },
         0},
        {"BSR.W pushes the address after the displacement",
         {0x6100, 0x0010},
         nullptr,
         [] {
             EXPECT_EQ(test_machine.peek32_main(M.a[7]), TEST_START + 4);
             EXPECT_EQ(M.pc, TEST_START + 0x12);
         },
         0},
        {"Bcc.W not taken skips the displacement, 12 clocks",
         {0x6700, 0x0010},
         nullptr,
         [] {
             EXPECT_EQ(M.pc, TEST_START + 4);
             EXPECT_EQ(M.cycles, 84u);
         },
         0},
        {"DBF falls through at 0: 14 clocks",
         {0x51C8, 0x0010},
         [] { M.d[0] = 0x12340000; },
         [] {
             EXPECT_EQ(M.d[0], 0x1234FFFFu);
             EXPECT_EQ(M.cycles, 98u);
             EXPECT_EQ(M.pc, TEST_START + 4);
         },
         0},
        {"DBF branches: 10 clocks, clears the poll record",
         {0x51C8, 0x0010},
         [] {
             M.d[0] = 0x12340001;
             M.poll.detected = 1;
         },
         [] {
             EXPECT_EQ(M.d[0], 0x12340000u);
             EXPECT_EQ(M.cycles, 70u);
             EXPECT_EQ(M.pc, TEST_START + 0x12);
             EXPECT_EQ(M.poll.detected, 0u);
         },
         0},
        {"DBEQ with Z set leaves D0: 12 clocks",
         {0x57C8, 0x0010},
         [] {
             cpu68k_main_write_register(CPU68K_REG_SR, 0x2704);
             M.d[0] = 5;
         },
         [] {
             EXPECT_EQ(M.d[0], 5u);
             EXPECT_EQ(M.cycles, 84u);
         },
         0},
        {"Scc Dn true costs 6, false 4",
         {0x56C0, 0x57C1},
         [] {
             M.d[0] = 0x12345600;
             M.d[1] = 0xFF;
         },
         [] {
             EXPECT_EQ(M.d[0], 0x123456FFu);
             EXPECT_EQ(M.d[1], 0u);
             EXPECT_EQ(M.cycles, 70u);
         },
         43},
        {"JSR (A7) jumps to A7 before the push",
         {0x4E97},
         nullptr,
         [] {
             EXPECT_EQ(M.pc, TEST_SSP);
             EXPECT_EQ(test_machine.peek32_main(TEST_SSP - 4), TEST_START + 2);
         },
         0},
        {"RTR loads CCR and pc",
         {0x4E77},
         [] {
             M.a[7] = 0x8000;
             test_machine.poke_main(0x8000, {0xFF15, 0x0000, 0x1234});
         },
         [] {
             EXPECT_EQ(sr(), 0x2715u);
             EXPECT_EQ(M.pc, 0x1234u);
             EXPECT_EQ(M.a[7], 0x8006u);
         },
         0},
        {"TRAP #15 goes through vector 47",
         {0x4E4F},
         [] { test_machine.poke32_main(188, 0x2C00); },
         [] {
             EXPECT_EQ(M.pc, 0x2C00u);
             EXPECT_EQ(M.cycles, 238u);
             EXPECT_EQ(test_machine.peek32_main(M.a[7] + 2), TEST_START + 2);
         },
         0},
        {"TRAPV without V costs 4",
         {0x4E76},
         nullptr,
         [] {
             EXPECT_EQ(M.pc, TEST_START + 2);
             EXPECT_EQ(M.cycles, 28u);
         },
         0},
        {"RESET only takes time",
         {0x4E70},
         [] { M.refresh_deadline = 100; },
         [] {
             EXPECT_EQ(M.cycles, 924u);
             EXPECT_EQ(M.refresh_deadline, 100u + 896);
         },
         0},
    };
    for (const ProgramCase &t : cases) run_case(t);
}

TEST(Cpu68kControl, RteRestoresMaskAndTakesPendingLevel)
{
    const ProgramCase c = {"RTE to mask 3 with level 6 pending",
                           {0x4E73},
                           [] {
                               M.a[7] = 0x8000;
                               test_machine.poke_main(0x8000, {0x2300, 0x0000, 0x1234});
                               cpu68k_main_set_irq_level(6);
                               M.exception_busy = 1;
                           },
                           [] {
                               EXPECT_EQ(M.pc, TEST_LEVEL6);
                               EXPECT_EQ(M.exception_busy, 0u);
                               // The interrupt's frame holds the restored pc and SR.
                               EXPECT_EQ(M.a[7], 0x8006u - 6);
                               EXPECT_EQ(test_machine.peek_main(M.a[7]) & 0xFF00, 0x2300);
                               EXPECT_EQ(test_machine.peek32_main(M.a[7] + 2), 0x1234u);
                           },
                           0};
    run_case(c);
}

TEST(Cpu68kDispatch, TablesCoverTheInstructionSet)
{
    test_machine.init();
    const Cpu68kHandler *table = cpu68k_main_state.dispatch_table;
    Cpu68kHandler illegal = table[0x4AFC];
    Cpu68kHandler line_a = table[0xA000], line_f = table[0xF000];
    int illegal_count = 0;
    for (uint32_t op = 0; op < 65536; op++) {
        if (table[op] == illegal) illegal_count++;
        if ((op & 0xF000) == 0xA000) {
            EXPECT_EQ(table[op], line_a) << std::hex << op;
        }
        if ((op & 0xF000) == 0xF000) {
            EXPECT_EQ(table[op], line_f) << std::hex << op;
        }
        // The sub table is the main one times 4/7 and uses the same handlers.
        EXPECT_EQ(cpu68k_sub_state.cycle_table[op] * 7, cpu68k_main_state.cycle_table[op] * 4) << std::hex << op;
        EXPECT_EQ(cpu68k_sub_state.dispatch_table[op], table[op]);
    }
    EXPECT_EQ(illegal_count, 11529);
    EXPECT_NE(line_a, illegal);
    EXPECT_NE(line_f, illegal);
}

// The main instance's handlers without hook reports are another build of the same
// patterns: two opcodes share a handler there exactly when they share one in the table
// of both instances.
TEST(Cpu68kDispatch, UnhookedMainTableHasTheSamePatterns)
{
    test_machine.init();
    const Cpu68kHandler *shared = cpu68k_main_state.dispatch_table;
    const Cpu68kHandler *unhooked = cpu68k_main_state.dispatch_unhooked;
    ASSERT_NE(unhooked, nullptr);
    EXPECT_EQ(cpu68k_sub_state.dispatch_unhooked, nullptr);
    std::map<Cpu68kHandler, Cpu68kHandler> to_unhooked, to_shared;
    for (uint32_t op = 0; op < 65536; op++) {
        ASSERT_NE(unhooked[op], nullptr) << std::hex << op;
        auto a = to_unhooked.emplace(shared[op], unhooked[op]).first;
        auto b = to_shared.emplace(unhooked[op], shared[op]).first;
        ASSERT_EQ(a->second, unhooked[op]) << std::hex << op;
        ASSERT_EQ(b->second, shared[op]) << std::hex << op;
    }
    EXPECT_EQ(to_unhooked.size(), to_shared.size());
}

}  // namespace

}  // namespace test_cpu68k_move
