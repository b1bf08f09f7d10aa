// 68000 integer arithmetic, logic and bit operations: the immediate and quick forms,
// instruction times from the published tables, the encodings that stay illegal,
// TAS on each instance, CHK, the polling record and the SR forms.
#include "test_families_run.h"

using namespace fam;

namespace {

// ---------------------------------------------------------------- register forms
struct RegCase {
    const char *what;
    std::initializer_list<uint16_t> code;
    uint32_t d0, a0, ccr_in;
    uint32_t d0_out, a0_out, ccr_out;
    uint32_t clocks;
};

const RegCase reg_cases[] = {
    {"ADDQ.B #8,D0", {0x5000}, 0x123456F8, 0, 0, 0x12345600, 0, X | Z | C, 4},
    {"ADDQ.W #1,A0 carries into the high word", {0x5248}, 0, 0x0000FFFF, N | C, 0, 0x00010000, N | C, 8},
    {"SUBQ.W #8,A0 works on 32 bits", {0x5148}, 0, 0x00000004, 0, 0, 0xFFFFFFFC, 0, 8},
    {"SUBQ.L #1,D0", {0x5380}, 0, 0, 0, 0xFFFFFFFF, 0, X | N | C, 8},
    {"ADDI.W overflow", {0x0640, 0x7FFF}, 0xABCD0001, 0, 0, 0xABCD8000, 0, N | V, 8},
    {"ADDI.L carry", {0x0680, 0x0000, 0x0001}, 0xFFFFFFFF, 0, 0, 0, 0, X | Z | C, 16},
    {"SUBI.B borrow", {0x0400, 0x0001}, 0x12345600, 0, 0, 0x123456FF, 0, X | N | C, 8},
    {"CMPI.L keeps X and the register", {0x0C80, 0x0000, 0x0001}, 0, 0, 0, 0, 0, N | C, 14},
    {"CMPI.W signed overflow", {0x0C40, 0x8000}, 0x7FFF, 0, X, 0x7FFF, 0, X | N | V | C, 8},
    {"NEG.B of 80", {0x4400}, 0x80, 0, 0, 0x80, 0, X | N | V | C, 4},
    {"NEGX.L of 0 keeps Z set", {0x4080}, 0, 0, Z, 0, 0, Z, 6},
    {"NEGX.L of 0 keeps Z clear", {0x4080}, 0, 0, 0, 0, 0, 0, 6},
    {"CMPA.W sign-extends", {0xB0FC, 0xFFFF}, 0, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, Z, 10},
    {"ADDA.W #8000 subtracts", {0xD0FC, 0x8000}, 0, 0x00010000, X | N, 0, 0x00008000, X | N, 12},
    {"ANDI.L #0", {0x0280, 0x0000, 0x0000}, 0xFFFFFFFF, 0, X | N | V | C, 0, 0, X | Z, 16},
    {"ANDI.B keeps the upper bits", {0x0200, 0x000F}, 0xFFFFFFF5, 0, 0, 0xFFFFFF05, 0, 0, 8},
    {"ORI.W", {0x0040, 0x8000}, 0x00010000, 0, 0, 0x00018000, 0, N, 8},
    {"EORI.L", {0x0A80, 0xFFFF, 0xFFFF}, 0xFFFFFFFF, 0, 0, 0, 0, Z, 16},
    {"TAS D0 of 80", {0x4AC0}, 0x00000080, 0, 0, 0x00000080, 0, N, 4},
    {"TAS D0 of 0", {0x4AC0}, 0xFFFFFF00, 0, 0, 0xFFFFFF80, 0, Z, 4},
    {"BSET D1,D0 with bit 33", {0x03C0}, 0, 0, 0, 0x00000002, 0, Z, 6},
    {"BCLR #16,D0", {0x0880, 0x0010}, 0x00010000, 0, Z, 0, 0, 0, 14},
    {"BTST D1,#87 tests bit 33 mod 8", {0x033C, 0x0087}, 0, 0, Z, 0, 0, 0, 10},
};

TEST(Cpu68kArithLogic, RegisterFormsOnBothInstances)
{
    for (bool sub : {false, true}) {
        for (const RegCase &t : reg_cases) {
            SCOPED_TRACE(testing::Message() << t.what << (sub ? " (sub)" : " (main)"));
            load(sub, t.code);
            Cpu68kState &c = cpu(sub);
            c.d[0] = t.d0;
            c.d[1] = 33;  // bit number of the dynamic bit operations
            c.a[0] = t.a0;
            set_ccr(sub, t.ccr_in);
            EXPECT_EQ(step(sub), t.clocks * mul(sub));
            EXPECT_EQ(c.d[0], t.d0_out);
            EXPECT_EQ(c.a[0], t.a0_out);
            EXPECT_EQ(ccr(sub), t.ccr_out);
            EXPECT_EQ(c.pc, TEST_START + 2 * (uint32_t)t.code.size());
        }
    }
}

TEST(Cpu68kArithLogic, HighBitNumbersCostTwoClocksMoreOnRegisters)
{
    struct Case {
        uint16_t opcode;
        uint32_t bit;
        uint32_t clocks;
    } cases[] = {
        {0x03C0, 15, 6},  {0x03C0, 20, 8},  // BSET D1,D0
        {0x0380, 16, 10},                   // BCLR D1,D0
        {0x0340, 31, 8},                    // BCHG D1,D0
        {0x0300, 31, 6},                    // BTST D1,D0 adds nothing
        {0x03D0, 20, 12},                   // BSET D1,(A0): memory adds nothing
    };
    for (bool sub : {false, true}) {
        for (const Case &t : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << t.opcode << " bit " << std::dec << t.bit);
            load(sub, {t.opcode});
            cpu(sub).d[1] = t.bit;
            cpu(sub).a[0] = 0x8000;
            EXPECT_EQ(step(sub), t.clocks * mul(sub));
        }
    }
}

