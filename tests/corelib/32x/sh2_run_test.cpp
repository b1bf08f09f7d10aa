// The run loop: budgets, delay slots, exceptions, interrupts, the idle shortcuts, the CPU
// hook, reset, and the register block of the save state.
#include <cstring>
#include <string>
#include <vector>

#include "lumo_host.h"
#include "platform_log_capture.h"
#include "sh2_fixture.h"
#include "test_cases.h"

namespace {

enum : uint32_t { HANDLER = 0x3000, VECTOR_68 = 68 * 4, VECTOR_70 = 70 * 4 };

// A run from CODE: what it returns, where PC ends, the addresses the hook saw (unchecked
// when empty) and the words left on the stack from R15 up.
struct EdgeCase {
    const char *name;
    void (*setup)(Sh2Test &t);
    int32_t budget;
    int32_t left;                  // what the run returns
    uint32_t pc;                   // PC afterwards
    std::vector<uint32_t> hooks;   // addresses handed to the hook
    std::vector<uint32_t> pushed;  // words from R15 up
};
VANTREL_PRINT_CASE_BY_NAME(EdgeCase)

void nop_loop(Sh2Test &) { Sh2Test::code(Sh2Test::CODE, {0x0009, 0x0009}); }

void bra_with_slot(Sh2Test &) { Sh2Test::code(Sh2Test::CODE, {0xA003, 0x0009}); }

// The interrupt is pending as the branch executes: it waits for the slot.
void irq_during_branch(Sh2Test &t)
{
    Sh2Test::code(Sh2Test::CODE, {0xA003, 0x0009});
    Sh2Test::put32(VECTOR_68, HANDLER);
    t.sh2->sr = 0;
    sh2_irl_irq(t.sh2, 8, 1);
}

void bra_in_rts_slot(Sh2Test &t)
{
    Sh2Test::code(Sh2Test::CODE, {0x000B, 0xA000});
    Sh2Test::put32(SH2_VECTOR_SLOT_ILLEGAL * 4, HANDLER);
    t.sh2->pr = 0x2000;
    t.sh2->sr = 0xF0;
}

void illegal_opcode(Sh2Test &t)
{
    Sh2Test::code(Sh2Test::CODE, {0xFFFF});
    Sh2Test::put32(SH2_VECTOR_ILLEGAL * 4, HANDLER);
    t.sh2->sr = 0xF1;
}

void sleep_only(Sh2Test &) { Sh2Test::code(Sh2Test::CODE, {0x001B}); }

// An on-chip interrupt wakes SLEEP; its handler returns to the SLEEP.
void sleep_and_wake(Sh2Test &t)
{
    Sh2Test::code(Sh2Test::CODE, {0x001B});
    Sh2Test::code(HANDLER, {0x002B, 0x0009});
    Sh2Test::put32(VECTOR_70, HANDLER);
    t.sh2->sr = 0;
    sh2_internal_irq(t.sh2, 8, 70);
}

void same_level(Sh2Test &t)
{
    Sh2Test::code(Sh2Test::CODE, {0x0009});
    Sh2Test::put32(VECTOR_68, 0x4000);
    Sh2Test::put32(VECTOR_70, HANDLER);
    t.sh2->sr = 0;
    sh2_internal_irq(t.sh2, 8, 70);
    sh2_irl_irq(t.sh2, 8, 1);
}

const uint32_t C = Sh2Test::CODE, SP = Sh2Test::STACK;

const EdgeCase edge_cases[] = {
    {"budget zero", nop_loop, 0, 0, C, {}, {}},
    {"budget negative", nop_loop, -5, -5, C, {}, {}},
    {"budget one runs the slot", bra_with_slot, 1, -2, C + 10, {C, C + 2}, {}},
    {"interrupt waits for the slot", irq_during_branch, 1, -15, HANDLER, {C, C + 2}, {C + 10, 0}},
    {"BRA in the slot of RTS", bra_in_rts_slot, 1, -7, HANDLER, {C, C + 2}, {0x2000, 0xF0}},
    {"illegal opcode", illegal_opcode, 1, -5, HANDLER, {C}, {C, 0xF1}},
    {"SLEEP in steps of 3", sleep_only, 10, -2, C, {C, C, C, C}, {}},
    // SLEEP 3, interrupt 13, RTE 4 and its slot 1, then 27 more SLEEPs take the 79 left.
    {"SLEEP again after RTE", sleep_and_wake, 100, -2, C, {}, {}},
    {"on-chip wins a tie", same_level, 1, -13, HANDLER, {C}, {C + 2, 0}},
};

class Sh2Edge : public Sh2Test, public ::testing::WithParamInterface<EdgeCase> {};

}  // namespace

