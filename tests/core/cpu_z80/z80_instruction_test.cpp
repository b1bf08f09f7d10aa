// One instruction at a time: registers, flags, the address latch, cost, R
// and the memory and port effects, for the cases where a core goes wrong.
#include <utility>

#include "test_cases.h"
#include "z80_fixture.h"

namespace {

// The Z80_REG_ indices under short names, which the Executes test hands straight to
// z80_write_register and z80_read_register. A pair is one 16-bit value with the first-named
// register on top, so {AF, 0x4246} means A = 0x42 and F = 0x46.
enum : int {
    // An expected PC tells whether a block instruction goes on: "LDIR repeats" ends at 0x1000,
    // back on its own ED byte, while "LDIR with BC=1 stops" ends at 0x1002.
    PC = Z80_REG_PC, SP = Z80_REG_SP, AF = Z80_REG_AF, BC = Z80_REG_BC, DE = Z80_REG_DE,
    // WZ is followed because it shows up in flags. BIT 0,(HL) on a zero byte sets Z, H and P/V,
    // 0x54, and takes Y and X from the high byte of WZ: with WZ = 0x2801 that adds 0x28 and gives
    // F = 0x7C.
    HL = Z80_REG_HL, IX = Z80_REG_IX, IY = Z80_REG_IY, WZ = Z80_REG_WZ, HL2 = Z80_REG_HL2,
    // The two flip-flops need separate entries: the RETN row starts with IFF1 = 0 and IFF2 = 1 and
    // expects IFF1 to become 1, copied from IFF2.
    BC2 = Z80_REG_BC2, I = Z80_REG_I, IM = Z80_REG_IM, IFF1 = Z80_REG_IFF1, IFF2 = Z80_REG_IFF2,
    // Shares the int key of RegList with the register indices, so it must differ from all of them.
    // It works only in an `in` list; in `out` it would be looked up as a register.
    PORT_IN = 100,  // value the port read handler returns
};

// Entries are applied in the order written, so a later one for the same register would win.
typedef std::vector<std::pair<int, uint32_t>> RegList;
// The 16-bit address keeps each entry inside the 64 KB array, so the test can index memory with it
// unmasked. A word stored across the top takes two entries: LD (nn),BC at 0xFFFF leaves 0x34 there
// and 0x12 at 0x0000.
typedef std::vector<std::pair<uint16_t, uint8_t>> MemList;

// Rows are filled by position, and the last three fields default to empty so that a row can stop
// early. A row with port accesses but no memory lists still has to write {}, {} before them.
struct InstructionCase {
    const char *name;
    // Relative jumps count from the byte after the instruction: JR NZ with 0x05 goes to 0x1002 + 5
    // = 0x1007, and DJNZ with 0xFE, which is -2, lands back on 0x1000.
    std::vector<uint8_t> code;  // placed at 0x1000
    // Registers left out keep what z80_core_init gave them, and some rows depend on it: LD
    // A,(IX+d) changes no flags, so the 0x40 in {AF, 0x5A40} is the F left by the init.
    RegList in;
    // Registers left out are not checked. Flags must match exactly, Y (0x20) and X (0x08)
    // included: CP 0x28 with A = 0 gives 0xD8, which sets S, H, N and C, 0x93, and the operand
    // supplies Y and X, 0x28, for F = 0xBB. Taking them from the result would give 0x9B.
    RegList out;
    // The cost of this outcome, not of the opcode in general: JR NZ is 7 when not taken and 12
    // when taken, and a DD in front makes the latter 16.
    uint32_t tstates;
    // How far R advances. Operands, displacements and the last byte of a DD CB instruction add
    // nothing, and a run of DD and FD bytes counts once, so DD DD 21 has 2 here although each
    // prefix costs 4 T-states.
    int r_steps;
    // Stored after the code, so an overlapping entry would replace instruction bytes. Other memory
    // is 0, which the BIT 0,(HL) row relies on to get Z set.
    MemList mem_in = {};
    // Final contents only: neither the order nor the number of writes is checked.
    MemList mem_out = {};
    // Unlike the other expectations this list is complete, so an empty one asserts that no port
    // was touched. B counts down after the input but before the output: from BC = 0x0110, INIR
    // reads port 0x0110 and OTIR writes port 0x0010. The fourth value is not compared, hence the
    // zeros.
    std::vector<Z80Access> ports = {};  // port accesses, in order
};
VANTREL_PRINT_CASE_BY_NAME(InstructionCase)

const InstructionCase instruction_cases[] = {
    // Unprefixed
    {"JR NZ not taken reads no displacement", {0x20, 0x05}, {{AF, 0x0040}, {WZ, 0x1234}},
     {{PC, 0x1002}, {WZ, 0x1234}}, 7, 1},
    {"JR NZ taken", {0x20, 0x05}, {{AF, 0x0000}}, {{PC, 0x1007}, {WZ, 0x1007}}, 12, 1},
    {"DJNZ falls through at B=1", {0x10, 0xFE}, {{BC, 0x0100}}, {{BC, 0x0000}, {PC, 0x1002}}, 8, 1},
    {"DJNZ at B=0 wraps and jumps", {0x10, 0xFE}, {{BC, 0x0000}},
     {{BC, 0xFF00}, {PC, 0x1000}, {WZ, 0x1000}}, 13, 1},
    {"JP Z not taken still sets wz", {0xCA, 0x34, 0x12}, {{AF, 0}}, {{PC, 0x1003}, {WZ, 0x1234}}, 10, 1},
    {"CALL NC not taken", {0xD4, 0x34, 0x12}, {{AF, 0x0001}},
     {{PC, 0x1003}, {WZ, 0x1234}, {SP, 0x8000}}, 10, 1},
    {"CALL NC taken", {0xD4, 0x34, 0x12}, {{AF, 0}}, {{PC, 0x1234}, {WZ, 0x1234}, {SP, 0x7FFE}}, 17, 1,
     {}, {{0x7FFE, 0x03}, {0x7FFF, 0x10}}},
    {"RET Z not taken", {0xC8}, {{AF, 0}}, {{PC, 0x1001}, {SP, 0x8000}}, 5, 1},
    {"RET Z taken", {0xC8}, {{AF, 0x0040}}, {{PC, 0x5678}, {WZ, 0x5678}, {SP, 0x8002}}, 11, 1,
     {{0x8000, 0x78}, {0x8001, 0x56}}},
    {"CP takes Y and X from the operand", {0xFE, 0x28}, {{AF, 0x0000}}, {{AF, 0x00BB}}, 7, 1},
    {"SCF keeps old Y and X", {0x37}, {{AF, 0x0028}}, {{AF, 0x0029}}, 4, 1},
    {"SCF takes Y and X from A", {0x37}, {{AF, 0x2800}}, {{AF, 0x2829}}, 4, 1},
    {"CCF moves C into H", {0x3F}, {{AF, 0x0001}}, {{AF, 0x0010}}, 4, 1},
    {"DAA after 0x99 + 0x01", {0x27}, {{AF, 0x9A00}}, {{AF, 0x0055}}, 4, 1},
    {"ADD HL,DE half carry", {0x19}, {{HL, 0x0FFF}, {DE, 0x0001}, {AF, 0}},
     {{HL, 0x1000}, {AF, 0x0010}, {WZ, 0x1000}}, 11, 1},
    {"LD (BC),A wz low byte wraps alone", {0x02}, {{BC, 0x12FF}, {AF, 0x5600}}, {{WZ, 0x5600}}, 7, 1, {},
     {{0x12FF, 0x56}}},
    {"LD A,(nn) wz", {0x3A, 0xFF, 0x28}, {{AF, 0}}, {{AF, 0x7700}, {WZ, 0x2900}}, 13, 1,
     {{0x28FF, 0x77}}},
    {"OUT (n),A full port and wz", {0xD3, 0xFF}, {{AF, 0x1200}}, {{WZ, 0x1200}}, 11, 1, {}, {},
     {{'o', 0x12FF, 0x12, 0}}},
    {"IN A,(n) full port and wz", {0xDB, 0xFF}, {{AF, 0x1200}, {PORT_IN, 0x42}},
     {{AF, 0x4200}, {WZ, 0x1300}}, 11, 1, {}, {}, {{'i', 0x12FF, 0x42, 0}}},
    {"POP AF loads F from the lower address", {0xF1}, {}, {{AF, 0x00FF}, {SP, 0x8002}}, 10, 1,
     {{0x8000, 0xFF}, {0x8001, 0x00}}},
    {"EX (SP),HL", {0xE3}, {{HL, 0x1234}}, {{HL, 0x5678}, {WZ, 0x5678}}, 19, 1,
     {{0x8000, 0x78}, {0x8001, 0x56}}, {{0x8000, 0x34}, {0x8001, 0x12}}},
    {"RST 28", {0xEF}, {}, {{PC, 0x0028}, {WZ, 0x0028}, {SP, 0x7FFE}}, 11, 1, {},
     {{0x7FFE, 0x01}, {0x7FFF, 0x10}}},

    // CB
    {"SLL B", {0xCB, 0x30}, {{BC, 0x8000}, {AF, 0}}, {{BC, 0x0100}, {AF, 0x0001}}, 8, 2},
    {"BIT 7,A with bit set", {0xCB, 0x7F}, {{AF, 0x8000}}, {{AF, 0x8090}}, 8, 2},
    {"BIT 7,A with bit clear", {0xCB, 0x7F}, {{AF, 0x0000}}, {{AF, 0x0054}}, 8, 2},
    {"BIT 0,A Y and X from A", {0xCB, 0x47}, {{AF, 0x2800}}, {{AF, 0x287C}}, 8, 2},
    {"BIT 0,(HL) Y and X from wz", {0xCB, 0x46}, {{HL, 0x4000}, {WZ, 0x2801}, {AF, 0}},
     {{AF, 0x007C}, {WZ, 0x2801}}, 12, 2},
    {"SET 3,(HL)", {0xCB, 0xDE}, {{HL, 0x4000}}, {}, 15, 2, {{0x4000, 0x01}}, {{0x4000, 0x09}}},

    // ED
    {"IN B,(C) keeps wz", {0xED, 0x40}, {{BC, 0x1234}, {WZ, 0x1111}, {AF, 0}, {PORT_IN, 0x80}},
     {{BC, 0x8034}, {AF, 0x0080}, {WZ, 0x1111}}, 12, 2, {}, {}, {{'i', 0x1234, 0x80, 0}}},
    {"IN A,(C) sets wz", {0xED, 0x78}, {{BC, 0x1234}}, {{WZ, 0x1235}}, 12, 2, {}, {}, {{'i', 0x1234, 0, 0}}},
    {"OUT (C),B keeps wz", {0xED, 0x41}, {{BC, 0x1234}, {WZ, 0x1111}}, {{WZ, 0x1111}}, 12, 2, {}, {},
     {{'o', 0x1234, 0x12, 0}}},
    {"OUT (C),A sets wz", {0xED, 0x79}, {{BC, 0x1234}, {AF, 0x5600}}, {{WZ, 0x1235}}, 12, 2, {}, {},
     {{'o', 0x1234, 0x56, 0}}},
    {"ED 71 writes 0", {0xED, 0x71}, {{BC, 0x1234}}, {}, 12, 2, {}, {}, {{'o', 0x1234, 0x00, 0}}},
    {"ED 70 sets flags only", {0xED, 0x70}, {{AF, 0x1201}, {BC, 0x1234}, {PORT_IN, 0}},
     {{AF, 0x1245}, {BC, 0x1234}}, 12, 2, {}, {}, {{'i', 0x1234, 0, 0}}},
    {"ED 4C is NEG", {0xED, 0x4C}, {{AF, 0x0100}}, {{AF, 0xFFBB}}, 8, 2},
    {"NEG of 0x80 overflows", {0xED, 0x44}, {{AF, 0x8000}}, {{AF, 0x8087}}, 8, 2},
    {"ED 5D is RETN", {0xED, 0x5D}, {{IFF1, 0}, {IFF2, 1}}, {{PC, 0x2000}, {WZ, 0x2000}, {IFF1, 1}}, 14, 2,
     {{0x8000, 0x00}, {0x8001, 0x20}}},
    {"ED 76 is IM 1", {0xED, 0x76}, {{IM, 2}}, {{IM, 1}}, 8, 2},
    {"ED 6E is IM 0", {0xED, 0x6E}, {{IM, 2}}, {{IM, 0}}, 8, 2},
    {"ED 7E is IM 2", {0xED, 0x7E}, {{IM, 0}}, {{IM, 2}}, 8, 2},
    {"SBC HL,HL with carry", {0xED, 0x62}, {{HL, 0x1234}, {AF, 0x0001}},
     {{HL, 0xFFFF}, {AF, 0x00BB}, {WZ, 0x1235}}, 15, 2},
    {"ADC HL,BC overflow", {0xED, 0x4A}, {{HL, 0x7FFF}, {BC, 0x0001}, {AF, 0}}, {{HL, 0x8000}, {AF, 0x0094}},
     15, 2},
    {"LD (nn),BC", {0xED, 0x43, 0xFF, 0xFF}, {{BC, 0x1234}}, {{WZ, 0x0000}}, 20, 2, {},
     {{0xFFFF, 0x34}, {0x0000, 0x12}}},
    {"ED 00 does nothing", {0xED, 0x00}, {{AF, 0x12D7}}, {{PC, 0x1002}, {AF, 0x12D7}}, 8, 2},
    {"ED FF does nothing", {0xED, 0xFF}, {{AF, 0x12D7}}, {{PC, 0x1002}, {AF, 0x12D7}}, 8, 2},
    {"LD A,I copies IFF2 into P/V", {0xED, 0x57}, {{I, 0}, {IFF2, 1}, {AF, 0x0001}}, {{AF, 0x0045}}, 9, 2},
    {"RLD", {0xED, 0x6F}, {{HL, 0x4000}, {AF, 0x1200}}, {{AF, 0x1500}, {WZ, 0x4001}}, 18, 2,
     {{0x4000, 0x56}}, {{0x4000, 0x62}}},
    {"RRD", {0xED, 0x67}, {{HL, 0x4000}, {AF, 0x1200}}, {{AF, 0x1600}, {WZ, 0x4001}}, 18, 2,
     {{0x4000, 0x56}}, {{0x4000, 0x25}}},
    {"LDIR with BC=1 stops", {0xED, 0xB0}, {{HL, 0x4000}, {DE, 0x5000}, {BC, 1}, {AF, 0}, {WZ, 0x1111}},
     {{BC, 0}, {HL, 0x4001}, {DE, 0x5001}, {AF, 0x0000}, {WZ, 0x1111}, {PC, 0x1002}}, 16, 2,
     {{0x4000, 0x11}}, {{0x5000, 0x11}}},
    {"LDIR repeats", {0xED, 0xB0}, {{HL, 0x4000}, {DE, 0x5000}, {BC, 2}, {AF, 0x0500}},
     {{BC, 1}, {PC, 0x1000}, {WZ, 0x1001}, {AF, 0x052C}}, 21, 2, {{0x4000, 0x05}}},
    {"LDD steps down", {0xED, 0xA8}, {{HL, 0x0000}, {DE, 0x5000}, {BC, 3}, {AF, 0}},
     {{HL, 0xFFFF}, {DE, 0x4FFF}, {BC, 2}, {AF, 0x0004}}, 16, 2},
    {"CPIR matching the first byte", {0xED, 0xB1}, {{AF, 0x4200}, {HL, 0x4000}, {BC, 5}},
     {{BC, 4}, {HL, 0x4001}, {AF, 0x4246}, {PC, 0x1002}}, 16, 2, {{0x4000, 0x42}}},
    {"CPI half borrow adjusts Y and X", {0xED, 0xA1}, {{AF, 0x1000}, {HL, 0x4000}, {BC, 1}, {WZ, 0x2000}},
     {{AF, 0x103A}, {WZ, 0x2001}}, 16, 2, {{0x4000, 0x01}}},
    {"CPDR repeats without a match", {0xED, 0xB9}, {{AF, 0x4200}, {HL, 0x4000}, {BC, 5}},
     {{BC, 4}, {HL, 0x3FFF}, {PC, 0x1000}, {WZ, 0x1001}}, 21, 2, {{0x4000, 0x00}}},
    {"INIR first of two steps", {0xED, 0xB2}, {{BC, 0x0210}, {HL, 0x4000}, {PORT_IN, 0x55}},
     {{BC, 0x0110}, {HL, 0x4001}, {PC, 0x1000}, {WZ, 0x0211}, {AF, 0x0000}}, 25, 2, {},
     {{0x4000, 0x55}}, {{'i', 0x0210, 0x55, 0}}},
    {"INIR last step", {0xED, 0xB2}, {{BC, 0x0110}, {HL, 0x4000}, {PORT_IN, 0x55}},
     {{BC, 0x0010}, {PC, 0x1002}, {AF, 0x0044}}, 20, 2, {}, {{0x4000, 0x55}},
     {{'i', 0x0110, 0x55, 0}}},
    {"IND carry from C-1", {0xED, 0xAA}, {{BC, 0x0100}, {HL, 0x4000}, {PORT_IN, 0x80}},
     {{BC, 0x0000}, {HL, 0x3FFF}, {WZ, 0x00FF}, {AF, 0x0053}}, 20, 2, {}, {},
     {{'i', 0x0100, 0x80, 0}}},
    {"OTIR with B=1", {0xED, 0xB3}, {{BC, 0x0110}, {HL, 0x4000}},
     {{BC, 0x0010}, {PC, 0x1002}, {WZ, 0x0011}, {AF, 0x0042}}, 16, 2, {{0x4000, 0x99}}, {},
     {{'o', 0x0010, 0x99, 0}}},

    // DD / FD
    {"DD 00 is a NOP of 8", {0xDD, 0x00}, {}, {{PC, 0x1002}}, 8, 2},
    {"DD DD 21 loads IX", {0xDD, 0xDD, 0x21, 0x34, 0x12}, {}, {{IX, 0x1234}, {PC, 0x1005}}, 18, 2},
    {"DD FD 21 loads IY", {0xDD, 0xFD, 0x21, 0x34, 0x12}, {{IX, 0}}, {{IY, 0x1234}, {IX, 0}}, 18, 2},
    {"FD DD E9 jumps to IX", {0xFD, 0xDD, 0xE9}, {{IX, 0x2000}, {IY, 0x3000}}, {{PC, 0x2000}}, 12, 2},
    {"DD ED B0 first step", {0xDD, 0xED, 0xB0}, {{HL, 0x4000}, {DE, 0x5000}, {BC, 2}},
     {{PC, 0x1001}, {WZ, 0x1002}, {BC, 1}}, 25, 3},
    {"d = 0x80 addresses IX - 128", {0xDD, 0x7E, 0x80}, {{IX, 0x4000}}, {{AF, 0x5A40}, {WZ, 0x3F80}}, 19, 2,
     {{0x3F80, 0x5A}}},
    {"IX + d wraps at 64 KB", {0xDD, 0x7E, 0x20}, {{IX, 0xFFF0}}, {{AF, 0xA540}, {WZ, 0x0010}}, 19, 2,
     {{0x0010, 0xA5}}},
    {"DD 66 loads H, not IXh", {0xDD, 0x66, 0x01}, {{IX, 0x4000}, {HL, 0}}, {{HL, 0x7700}, {IX, 0x4000}}, 19, 2,
     {{0x4001, 0x77}}},
    {"DD 6E loads L, not IXl", {0xDD, 0x6E, 0x01}, {{IX, 0x4000}, {HL, 0}}, {{HL, 0x0077}, {IX, 0x4000}}, 19, 2,
     {{0x4001, 0x77}}},
    {"DD 74 stores H", {0xDD, 0x74, 0x01}, {{IX, 0x4000}, {HL, 0x9988}}, {}, 19, 2, {}, {{0x4001, 0x99}}},
    {"DD 75 stores L", {0xDD, 0x75, 0x01}, {{IX, 0x4000}, {HL, 0x9988}}, {}, 19, 2, {}, {{0x4001, 0x88}}},
    {"DD 36 LD (IX+d),n", {0xDD, 0x36, 0xFE, 0x42}, {{IX, 0x4000}}, {{WZ, 0x3FFE}, {PC, 0x1004}}, 19, 2, {},
     {{0x3FFE, 0x42}}},
    {"DD 34 INC (IX+d)", {0xDD, 0x34, 0x03}, {{IX, 0x4000}, {AF, 0x0001}}, {{AF, 0x0095}}, 23, 2,
     {{0x4003, 0x7F}}, {{0x4003, 0x80}}},
    {"DD 64 changes nothing", {0xDD, 0x64}, {{IX, 0x1234}, {AF, 0x00FF}}, {{IX, 0x1234}, {AF, 0x00FF}}, 9, 2},
    {"DD 6D changes nothing", {0xDD, 0x6D}, {{IX, 0x1234}}, {{IX, 0x1234}}, 9, 2},
    {"DD 65 LD IXh,IXl", {0xDD, 0x65}, {{IX, 0x1234}, {HL, 0x5678}}, {{IX, 0x3434}, {HL, 0x5678}}, 9, 2},
    {"FD 7D LD A,IYl", {0xFD, 0x7D}, {{IY, 0x1234}, {AF, 0}}, {{AF, 0x3400}}, 9, 2},
    {"DD 24 INC IXh", {0xDD, 0x24}, {{IX, 0x7FFF}, {AF, 0x0001}}, {{IX, 0x80FF}, {AF, 0x0095}}, 9, 2},
    {"DD 2E LD IXl,n", {0xDD, 0x2E, 0x55}, {{IX, 0x1200}}, {{IX, 0x1255}}, 12, 2},
    {"DD 84 ADD A,IXh", {0xDD, 0x84}, {{AF, 0x0100}, {IX, 0x0200}, {HL, 0x7777}}, {{AF, 0x0300}}, 9, 2},
    {"FD BD CP IYl", {0xFD, 0xBD}, {{AF, 0x0000}, {IY, 0x0028}}, {{AF, 0x00BB}}, 9, 2},
    {"DD EB still swaps DE and HL", {0xDD, 0xEB}, {{DE, 0x1111}, {HL, 0x2222}, {IX, 0x3333}},
     {{DE, 0x2222}, {HL, 0x1111}, {IX, 0x3333}}, 8, 2},
    {"DD D9 still exchanges HL", {0xDD, 0xD9}, {{HL, 0x2222}, {HL2, 0x4444}, {IX, 0x3333}},
     {{HL, 0x4444}, {HL2, 0x2222}, {IX, 0x3333}}, 8, 2},
    {"ADD IX,BC half carry", {0xDD, 0x09}, {{IX, 0x0FFF}, {BC, 1}, {AF, 0}},
     {{IX, 0x1000}, {AF, 0x0010}, {WZ, 0x1000}}, 15, 2},
    {"ADD IX,BC carry keeps Z", {0xDD, 0x09}, {{IX, 0xFFFF}, {BC, 1}, {AF, 0x0040}},
     {{IX, 0x0000}, {AF, 0x0051}, {WZ, 0x0000}}, 15, 2},
    {"ADD IY,IY", {0xFD, 0x29}, {{IY, 0x8800}, {AF, 0}}, {{IY, 0x1000}, {AF, 0x0011}}, 15, 2},
    {"JP (IX) keeps wz", {0xDD, 0xE9}, {{IX, 0x2000}, {WZ, 0x1111}}, {{PC, 0x2000}, {WZ, 0x1111}}, 8, 2},
    {"EX (SP),IX sets wz", {0xDD, 0xE3}, {{IX, 0x1234}}, {{IX, 0x5678}, {WZ, 0x5678}}, 23, 2,
     {{0x8000, 0x78}, {0x8001, 0x56}}, {{0x8000, 0x34}, {0x8001, 0x12}}},
    {"LD (nn),IY", {0xFD, 0x22, 0x00, 0x50}, {{IY, 0xBEEF}}, {{WZ, 0x5001}}, 20, 2, {},
     {{0x5000, 0xEF}, {0x5001, 0xBE}}},
    {"DD JR NZ taken costs 4 more", {0xDD, 0x20, 0x02}, {{AF, 0}}, {{PC, 0x1005}}, 16, 2},

    // DD CB / FD CB
    {"DD CB d 46 BIT", {0xDD, 0xCB, 0x05, 0x46}, {{IX, 0x4000}}, {{WZ, 0x4005}, {PC, 0x1004}}, 20, 2},
    {"DD CB d 06 RLC", {0xDD, 0xCB, 0x05, 0x06}, {{IX, 0x4000}, {AF, 0}}, {{WZ, 0x4005}, {AF, 0x0005}}, 23, 2,
     {{0x4005, 0x81}}, {{0x4005, 0x03}}},
    {"DD CB d 00 copies the result to B", {0xDD, 0xCB, 0x02, 0x00}, {{IX, 0x4000}, {BC, 0}},
     {{BC, 0x0100}, {AF, 0x0001}}, 23, 2, {{0x4002, 0x80}}, {{0x4002, 0x01}}},
    {"DD CB d 04 copies to H, not IXh", {0xDD, 0xCB, 0x00, 0x04}, {{IX, 0x4000}, {HL, 0}},
     {{HL, 0x0200}, {IX, 0x4000}}, 23, 2, {{0x4000, 0x01}}},
    {"FD CB d 05 copies to L", {0xFD, 0xCB, 0x00, 0x05}, {{IY, 0x4000}, {HL, 0}},
     {{HL, 0x0002}, {IY, 0x4000}}, 23, 2, {{0x4000, 0x01}}},
    {"FD CB 00 46 Y and X from the address", {0xFD, 0xCB, 0x00, 0x46}, {{IY, 0x2800}, {AF, 0}},
     {{AF, 0x007C}, {WZ, 0x2800}}, 20, 2},
    {"DD CB d 47 is BIT as 46", {0xDD, 0xCB, 0x00, 0x47}, {{IX, 0x2800}, {AF, 0}}, {{AF, 0x007C}}, 20, 2},
    {"DD CB FF 86 with IX = 0", {0xDD, 0xCB, 0xFF, 0x86}, {{IX, 0}}, {{WZ, 0xFFFF}}, 23, 2,
     {{0xFFFF, 0xFF}}, {{0xFFFF, 0xFE}}},
    {"DD CB 01 86 with IX = FFFF", {0xDD, 0xCB, 0x01, 0x86}, {{IX, 0xFFFF}}, {{WZ, 0x0000}}, 23, 2,
     {{0x0000, 0x01}}, {{0x0000, 0x00}}},
    {"FD CB d C5 SET 0 copies to L", {0xFD, 0xCB, 0x01, 0xC5}, {{IY, 0x4000}, {HL, 0}}, {{HL, 0x0081}}, 23, 2,
     {{0x4001, 0x80}}, {{0x4001, 0x81}}},
};

// Each row runs as a test of its own, so SetUp gives it cleared memory, an empty log and a newly
// initialised core, and no row depends on another.
class Z80InstructionTest : public Z80Test, public ::testing::WithParamInterface<InstructionCase> {};

// Loads the row, runs a single step() and compares the outcome. The checks are EXPECT, not ASSERT,
// so one run reports every mismatch of a row.
TEST_P(Z80InstructionTest, Executes)
{
    const InstructionCase &c = GetParam();
    uint32_t address = 0x1000;
    for (uint8_t b : c.code)
        z80_test_bus.memory[address++] = b;
    for (const auto &m : c.mem_in)
        z80_test_bus.memory[m.first] = m.second;
    // Set before the `in` list, so a row could override either. The stack grows down from 0x8000:
    // CALL leaves its return address 0x1003 as 0x03 at 0x7FFE and 0x10 at 0x7FFF, while RET pops
    // from 0x8000 and ends with SP = 0x8002.
    z80_state.pc = 0x1000;
    z80_state.sp = 0x8000;
    for (const auto &reg : c.in) {
        // Has to be caught before z80_write_register, which would take 100 for a register index.
        // Without this entry the port reads 0, as in the IN A,(C) row.
        if (reg.first == PORT_IN)
            z80_test_bus.port_value = (uint8_t)reg.second;
        else
            z80_write_register(reg.first, reg.second);
    }
    // Only the difference counts, so the starting value of R does not matter. The cast on the
    // subtraction below keeps it right across a wrap: from 0xFF to 0x01 is 2.
    uint8_t r_before = z80_state.r;

    // Must come before the other checks, since this call is what runs the instruction. step() asks
    // for one clock more than has elapsed, so a repeating LDIR does one round, 21 T-states, and
    // returns.
    EXPECT_EQ(step(), c.tstates * T);
    EXPECT_EQ((uint8_t)(z80_state.r - r_before), c.r_steps);
    for (const auto &reg : c.out)
        EXPECT_EQ(z80_read_register(reg.first), reg.second) << "register index " << reg.first;
    // peek() reads the array directly and adds nothing to the log examined next.
    for (const auto &m : c.mem_out)
        EXPECT_EQ(peek(m.first), m.second) << "memory at " << m.first;
    // The log also holds memory accesses, such as the stack writes of a CALL. Dropping them keeps
    // the port accesses in their original order.
    std::vector<Z80Access> ports;
    for (const Z80Access &x : log())
        if (x.kind == 'i' || x.kind == 'o')
            ports.push_back(x);
    // Compares count, order, kind, address and value. The address is the full one the core passed:
    // OUT (n),A with A = 0x12 and n = 0xFF must show 0x12FF, not 0xFF.
    EXPECT_EQ(ports, c.ports);
    // Every pair stays within 16 bits.
    for (int reg = Z80_REG_PC; reg <= Z80_REG_HL2; reg++)
        EXPECT_LE(z80_read_register(reg), 0xFFFFu);
}

// ValuesIn walks the whole array, so a new row becomes a test with no other edit. GoogleTest wants
// unique names made of letters, digits and underscores, while row names such as "LD (nn),IY" have
// spaces and brackets, so a generator supplies them.
INSTANTIATE_TEST_SUITE_P(Cases, Z80InstructionTest, ::testing::ValuesIn(instruction_cases),
                         numbered_case_name<InstructionCase>);

}  // namespace
