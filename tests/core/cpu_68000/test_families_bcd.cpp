// 68000 ABCD, SBCD, NBCD: the decimal adjust with its fixed N and V, Z only ever
// cleared, the no-write case of NBCD and the A7 byte step of the memory forms.
#include "test_families_run.h"

using namespace fam;

namespace {

enum : uint16_t { ABCD_D0_D1 = 0xC300, SBCD_D0_D1 = 0x8300, NBCD_D1 = 0x4801 };

struct BcdCase {
    const char *what;
    uint16_t opcode;
    uint32_t s, d, ccr_in;  // s in D0, d in D1 (NBCD: its operand in D1)
    uint32_t result, ccr_out;
};

// ABCD adds in binary and then corrects. 45+38 gives 7D, whose low digit is above 9, so 6 is
// added: 83. That correction turns bit 7 on, which is what sets V. In 4A+4A the low digits alone
// exceed 9, so 94 becomes 9A, and a sum below A0 produces no carry.
const BcdCase bcd_cases[] = {
    {"ABCD 45+38", ABCD_D0_D1, 0x45, 0x38, 0, 0x83, N | V},
    {"ABCD 99+01, Z set before", ABCD_D0_D1, 0x99, 0x01, Z, 0x00, X | Z | C},
    {"ABCD 99+01, Z clear before", ABCD_D0_D1, 0x99, 0x01, 0, 0x00, X | C},
    {"ABCD 4A+4A carries only from A0", ABCD_D0_D1, 0x4A, 0x4A, 0, 0x9A, N},
    {"ABCD with X in", ABCD_D0_D1, 0x19, 0x29, X | Z, 0x49, 0},
    {"SBCD 45-38", SBCD_D0_D1, 0x38, 0x45, 0, 0x07, 0},
    {"SBCD 00-01", SBCD_D0_D1, 0x01, 0x00, 0, 0x99, X | N | C},
    {"SBCD 10-0F below the correction", SBCD_D0_D1, 0x0F, 0x10, 0, 0xFB, X | N | C},
    {"SBCD to zero keeps Z", SBCD_D0_D1, 0x01, 0x02, X | Z, 0x00, Z},
    {"NBCD 00, X clear: nothing written", NBCD_D1, 0, 0x00, Z | N | V, 0x00, Z},
    {"NBCD 00, X set", NBCD_D1, 0, 0x00, X, 0x99, X | N | C},
    {"NBCD 10", NBCD_D1, 0, 0x10, 0, 0x90, X | N | C},
    {"NBCD 99", NBCD_D1, 0, 0x99, 0, 0x01, X | C},
    {"NBCD 0F, X set", NBCD_D1, 0, 0x0F, X, 0x8A, X | N | C},
};

TEST(Cpu68kBcd, DecimalAdjustAndFlags)
{
    for (bool sub : {false, true}) {
        for (const BcdCase &t : bcd_cases) {
            SCOPED_TRACE(testing::Message() << t.what << (sub ? " (sub)" : " (main)"));
            load(sub, {t.opcode});
            Cpu68kState &c = cpu(sub);
            // The upper 24 bits of both registers hold a pattern, because these operations may
            // change only the low byte of D1. The check on D1 below compares the full 32 bits.
            c.d[0] = 0xABCDEF00 | t.s;
            c.d[1] = 0x12345600 | t.d;
            set_ccr(sub, t.ccr_in);
            EXPECT_EQ(step(sub), 6 * mul(sub));
            EXPECT_EQ(c.d[1], 0x12345600u | t.result);
            EXPECT_EQ(ccr(sub), t.ccr_out);
        }
    }
}

TEST(Cpu68kBcd, MemoryFormStepsA7ByTwo)
{
    for (bool sub : {false, true}) {
        load(sub, {0xCF0F});  // ABCD -(A7),-(A7)
        Cpu68kState &c = cpu(sub);
        auto &ram = sub ? test_machine.sub_ram : test_machine.main_ram;
        // Each byte predecrement of A7 moves by two to keep the stack even: 8000 to 7FFE for the
        // source, then 7FFC for the destination. A step of one would pick up the AA filler byte
        // instead of 12.
        c.a[7] = 0x8000;
        ram[0x7FFE >> 1] = 0x12AA;  // source byte 12 at 7FFE
        ram[0x7FFC >> 1] = 0x34BB;  // destination byte 34 at 7FFC
        set_ccr(sub, 0);
        EXPECT_EQ(step(sub), 18 * mul(sub));
        EXPECT_EQ(c.a[7], 0x7FFCu);
        EXPECT_EQ(ram[0x7FFC >> 1], 0x46BB);
        EXPECT_EQ(ram[0x7FFE >> 1], 0x12AA);
    }
}

TEST(Cpu68kBcd, NbcdOfZeroOnlyReadsMemory)
{
    load(false, {0x4810, 0x4810});  // NBCD (A0) twice
    Cpu68kState &c = cpu(false);
    c.a[0] = 0x8000;
    set_ccr(false, 0);
    test_machine.record_hook(true);
    EXPECT_EQ(step(false), 12u * 7);
    // The first field of a report is 2 for the read and 4 for the write, as the pair expected
    // further down shows.
    std::vector<HookReport> zero = {{2, 1, 0x8000, 0}};
    EXPECT_EQ(test_machine.data_reports(), zero);

    test_machine.main_ram[0x8000 >> 1] = 0x0100;
    // Recording is started again so that the list holds only the second NBCD. A0 has not moved,
    // and 0 minus 01 in decimal gives 99 with a borrow.
    test_machine.record_hook(true);
    step(false);
    std::vector<HookReport> one = {{2, 1, 0x8000, 0x01}, {4, 1, 0x8000, 0x99}};
    EXPECT_EQ(test_machine.data_reports(), one);
    EXPECT_EQ(test_machine.main_ram[0x8000 >> 1], 0x9900);
    test_machine.record_hook(false);
}

}  // namespace
