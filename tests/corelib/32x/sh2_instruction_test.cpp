// Single instructions worked by hand from the operations of the SH-2 programming manual:
// registers, SR and memory before and after, and the cycles the interpreter charges.
#include <cstring>
#include <vector>

#include "sh2_fixture.h"
#include "test_cases.h"

namespace {

// Register numbers of a case.
enum : int { SR = 16, MACH, MACL, GBR, VBR, PR, PC, REG_COUNT };

// One register and its value, used both to set a case up and to state its result. Numbers 0 to 15
// are R0 to R15, and those from 16 on are the enumerators above.
struct Reg {
    int reg;
    uint32_t value;
};

// One memory operand, as a value in the SH-2's big-endian view; put_mem and get_mem turn it into
// the host-order words of the test memory.
struct Mem {
    uint32_t address;
    int size;  // 1, 2 or 4
    uint32_t value;
};

// One row of the table. The expected registers are the inputs overlaid with `out`, so a row lists
// only what the instruction changes, yet a stray change to another register still fails. Memory is
// checked only where `mem_out` names it.
struct InstructionCase {
    const char *name;
    // A second word is needed only for a delayed branch: RTE carries a NOP for its slot.
    std::vector<uint16_t> code;  // at CODE
    std::vector<Reg> in;         // unlisted registers start at 0, PC at CODE
    std::vector<Mem> mem_in;
    // A flag that ends as it began is left out. "ADDC carry in wraps" adds 0xFFFFFFFF + 0 + 1,
    // which gives 0 and a new carry, so T stays set and only R0 is listed; "ADDC carry in" clears
    // T and has to list SR as 0.
    std::vector<Reg> out;  // changed registers; PC moves on by 2 unless listed
    std::vector<Mem> mem_out;
    int32_t cycles;  // charged by a run with a budget of 1 (a delay slot included)
};
VANTREL_PRINT_CASE_BY_NAME(InstructionCase)

const uint32_t T = SH2_SR_T, S = SH2_SR_S, Q = SH2_SR_Q, M = SH2_SR_M;
// The two MAC operands lie apart, so each post-increment shows in its own register, and both are
// clear of the opcodes at 0x1000 and the TRAPA vector at 0x480.
const uint32_t A = 0x2000, B = 0x2010;  // operand addresses

// Three rows worked through. MAC W: 3 x -2 + 5 = -1, so MACH and MACL are all ones. TRAPA 0x20
// with VBR 0x400 reads its vector at 0x400 + 0x20 x 4 = 0x480, pushes SR at 0x2FFC and then the
// return address 0x1002 at 0x2FF8. DIV1 subtract borrow: R0 shifted left with T gives 0, less 1
// borrows, so Q becomes 1, and T is 0 because Q and M differ.
const InstructionCase instruction_cases[] = {
    // Carries and overflows.
    {"ADDC carry out", {0x301E}, {{0, 0xFFFFFFFF}, {1, 1}}, {}, {{0, 0}, {SR, T}}, {}, 1},
    {"ADDC carry in", {0x301E}, {{0, 1}, {1, 1}, {SR, T}}, {}, {{0, 3}, {SR, 0}}, {}, 1},
    {"ADDC carry in wraps", {0x301E}, {{0, 0xFFFFFFFF}, {1, 0}, {SR, T}}, {}, {{0, 0}}, {}, 1},
    {"SUBC borrow out", {0x301A}, {{0, 0}, {1, 1}}, {}, {{0, 0xFFFFFFFF}, {SR, T}}, {}, 1},
    {"SUBC borrow in", {0x301A}, {{0, 1}, {1, 0}, {SR, T}}, {}, {{0, 0}, {SR, 0}}, {}, 1},
    {"SUBC borrow in wraps", {0x301A}, {{0, 0}, {1, 0}, {SR, T}}, {}, {{0, 0xFFFFFFFF}}, {}, 1},
    {"ADDV positive overflow", {0x301F}, {{0, 0x7FFFFFFF}, {1, 1}}, {}, {{0, 0x80000000}, {SR, T}}, {}, 1},
    {"ADDV negative overflow", {0x301F}, {{0, 0x80000000}, {1, 0xFFFFFFFF}}, {}, {{0, 0x7FFFFFFF}, {SR, T}}, {}, 1},
    {"ADDV no overflow", {0x301F}, {{0, 1}, {1, 0xFFFFFFFE}, {SR, T}}, {}, {{0, 0xFFFFFFFF}, {SR, 0}}, {}, 1},
    {"SUBV negative overflow", {0x301B}, {{0, 0x80000000}, {1, 1}}, {}, {{0, 0x7FFFFFFF}, {SR, T}}, {}, 1},
    {"SUBV positive overflow", {0x301B}, {{0, 0x7FFFFFFF}, {1, 0xFFFFFFFF}}, {}, {{0, 0x80000000}, {SR, T}}, {}, 1},
    {"SUBV no overflow", {0x301B}, {{0, 5}, {1, 3}, {SR, T}}, {}, {{0, 2}, {SR, 0}}, {}, 1},
    {"NEGC zero", {0x601A}, {{1, 0}}, {}, {}, {}, 1},
    {"NEGC zero with T", {0x601A}, {{1, 0}, {SR, T}}, {}, {{0, 0xFFFFFFFF}}, {}, 1},
    {"NEGC one", {0x601A}, {{1, 1}}, {}, {{0, 0xFFFFFFFF}, {SR, T}}, {}, 1},
    // Compare, test, extract, swap, extend.
    {"CMP STR equal byte", {0x201C}, {{0, 0x12345678}, {1, 0xAB34CDEF}}, {}, {{SR, T}}, {}, 1},
    {"CMP STR no equal byte", {0x201C}, {{0, 0x12345678}, {1, 0x21436587}, {SR, T}}, {}, {{SR, 0}}, {}, 1},
    {"TST zero", {0x2018}, {{0, 0xF0}, {1, 0x0F}}, {}, {{SR, T}}, {}, 1},
    {"TST non zero", {0x2018}, {{0, 0xF0}, {1, 0x10}, {SR, T}}, {}, {{SR, 0}}, {}, 1},
    {"XTRCT", {0x201D}, {{0, 0x12345678}, {1, 0x9ABCDEF0}}, {}, {{0, 0xDEF01234}}, {}, 1},
    {"SWAP B", {0x6018}, {{1, 0x12345678}}, {}, {{0, 0x12347856}}, {}, 1},
    {"SWAP W", {0x6019}, {{1, 0x12345678}}, {}, {{0, 0x56781234}}, {}, 1},
    {"EXTS B", {0x601E}, {{1, 0x00000080}}, {}, {{0, 0xFFFFFF80}}, {}, 1},
    {"EXTS W", {0x601F}, {{1, 0x00008000}}, {}, {{0, 0xFFFF8000}}, {}, 1},
    {"EXTU B", {0x601C}, {{1, 0xFFFFFF80}}, {}, {{0, 0x80}}, {}, 1},
    {"EXTU W", {0x601D}, {{1, 0xFFFF8000}}, {}, {{0, 0x8000}}, {}, 1},
    // Division steps.
    {"DIV0S negative dividend", {0x2017}, {{0, 0x80000000}, {1, 1}}, {}, {{SR, Q | T}}, {}, 1},
    {"DIV0S negative divisor", {0x2017}, {{0, 1}, {1, 0x80000000}}, {}, {{SR, M | T}}, {}, 1},
    {"DIV0S both negative", {0x2017}, {{0, 0x80000000}, {1, 0x80000000}, {SR, T}}, {}, {{SR, M | Q}}, {}, 1},
    {"DIV0U", {0x0019}, {{SR, M | Q | T | 0xF0}}, {}, {{SR, 0xF0}}, {}, 1},
    {"DIV1 subtract no borrow", {0x3014}, {{0, 0x40000000}, {1, 1}, {SR, T}}, {}, {{0, 0x80000000}}, {}, 1},
    {"DIV1 subtract borrow", {0x3014}, {{0, 0}, {1, 1}}, {}, {{0, 0xFFFFFFFF}, {SR, Q}}, {}, 1},
    {"DIV1 add with Q", {0x3014}, {{0, 0x80000000}, {1, 0x80000000}, {SR, Q}}, {}, {{0, 0x80000000}}, {}, 1},
    {"DIV1 add with M", {0x3014}, {{0, 2}, {1, 0xFFFFFFFF}, {SR, M}}, {}, {{0, 3}}, {}, 1},
    // Multiplies.
    {"MUL L", {0x0017}, {{0, 0x00010001}, {1, 0x00010001}, {MACH, 0x1234}}, {}, {{MACL, 0x00020001}}, {}, 2},
    {"DMULS L", {0x301D}, {{0, 0xFFFFFFFE}, {1, 3}}, {}, {{MACH, 0xFFFFFFFF}, {MACL, 0xFFFFFFFA}}, {}, 2},
    {"DMULU L", {0x3015}, {{0, 0xFFFFFFFF}, {1, 0xFFFFFFFF}}, {}, {{MACH, 0xFFFFFFFE}, {MACL, 1}}, {}, 2},
    {"MULS W", {0x201F}, {{0, 0xFFFF8000}, {1, 0x00008000}, {MACH, 7}}, {}, {{MACL, 0x40000000}}, {}, 1},
    {"MULU W", {0x201E}, {{0, 0x0001FFFF}, {1, 0xFFFFFFFF}}, {}, {{MACL, 0xFFFE0001}}, {}, 1},
    // MAC.W @R1+,@R0+ and MAC.L @R1+,@R0+ (@R0 read first).
    {"MAC W",
     {0x401F},
     {{0, A}, {1, B}, {MACL, 5}},
     {{A, 2, 3}, {B, 2, 0xFFFE}},
     {{0, A + 2}, {1, B + 2}, {MACH, 0xFFFFFFFF}, {MACL, 0xFFFFFFFF}},
     {},
     3},
    {"MAC W saturating top",
     {0x401F},
     {{0, A}, {1, B}, {SR, S}, {MACH, 0x1234}, {MACL, 0x7FFFFFFF}},
     {{A, 2, 1}, {B, 2, 1}},
     {{0, A + 2}, {1, B + 2}},
     {},
     3},
    {"MAC W saturating bottom",
     {0x401F},
     {{0, A}, {1, B}, {SR, S}, {MACL, 0x80000000}},
     {{A, 2, 1}, {B, 2, 0xFFFF}},
     {{0, A + 2}, {1, B + 2}},
     {},
     3},
    {"MAC W saturating mode keeps MACH",
     {0x401F},
     {{0, A}, {1, B}, {SR, S}, {MACH, 0x1234}, {MACL, 5}},
     {{A, 2, 3}, {B, 2, 0xFFFE}},
     {{0, A + 2}, {1, B + 2}, {MACL, 0xFFFFFFFF}},
     {},
     3},
    {"MAC L",
     {0x001F},
     {{0, A}, {1, B}, {MACH, 1}},
     {{A, 4, 0xFFFFFFFF}, {B, 4, 2}},
     {{0, A + 4}, {1, B + 4}, {MACH, 0}, {MACL, 0xFFFFFFFE}},
     {},
     3},
    {"MAC L saturating carry",
     {0x001F},
     {{0, A}, {1, B}, {SR, S}, {MACL, 0xFFFFFFFF}},
     {{A, 4, 1}, {B, 4, 1}},
     {{0, A + 4}, {1, B + 4}, {MACH, 1}, {MACL, 0}},
     {},
     3},
    {"MAC L saturating bottom",
     {0x001F},
     {{0, A}, {1, B}, {SR, S}},
     {{A, 4, 0x80000000}, {B, 4, 0x7FFFFFFF}},
     {{0, A + 4}, {1, B + 4}, {MACH, 0x00008000}, {MACL, 0}},
     {},
     3},
    {"MAC L saturating top",
     {0x001F},
     {{0, A}, {1, B}, {SR, S}},
     {{A, 4, 0x80000000}, {B, 4, 0x80000000}},
     {{0, A + 4}, {1, B + 4}, {MACH, 0x00007FFF}, {MACL, 0xFFFFFFFF}},
     {},
     3},
    // Shifts and rotates through T.
    {"SHLL", {0x4000}, {{0, 0x80000001}}, {}, {{0, 2}, {SR, T}}, {}, 1},
    {"SHAL", {0x4020}, {{0, 0x40000000}, {SR, T}}, {}, {{0, 0x80000000}, {SR, 0}}, {}, 1},
    {"SHLR", {0x4001}, {{0, 0x80000001}}, {}, {{0, 0x40000000}, {SR, T}}, {}, 1},
    {"SHAR", {0x4021}, {{0, 0x80000001}}, {}, {{0, 0xC0000000}, {SR, T}}, {}, 1},
    {"ROTL", {0x4004}, {{0, 0x80000001}}, {}, {{0, 3}, {SR, T}}, {}, 1},
    {"ROTR", {0x4005}, {{0, 0x80000001}}, {}, {{0, 0xC0000000}, {SR, T}}, {}, 1},
    {"ROTCL out", {0x4024}, {{0, 0x80000000}}, {}, {{0, 0}, {SR, T}}, {}, 1},
    {"ROTCL in", {0x4024}, {{0, 1}, {SR, T}}, {}, {{0, 3}, {SR, 0}}, {}, 1},
    {"ROTCR out", {0x4025}, {{0, 1}}, {}, {{0, 0}, {SR, T}}, {}, 1},
    {"ROTCR in", {0x4025}, {{0, 2}, {SR, T}}, {}, {{0, 0x80000001}, {SR, 0}}, {}, 1},
    {"SHLL16", {0x4028}, {{0, 0x12345678}}, {}, {{0, 0x56780000}}, {}, 1},
    {"SHLR8", {0x4019}, {{0, 0x12345678}}, {}, {{0, 0x00123456}}, {}, 1},
    // TAS.B and loads with m = n.
    {"TAS B zero", {0x401B}, {{0, A}}, {{A, 1, 0}}, {{SR, T}}, {{A, 1, 0x80}}, 4},
    {"TAS B non zero", {0x401B}, {{0, A}, {SR, T}}, {{A, 1, 5}}, {{SR, 0}}, {{A, 1, 0x85}}, 4},
    {"MOV L post increment same register", {0x6006}, {{0, A}}, {{A, 4, 0x11223344}}, {{0, 0x11223344}}, {}, 1},
    {"MOV B post increment same register", {0x6114}, {{1, A}}, {{A, 1, 0x80}}, {{1, 0xFFFFFF80}}, {}, 1},
    {"MOV W post increment", {0x6015}, {{1, A}}, {{A, 2, 0x7FFF}}, {{0, 0x7FFF}, {1, A + 2}}, {}, 1},
    // Control registers, exceptions.
    {"LDC SR masks", {0x400E}, {{0, 0xFFFFFFFF}}, {}, {{SR, 0x3F3}}, {}, 1},
    {"STC SR", {0x0102}, {{SR, 0x3F3}}, {}, {{1, 0x3F3}}, {}, 1},
    {"LDC L SR masks", {0x4007}, {{0, A}}, {{A, 4, 0xFFFFFFFF}}, {{0, A + 4}, {SR, 0x3F3}}, {}, 3},
    {"LDC GBR", {0x401E}, {{0, 0x12345678}}, {}, {{GBR, 0x12345678}}, {}, 1},
    {"LDC VBR", {0x402E}, {{0, 0x12345678}}, {}, {{VBR, 0x12345678}}, {}, 1},
    {"LDC L GBR", {0x4017}, {{0, A}}, {{A, 4, 0xCAFEF00D}}, {{0, A + 4}, {GBR, 0xCAFEF00D}}, {}, 3},
    {"STC GBR", {0x0112}, {{GBR, 0x1234}}, {}, {{1, 0x1234}}, {}, 1},
    {"STC VBR", {0x0122}, {{VBR, 0x5678}}, {}, {{1, 0x5678}}, {}, 1},
    {"STC L SR", {0x4F03}, {{15, 0x3000}, {SR, 0xF1}}, {}, {{15, 0x2FFC}}, {{0x2FFC, 4, 0xF1}}, 2},
    {"STC L VBR", {0x4F23}, {{15, 0x3000}, {VBR, 0x400}}, {}, {{15, 0x2FFC}}, {{0x2FFC, 4, 0x400}}, 2},
    {"TRAPA",
     {0xC320},
     {{15, 0x3000}, {VBR, 0x400}, {SR, 0xF1}},
     {{0x480, 4, 0x5000}},
     {{15, 0x2FF8}, {PC, 0x5000}},
     {{0x2FFC, 4, 0xF1}, {0x2FF8, 4, 0x1002}},
     8},
    {"RTE",
     {0x002B, 0x0009},
     {{15, 0x2FF8}},
     {{0x2FF8, 4, 0x1100}, {0x2FFC, 4, 0xFFFFFFFF}},
     {{15, 0x3000}, {SR, 0x3F3}, {PC, 0x1100}},
     {},
     5},
};

// Joins the fixture to a table row, so every row starts from zeroed memory and freshly initialised
// contexts.
class Sh2Instruction : public Sh2Test, public ::testing::WithParamInterface<InstructionCase> {};

// Returns a pointer, so the same lookup serves to set a register and to read it back. `reg` must
// be below REG_COUNT, as there is no range check.
uint32_t *reg_of(Sh2Context *c, int reg)
{
    // The order must match the enumerators from SR on: GBR is 19 and so picks entry 3. A register
    // added to one list has to be added at the same place in the other.
    uint32_t *regs[] = {&c->sr, &c->mach, &c->macl, &c->gbr, &c->vbr, &c->pr, &c->pc};
    return reg < 16 ? &c->r[reg] : regs[reg - 16];
}

void put_mem(const Mem &m)
{
    if (m.size == 1) Sh2Test::put8(m.address, m.value);
    else if (m.size == 2) Sh2Test::put16(m.address, m.value);
    else Sh2Test::put32(m.address, m.value);
}

// Values come back zero-extended, so a byte result is listed as 0x85 and not sign-extended.
uint32_t get_mem(const Mem &m)
{
    return m.size == 1 ? Sh2Test::get8(m.address) : m.size == 2 ? Sh2Test::get16(m.address) : Sh2Test::get32(m.address);
}

}  // namespace

