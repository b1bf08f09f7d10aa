// The run loop: budgets, HALT, interrupt and NMI acceptance, the EI/DI and RETN/RETI rules,
// prefix chains, the time memory handlers see, code fetch across blocks and the register
// numbers.
#include <memory>

#include "cz80_fixture.h"
#include "test_cases.h"

namespace {

enum : uint8_t { NOP = 0x00, HALT = 0x76, EI = 0xFB, DI = 0xF3 };

TEST_F(Cz80Test, BudgetOfOneRunsOneNop)
{
    EXPECT_EQ(run(1), 4);
    EXPECT_EQ(get(CZ80_PC), 0x1001u);
}

TEST_F(Cz80Test, BudgetOfZeroRunsNothingAndReturnsTheCarriedCycles)
{
    EXPECT_EQ(run(0), 0);
    CZ80.extra_cycles = 7;
    EXPECT_EQ(run(0), 7);
    EXPECT_EQ(get(CZ80_PC), 0x1000u);
    EXPECT_EQ(CZ80.extra_cycles, 0);
}

TEST_F(Cz80Test, HaltedCpuReturnsItsBudget)
{
    memory[CODE] = HALT;
    EXPECT_EQ(run(1), 4);
    EXPECT_EQ(run(100), 100);
    EXPECT_EQ(get(CZ80_PC), 0x1001u);
    EXPECT_EQ(get(CZ80_HALT), 4u);
    EXPECT_EQ(get(CZ80_R), 1u);
}

// With interrupts off and the line held, EI; NOP runs both before mode 1 accepts.
TEST_F(Cz80Test, EiLetsOneInstructionRunBeforeTheInterrupt)
{
    load(CODE, {EI, NOP, NOP});
    set(CZ80_IM, 1);
    Cz80_Set_IRQ(&CZ80, 0, 1);
    EXPECT_EQ(CZ80.status, 0);  // not pending while IFF1 is 0
    EXPECT_EQ(run(21), 21);     // 4 + 4 + 13
    EXPECT_EQ(get(CZ80_PC), 0x0038u);
    EXPECT_EQ(get(CZ80_SP), 0x7FFEu);
    EXPECT_EQ(word_at(0x7FFE), 0x1002);
    EXPECT_EQ(get(CZ80_IFF1), 0u);
    EXPECT_EQ(get(CZ80_IRQ), 1u);  // level-triggered: the line stays
}

TEST_F(Cz80Test, EiHandsTheRestOfTheBudgetBack)
{
    load(CODE, {EI, NOP});
    set(CZ80_IM, 1);
    Cz80_Set_IRQ(&CZ80, 0, 1);
    memory[0x0038] = HALT;
    // 4 + 4 + 13, HALT 4, then the rest of the 100 is spent halted.
    EXPECT_EQ(run(100), 100);
    EXPECT_EQ(get(CZ80_PC), 0x0039u);
    EXPECT_EQ(CZ80.extra_cycles, 0);
}

struct AcceptCase {
    const char *name;
    int im;
    uint8_t i;
    int32_t vector;  // what the acknowledge returns (-1: the default callback)
    int32_t state;
    uint32_t pc;
    int32_t cost;
    uint32_t state_after;
};
VANTREL_PRINT_CASE_BY_NAME(AcceptCase)

int32_t accept_vector;
int32_t accept_line_seen;
int32_t accept_callback(int32_t line)
{
    accept_line_seen = line;
    return accept_vector;
}

const AcceptCase accept_cases[] = {
    {"mode 1", 1, 0, -1, 1, 0x0038, 13, 1},
    {"mode 1 state 2 is cleared", 1, 0, -1, 2, 0x0038, 13, 0},
    {"mode 2 reads 38FF and 3900", 2, 0x38, -1, 1, 0x1234, 17, 1},
    {"mode 0 default is RST 38", 0, 0, -1, 1, 0x0038, 13, 1},
    {"mode 0 bus byte RST 10", 0, 0, 0xD7, 1, 0x0010, 13, 1},
};

class Cz80Accept : public Cz80Test, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(Cz80Accept, TakesTheVectorAtItsCost)
{
    const AcceptCase &c = GetParam();
    memory[0x38FF] = 0x34;
    memory[0x3900] = 0x12;
    if (c.vector >= 0) {
        accept_vector = c.vector;
        accept_line_seen = -1;
        Cz80_Set_IRQ_Callback(&CZ80, accept_callback);
    }
    set(CZ80_IM, (uint32_t)c.im);
    set(CZ80_I, c.i);
    set(CZ80_IFF1, 1);
    set(CZ80_IFF2, 1);
    Cz80_Set_IRQ(&CZ80, 5, c.state);
    EXPECT_EQ(run(1), c.cost);
    EXPECT_EQ(get(CZ80_PC), c.pc);
    EXPECT_EQ(word_at(0x7FFE), 0x1000);
    EXPECT_EQ(get(CZ80_IFF1), 0u);
    EXPECT_EQ(get(CZ80_IFF2), 0u);
    EXPECT_EQ(get(CZ80_IRQ), c.state_after);
    EXPECT_EQ(get(CZ80_R), 0u);
    if (c.vector >= 0) {
        EXPECT_EQ(accept_line_seen, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Cz80Accept, ::testing::ValuesIn(accept_cases), case_name<AcceptCase>);

TEST_F(Cz80Test, NmiWhileHaltedKeepsIff2AndRetnRestoresIff1)
{
    memory[CODE] = HALT;
    load(0x0066, {0xED, 0x45});  // RETN
    set(CZ80_IFF1, 1);
    set(CZ80_IFF2, 1);
    EXPECT_EQ(run(10), 10);
    Cz80_Set_IRQ(&CZ80, CZ80_NMI_LINE, 1);
    EXPECT_EQ(run(1), 11);
    EXPECT_EQ(get(CZ80_PC), 0x0066u);
    EXPECT_EQ(word_at(0x7FFE), 0x1001);
    EXPECT_EQ(get(CZ80_IFF1), 0u);
    EXPECT_EQ(get(CZ80_IFF2), 4u);
    EXPECT_EQ(get(CZ80_HALT), 0u);
    EXPECT_EQ(run(1), 14);
    EXPECT_EQ(get(CZ80_PC), 0x1001u);
    EXPECT_EQ(get(CZ80_IFF1), 4u);
}

TEST_F(Cz80Test, RetiWithTheLineHeldRaisesTheRequestAgain)
{
    load(CODE, {0xED, 0x4D});  // RETI
    memory[0x8000] = 0x00;
    memory[0x8001] = 0x20;
    set(CZ80_IM, 1);
    set(CZ80_IFF1, 0);
    set(CZ80_IFF2, 1);
    set(CZ80_IRQ, 1);
    EXPECT_EQ(run(27), 27);  // RETI 14, then the acceptance 13
    EXPECT_EQ(get(CZ80_PC), 0x0038u);
    EXPECT_EQ(word_at(0x8000), 0x2000);
}

// EI; DI; HALT with the line held: the request stays pending while IFF1 is 0, and the CPU
// stays halted.
TEST_F(Cz80Test, MaskedRequestDoesNotWakeHalt)
{
    load(CODE, {EI, DI, HALT, NOP});
    Cz80_Set_IRQ(&CZ80, 0, 1);
    EXPECT_EQ(run(100), 100);
    EXPECT_EQ(run(100), 100);
    EXPECT_EQ(get(CZ80_PC), 0x1003u);
    EXPECT_EQ(get(CZ80_HALT), 4u);
    EXPECT_EQ(CZ80.extra_cycles, 0);
}

// A long chain of DD prefixes ends each run by its budget; the chain keeps its cost, its R
// count and its last prefix's register choice, and a pending NMI waits for its end.
TEST_F(Cz80Test, PrefixChainEndsByTheBudgetAndTakesNoInterrupt)
{
    const int chain = 1000;
    for (int n = 0; n < chain; n++) memory[CODE + n] = 0xDD;
    load(CODE + chain, {0xFD, 0x21, 0x34, 0x12});  // LD IY,0x1234
    for (int n = 0; n < chain; n++) {
        ASSERT_EQ(run(1), 4) << "prefix " << n;
        if (n == 0) Cz80_Set_IRQ(&CZ80, CZ80_NMI_LINE, 1);
    }
    // LD IY,nn (4 + 10), then at the loop head the NMI (11).
    EXPECT_EQ(run(1), 25);
    EXPECT_EQ(get(CZ80_IY), 0x1234u);
    EXPECT_EQ(get(CZ80_IX), 0xFFFFu);
    EXPECT_EQ(get(CZ80_R), (uint32_t)((chain + 2) & 0xFF));
    EXPECT_EQ(get(CZ80_PC), 0x0066u);
    EXPECT_EQ(word_at(0x7FFE), CODE + chain + 4);
}

TEST_F(Cz80Test, PrefixChainWithABudgetRunsWhole)
{
    for (int n = 0; n < 1000; n++) memory[CODE + n] = 0xFD;
    memory[CODE + 1000] = NOP;
    EXPECT_EQ(run(4004), 4004);
    EXPECT_EQ(get(CZ80_PC), CODE + 1001u);
}

struct EiChainCase {
    const char *name;
    uint8_t even, odd;  // the bytes of the chain
    int32_t cycles;     // each run's result at a budget of 10
    uint32_t step;      // how far each run moves the PC
};
VANTREL_PRINT_CASE_BY_NAME(EiChainCase)

const EiChainCase ei_chain_cases[] = {
    {"EI and DI", EI, DI, 12, 3},
    {"DD EI", 0xDD, EI, 16, 4},
};

class Cz80EiChain : public Cz80Test, public ::testing::WithParamInterface<EiChainCase> {};

// EI and DI run the next instruction at once; a memory full of them still ends each run by
// its budget, and a pending NMI waits for the chain's end.
TEST_P(Cz80EiChain, EndsByTheBudget)
{
    const EiChainCase &c = GetParam();
    for (int n = 0; n < 1000; n++) memory[CODE + n] = (n & 1) ? c.odd : c.even;
    memory[CODE + 1000] = HALT;
    EXPECT_EQ(run(10), c.cycles);
    EXPECT_EQ(get(CZ80_PC), CODE + c.step);
    Cz80_Set_IRQ(&CZ80, CZ80_NMI_LINE, 1);
    EXPECT_EQ(run(10), c.cycles);
    EXPECT_EQ(get(CZ80_PC), CODE + 2 * c.step);
}

INSTANTIATE_TEST_SUITE_P(Chains, Cz80EiChain, ::testing::ValuesIn(ei_chain_cases), case_name<EiChainCase>);

// Memory handlers find the instruction's start time (plus 4 after a prefix) as
// icount - extra_cycles, and a wait they take counts in the run's result.
int32_t handler_seen;
int32_t handler_wait;
uint8_t timed_read(uint16_t address)
{
    handler_seen = CZ80.icount - CZ80.extra_cycles;
    CZ80.icount -= handler_wait;
    return 0x5A;
}

struct HandlerCase {
    const char *name;
    std::vector<uint8_t> code;
    int32_t budget;
    int32_t wait;
    int32_t seen;
    int32_t cycles;
};
VANTREL_PRINT_CASE_BY_NAME(HandlerCase)

const HandlerCase handler_cases[] = {
    {"LD A (nn) after a NOP", {NOP, 0x3A, 0x00, 0x40}, 17, 0, 13, 17},
    {"LD A (IX+d) sees the prefix", {NOP, 0xDD, 0x7E, 0x00}, 23, 0, 15, 23},
    {"INC (IX+d) charges 8 before its read", {0xDD, 0x34, 0x00}, 23, 0, 11, 23},
    {"a wait counts in the result", {NOP, 0x3A, 0x00, 0x40}, 17, 3, 13, 20},
};

class Cz80Handler : public Cz80Test, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(Cz80Handler, SeesTheInstructionStart)
{
    const HandlerCase &c = GetParam();
    load(CODE, c.code);
    set(CZ80_IX, 0x4000);
    z80_read_map[0x4000 >> 10] = lumo_map_handler((uintptr_t)timed_read);
    handler_wait = c.wait;
    handler_seen = -1000;
    EXPECT_EQ(run(c.budget), c.cycles);
    EXPECT_EQ(handler_seen, c.seen);
    EXPECT_EQ(a() == 0x5A || c.code[1] == 0x34, true);
}

INSTANTIATE_TEST_SUITE_P(Cases, Cz80Handler, ::testing::ValuesIn(handler_cases), case_name<HandlerCase>);

// Page 4 and 5 read one 2 KB block; page 5 is then given a block of its own. A JR from
// page 4 into page 5 runs on in the first block; a JP to the same address takes page 5's.
// A JP to itself spends the budget in whole turns of 10 cycles, one R step each, as two
// JPs jumping to each other do.
TEST_F(Cz80Test, AJumpToItselfTakesItsTurnsLikeAnyLoop)
{
    const int32_t budgets[] = {1, 10, 11, 25, 1000, 70001};
    for (int32_t budget : budgets) {
        load(CODE, {0xC3, 0x00, 0x10});                      // JP 0x1000
        load(0x2000, {0xC3, 0x03, 0x20, 0xC3, 0x00, 0x20});  // JP 0x2003; JP 0x2000
        set(CZ80_R, 0);
        set(CZ80_PC, CODE);
        const int32_t self = run(budget);
        const uint32_t self_r = get(CZ80_R);
        EXPECT_EQ(get(CZ80_PC), (uint32_t)CODE) << budget;
        set(CZ80_R, 0);
        set(CZ80_PC, 0x2000);
        EXPECT_EQ(self, run(budget)) << budget;
        EXPECT_EQ(self_r, get(CZ80_R)) << budget;
        EXPECT_EQ(self, 10 * ((budget + 9) / 10)) << budget;
    }
}

// With a request waiting on EI the jump runs once and the interrupt follows.
TEST_F(Cz80Test, AJumpToItselfAfterEiStillTakesTheInterrupt)
{
    load(CODE, {EI, 0xC3, 0x01, 0x10});  // EI; JP 0x1001
    memory[0x0038] = HALT;
    set(CZ80_IM, 1);
    Cz80_Set_IRQ(&CZ80, 0, 1);
    EXPECT_EQ(run(1000), 1000);
    EXPECT_EQ(get(CZ80_PC), 0x0039u);
    EXPECT_EQ(word_at(0x7FFE), 0x1001);
}

TEST_F(Cz80Test, RelativeJumpStaysInItsBlockAndJpRebases)
{
    alignas(1024) static uint8_t first[0x800];
    alignas(1024) static uint8_t second[0x400];
    std::memset(first, 0, sizeof first);
    std::memset(second, 0, sizeof second);
    Cz80_Set_Fetch(&CZ80, 0x1000, 0x17FF, first);
    Cz80_Set_Fetch(&CZ80, 0x1400, 0x17FF, second);
    first[0x3F0] = 0x18;  // JR +127 -> 0x1471
    first[0x3F1] = 0x7F;
    first[0x471] = 0x3E;  // LD A,0x11
    first[0x472] = 0x11;
    second[0x71] = 0x3E;  // LD A,0x22
    second[0x72] = 0x22;
    set(CZ80_PC, 0x13F0);
    EXPECT_EQ(run(13), 19);
    EXPECT_EQ(a(), 0x11);
    EXPECT_EQ(get(CZ80_PC), 0x1473u);

    first[0x3F0] = 0xC3;  // JP 0x1471
    first[0x3F1] = 0x71;
    first[0x3F2] = 0x14;
    set(CZ80_PC, 0x13F0);
    EXPECT_EQ(run(11), 17);
    EXPECT_EQ(a(), 0x22);
}

// Code never reads past the block it runs in: at the end of a 1 KB block the bytes come
// through the next page's fetch entry (here another block, then unmapped code, 0xFF).
TEST_F(Cz80Test, CodeRunningOffItsBlockReadsTheNextPage)
{
    std::unique_ptr<uint8_t[]> page4(new uint8_t[0x400]());
    std::unique_ptr<uint8_t[]> page5(new uint8_t[0x400]());
    for (uint32_t p = 0; p < CZ80_PAGES; p++) Cz80_Set_Fetch(&CZ80, p << 10, (p << 10) | 0x3FF, cz80_bad_address);
    Cz80_Set_Fetch(&CZ80, 0x1000, 0x13FF, page4.get());
    Cz80_Set_Fetch(&CZ80, 0x1400, 0x17FF, page5.get());
    page4[0x3FE] = NOP;
    page4[0x3FF] = 0x01;  // LD BC,0x1234 over the page boundary
    page5[0x000] = 0x34;
    page5[0x001] = 0x12;
    page5[0x002] = 0x18;  // JR +0x7D -> 0x1481
    page5[0x003] = 0x7D;
    set(CZ80_PC, 0x13FE);
    EXPECT_EQ(run(15), 26);
    EXPECT_EQ(get(CZ80_BC), 0x1234u);
    EXPECT_EQ(get(CZ80_PC), 0x1481u);

    // Off the end of page 5: page 6 was never mapped, so it reads RST 38h.
    page5[0x3FF] = NOP;
    set(CZ80_PC, 0x17FF);
    EXPECT_EQ(run(5), 15);
    EXPECT_EQ(get(CZ80_PC), 0x0038u);
    EXPECT_EQ(word_at(0x7FFE), 0x1801);
}

TEST_F(Cz80Test, RegisterNumbers)
{
    load(CODE, {0x3E, 0x12});  // LD A,0x12
    set(CZ80_AF, 0x3400);
    run(1);
    EXPECT_EQ(get(CZ80_AF), 0x3412u);
    set(CZ80_AF2, 0xABCD);
    EXPECT_EQ(get(CZ80_AF2), 0xABCDu);
    EXPECT_EQ(CZ80.af2, 0xABCD);
    set(CZ80_IFF1, 9);
    EXPECT_EQ(get(CZ80_IFF1), 4u);
    CZ80.status = CZ80_IRQ_PENDING;
    set(CZ80_HALT, 1);
    EXPECT_EQ(CZ80.status, CZ80_HALTED);  // pending requests dropped
    set(CZ80_IRQ, 2);
    EXPECT_EQ(CZ80.status, CZ80_HALTED);
    EXPECT_EQ(get(CZ80_IRQ), 2u);
    set(CZ80_R, 0x1FF);
    EXPECT_EQ(get(CZ80_R), 0xFFu);
    EXPECT_EQ(get(0), 0u);
    EXPECT_EQ(get(20), 0u);
}

// The PC stays a 16-bit address whatever is written.
TEST_F(Cz80Test, WritingThePcKeepsItWithin16Bits)
{
    load(0x2345, {0x3E, 0x77});
    set(CZ80_PC, 0x12345);
    EXPECT_EQ(get(CZ80_PC), 0x2345u);
    run(1);
    EXPECT_EQ(a(), 0x77);
}

TEST_F(Cz80Test, ResetKeepsThePairs)
{
    set(CZ80_BC, 0x1111);
    set(CZ80_IX, 0x2222);
    set(CZ80_HL2, 0x3333);
    set(CZ80_IM, 2);
    set(CZ80_IFF1, 1);
    Cz80_Reset(&CZ80);
    EXPECT_EQ(get(CZ80_BC), 0x1111u);
    EXPECT_EQ(get(CZ80_IX), 0x2222u);
    EXPECT_EQ(get(CZ80_HL2), 0x3333u);
    EXPECT_EQ(get(CZ80_SP), 0x8000u);
    EXPECT_EQ(get(CZ80_PC), 0u);
    EXPECT_EQ(get(CZ80_IM), 0u);
    EXPECT_EQ(get(CZ80_IFF1), 0u);
}

TEST_F(Cz80Test, UnmappedCodeReadsRst38)
{
    Cz80_Init(&CZ80);
    Cz80_Reset(&CZ80);
    set(CZ80_SP, 0x8000);
    EXPECT_EQ(run(1), 11);
    EXPECT_EQ(get(CZ80_PC), 0x0038u);
    EXPECT_EQ(get(CZ80_IX), 0xFFFFu);
}

}  // namespace
