// The library's 68000: results, condition codes and clocks of line 0, the arithmetic and
// logic lines, multiply and divide, decimal arithmetic and the shifts.
#include "fm68k_fixture.h"
#include "test_cases.h"

namespace {

// One row holds the state before a single instruction and what must hold after it. The row is
// positional, so a new field has to be added at the same place in every initialiser of the table.
struct AluCase {
    const char *name;
    // The opcode comes first, then its extension words in fetch order: {0xC0FC, 3} is MULU with
    // the immediate 3.
    std::vector<uint16_t> program;  // one instruction at CODE
    uint32_t d0, d1, a0;
    // Only the five condition bits belong here; the test ORs them into 0x2700, which keeps
    // supervisor mode and interrupt mask 7.
    uint16_t ccr_in;
    // Stored at AT even when the row points A0 elsewhere, as the two MULS rows reading AT + 16 and
    // AT + 18 do.
    uint8_t byte_in;  // at A0
    int32_t clocks;
    uint32_t d0_out, d1_out;
    uint16_t ccr_out;
    // Compared in each row, so an instruction that leaves memory alone must repeat byte_in here.
    uint8_t byte_out;
};
VANTREL_PRINT_CASE_BY_NAME(AluCase)

enum : uint16_t { X = 0x10, N = 0x08, Z = 0x04, V = 0x02, C = 0x01 };
// Lies clear of the code at 0x1000 and the stack at 0x8000, so operands overwrite neither.
enum : uint32_t { AT = 0x3000 };

// Clocks include operand fetches. MULU costs 38 plus 2 for each set bit of the source: FFFF gives
// 38 + 32, and 4 for the immediate makes 74. MULS counts bit changes instead, with a 0 appended
// below bit 0: 5555 has 16 of them, FFFF only one, hence 74 and 44 with the memory read. Register
// shifts cost 6 + 2n, or 8 + 2n for longs, with n the count modulo 64: 40 gives 88 though 32 steps
// already empty the register, and 64 gives 8. A DIVU result packs remainder over quotient: 100000
// / 7 is 14285 (37CD), remainder 5, so 000537CD.
const AluCase alu_cases[] = {
    // Multiply and divide: the data-dependent costs.
    {"MULU FFFF by 3", {0xC0FC, 0xFFFF}, 3, 0, AT, 0, 0, 74, 0x2FFFD, 0, 0, 0},
    {"MULU by zero", {0xC0C1}, 3, 0, AT, 0, 0, 38, 0, 0, Z, 0},
    {"MULS 5555 from memory", {0xC1D0}, 3, 0, AT + 16, 0, 0, 74, 0xFFFF, 0, 0, 0},
    {"MULS FFFF by FFFE", {0xC1D0}, 0xFFFE, 0, AT + 18, 0, 0, 44, 2, 0, 0, 0},
    {"MULS by minus one", {0xC1C1}, 3, 0xFFFF, AT, 0, 0, 40, 0xFFFFFFFD, 0xFFFF, N, 0},
    {"MULU ignores the upper word", {0xC0FC, 3}, 0x12340002, 0, AT, 0, 0, 38 + 4 + 4, 6, 0, 0, 0},
    {"DIVU 100000 by 7", {0x80C1}, 100000, 7, AT, 0, 0, 118, 0x000537CD, 7, 0, 0},
    {"DIVU overflow keeps C Z N", {0x80C1}, 0x10000, 1, AT, N | Z | C, 0, 10, 0x10000, 1, N | Z | V | C, 0},
    {"DIVS minus 7 by 2", {0x81C1}, (uint32_t)-7, 2, AT, 0, 0, 126, 0xFFFFFFFD, 2, N, 0},
    {"DIVS 100 by minus 7", {0x81C1}, 100, 0xFFF9, AT, 0, 0, 126, 0x0002FFF2, 0xFFF9, N, 0},
    {"DIVS 32768 by 1 overflows", {0x81C1}, 32768, 1, AT, 0, 0, 150, 32768, 1, V, 0},
    {"DIVS minus 32768 by 1", {0x81C1}, (uint32_t)-32768, 1, AT, 0, 0, 154, 0x8000, 1, N, 0},
    {"DIVS minus 65536 overflows", {0x81C1}, (uint32_t)-65536, 1, AT, 0, 0, 156, (uint32_t)-65536, 1, V, 0},
    {"DIVS minus 65537 overflows", {0x81C1}, (uint32_t)-65537, 1, AT, 0, 0, 18, (uint32_t)-65537, 1, V, 0},
    {"DIVS 7FFFFFFF by minus 1 overflows", {0x81C1}, 0x7FFFFFFF, 0xFFFF, AT, 0, 0, 16, 0x7FFFFFFF, 0xFFFF, V, 0},
    {"DIVS 80000000 by minus 1 overflows", {0x81C1}, 0x80000000, 0xFFFF, AT, Z, 0, 18, 0x80000000, 0xFFFF, Z | V, 0},
    // Shifts and rotates.
    {"LSL B 8", {0xE108}, 0x81, 0, AT, 0, 0, 22, 0, 0, X | Z | C, 0},
    {"LSL W by 17", {0xE368}, 0xFFFF, 17, AT, X | C, 0, 40, 0, 17, Z, 0},
    {"LSR L by 64 is by 0", {0xE2A8}, 0x80000000, 64, AT, X | C, 0, 8, 0x80000000, 64, X | N, 0},
    {"ASR B 1", {0xE200}, 0x81, 0, AT, 0, 0, 8, 0xC0, 0, X | N | C, 0},
    {"ASR W by 20", {0xE260}, 0x8000, 20, AT, 0, 0, 46, 0xFFFF, 20, X | N | C, 0},
    {"ASL B 1 overflows", {0xE300}, 0x40, 0, AT, 0, 0, 8, 0x80, 0, N | V, 0},
    {"ASL B 2 of C0", {0xE500}, 0xC0, 0, AT, 0, 0, 10, 0, 0, X | Z | V | C, 0},
    {"ASL W by 16", {0xE360}, 1, 16, AT, 0, 0, 38, 0, 16, X | Z | V | C, 0},
    {"ASL W by 17", {0xE360}, 1, 17, AT, 0, 0, 40, 0, 17, Z | V, 0},
    {"ASL L by 40", {0xE3A0}, 1, 40, AT, 0, 0, 88, 0, 40, Z | V, 0},
    {"ROL B 8", {0xE118}, 0x81, 0, AT, 0, 0, 22, 0x81, 0, N | C, 0},
    {"ROR W by 0", {0xE278}, 0x1234, 0, AT, X | C, 0, 6, 0x1234, 0, X, 0},
    {"ROXL B by 9 is X again", {0xE330}, 0x01, 9, AT, X, 0, 24, 0x01, 9, X | C, 0},
    {"ROXL W 1 through X", {0xE350}, 0x8000, 0, AT, X, 0, 8, 0x0001, 0, X | C, 0},
    {"ROXR L by 32", {0xE2B0}, 0x80000001, 32, AT, 0, 0, 72, 2, 32, X | C, 0},
    {"ROXL L by 32", {0xE3B0}, 0x80000001, 32, AT, X, 0, 72, 0xC0000000, 32, X | N | C, 0},
    // Line 0.
    {"ANDI L to Dn", {0x0280, 0xFFFF, 0x0000}, 0x12345678, 0, AT, 0, 0, 16, 0x12340000, 0, 0, 0},
    {"BTST Dn against an immediate", {0x033C, 0x0080}, 0, 7, AT, 0, 0, 10, 0, 7, 0, 0},
    {"BCHG 20 of Dn", {0x0840, 20}, 0, 0, AT, 0, 0, 12, 0x100000, 0, Z, 0},
    {"BCHG 3 of Dn", {0x0840, 3}, 0, 0, AT, 0, 0, 10, 8, 0, Z, 0},
    {"ORI B 80", {0x0000, 0x0080}, 0x12345600, 0, AT, X, 0, 8, 0x12345680, 0, X | N, 0},
    {"SUBI B 1 from 0", {0x0400, 0x0001}, 0, 0, AT, 0, 0, 8, 0xFF, 0, X | N | C, 0},
    {"SUBI L 1 from 80000000", {0x0480, 0, 1}, 0x80000000, 0, AT, 0, 0, 16, 0x7FFFFFFF, 0, V, 0},
    {"CMPI keeps X", {0x0C40, 5}, 5, 0, AT, X | C, 0, 8, 5, 0, X | Z, 0},
    {"BTST 33 of Dn is bit 1", {0x0800, 33}, 2, 0, AT, Z, 0, 10, 2, 0, 0, 0},
    {"BTST 9 of a byte is bit 1", {0x0810, 9}, 0, 0, AT, Z, 0x02, 12, 0, 0, 0, 0x02},
    {"BSET 15 of a byte sets bit 7", {0x03D0}, 0, 15, AT, 0, 0x00, 12, 0, 15, Z, 0x80},
    {"EORI 1F to CCR", {0x0A3C, 0x001F}, 0, 0, AT, X | Z | C, 0, 20, 0, 0, N | V, 0},
    {"ANDI 0 to CCR", {0x023C, 0x0000}, 0, 0, AT, 0x1F, 0, 20, 0, 0, 0, 0},
    // Decimal arithmetic.
    {"ABCD 45 and 38", {0xC300}, 0x45, 0x38, AT, 0, 0, 6, 0x45, 0x83, N | V, 0},
    {"ABCD 99 and 01 keeps Z", {0xC300}, 0x99, 0x01, AT, Z, 0, 6, 0x99, 0x00, X | Z | C, 0},
    {"SBCD 00 minus 01", {0x8300}, 0x01, 0x00, AT, 0, 0, 6, 0x01, 0x99, X | N | C, 0},
    {"SBCD leaves a non-decimal digit", {0x8300}, 0x00, 0x0F, AT, 0, 0, 6, 0, 0x0F, 0, 0},
    {"NBCD 01", {0x4800}, 0x01, 0, AT, 0, 0, 6, 0x99, 0, X | N | C, 0},
    {"NBCD 00 writes nothing", {0x4800}, 0x00, 0, AT, N | Z | V | C, 0, 6, 0, 0, Z, 0},
    {"NBCD of a non-decimal byte", {0x4800}, 0x0A, 0, AT, 0, 0, 6, 0x90, 0, X | N | C, 0},
    // ADDX and SUBX chains, CMPA.
    {"ADDX zero keeps Z clear", {0xD340}, 0, 0, AT, 0, 0, 4, 0, 0, 0, 0},
    {"ADDX zero keeps Z set", {0xD340}, 0, 0, AT, Z, 0, 4, 0, 0, Z, 0},
    {"ADDX L carry through X", {0xD380}, 0xFFFFFFFF, 0, AT, X, 0, 8, 0xFFFFFFFF, 0, X | C, 0},
    {"SUBX L borrow clears Z", {0x9380}, 0, 0, AT, X | Z, 0, 8, 0, 0xFFFFFFFF, X | N | C, 0},
    {"CMPA W sign-extends", {0xB0C0}, 0xFFFF, 0, 0xFFFFFFFF, 0, 0, 6, 0xFFFF, 0, Z, 0},
    {"CMPA W 8000 against 8000", {0xB0FC, 0x8000}, 0, 0, 0x8000, 0, 0, 10, 0, 0, C, 0},
};

// Adds the row parameter to the shared fixture, whose SetUp zeroes memory and resets both CPU
// contexts before each row, so no row depends on the one before.
class Fm68kAlu : public Fm68kTest, public ::testing::WithParamInterface<AluCase> {};

TEST_P(Fm68kAlu, ResultFlagsAndClocks)
{
    const AluCase &c = GetParam();
    // Neighbouring bits of 5555 all differ and those of FFFF are all equal, which puts the MULS
    // rows at the two ends of the cost range.
    put16(AT + 16, 0x5555);  // multiplier words
    put16(AT + 18, 0xFFFF);
    put8(AT, c.byte_in);
    // Sets code, PC and SR but no data or address registers, so those are loaded separately below.
    start(c.program, (uint16_t)(0x2700 | c.ccr_in));
    d(0) = c.d0;
    d(1) = c.d1;
    a(0) = c.a0;
    // A budget of 0 still lets one instruction run, and the return value counts the clocks used
    // beyond the budget, so it is the cost of that instruction alone.
    EXPECT_EQ(run(0), c.clocks);
    EXPECT_EQ(d(0), c.d0_out);
    EXPECT_EQ(d(1), c.d1_out);
    // The mask drops the supervisor bit and interrupt mask that start put in, leaving X N Z V C.
    EXPECT_EQ(ctx->stored_sr & 0x1F, c.ccr_out);
    EXPECT_EQ(get8(AT), c.byte_out);
}
INSTANTIATE_TEST_SUITE_P(Cases, Fm68kAlu, ::testing::ValuesIn(alu_cases), case_name<AluCase>);

// The trap must leave D0 as it was yet keep the postincrement of A0, since the divisor is read
// before it is found to be zero.
TEST_F(Fm68kTest, DivideByZeroAfterPostincrementEntersVectorFive)
{
    // A vector is a long at four times its number, so vector 5 is at 0x14. The handler at 0x2000
    // needs no code because the budget is spent on entry.
    put32(5 * 4, 0x2000);
    put16(0x3000, 0);
    start({0x80D8});  // DIVU (A0)+,D0
    a(0) = 0x3000;
    d(0) = 1234;
    // 38 for the trap and 4 for reading the word through (A0)+.
    EXPECT_EQ(run(0), 42);
    EXPECT_EQ(a(0), 0x3002u);
    EXPECT_EQ(d(0), 1234u);
    EXPECT_EQ(ctx->stored_pc, 0x2000u);
    // The frame has the PC at STACK - 4 and the SR below it at STACK - 6. The PC is that of the
    // next instruction, one word on.
    EXPECT_EQ(get32(STACK - 4), CODE + 2);
    // The read of the divisor at the budget; the vector and the pushes 34 lower.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].cycles, 0);
    for (size_t i = 1; i < log.size(); i++) EXPECT_EQ(log[i].cycles, -34) << i;
}

// The same trap as above with a dearer operand: 38 + 12 for the absolute long address. The stacked
// PC must skip the opcode and both address words, hence CODE + 6. The zero divisor is what SetUp
// left in memory.
TEST_F(Fm68kTest, DivideByZeroFromAbsoluteLongCosts50)
{
    put32(5 * 4, 0x2000);
    start({0x80F9, 0x0000, 0x3000});  // DIVU (0x3000).L,D0 with a zero word
    EXPECT_EQ(run(0), 50);
    EXPECT_EQ(get32(STACK - 4), CODE + 6);
}

// 0x2700 & 0xDFFF is 0x0700: only the supervisor bit falls, and that change must exchange
// regs[15], the active A7, with inactive_sp.
TEST_F(Fm68kTest, AndiToSrSwitchesToTheUserStack)
{
    start({0x027C, 0xDFFF, 0x4E71});
    // Two different values, so that a missing exchange or a plain copy shows up in the checks
    // below.
    ctx->regs[15] = STACK;
    ctx->inactive_sp = 0x7000;
    EXPECT_EQ(run(0), 20);
    EXPECT_EQ(ctx->regs[15], 0x7000u);
    EXPECT_EQ(ctx->inactive_sp, STACK);
    EXPECT_EQ(ctx->stored_sr, 0x0700);
}

// In user mode the instruction is privileged and enters vector 8 instead of changing SR. The
// stacked PC is the instruction's own address, and the 34 clocks hold no charge for its immediate
// word.
TEST_F(Fm68kTest, OriToSrInUserModePushesItsOwnAddressWithoutTheImmediate)
{
    put32(8 * 4, 0x2000);
    start({0x007C, 0x0700}, 0x0000);
    // With the supervisor bit clear, regs[15] is the user stack and the supervisor stack waits in
    // inactive_sp; the frame must land on the latter.
    ctx->regs[15] = 0x7000;
    ctx->inactive_sp = STACK;
    EXPECT_EQ(run(0), 34);
    EXPECT_EQ(get32(STACK - 4), CODE);
    // The SR from before the trap: still user mode, with the 0x0700 not ORed in.
    EXPECT_EQ(get16(STACK - 6), 0x0000);
    EXPECT_EQ(ctx->stored_pc, 0x2000u);
}

}  // namespace