// ---------------------------------------------------------------- memory forms
struct MemCase {
    const char *what;
    std::initializer_list<uint16_t> code;
    int reg;  // address register holding 0x8000 (or 0x8002 for -(An))
    uint32_t reg_in, reg_out;
    uint16_t word_in, word_out;  // the word at 0x8000
    uint32_t ccr_out;
    uint32_t clocks;
};

const MemCase mem_cases[] = {
    {"ORI.B #80,(A7)+", {0x001F, 0x0080}, 7, 0x8000, 0x8002, 0x0012, 0x8012, N, 16},
    {"EORI.W #FFFF,(A0)", {0x0A50, 0xFFFF}, 0, 0x8000, 0x8000, 0x00FF, 0xFF00, N, 16},
    {"ADDQ.W #2,(A0)", {0x5450}, 0, 0x8000, 0x8000, 0xFFFF, 0x0001, X | C, 12},
    {"SUBI.W #1,(A0)", {0x0450, 0x0001}, 0, 0x8000, 0x8000, 0x0000, 0xFFFF, X | N | C, 16},
    {"CMPI.B #12,(A0)", {0x0C10, 0x0012}, 0, 0x8000, 0x8000, 0x1234, 0x1234, Z, 12},
    {"NEG.W -(A0)", {0x4460}, 0, 0x8002, 0x8000, 0x0001, 0xFFFF, X | N | C, 14},
    {"NOT.B (A0)", {0x4610}, 0, 0x8000, 0x8000, 0x0F55, 0xF055, N, 12},
    {"BCLR #7,(A0) of 00", {0x0890, 0x0007}, 0, 0x8000, 0x8000, 0x0012, 0x0012, Z, 16},
    {"BCHG #8,(A0) uses bit 0", {0x0850, 0x0008}, 0, 0x8000, 0x8000, 0x0112, 0x0012, 0, 16},
};

TEST(Cpu68kArithLogic, MemoryForms)
{
    for (const MemCase &t : mem_cases) {
        SCOPED_TRACE(t.what);
        load(false, t.code);
        Cpu68kState &c = cpu(false);
        c.a[t.reg] = t.reg_in;
        test_machine.main_ram[0x8000 >> 1] = t.word_in;
        set_ccr(false, 0);
        EXPECT_EQ(step(false), t.clocks * 7);
        EXPECT_EQ(c.a[t.reg], t.reg_out);
        EXPECT_EQ(test_machine.main_ram[0x8000 >> 1], t.word_out);
        EXPECT_EQ(ccr(false), t.ccr_out);
    }
}

TEST(Cpu68kArithLogic, BitChangeAlwaysWritesBack)
{
    load(false, {0x0890, 0x0007});  // BCLR #7,(A0) on a clear bit
    cpu(false).a[0] = 0x8000;
    test_machine.record_hook(true);
    step(false);
    std::vector<HookReport> expected = {{2, 1, 0x8000, 0}, {4, 1, 0x8000, 0}};
    EXPECT_EQ(test_machine.data_reports(), expected);
    test_machine.record_hook(false);
}

// ---------------------------------------------------------------- instruction times
// Published MC68000 times (68000 clocks) of forms the families install.
struct TimeCase {
    uint16_t opcode;
    uint32_t clocks;
};

