// 68000 MULU, MULS, DIVU, DIVS: results, flags and operand-dependent time on both
// instances, division by zero and overflow, the refresh push and the speed ratio.
#include "test_families_run.h"

using namespace fam;

namespace {

enum : uint16_t { MULU_D0_D1 = 0xC2C0, MULS_D0_D1 = 0xC3C0, DIVU_D0_D1 = 0x82C0, DIVS_D0_D1 = 0x83C0 };

struct MulDivCase {
    const char *what;
    uint16_t opcode;
    uint32_t d0, d1;
    uint32_t ccr_in;
    uint32_t d1_out, ccr_out;
    uint32_t clocks;  // 68000 clocks of the whole instruction
    uint32_t pc_out;  // 0: the next instruction
};

const MulDivCase muldiv_cases[] = {
    {"MULU by 0", MULU_D0_D1, 0, 0x1234ABCD, X | N | V | C, 0, X | Z, 38, 0},
    {"MULU by FFFF", MULU_D0_D1, 0xFFFF, 0xFFFF, 0, 0xFFFE0001, N, 70, 0},
    {"MULS by 5555", MULS_D0_D1, 0x5555, 2, 0, 0xAAAA, 0, 70, 0},
    {"MULS by -1", MULS_D0_D1, 0xFFFF, 3, 0, 0xFFFFFFFD, N, 40, 0},
    {"DIVU overflow keeps Z", DIVU_D0_D1, 1, 0x00010000, Z | C, 0x00010000, Z | N | V, 10, 0},
    {"DIVU of 0", DIVU_D0_D1, 7, 0, N, 0, Z, 136, 0},
    {"DIVS -7 / 2", DIVS_D0_D1, 2, 0xFFFFFFF9, 0, 0xFFFFFFFD, N, 154, 0},
    {"DIVS -1 / 2", DIVS_D0_D1, 2, 0xFFFFFFFF, 0, 0xFFFF0000, Z, 156, 0},
    {"DIVS -2^31 / -1 overflows", DIVS_D0_D1, 0xFFFF, 0x80000000, 0, 0x80000000, N | V, 18, 0},
    {"DIVS -2^31 / 2", DIVS_D0_D1, 2, 0x80000000, Z, 0x80000000, Z | N | V, 18, 0},
    {"DIVS 8000 / 1 full time then overflow", DIVS_D0_D1, 1, 0x8000, 0, 0x8000, N | V, 148, 0},
    {"DIVS 10000 / 1 early overflow", DIVS_D0_D1, 1, 0x10000, 0, 0x10000, N | V, 16, 0},
    {"DIVU by 0", DIVU_D0_D1, 0xFFFF0000, 0x12345678, N | Z | V | C, 0x12345678, N | Z | V, 38, ZERO_DIVIDE},
    {"DIVS by 0", DIVS_D0_D1, 0, 0x12345678, X | C, 0x12345678, X, 38, ZERO_DIVIDE},
};

TEST(Cpu68kMulDiv, ResultsFlagsAndTimeOnBothInstances)
{
    for (bool sub : {false, true}) {
        for (const MulDivCase &t : muldiv_cases) {
            SCOPED_TRACE(testing::Message() << t.what << (sub ? " (sub)" : " (main)"));
            load(sub, {t.opcode, 0x4E71});
            Cpu68kState &c = cpu(sub);
            c.d[0] = t.d0;
            c.d[1] = t.d1;
            set_ccr(sub, t.ccr_in);
            EXPECT_EQ(step(sub), t.clocks * mul(sub));
            EXPECT_EQ(c.d[1], t.d1_out);
            EXPECT_EQ(ccr(sub), t.ccr_out);
            EXPECT_EQ(c.pc, t.pc_out ? t.pc_out : TEST_START + 2);
        }
    }
}

TEST(Cpu68kMulDiv, MemorySourceAddsItsAddressTime)
{
    // DIVU (A0),D1 and MULS #imm,D1: the table holds 4 clocks of operand time.
    for (bool sub : {false, true}) {
        load(sub, {0x82D0, 0xC3FC, 0xFFFF});
        Cpu68kState &c = cpu(sub);
        c.a[0] = 0x8000;
        (sub ? test_machine.sub_ram : test_machine.main_ram)[0x8000 >> 1] = 7;
        c.d[1] = 0;
        EXPECT_EQ(step(sub), (4 + 136) * mul(sub));
        c.d[1] = 3;
        EXPECT_EQ(step(sub), (4 + 40) * mul(sub));
        EXPECT_EQ(c.d[1], 0xFFFFFFFDu);
    }
}

TEST(Cpu68kMulDiv, OddOperandAddressFaultsBeforeAnyDivision)
{
    // DIVU (A0)+,D1 faults exactly like MULU (A0)+,D1, which has the same table time:
    // no division time is charged and nothing but A0 changes.
    uint32_t fault_cost[2];
    const uint16_t opcodes[2] = {0x82D8, 0xC2D8};
    for (int i = 0; i < 2; i++) {
        load(false, {opcodes[i]});
        Cpu68kState &c = cpu(false);
        c.a[0] = 0x8001;
        c.d[1] = 0x1234;
        fault_cost[i] = step(false);
        EXPECT_EQ(c.pc, TEST_ADDRESS_ERROR);
        EXPECT_EQ(c.a[0], 0x8003u);
        EXPECT_EQ(c.d[1], 0x1234u);
    }
    EXPECT_EQ(fault_cost[0], fault_cost[1]);
    EXPECT_LT(fault_cost[0], 76u * 7);
}

// The exact division time pushes a passed refresh deadline once, without a stall;
// the multiply time and the DIVU overflow time do not.
TEST(Cpu68kMulDiv, RefreshPushOnlyForTheDivisionLoop)
{
    struct Case {
        uint16_t opcode;
        uint32_t d0, d1;
        uint32_t clocks;
        bool pushed;
    } cases[] = {
        {DIVU_D0_D1, 7, 0, 136, true},
        {DIVS_D0_D1, 1, 0x10000, 16, true},
        {DIVU_D0_D1, 1, 0x10000, 10, false},
        {MULU_D0_D1, 0xFFFF, 1, 70, false},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << t.opcode << " " << t.d1);
        load(false, {t.opcode});
        Cpu68kState &c = cpu(false);
        c.d[0] = t.d0;
        c.d[1] = t.d1;
        c.refresh_deadline = 50;
        EXPECT_EQ(step(false), t.clocks * 7);
        EXPECT_EQ(c.refresh_deadline, t.pushed ? 50u + 896 : 50u);
    }
}

TEST(Cpu68kMulDiv, LongestDivisionScalesWithoutSignTrouble)
{
    // DIVS -1 / 2 takes 156 clocks: 1,092 master clocks on the main instance.
    for (bool sub : {false, true}) {
        load(sub, {DIVS_D0_D1});
        Cpu68kState &c = cpu(sub);
        c.speed_ratio = 0x200000;  // 2.0
        c.d[0] = 2;
        c.d[1] = 0xFFFFFFFF;
        EXPECT_EQ(step(sub), 156 * mul(sub) * 2);
    }
}

}  // namespace