TEST_P(Sh2Instruction, Executes)
{
    const InstructionCase &c = GetParam();
    uint32_t a = CODE;
    for (uint16_t op : c.code) {
        put16(a, op);
        a += 2;
    }
    std::memset(sh2->r, 0, sizeof sh2->r);
    uint32_t want[REG_COUNT] = {};
    // The reset in SetUp leaves SR at 0xF0 and R15 at the stack top; clearing them gives the zero
    // start the table assumes. This also clears PC, which is why PC is set only afterwards.
    for (int r = 0; r < REG_COUNT; r++) *reg_of(sh2, r) = 0;
    sh2->pc = CODE;
    want[PC] = CODE + 2;
    // Inputs go into the expectation as well, so a register the instruction should leave alone
    // must keep its starting value.
    for (const Reg &r : c.in) {
        *reg_of(sh2, r.reg) = r.value;
        want[r.reg] = r.value;
    }
    if (want[PC] == CODE) want[PC] = CODE + 2;
    for (const Mem &m : c.mem_in) put_mem(m);
    // Applied last, so a listed result replaces both the input value and the default PC; TRAPA
    // thus expects 0x5000 and not CODE + 2.
    for (const Reg &r : c.out) want[r.reg] = r.value;

    // A budget of 1 is used up by the first instruction, since each row charges at least one
    // cycle. A delay slot still runs, because a slice does not end with one pending.
    const int32_t left = run(1);

    // Registers from 16 on are reported by number, so "register 16" in a failure means SR.
    for (int r = 0; r < REG_COUNT; r++) EXPECT_EQ(*reg_of(sh2, r), want[r]) << "register " << r;
    for (const Mem &m : c.mem_out) EXPECT_EQ(get_mem(m), m.value) << "memory at " << std::hex << m.address;
    // The run returns the budget less the cycles charged, which goes negative for longer
    // instructions: RTE takes 4 and its slot 1, so 1 - 5 leaves -4.
    EXPECT_EQ(1 - left, c.cycles);
}

// Each row becomes a test of its own, so a new case needs only a new row in the table.
INSTANTIATE_TEST_SUITE_P(Manual, Sh2Instruction, ::testing::ValuesIn(instruction_cases), case_name<InstructionCase>);