const TimeCase time_cases[] = {
    {0x0610, 16},  // ADDI.B #,(A0)
    {0x06B9, 36},  // ADDI.L #,abs.L
    {0x0460, 18},  // SUBI.W #,-(A0)
    {0x0CA8, 24},  // CMPI.L #,(d16,A0)
    {0x0C18, 12},  // CMPI.B #,(A0)+
    {0x5090, 20},  // ADDQ.L #,(A0)
    {0x5138, 16},  // SUBQ.B #,abs.W
    {0x5088, 8},   // ADDQ.L #,A0
    {0x0270, 22},  // ANDI.W #,(d8,A0,Xn)
    {0x0098, 28},  // ORI.L #,(A0)+
    {0x0A39, 24},  // EORI.B #,abs.L
    {0x0280, 16},  // ANDI.L #,D0
    {0x023C, 20},  // ANDI to CCR
    {0x0A7C, 20},  // EORI to SR
    {0x46A0, 22},  // NOT.L -(A0)
    {0x4050, 12},  // NEGX.W (A0)
    {0x4A79, 16},  // TST.W abs.L
    {0xD1C0, 8},   // ADDA.L D0,A0
    {0xD1D0, 14},  // ADDA.L (A0),A0
    {0xD0FC, 12},  // ADDA.W #,A0
    {0x9080, 8},   // SUB.L D0,D0
    {0xB080, 6},   // CMP.L D0,D0
    {0xB1C8, 6},   // CMPA.L A0,A0
    {0xD0BC, 16},  // ADD.L #,D0
    {0xD190, 20},  // ADD.L D0,(A0)
    {0xC0BC, 16},  // AND.L #,D0
    {0xC081, 8},   // AND.L D1,D0
    {0x80BA, 18},  // OR.L (d16,PC),D0
    {0xB180, 8},   // EOR.L D0,D0
    {0xB358, 12},  // EOR.W D1,(A0)+
    {0xD348, 18},  // ADDX.W -(A0),-(A1)
    {0x9388, 30},  // SUBX.L -(A0),-(A1)
    {0xB348, 12},  // CMPM.W (A0)+,(A1)+
    {0xB388, 20},  // CMPM.L (A0)+,(A1)+
    {0x013C, 10},  // BTST D0,#imm
    {0x083A, 16},  // BTST #,(d16,PC)
    {0x01D0, 12},  // BSET D0,(A0)
    {0x0880, 12},  // BCLR #,D0
    {0x4AD0, 14},  // TAS (A0)
    {0x4190, 4},   // CHK (A0),D0: the handler adds the rest
    {0xC0D0, 4},   // MULU (A0),D0: likewise
    {0x81FC, 4},   // DIVS #,D0
    {0xC108, 18},  // ABCD -(A0),-(A0)
    {0x4839, 20},  // NBCD abs.L
    {0xE1D0, 12},  // ASL (A0)
    {0xE2F9, 20},  // LSR abs.L
    {0xE5A8, 8},   // LSL.L D2,D0: the handler adds the count
};

TEST(Cpu68kArithLogic, CycleTablesHoldThePublishedTimes)
{
    load(false, {});
    for (const TimeCase &t : time_cases) {
        SCOPED_TRACE(testing::Message() << std::hex << t.opcode);
        EXPECT_EQ(cpu68k_main_state.cycle_table[t.opcode], t.clocks * 7);
        EXPECT_EQ(cpu68k_sub_state.cycle_table[t.opcode], t.clocks * 4);
    }
}

TEST(Cpu68kArithLogic, EncodingsThe68000LacksAreIllegal)
{
    const uint16_t illegal[] = {
        0xD008,  // ADD.B A0,D0
        0x4A48,  // TST.W A0
        0x4A7A,  // TST.W (d16,PC)
        0x4A3C,  // TST.B #imm
        0x0C7A,  // CMPI.W #,(d16,PC)
        0x067C,  // ADDI to SR
        0x0C3C,  // CMPI to CCR
        0x017A,  // BCHG D0,(d16,PC)
        0x08FC,  // BSET #,#imm
        0xC0C8,  // MULU A0,D0
        0x81C8,  // DIVS A0,D0
        0x4188,  // CHK A0,D0
        0x4AC8,  // TAS A0
        0x4AFA,  // TAS (d16,PC)
        0xE0FA,  // ASR (d16,PC)
        0xE0C0,  // ASR Dn as a memory form
        0x483A,  // NBCD (d16,PC)
        0xC13C,  // AND.B D0,#imm
        0x0A7A,  // EORI.W #,(d16,PC)
    };
    for (uint16_t op : illegal) {
        SCOPED_TRACE(testing::Message() << std::hex << op);
        load(false, {op, 0, 0});
        step(false);
        EXPECT_EQ(cpu(false).pc, TEST_ILLEGAL);
    }
}