TEST_P(Sh2Edge, Runs)
{
    const EdgeCase &c = GetParam();
    LogCapture log;
    c.setup(*this);
    record_hooks();
    EXPECT_EQ(run(c.budget), c.left);
    EXPECT_EQ(sh2->pc, c.pc);
    if (!c.hooks.empty()) {
        ASSERT_EQ(hooks.size(), c.hooks.size());
        for (size_t i = 0; i < hooks.size(); i++) EXPECT_EQ(hooks[i].second, c.hooks[i]) << "instruction " << i;
    }
    if (c.budget <= 0) {
        EXPECT_TRUE(hooks.empty());
    }
    for (size_t i = 0; i < c.pushed.size(); i++)
        EXPECT_EQ(get32(sh2->r[15] + 4 * (uint32_t)i), c.pushed[i]) << "stack word " << i;
    if (!c.pushed.empty()) {
        EXPECT_EQ(sh2->r[15], STACK - 8);
    }
    const bool illegal = c.setup == illegal_opcode;
    ASSERT_EQ(LogCapture::lines.size(), illegal ? 1u : 0u);
    if (illegal) {
        EXPECT_EQ(LogCapture::lines[0].text, "SH2: Illegal opcode at 00001000\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Sh2Edge, ::testing::ValuesIn(edge_cases), case_name<EdgeCase>);

namespace {

// An idle loop run twice: in region 0, where the interpreter sees it, and at 0x08000000
// (region 4, mapped to a copy), where the look at the next word (address bits 27-29
// cleared, so in region 0) finds other code and every turn is executed.
struct IdleCase {
    const char *name;
    uint16_t first, second;  // the loop
    uint32_t r1;
    int32_t budget;
};
VANTREL_PRINT_CASE_BY_NAME(IdleCase)

alignas(4) uint8_t mirror_block[0x10000];

const IdleCase idle_cases[] = {
    {"DT BF 1000 turns", 0x4110, 0x8BFD, 1000, 3998},  {"DT BF 1000 turns and more", 0x4110, 0x8BFD, 1000, 4003},
    {"DT BF cut halfway", 0x4110, 0x8BFD, 1000, 2001}, {"DT BF cut halfway even", 0x4110, 0x8BFD, 1000, 2002},
    {"DT BF short budget", 0x4110, 0x8BFD, 1000, 5},   {"DT BF two turns", 0x4110, 0x8BFD, 2, 10},
    {"BRA self budget 1", 0xAFFE, 0x0009, 0, 1},       {"BRA self budget 2", 0xAFFE, 0x0009, 0, 2},
    {"BRA self budget 3", 0xAFFE, 0x0009, 0, 3},       {"BRA self budget 100", 0xAFFE, 0x0009, 0, 100},
    {"BRA self budget 3000", 0xAFFE, 0x0009, 0, 3000},
};

class Sh2Idle : public Sh2Test, public ::testing::WithParamInterface<IdleCase> {};

}  // namespace

TEST_P(Sh2Idle, ChargesAsExecuted)
{
    const IdleCase &c = GetParam();
    struct Result {
        int32_t left;
        uint32_t r1, pc, sr;
        size_t instructions;
    } result[2];
    for (int mirror = 0; mirror < 2; mirror++) {
        std::memset(memory, 0, MEMORY_SIZE);
        code(CODE, {c.first, c.second, 0x0009, 0x0009, 0x0009, 0x0009, 0x0009, 0x0009, 0x0009, 0x0009});
        const uint32_t base = mirror ? 0x08000000 : 0;
        if (mirror) {
            std::memcpy(mirror_block, memory, MEMORY_SIZE);
            map_region(4, mirror_block);
            std::memset(memory, 0, MEMORY_SIZE);
        }
        sh2->pc = base + CODE;
        sh2->r[1] = c.r1;
        sh2->sr = 0xF0;
        hooks.clear();
        record_hooks();
        result[mirror].left = run(c.budget);
        result[mirror].r1 = sh2->r[1];
        result[mirror].pc = sh2->pc - base;
        result[mirror].sr = sh2->sr;
        result[mirror].instructions = hooks.size();
    }
    EXPECT_EQ(result[0].left, result[1].left);
    EXPECT_EQ(result[0].r1, result[1].r1);
    EXPECT_EQ(result[0].pc, result[1].pc);
    EXPECT_EQ(result[0].sr, result[1].sr);
    EXPECT_LE(result[0].instructions, result[1].instructions);
    if (c.budget >= 100) {
        EXPECT_LT(result[0].instructions * 10, result[1].instructions);  // the turns were skipped
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, Sh2Idle, ::testing::ValuesIn(idle_cases), case_name<IdleCase>);

TEST_F(Sh2Test, CountdownLoopTakesFourCyclesATurn)
{
    code(CODE, {0x4110, 0x8BFD, 0x0009});
    sh2->r[1] = 1000;
    // 999 turns of DT and a taken BF, then DT and the BF that falls through.
    EXPECT_EQ(run(999 * 4 + 2), 0);
    EXPECT_EQ(sh2->r[1], 0u);
    EXPECT_EQ(sh2->pc, CODE + 4);
    EXPECT_NE(sh2->poll_suppress, 0u);
}

// A counted loop (ADD, DT, BF back) run without the hook, where the interpreter may take
// the BF together with its DT, ends every budget as when the hook sees each instruction.
TEST_F(Sh2Test, CountedLoopEndsEachBudgetAsStepped)
{
    struct Result {
        int32_t left;
        uint32_t r1, r2, pc, sr;
        bool operator==(const Result &o) const
        {
            return left == o.left && r1 == o.r1 && r2 == o.r2 && pc == o.pc && sr == o.sr;
        }
    };
    auto run_loop = [this](int32_t budget, bool hooked) {
        code(CODE, {0xE105, 0x7201, 0x4110, 0x8BFC, 0x0009, 0x0009});  // MOV #5,R1; ADD #1,R2; DT R1; BF
        sh2->pc = CODE;
        sh2->r[2] = 0;
        sh2->sr = 0xF0;
        sh2->delay_slot_pc = 0;
        hooks.clear();
        if (hooked) record_hooks();
        else vtrl_cpu_hook = nullptr;
        const int32_t left = run(budget);
        vtrl_cpu_hook = nullptr;
        return Result{left, sh2->r[1], sh2->r[2], sh2->pc, sh2->sr};
    };
    for (int32_t budget = 1; budget <= 40; budget++) {
        const Result stepped = run_loop(budget, true);
        const Result plain = run_loop(budget, false);
        EXPECT_TRUE(plain == stepped) << "budget " << budget << ": left " << plain.left << " / " << stepped.left
                                      << ", R1 " << plain.r1 << " / " << stepped.r1 << ", PC " << std::hex << plain.pc
                                      << " / " << stepped.pc;
    }
}

// A slice ends only where no delay slot is pending: the saved register block holds none.
TEST_F(Sh2Test, ChainOfDelayedBranchesRunsToItsEndPastTheBudget)
{
    // 64 BT/S that are not taken, each in the slot of the one before, then ADD #1,R0 as
    // the last slot and a run of them after it.
    uint32_t a = CODE;
    for (int i = 0; i < 64; i++, a += 2) code(a, {0x8D00});
    for (int i = 0; i < 200; i++, a += 2) code(a, {0x7001});
    sh2->sr &= ~1u;
    sh2->r[0] = 0;
    EXPECT_LT(run(2), -32);  // the whole chain and its last slot
    EXPECT_EQ(sh2->delay_slot_pc, 0u);
    EXPECT_EQ(sh2->r[0], 1u);
    // Saved and restored there, the processor goes on exactly as it would have.
    uint8_t block[SH2_STATE_BLOCK_SIZE];
    sh2_pack(sh2, block);
    run(50);
    const Sh2Context ran_on = *sh2;
    sh2_unpack(sh2, block);
    sh2->delay_slot_pc = 0;  // what a state brings back of it
    sh2->irq_check = 0;
    run(50);
    EXPECT_EQ(sh2->pc, ran_on.pc);
    EXPECT_EQ(sh2->r[0], ran_on.r[0]);
    EXPECT_EQ(sh2->r[0], 51u);
}

TEST_F(Sh2Test, EndlessChainOfDelayedBranchesEndsInTheSlotIllegalException)
{
    // Every BF/S +0 sits in the slot of the one before: far past the budget the branch in
    // the slot raises the slot-illegal exception, as on the SH-2, and the slice ends.
    for (uint32_t a = CODE; a < CODE + 0x2000; a += 2) code(a, {0x8F00});
    code(0x3000, {0xAFFE, 0x0009});
    put32(6 * 4, 0x3000);
    sh2->vbr = 0;
    sh2->r[15] = STACK;
    sh2->sr &= ~1u;
    const int32_t left = run(100);
    EXPECT_LE(left, -1024);
    EXPECT_GT(left, -1100);
    EXPECT_EQ(sh2->delay_slot_pc, 0u);
    EXPECT_EQ(sh2->r[15], STACK - 8u);  // SR and PC pushed
    EXPECT_EQ(sh2->pc, 0x3000u);
    EXPECT_LT(sh2->exec_pc, CODE + 0x2000u);
}

TEST_F(Sh2Test, HookSeesEveryInstructionWithItsCpuNumber)
{
    // NOP; BRA +2 over a NOP slot; then an illegal slot: RTS with BSR in its slot.
    code(CODE, {0x0009, 0xA001, 0x0009, 0x0009, 0x000B, 0xB000});
    put32(SH2_VECTOR_SLOT_ILLEGAL * 4, HANDLER);
    code(HANDLER, {0x0009});
    sh2s[1].pc = CODE;
    sh2s[1].pr = 0x2000;
    sh2s[1].r[15] = STACK;
    record_hooks();
    sh2 = &sh2s[1];
    run(13);
    const std::vector<std::pair<int, uint32_t>> want = {{2, CODE},     {2, CODE + 2},  {2, CODE + 4},
                                                        {2, CODE + 8}, {2, CODE + 10}, {2, HANDLER}};
    EXPECT_EQ(hooks, want);

    sh2 = &sh2s[0];
    hooks.clear();
    sh2->pc = CODE;
    run(1);
    EXPECT_EQ(hooks, (std::vector<std::pair<int, uint32_t>>{{1, CODE}}));

    vtrl_cpu_hook = nullptr;
    hooks.clear();
    sh2->pc = CODE;
    run(10);
    EXPECT_TRUE(hooks.empty());
}

namespace {

// Long writes store and then do what the case needs: a handler may shorten the slice,
// remap memory or install the hook, and the interpreter sees it at once.
void (*write32_action)(Sh2Context *sh2);
Sh2WriteHandler acting_writes[SH2_MAP_ENTRIES];

void acting_write32(uint32_t a, uint32_t v, Sh2Context *sh2)
{
    Sh2Test::put32(a, v);
    write32_action(sh2);
}

void use_acting_writes(Sh2Context *sh2, void (*action)(Sh2Context *))
{
    for (auto &w : acting_writes) w = acting_write32;
    write32_action = action;
    sh2->write32_map = acting_writes;
    sh2->r[2] = 0x8000;
}

struct SeenByHandler {
    uint32_t pc, exec_pc;
    int32_t cycles_left;
} seen;

alignas(4) uint8_t remapped_block[0x10000];

}  // namespace

TEST_F(Sh2Test, HandlerSeesTheRecordAndShortensTheSlice)
{
    code(CODE, {0x2212, 0x0009, 0x0009});  // MOV.L R1,@R2; NOP; NOP
    use_acting_writes(sh2, [](Sh2Context *c) {
        seen = {c->pc, c->exec_pc, c->cycles_left};
        c->cycles_left -= 10;
    });
    EXPECT_EQ(run(5), -6);
    EXPECT_EQ(seen.pc, CODE + 2);
    EXPECT_EQ(seen.exec_pc, (uint32_t)CODE);
    EXPECT_EQ(seen.cycles_left, 5);
    EXPECT_EQ(sh2->pc, CODE + 2);
}

TEST_F(Sh2Test, CodeRemappedByAHandlerIsFetchedNext)
{
    code(CODE, {0x2212, 0xE307});  // MOV.L R1,@R2; MOV #7,R3
    std::memcpy(remapped_block, memory, MEMORY_SIZE);
    const uint16_t mov5 = 0xE305;  // MOV #5,R3 in the block mapped by the write
    std::memcpy(remapped_block + CODE + 2, &mov5, 2);
    use_acting_writes(sh2, [](Sh2Context *) { Sh2Test::map_region(0, remapped_block); });
    run(2);
    EXPECT_EQ(sh2->r[3], 5u);
}

TEST_F(Sh2Test, HookInstalledByAHandlerSeesTheNextInstruction)
{
    code(CODE, {0x2212, 0x0009, 0x0009});
    use_acting_writes(sh2, [](Sh2Context *) { Sh2Test::current->record_hooks(); });
    run(3);
    EXPECT_EQ(hooks, (std::vector<std::pair<int, uint32_t>>{{1, CODE + 2}, {1, CODE + 4}}));
}

TEST_F(Sh2Test, ResetReadsTheVectorsThroughTheMaps)
{
    put32(0, 0x00001234);
    put32(4, 0x0000E000);
    sh2->sr = 0x3F3;
    sh2->vbr = 0x400;
    sh2->int_irq_level = 9;
    sh2->r[3] = 77;
    sh2_reset(sh2);
    EXPECT_EQ(sh2->pc, 0x1234u);
    EXPECT_EQ(sh2->r[15], 0xE000u);
    EXPECT_EQ(sh2->sr, 0xF0u);
    EXPECT_EQ(sh2->vbr, 0u);
    EXPECT_EQ(sh2->int_irq_level, 0);
    EXPECT_EQ(sh2->r[3], 77u);
}

TEST_F(Sh2Test, ExternalLineDeliversAtOnceOrDefers)
{
    put32(VECTOR_68, HANDLER);
    sh2->sr = 0x80;  // mask 8
    sh2->m68k_time = 100;
    sh2->sh2_to_m68k_ratio = 426;
    EXPECT_EQ(sh2_irl_irq(sh2, 8, 0), 0);  // not above the mask
    EXPECT_EQ(sh2->ext_irq_level, 8);
    EXPECT_EQ(sh2->pc, CODE);
    sh2->sr = 0x10;
    sh2->cycles_left = 20;
    EXPECT_EQ(sh2_irl_irq(sh2, 8, 0), 1);
    EXPECT_EQ(sh2->pc, HANDLER);
    EXPECT_EQ(sh2->sr & SH2_SR_IMASK, 0x80u);
    EXPECT_EQ(sh2->cycles_left, 7);
    EXPECT_EQ(sh2->m68k_time, 106u);  // (13 + 3) x 426 >> 10
    EXPECT_EQ(get32(STACK - 8), (uint32_t)CODE);
    EXPECT_EQ(get32(STACK - 4), 0x10u);

    sh2->sr = 0;
    sh2->irq_check = 0;
    EXPECT_EQ(sh2_irl_irq(sh2, 10, 1), 1);
    EXPECT_EQ(sh2->irq_check, 1u);
    EXPECT_EQ(sh2->pc, HANDLER);
}

TEST_F(Sh2Test, PackThenUnpackRestoresTheRegisters)
{
    for (int i = 0; i < 16; i++) sh2->r[i] = 0x01010101u * (uint32_t)(i + 1);
    sh2->pc = 0x11111111;
    sh2->exec_pc = 0x22222222;
    sh2->pr = 0x33333333;
    sh2->sr = 0x3F3;
    sh2->gbr = 0x55555555;
    sh2->vbr = 0x66666666;
    sh2->mach = 0x77777777;
    sh2->macl = 0x88888888;
    sh2->int_irq_level = 12;
    sh2->int_irq_vector = 71;
    sh2->m68k_time = 0xABCDEF01;
    uint8_t block[SH2_STATE_BLOCK_SIZE + 4];
    std::memset(block, 0xEE, sizeof block);
    sh2_pack(sh2, block);
    EXPECT_EQ(block[SH2_STATE_BLOCK_SIZE], 0xEE);  // exactly 108 bytes
    EXPECT_EQ(block[64], 0x11);
    EXPECT_EQ(block[104], 0x01);
    EXPECT_EQ(block[107], 0xAB);
    const Sh2Context before = *sh2;
    sh2_init(sh2, 0, &sh2s[1]);
    sh2_unpack(sh2, block);
    EXPECT_EQ(std::memcmp(sh2->r, before.r, sizeof sh2->r), 0);
    EXPECT_EQ(sh2->pc, before.pc);
    EXPECT_EQ(sh2->exec_pc, before.exec_pc);
    EXPECT_EQ(sh2->pr, before.pr);
    EXPECT_EQ(sh2->sr, before.sr);
    EXPECT_EQ(sh2->gbr, before.gbr);
    EXPECT_EQ(sh2->vbr, before.vbr);
    EXPECT_EQ(sh2->mach, before.mach);
    EXPECT_EQ(sh2->macl, before.macl);
    EXPECT_EQ(sh2->int_irq_level, 12);
    EXPECT_EQ(sh2->int_irq_vector, 71);
    EXPECT_EQ(sh2->m68k_time, 0xABCDEF01u);
    EXPECT_EQ(sh2->irq_check, 1u);
}

// Every undefined pattern takes the illegal-instruction path.
TEST_F(Sh2Test, UndefinedOpcodesAreIllegal)
{
    const uint16_t undefined[] = {0x0000, 0x0F01, 0x0010, 0x0011, 0x0013, 0x0020, 0x0021, 0x0030, 0x0033, 0x0038,
                                  0x003B, 0x2003, 0x3001, 0x3009, 0x400C, 0x400D, 0x4014, 0x401C, 0x402D, 0x4030,
                                  0x403E, 0x8200, 0x8300, 0x8600, 0x8700, 0x8A00, 0x8C00, 0x8E00, 0xF000, 0xFFFF};
    put32(SH2_VECTOR_ILLEGAL * 4, HANDLER);
    LogCapture log;
    for (uint16_t op : undefined) {
        code(CODE, {op});
        sh2->pc = CODE;
        sh2->r[15] = STACK;
        EXPECT_EQ(run(1), -5) << std::hex << op;
        EXPECT_EQ(sh2->pc, HANDLER) << std::hex << op;
        EXPECT_EQ(get32(STACK - 8), (uint32_t)CODE) << std::hex << op;
    }
    // One diagnostic each, the repeats past the third counted.
    lumo_log_flush();
    ASSERT_EQ(LogCapture::lines.size(), 5u);
    EXPECT_EQ(LogCapture::lines[0].text, "SH2: Illegal opcode at 00001000\n");
    EXPECT_EQ(LogCapture::lines[4].text, "(the last message was repeated 27 times)\n");
}
