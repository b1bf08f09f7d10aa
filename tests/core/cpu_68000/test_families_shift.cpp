// 68000 shifts and rotates: counts 0, at and above the operand size and 63/64,
// the count-dependent time on both instances and the refresh push.
#include "test_families_run.h"

using namespace fam;

namespace {

struct ShiftCase {
    const char *what;
    uint16_t opcode;  // operand D0, count register D1
    // The shift takes its count from D1 modulo 64. In rows whose opcode carries an immediate
    // count, d1 is 0 and plays no part.
    uint32_t d0, d1, ccr_in;
    uint32_t d0_out, ccr_out;
    uint32_t clocks;
};

// Byte and word forms take 6 clocks plus 2 per place, long forms 8 plus 2. ASL.W by 17 therefore
// costs 6+34 = 40; its last bit out is a 0, so X and C clear, while V records that the sign
// changed on the way. A count of 64 acts as 0: 6 clocks, C cleared and X kept. ROXL.B by 9 turns
// the byte and X through a full circle, so the operand returns unchanged.
const ShiftCase shift_cases[] = {
    {"ASL.B #8 of FF", 0xE100, 0x123456FF, 0, 0, 0x12345600, X | Z | V | C, 22},
    {"ASL.W by 16", 0xE360, 0xAAAA0001, 16, 0, 0xAAAA0000, X | Z | V | C, 38},
    {"ASL.W by 17", 0xE360, 0x00000001, 17, X | C, 0, Z | V, 40},
    {"ASL.L #1 sign change", 0xE380, 0x40000000, 0, 0, 0x80000000, N | V, 10},
    {"ASL.L #1 sign kept", 0xE380, 0xC0000000, 0, 0, 0x80000000, X | N | C, 10},
    {"ASR.B by 40 negative", 0xE220, 0x80, 40, 0, 0xFF, X | N | C, 86},
    {"ASR.B by 40 positive", 0xE220, 0x7F, 40, X | C, 0, Z, 86},
    {"ASR.L by 63", 0xE2A0, 0x80000000, 63, 0, 0xFFFFFFFF, X | N | C, 134},
    {"LSR.L by 32", 0xE2A8, 0x80000000, 32, 0, 0, X | Z | C, 72},
    {"LSR.L by 33", 0xE2A8, 0xFFFFFFFF, 33, X | C, 0, Z, 74},
    {"LSL.W by 63", 0xE368, 0xFFFF, 63, X | C, 0, Z, 132},
    {"LSL.W by 64 is count 0", 0xE368, 0x0000, 64, X | C, 0, X | Z, 6},
    {"ROR.W by 0", 0xE278, 0x8001, 0, X | V | C, 0x8001, X | N, 6},
    {"ROL.B by 16", 0xE338, 0x81, 16, X, 0x81, X | N | C, 38},
    {"ROXL.W by 0 copies X to C", 0xE370, 0, 0, X, 0, X | Z | C, 6},
    {"ROXL.B by 9", 0xE330, 0x5A, 9, X, 0x5A, X | C, 24},
    {"ROXR.L by 33", 0xE2B0, 0x12345678, 33, 0, 0x12345678, 0, 74},
    {"ROXL.L by 32", 0xE3B0, 0x00000003, 32, X, 0x80000001, X | N | C, 72},
};

TEST(Cpu68kShift, CountEdgesOnBothInstances)
{
    for (bool sub : {false, true}) {
        for (const ShiftCase &t : shift_cases) {
            SCOPED_TRACE(testing::Message() << t.what << (sub ? " (sub)" : " (main)"));
            load(sub, {t.opcode});
            Cpu68kState &c = cpu(sub);
            c.d[0] = t.d0;
            c.d[1] = t.d1;
            set_ccr(sub, t.ccr_in);
            EXPECT_EQ(step(sub), t.clocks * mul(sub));
            EXPECT_EQ(c.d[0], t.d0_out);
            EXPECT_EQ(ccr(sub), t.ccr_out);
        }
    }
}

TEST(Cpu68kShift, OnlyRegisterCountsPushTheRefreshDeadline)
{
    struct Case {
        uint16_t opcode;
        uint32_t d1;
        uint32_t clocks;
        bool pushed;
    } cases[] = {
        {0xE360, 16, 38, true},  // ASL.W D1,D0
        {0xE180, 0, 24, false},  // ASL.L #8,D0
        {0xE360, 64, 6, false},  // a count of 0 adds nothing
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << t.opcode << " count " << t.d1);
        load(false, {t.opcode});
        Cpu68kState &c = cpu(false);
        c.d[1] = t.d1;
        // All three rows run past this deadline, even the shortest at 6*7 = 42 master clocks, so
        // an unchanged value means that no push happened rather than that the deadline was not
        // reached.
        c.refresh_deadline = 30;
        EXPECT_EQ(step(false), t.clocks * 7);
        EXPECT_EQ(c.refresh_deadline, t.pushed ? 30u + 896 : 30u);
    }
}

TEST(Cpu68kShift, MemoryFormShiftsOneWordInPlace)
{
    for (bool sub : {false, true}) {
        load(sub, {0xE1D0});  // ASL (A0)
        Cpu68kState &c = cpu(sub);
        auto &ram = sub ? test_machine.sub_ram : test_machine.main_ram;
        c.a[0] = 0x8000;
        // The memory form moves by one place only: 4000 becomes 8000, which changes the sign (N
        // and V) and shifts a 0 out, leaving X and C clear.
        ram[0x8000 >> 1] = 0x4000;
        EXPECT_EQ(step(sub), 12 * mul(sub));
        EXPECT_EQ(ram[0x8000 >> 1], 0x8000);
        EXPECT_EQ(ccr(sub), N | V);
    }
}

TEST(Cpu68kShift, MemoryFormAtOddAddressFaultsAfterTheStep)
{
    load(false, {0xE2D8});  // LSR (A0)+
    Cpu68kState &c = cpu(false);
    c.a[0] = 0x8001;
    test_machine.main_ram[0x8000 >> 1] = 0x1234;
    step(false);
    EXPECT_EQ(c.pc, TEST_ADDRESS_ERROR);
    // The postincrement has already been applied when the fault is taken, so A0 has moved by a
    // word from 8001 to 8003, while the word in memory stays unshifted.
    EXPECT_EQ(c.a[0], 0x8003u);
    EXPECT_EQ(test_machine.main_ram[0x8000 >> 1], 0x1234);
}

}  // namespace