// ---------------------------------------------------------------- TAS, CHK, polling
TEST(Cpu68kArithLogic, TasWritesBackOnlyOnTheSubInstance)
{
    for (bool sub : {false, true}) {
        SCOPED_TRACE(sub ? "sub" : "main");
        load(sub, {0x4AD0});  // TAS (A0)
        auto &ram = sub ? test_machine.sub_ram : test_machine.main_ram;
        cpu(sub).a[0] = 0x8000;
        ram[0x8000 >> 1] = 0x0034;
        set_ccr(sub, X | N | V | C);
        test_machine.record_hook(true);
        EXPECT_EQ(step(sub), 14 * mul(sub));
        EXPECT_EQ(ccr(sub), X | Z);
        EXPECT_EQ(ram[0x8000 >> 1], sub ? 0x8034 : 0x0034);
        std::vector<HookReport> expected = {{2, 1, 0x8000, 0}};
        if (sub) expected.push_back({4, 1, 0x8000, 0x80});
        EXPECT_EQ(test_machine.data_reports(), expected);
        test_machine.record_hook(false);
    }
}

TEST(Cpu68kArithLogic, ChkBoundsTrapsAndTime)
{
    struct Case {
        const char *what;
        uint32_t value, bound, ccr_in;
        bool trap;
        uint32_t ccr_out;
        uint32_t clocks;
    } cases[] = {
        {"value = bound", 5, 5, N | Z | V | C, false, N, 10},
        {"zero low word, upper bits ignored", 0x12340000, 0, 0, false, Z, 10},
        {"negative", 0xFFFF, 5, 0, true, N, 40},
        {"above a negative bound", 0, 0xFFFF, 0, true, Z, 38},
        {"above the bound", 7, 6, N | V | C, true, 0, 38},
    };
    for (bool sub : {false, true}) {
        for (const auto &t : cases) {
            SCOPED_TRACE(testing::Message() << t.what << (sub ? " (sub)" : " (main)"));
            load(sub, {0x4181});  // CHK D1,D0
            Cpu68kState &c = cpu(sub);
            c.d[0] = t.value;
            c.d[1] = t.bound;
            set_ccr(sub, t.ccr_in);
            EXPECT_EQ(step(sub), t.clocks * mul(sub));
            EXPECT_EQ(c.pc, t.trap ? (uint32_t)CHK_TRAP : TEST_START + 2);
            EXPECT_EQ(ccr(sub), t.ccr_out);
        }
    }
}

TEST(Cpu68kArithLogic, OnlyAddqToADataRegisterClearsThePollRecord)
{
    struct Case {
        uint16_t opcode;
        bool clears;
    } cases[] = {
        {0x5240, true},   // ADDQ.W #1,D0
        {0x5000, true},   // ADDQ.B #8,D0
        {0x5340, false},  // SUBQ.W #1,D0
        {0x5250, false},  // ADDQ.W #1,(A0)
        {0x5248, false},  // ADDQ.W #1,A0
    };
    for (bool sub : {false, true}) {
        for (const Case &t : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << t.opcode << (sub ? " (sub)" : " (main)"));
            load(sub, {t.opcode});
            cpu(sub).a[0] = 0x8000;
            cpu(sub).poll.detected = 1;
            step(sub);
            EXPECT_EQ(cpu(sub).poll.detected, t.clears ? 0u : 1u);
        }
    }
}

// ---------------------------------------------------------------- SR forms
TEST(Cpu68kArithLogic, SrFormInUserModeTrapsBeforeItsImmediate)
{
    load(false, {0x027C, 0xFFFF});  // ANDI #FFFF,SR
    Cpu68kState &c = cpu(false);
    set_sr(false, 0x0000);
    EXPECT_EQ(step(false), 238u);
    EXPECT_EQ(c.pc, (uint32_t)PRIVILEGE);
    // Frame: SR, then the address of the ANDI itself.
    EXPECT_EQ(test_machine.peek_main(c.a[7]), 0x0000);
    EXPECT_EQ(test_machine.peek32_main(c.a[7] + 2), TEST_START);
}

TEST(Cpu68kArithLogic, SrFormLoweringTheMaskTakesAPendingInterrupt)
{
    load(false, {0x027C, 0xF8FF});  // ANDI #F8FF,SR
    Cpu68kState &c = cpu(false);
    set_sr(false, 0x2700);
    cpu68k_main_set_irq_level(6);
    step(false);
    EXPECT_EQ(c.pc, TEST_LEVEL6);
    EXPECT_EQ(c.int_mask, 0x600u);
    EXPECT_EQ(test_machine.peek32_main(c.a[7] + 2), TEST_START + 4);
    EXPECT_EQ(test_machine.peek_main(c.a[7]), 0x2000);
}

}  // namespace

