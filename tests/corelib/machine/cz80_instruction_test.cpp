// One instruction (or a short sequence) at a time: registers, flags, cost, R, memory and
// ports, for the forms where the costs or flags are easy to get wrong.
#include <utility>

#include "cz80_fixture.h"
#include "test_cases.h"

// Runs a table of short Z80 programs through one parameterised test. For each row the test puts
// the code at CODE, fills in memory and registers, makes a single run with the row's budget, and
// compares the returned cycles and R, then the listed registers and bytes, then the port list.
// Cycles, R and ports are checked for every row, while a register or byte is checked only if the
// row lists it. SetUp comes before each row, so rows do not depend on each other.
Cz80Test *Cz80Test::current;
// The fixture header only declares these two statics, so one source file in the program has to
// define them. cz80_run_test.cpp uses the fixture without a definition and links against this one;
// a second definition would break the link.
alignas(1024) uint8_t Cz80Test::memory[0x10000];

namespace {

enum : int32_t {
    PC = CZ80_PC,
    SP = CZ80_SP,
    AF = CZ80_AF,
    BC = CZ80_BC,
    DE = CZ80_DE,
    HL = CZ80_HL,
    IX = CZ80_IX,
    IY = CZ80_IY,
    R = CZ80_R,
    IFF1 = CZ80_IFF1,
    IFF2 = CZ80_IFF2,
};

typedef std::vector<std::pair<int32_t, uint32_t>> RegList;
// Single bytes, so a word takes two entries, low byte first: EX (SP) IX with IX 0x1234 expects
// 0x34 at 0x8000 and 0x12 at 0x8001.
typedef std::vector<std::pair<uint16_t, uint8_t>> MemList;

// AF is written and read as the stored pair: A in the low byte, F in the high byte.
struct InstructionCase {
    const char *name;
    std::vector<uint8_t> code;  // placed at 0x1000
    // Registers left out keep what SetUp gave them, such as SP 0x8000 and IX 0xFFFF; the DD DD DD
    // NOP row relies on that IX value.
    RegList in;
    // To prove that something did not change, a row must list it: RLC (IX+d) without a register
    // copy lists BC as 0 for this reason.
    RegList out;
    // The run stops only between instructions or repeats, so this may exceed the budget. LDIR of 3
    // bytes costs 21 + 21 + 16 = 58; with 2 bytes and a budget of 10 it stops after one repeat at
    // 21.
    int32_t cycles;  // the run's result
    // A prefix byte counts as a step, so NEG gives 2, and so does an index-CB form. When the code
    // loads R itself this is the final value, not a count: LD R A stores 0x80 and the two bytes of
    // LD A R bring it to 0x82.
    int r_steps;     // R after the run (0 before it)
    MemList mem_in = {};
    MemList mem_out = {};
    // An empty list is a check too: the row then fails if the code touches a port.
    std::vector<Cz80PortAccess> ports = {};
    // A budget of 1 runs one instruction. A sequence needs more than the cost of all but its last
    // instruction: ADD A 1 takes 7, so DAA runs only with a budget of at least 8. Rows with
    // several prefixes give the full cost, because a run can end between two prefixes.
    int32_t budget = 1;
    uint8_t port_value = 0xFF;
};
VANTREL_PRINT_CASE_BY_NAME(InstructionCase)

const InstructionCase instruction_cases[] = {
    // 8-bit arithmetic flags
    {"ADD A 1 on 7F sets S H V", {0xC6, 0x01}, {{AF, 0x007F}}, {{AF, 0x9480}}, 7, 1},
    {"CP 28 takes Y and X from the operand", {0xFE, 0x28}, {{AF, 0x0000}}, {{AF, 0xBB00}}, 7, 1},
    {"INC A on FF keeps C", {0x3C}, {{AF, 0x01FF}}, {{AF, 0x5100}}, 4, 1},
    {"DAA after ADD A 1 on 09", {0xC6, 0x01, 0x27}, {{AF, 0x0009}}, {{AF, 0x1010}}, 11, 2, {}, {}, {}, 8},
    {"NEG of 80", {0xED, 0x44}, {{AF, 0x0080}}, {{AF, 0x8780}}, 8, 2},
    {"NEG of 0", {0xED, 0x44}, {{AF, 0x0000}}, {{AF, 0x4200}}, 8, 2},
    {"SBC HL DE with carry from 0",
     {0xED, 0x52},
     {{AF, 0x0100}, {HL, 0}, {DE, 0}},
     {{HL, 0xFFFF}, {AF, 0xBB00}},
     15,
     2},
    {"ADC HL BC overflows to 8000",
     {0xED, 0x4A},
     {{AF, 0}, {HL, 0x7FFF}, {BC, 1}},
     {{HL, 0x8000}, {AF, 0x9400}},
     15,
     2},
    // CB and index-CB forms
    {"SLL A on 80", {0xCB, 0x37}, {{AF, 0x0080}}, {{AF, 0x0101}}, 8, 2},
    {"BIT 7 (HL) clears Y and X", {0xCB, 0x7E}, {{AF, 0x0000}, {HL, 0x2000}}, {{AF, 0x9000}}, 12, 2, {{0x2000, 0xA8}}},
    {"BIT 0 (IX+d) takes Y and X from the address",
     {0xDD, 0xCB, 0x7F, 0x46},
     {{AF, 0}, {IX, 0x2880}},
     {{AF, 0x7C00}},
     20,
     2,
     {{0x28FF, 0xFE}}},
    {"RLC (IX+d),B changes the byte and B",
     {0xDD, 0xCB, 0x05, 0x00},
     {{AF, 0}, {IX, 0x3000}, {BC, 0}},
     {{BC, 0x0300}, {AF, 0x0500}},
     23,
     2,
     {{0x3005, 0x81}},
     {{0x3005, 0x03}}},
    {"RLC (IX+d) changes only the byte",
     {0xDD, 0xCB, 0x05, 0x06},
     {{AF, 0}, {IX, 0x3000}, {BC, 0}},
     {{BC, 0}, {AF, 0x0500}},
     23,
     2,
     {{0x3005, 0x81}},
     {{0x3005, 0x03}}},
    {"SET 1 (IY-1),A",
     {0xFD, 0xCB, 0xFF, 0xCF},
     {{AF, 0x0000}, {IY, 0x3001}},
     {{AF, 0x0002}},
     23,
     2,
     {},
     {{0x3000, 0x02}}},
    // Index forms and prefixes
    {"LD IXh n costs 8", {0xDD, 0x26, 0x12}, {{IX, 0x0034}}, {{IX, 0x1234}}, 8, 2},
    {"LD IYl n costs 8", {0xFD, 0x2E, 0x56}, {{IY, 0x1200}}, {{IY, 0x1256}}, 8, 2},
    {"LD IX nn", {0xDD, 0x21, 0x34, 0x12}, {}, {{IX, 0x1234}, {PC, 0x1004}}, 14, 2},
    {"DD NOP", {0xDD, 0x00}, {}, {{PC, 0x1002}}, 8, 2},
    {"DD DD DD NOP", {0xDD, 0xDD, 0xDD, 0x00}, {}, {{PC, 0x1004}, {IX, 0xFFFF}}, 16, 4, {}, {}, {}, 16},
    {"DD FD picks IY", {0xDD, 0xFD, 0x21, 0x34, 0x12}, {}, {{IY, 0x1234}, {IX, 0xFFFF}}, 18, 3, {}, {}, {}, 18},
    {"DD EX DE HL still uses HL",
     {0xDD, 0xEB},
     {{DE, 0x1111}, {HL, 0x2222}},
     {{DE, 0x2222}, {HL, 0x1111}, {IX, 0xFFFF}},
     8,
     2},
    {"DD ED runs the ED form", {0xDD, 0xED, 0x44}, {{AF, 0x0001}}, {{AF, 0xBBFF}}, 12, 3, {}, {}, {}, 12},
    {"LD H (IX+d) writes the real H",
     {0xDD, 0x66, 0x02},
     {{IX, 0x3000}, {HL, 0}},
     {{HL, 0x5A00}, {IX, 0x3000}},
     19,
     2,
     {{0x3002, 0x5A}}},
    {"LD IXh B", {0xDD, 0x60}, {{IX, 0x0000}, {BC, 0x7700}}, {{IX, 0x7700}}, 8, 2},
    {"LD (IX+d) n", {0xDD, 0x36, 0xFE, 0x99}, {{IX, 0x3002}}, {}, 19, 2, {}, {{0x3000, 0x99}}},
    {"INC (IX+d)",
     {0xDD, 0x34, 0x01},
     {{IX, 0x3000}, {AF, 0}},
     {{AF, 0x1000}},
     23,
     2,
     {{0x3001, 0x0F}},
     {{0x3001, 0x10}}},
    {"ADD IX IX", {0xDD, 0x29}, {{IX, 0x8000}, {AF, 0}}, {{IX, 0x0000}, {AF, 0x0100}}, 15, 2},
    {"EX (SP) IX",
     {0xDD, 0xE3},
     {{IX, 0x1234}},
     {{IX, 0x5678}},
     23,
     2,
     {{0x8000, 0x78}, {0x8001, 0x56}},
     {{0x8000, 0x34}, {0x8001, 0x12}}},
    // Stack and flow
    {"PUSH AF puts F below A", {0xF5}, {{AF, 0x3412}}, {{SP, 0x7FFE}}, 11, 1, {}, {{0x7FFE, 0x34}, {0x7FFF, 0x12}}},
    {"POP AF", {0xF1}, {}, {{AF, 0xD5C3}, {SP, 0x8002}}, 10, 1, {{0x8000, 0xD5}, {0x8001, 0xC3}}},
    {"RET NZ not taken", {0xC0}, {{AF, 0x4000}}, {{PC, 0x1001}, {SP, 0x8000}}, 5, 1},
    {"RET NZ taken", {0xC0}, {{AF, 0}}, {{PC, 0x5678}, {SP, 0x8002}}, 11, 1, {{0x8000, 0x78}, {0x8001, 0x56}}},
    {"CALL nn pushes the next address",
     {0xCD, 0x34, 0x12},
     {},
     {{PC, 0x1234}, {SP, 0x7FFE}},
     17,
     1,
     {},
     {{0x7FFE, 0x03}, {0x7FFF, 0x10}}},
    {"JR NC not taken", {0x30, 0x10}, {{AF, 0x0100}}, {{PC, 0x1002}}, 7, 1},
    {"DJNZ taken", {0x10, 0xFE}, {{BC, 0x0200}}, {{PC, 0x1000}, {BC, 0x0100}}, 13, 1},
    {"RST 28", {0xEF}, {}, {{PC, 0x0028}}, 11, 1, {}, {{0x7FFE, 0x01}, {0x7FFF, 0x10}}},
    {"LD A R counts both bytes", {0xED, 0x5F}, {{AF, 0}}, {{AF, 0x0002}}, 9, 2},
    {"LD R A keeps bit 7", {0xED, 0x4F, 0xED, 0x5F}, {{AF, 0x0080}}, {{AF, 0x8082}}, 18, 0x82, {}, {}, {}, 10},
    // Ports
    {"IN A (n) puts A on the high byte",
     {0xDB, 0x7E},
     {{AF, 0x0012}},
     {{AF, 0x0055}},
     11,
     1,
     {},
     {},
     {{false, 0x127E, 0x55}},
     1,
     0x55},
    {"IN (C) changes F only",
     {0xED, 0x70},
     {{AF, 0x0111}, {BC, 0x1234}},
     {{AF, 0x4511}},
     12,
     2,
     {},
     {},
     {{false, 0x1234, 0x00}},
     1,
     0x00},
    {"OUT (C) 0", {0xED, 0x71}, {{BC, 0x4321}}, {}, 12, 2, {}, {}, {{true, 0x4321, 0}}},
    {"ED 77 does nothing", {0xED, 0x77}, {{AF, 0x1234}}, {{AF, 0x1234}, {PC, 0x1002}}, 8, 2},
    {"ED FF does nothing", {0xED, 0xFF}, {{AF, 0x1234}}, {{AF, 0x1234}, {PC, 0x1002}}, 8, 2},
    // Block instructions
    {"INI with C 0 and input 1 sets H and C",
     {0xED, 0xA2},
     {{BC, 0x0100}, {HL, 0x2000}, {AF, 0}},
     {{BC, 0x0000}, {HL, 0x2001}, {AF, 0x5500}},
     16,
     2,
     {},
     {{0x2000, 0x01}},
     {{false, 0x0100, 0x01}},
     1,
     0x01},
    {"OUTI decrements B before the port",
     {0xED, 0xA3},
     {{BC, 0x0210}, {HL, 0x20FF}, {AF, 0}},
     {{BC, 0x0110}, {HL, 0x2100}, {AF, 0x0400}},
     16,
     2,
     {{0x20FF, 0x7F}},
     {},
     {{true, 0x0110, 0x7F}}},
    {"LDIR of 1 byte costs 16",
     {0xED, 0xB0},
     {{BC, 1}, {HL, 0x2000}, {DE, 0x3000}, {AF, 0}},
     {{BC, 0}, {PC, 0x1002}, {AF, 0x2000}},
     16,
     2,
     {{0x2000, 0x42}},
     {{0x3000, 0x42}}},
    {"LDIR of 3 bytes costs 58",
     {0xED, 0xB0},
     {{BC, 3}, {HL, 0x2000}, {DE, 0x3000}, {AF, 0}},
     {{BC, 0}, {HL, 0x2003}, {DE, 0x3003}, {PC, 0x1002}},
     58,
     2,
     {{0x2000, 1}, {0x2001, 2}, {0x2002, 3}},
     {{0x3000, 1}, {0x3001, 2}, {0x3002, 3}},
     {},
     58},
    {"LDIR rewinds at budget 10",
     {0xED, 0xB0},
     {{BC, 2}, {HL, 0x2000}, {DE, 0x3000}, {AF, 0}},
     {{BC, 1}, {PC, 0x1000}, {AF, 0x2400}},
     21,
     1,
     {{0x2000, 7}},
     {{0x3000, 7}},
     {},
     10},
    {"CPIR finds A at the first byte",
     {0xED, 0xB1},
     {{BC, 5}, {HL, 0x2000}, {AF, 0x0042}},
     {{BC, 4}, {HL, 0x2001}, {AF, 0x4642}},
     16,
     2,
     {{0x2000, 0x42}}},
    {"LDDR moves down",
     {0xED, 0xB8},
     {{BC, 2}, {HL, 0x2001}, {DE, 0x3001}, {AF, 0}},
     {{BC, 0}, {HL, 0x1FFF}, {DE, 0x2FFF}},
     37,
     2,
     {{0x2000, 5}, {0x2001, 6}},
     {{0x3000, 5}, {0x3001, 6}},
     {},
     37},
};

// Cz80Test already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Cz80Instruction : public Cz80Test, public ::testing::WithParamInterface<InstructionCase> {};

TEST_P(Cz80Instruction, Runs)
{
    const InstructionCase &c = GetParam();
    // The memory after the code is zero, which is NOP, so running one instruction too many shows
    // up as 4 extra cycles and one more R step.
    load(CODE, c.code);
    for (const auto &m : c.mem_in) memory[m.first] = m.second;
    for (const auto &r : c.in) set(r.first, r.second);
    // Must be set before the run, since port_in reads it at the moment of the access.
    port_value = c.port_value;
    EXPECT_EQ(run(c.budget), c.cycles);
    EXPECT_EQ(get(R), (uint32_t)(c.r_steps & 0xFF));
    // AF is compared whole, so one wrong flag fails the row. For 0x7F + 1 the expected 0x9480 is A
    // 0x80 with F 0x94, which is S 0x80, H 0x10 and V 0x04.
    for (const auto &r : c.out) EXPECT_EQ(get(r.first), r.second) << "register " << r.first;
    for (const auto &m : c.mem_out) EXPECT_EQ(memory[m.first], m.second) << "at " << std::hex << m.first;
    // Compares count, order, direction, full 16-bit port and value. OUTI starting with BC 0x0210
    // must show port 0x0110, as B drops before the write.
    EXPECT_EQ(ports, c.ports);
}

// A new table row becomes a test without further registration, but googletest needs a distinct
// name for each.
INSTANTIATE_TEST_SUITE_P(Cases, Cz80Instruction, ::testing::ValuesIn(instruction_cases), case_name<InstructionCase>);

}  // namespace