// A sub CHK whose bound read is aborted sees the dummy 0xFFFF (-1): it must not trap
// on it (the resume restores registers and pc, not SR or the stack), and once resumed
// it checks the real bound.
TEST(Cpu68kArithLogic, AbortedChkDoesNotTrapOnItsDummyBound)
{
    load(true, {0x4190, 0x60FE});  // CHK (A0),D0
    Cpu68kState &c = cpu(true);
    set_sr(true, 0x0000);  // user mode: a trap would leave the CPU in supervisor mode
    c.a[7] = 0x9000;
    c.a[0] = 0x80000;  // the sub test area that waits
    c.d[0] = 5;
    test_machine.poke_sub(0x80000, {10});
    const uint32_t isp = cpu68k_sub_read_register(CPU68K_REG_SSP);
    test_machine.sub_wait = true;
    cpu68k_sub_execute_until(1000);
    ASSERT_EQ(c.stopped, 4u);
    cpu68k_sub_resume_instruction();
    EXPECT_EQ(sr(true) & 0x2000, 0u);
    EXPECT_EQ(cpu68k_sub_read_register(CPU68K_REG_SSP), isp);
    EXPECT_EQ(test_machine.peek_sub(isp - 6), 0);
    test_machine.sub_wait = false;
    cpu68k_sub_execute_until(1001);
    EXPECT_EQ(c.pc, TEST_START + 2);
    EXPECT_EQ(c.a[7], 0x9000u);
}

// ---------------------------------------------------------------- bus order
// What a memory handler and the debugger hook see of each operand: one read, then
// one write of the same size and address for read-modify-write forms; nothing for
// program-space operands; nothing at all after an odd-address fault.
TEST(Cpu68kArithLogic, BusOrderOfMemoryOperands)
{
    struct Case {
        const char *what;
        std::initializer_list<uint16_t> code;
        uint32_t a0, a1;
        std::vector<HookReport> reports;
    } cases[] = {
        {"ADD.W D0,(A0)", {0xD150}, 0x8000, 0, {{2, 2, 0x8000, 0x1111}, {4, 2, 0x8000, 0x1112}}},
        {"ADD.L D0,(A0)", {0xD190}, 0x8000, 0, {{2, 4, 0x8000, 0x11112222}, {4, 4, 0x8000, 0x11112223}}},
        {"ADDX.W -(A0),-(A1)",
         {0xD348},
         0x8004,
         0x8002,
         {{2, 2, 0x8002, 0x2222}, {2, 2, 0x8000, 0x1111}, {4, 2, 0x8000, 0x3333}}},
        {"CMPM.W (A0)+,(A1)+", {0xB348}, 0x8000, 0x8002, {{2, 2, 0x8000, 0x1111}, {2, 2, 0x8002, 0x2222}}},
        {"TST.W (A0)", {0x4A50}, 0x8000, 0, {{2, 2, 0x8000, 0x1111}}},
        {"CMP.L (d16,PC),D0", {0xB0BA, 0x7BFE}, 0, 0, {}},
        {"AND.W (d16,PC),D0", {0xC07A, 0x7BFE}, 0, 0, {}},
        {"BTST #0,(d16,PC)", {0x083A, 0x0000, 0x7BFC}, 0, 0, {}},
        {"ADD.W D0,(A1) at an odd address", {0xD351}, 0, 0x8001, {}},
        {"NEG.L (A1) at an odd address", {0x4491}, 0, 0x8001, {}},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.what);
        load(false, t.code);
        Cpu68kState &c = cpu(false);
        c.d[0] = 1;
        c.a[0] = t.a0;
        c.a[1] = t.a1;
        test_machine.poke_main(0x8000, {0x1111, 0x2222});
        test_machine.record_hook(true);
        step(false);
        // Accesses to the operand area only (an address error adds its stack frame).
        std::vector<HookReport> seen;
        for (const HookReport &r : test_machine.data_reports())
            if (r.address >= 0x7000 && r.address < 0x9000) seen.push_back(r);
        EXPECT_EQ(seen, t.reports);
        test_machine.record_hook(false);
        if (t.a1 & 1) {
            EXPECT_EQ(c.pc, TEST_ADDRESS_ERROR);
            EXPECT_EQ(test_machine.peek32_main(0x8000), 0x11112222u);
        }
    }
}
