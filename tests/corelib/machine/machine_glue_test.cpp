// The CPU glue: the CPU records, running with the debugger's hook, the interrupt
// acknowledge and the machine's side of idle-loop detection.
#include "machine_fixture.h"
#include "test_cases.h"

namespace {

using Glue = MachineTest;

TEST_F(Glue, CpuRecordRoundTripsAndMasksWhatItRestores)
{
    Fm68kContext &c = LumoCpuFM68k;
    // Each register gets a pattern of its own, 0x03030303 for the fourth, so two swapped registers
    // would show.
    for (int i = 0; i < 16; i++) c.regs[i] = 0x01010101u * (uint32_t)i;
    c.stored_pc = 0x123456;
    c.stored_sr = 0x2715;
    c.inactive_sp = 0xFF8000;
    c.pending_irq = 4;
    c.run_state = RUN_STOPPED;
    Lumo.m68k_cycles = 100000;
    Lumo.m68k_target = 100020;
    Lumo.lost_cycle_fraction = 0x1234;
    Lumo.m68k_stall = 0x321;
    uint8_t rec[CPU_RECORD_SIZE];
    SekPackCpu(rec, 0);
    EXPECT_EQ(rec[0x4D], 1);
    // The record holds the distance from the target to the cycle count as a signed word, low byte
    // first: 100000 - 100020 = -20.
    EXPECT_EQ((int16_t)(rec[0x4E] | rec[0x4F] << 8), -20);
    Fm68kContext saved = c;
    std::memset(c.regs, 0, sizeof c.regs);
    c.stored_pc = c.stored_sr = 0;
    c.run_state = 0;
    // Both counters are cleared, so the values checked after the unpack can come only from the
    // record.
    Lumo.m68k_cycles = Lumo.m68k_target = 0;
    SekUnpackCpu(rec, 0);
    EXPECT_EQ(0, std::memcmp(c.regs, saved.regs, sizeof c.regs));
    EXPECT_EQ(c.stored_pc, 0x123456u);
    EXPECT_EQ(c.stored_sr, 0x2715);
    EXPECT_EQ(c.inactive_sp, 0xFF8000u);
    EXPECT_EQ(c.pending_irq, 4);
    EXPECT_TRUE(c.run_state & RUN_STOPPED);
    EXPECT_EQ(Lumo.m68k_cycles, 100000u);
    EXPECT_EQ(Lumo.m68k_target, 100020u);
    EXPECT_EQ(Lumo.lost_cycle_fraction, 0x1234u);
    EXPECT_EQ(Lumo.m68k_stall, 0x321);

    // Only bits that exist in a 68000 status register may come back, so 0xFFFF is cut to 0xA71F,
    // and the interrupt level 0xFF is cut to 7.
    rec[0x44] = 0xFF, rec[0x45] = 0xFF;  // a damaged record
    rec[0x4C] = 0xFF;
    SekUnpackCpu(rec, 0);
    EXPECT_EQ(c.stored_sr, 0xA71F);
    EXPECT_EQ(c.pending_irq, 7);
    c.run_state = 0;
}

TEST_F(Glue, Z80RecordRoundTripsAndMasksWhatItRestores)
{
    make_image(0x10000);
    insert();
    Cz80Context &z = CZ80;
    z.af = 0x1122, z.bc = 0x3344, z.de = 0x5566, z.hl = 0x7788;
    z.af2 = 0x99AA, z.bc2 = 0xBBCC, z.de2 = 0xDDEE, z.hl2 = 0xFF01;
    // R is kept in two parts, the counting bits in r and the top bit in r7. The record joins them:
    // 0x15 with 0x80 gives 0x95.
    z.ix = 0x1357, z.iy = 0x2468, z.sp = 0x1FF0, z.i = 0x3F, z.r = 0x15, z.r7 = 0x80;
    z.iff1 = z.iff2 = CZ80_IFF, z.im = 1;
    Cz80_Set_Reg(&z, CZ80_PC, 0x0123);
    Lumo.z80_cycles = 0x4567;
    Lumo.z80_bus_delay = 0x89;
    uint8_t rec[CPU_RECORD_SIZE];
    z80_pack(rec);
    EXPECT_EQ(0, std::memcmp(rec, "Z80a", 4));
    // The two flag pairs are stored in opposite orders. AF goes out with its low byte first,
    // 0x1122 as 22 11, while AF' goes out high byte first, 0x99AA as 99 AA.
    EXPECT_EQ(rec[0x04], 0x22);  // A
    EXPECT_EQ(rec[0x05], 0x11);  // F
    EXPECT_EQ(rec[0x06], 0x33);  // B
    EXPECT_EQ(rec[0x0C], 0x99);  // F'
    EXPECT_EQ(rec[0x0D], 0xAA);  // A'
    EXPECT_EQ(rec[0x15], 0x95);  // R with its bit 7
    Cz80Context saved = z;
    // The reset and the cleared registers make sure that the values compared below come out of the
    // record.
    Cz80_Reset(&z);
    z.af = z.bc = z.hl = z.sp = 0;
    Lumo.z80_cycles = 0;
    EXPECT_EQ(z80_unpack(rec), 0);
    EXPECT_EQ(z.af, saved.af);
    EXPECT_EQ(z.bc, saved.bc);
    EXPECT_EQ(z.hl2, saved.hl2);
    EXPECT_EQ(z.af2, saved.af2);
    EXPECT_EQ(z.sp, 0x1FF0);
    EXPECT_EQ(z.ix, 0x1357);
    EXPECT_EQ(Cz80_Get_Reg(&z, CZ80_PC), 0x0123u);
    EXPECT_EQ(z.iff1, CZ80_IFF);
    EXPECT_EQ(z.im, 1);
    EXPECT_EQ(Lumo.z80_cycles, 0x4567u);
    EXPECT_EQ(Lumo.z80_bus_delay, 0x89u);

    // Any nonzero interrupt enable has to become CZ80_IFF, and a mode of 7 is brought down to 2,
    // the highest the Z80 has.
    rec[0x1F] = 5, rec[0x21] = 7, rec[0x22] = 1;  // damaged; the line asserted
    z80_unpack(rec);
    EXPECT_EQ(z.iff1, CZ80_IFF);
    EXPECT_EQ(z.im, 2);
    EXPECT_TRUE(z.status & CZ80_IRQ_PENDING);

    // The record begins with the tag "Z80a". A changed tag makes the unpacker log one line and
    // leave the registers alone, so SP keeps the value set here.
    rec[2] = 'x';  // an older format
    z.sp = 0x1234;
    z80_unpack(rec);
    EXPECT_EQ(z.sp, 0x1234);
    EXPECT_EQ(logged("legacy z80 state - ignored"), 1);
}

// In pending and pending_after, 0x20 is the frame interrupt and 0x10 the line interrupt; reg1 and
// reg0 hold the matching enables. With both pending and enabled, the frame interrupt is cleared
// first, 0x30 becomes 0x10, and the level drops to that of the line interrupt, 4 or 5 on the Pico.
struct AckCase {
    const char *name;
    uint16_t hardware;
    uint8_t reg0, reg1, pending;
    uint8_t level;  // pending level after the acknowledge
    uint8_t pending_after;
};
VANTREL_PRINT_CASE_BY_NAME(AckCase)

const AckCase ack_cases[] = {
    {"VINT leaves the pending HINT", 0, 0x10, 0x20, 0x30, 4, 0x10},
    {"VINT leaves the Pico's HINT", HW_PICO, 0x10, 0x20, 0x30, 5, 0x10},
    {"VINT alone", 0, 0x10, 0x20, 0x20, 0, 0x00},
    {"HINT disabled is not taken", 0, 0x00, 0x20, 0x30, 0, 0x10},
    {"HINT alone", 0, 0x10, 0x00, 0x30, 0, 0x20},
};

class Ack : public MachineTest, public ::testing::WithParamInterface<AckCase> {};

TEST_P(Ack, Level)
{
    const AckCase &c = GetParam();
    LumoIn.hardware = c.hardware;
    make_image(0x10000);
    insert();
    Lumo.video.reg[0] = c.reg0;
    Lumo.video.reg[1] = c.reg1;
    Lumo.video.pending_ints = c.pending;
    Lumo.video.status = 0x80;
    LumoCpuFM68k.pending_irq = 6;
    SekIntAckF68K(6);
    EXPECT_EQ(LumoCpuFM68k.pending_irq, c.level);
    EXPECT_EQ(Lumo.video.pending_ints, c.pending_after);
    // Status bit 7 must go out together with the pending frame interrupt, and must stay when the
    // line interrupt was the one acknowledged.
    EXPECT_EQ(Lumo.video.status & 0x80, (c.pending_after & 0x20) ? 0x80u : 0u);
}
INSTANTIATE_TEST_SUITE_P(Interrupts, Ack, ::testing::ValuesIn(ack_cases), case_name<AckCase>);

// A program of quick instructions at 0x200: MOVEQ, ADDQ, and a branch back.
TEST_F(Glue, CpuHookSeesEveryInstructionOfASlice)
{
    make_image(0x10000);
    // The displacement -6 counts from 0x208, so the branch goes to 0x202, the first ADDQ, and
    // MOVEQ runs only once.
    put_words(0x200, {0x7001, 0x5280, 0x5280, 0x60FA});  // MOVEQ #1,D0; ADDQ x2; BRA -6
    insert();
    // These are static because the hook is a plain function pointer, and its lambda cannot capture
    // locals.
    static int calls;
    static uint32_t last_pc;
    calls = 0;
    vtrl_cpu_hook = [](int cpu, uint32_t pc) {
        EXPECT_EQ(cpu, 0);
        calls++;
        last_pc = pc;
    };
    Lumo.m68k_cycles = 1000;
    SekExecM68k(488);
    vtrl_cpu_hook = nullptr;
    // MOVEQ 4, then ADDQ.L 8 + 8 and BRA 10 per loop.
    int executed = 4, instructions = 1;
    // Repeats the CPU's rule that an instruction starts as long as cycles remain. MOVEQ and 18
    // loops of 26 cycles make 472, and two more ADDQ reach 488 after 57 instructions.
    while (executed < 488) {
        static const int costs[] = {8, 8, 10};
        executed += costs[(instructions - 1) % 3];
        instructions++;
    }
    EXPECT_EQ(calls, instructions);
    EXPECT_GE(last_pc, 0x200u);  // inside the loop
    EXPECT_LE(last_pc, 0x206u);
    EXPECT_EQ(Lumo.m68k_cycles, 1000u + (uint32_t)executed);
    EXPECT_GE(executed, 488);
    EXPECT_EQ(LumoCpuFM68k.cycles_left, 0);

    uint32_t before = Lumo.m68k_cycles;
    SekExecM68k(100);  // without the hook: the cycles run
    EXPECT_GE(Lumo.m68k_cycles, before + 100);
    // The longest instruction here takes 10 cycles and starts below 100, so the slice must end
    // before 110.
    EXPECT_LT(Lumo.m68k_cycles, before + 110);
}

struct IdleCodeCase {
    const char *name;
    std::vector<uint16_t> body;
    uint16_t hardware;
    int accepted;
};
VANTREL_PRINT_CASE_BY_NAME(IdleCodeCase)

const IdleCodeCase idle_code_cases[] = {
    {"a BRA to itself", {}, 0, 0},
    {"one word", {0x4E71}, 0, 1},
    {"one word branch", {0x6000}, 0, 0},
    {"TST.B abs.w", {0x4A38, 0xF000}, 0, 1},
    {"TST.B (A0)", {0x4A10, 0x4E71}, 0, 1},
    {"TST.B (A0) with the 32X", {0x4A10, 0x4E71}, HW_32X, 0},
    {"TST.W abs.l in RAM", {0x4A79, 0x00FF, 0x0000}, 0, 1},
    {"TST.W abs.l in ROM", {0x4A79, 0x0000, 0x0000}, 0, 0},
    {"BTST abs.w", {0x0838, 0x0003, 0xF000}, 0, 1},
    {"BTST abs.l in RAM", {0x0839, 0x0003, 0x00FF, 0x8000}, 0, 1},
    {"CMPI.L abs.w", {0x0CB8, 0, 0, 0}, 0, 1},
    {"MOVE.W (A0) and CMP", {0x3010, 0x0C40, 0x0001, 0x0000, 0x0000, 0x0000}, 0, 1},
    {"MOVE.W (A0) with the Mega CD", {0x3010, 0x0C40, 0x0001, 0x0000, 0x0000, 0x0000}, HW_MCD, 0},
    {"ten bytes", {0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71}, 0, 0},
};

class IdleCode : public MachineTest, public ::testing::WithParamInterface<IdleCodeCase> {};

TEST_P(IdleCode, Accepted)
{
    const IdleCodeCase &c = GetParam();
    LumoIn.hardware = c.hardware;
    std::vector<uint16_t> body = c.body;
    // The body is padded with zero words to a fixed eight, so the checker can look at operand
    // words beyond the stated length without leaving the buffer. The length passed is still that
    // of the case, in bytes.
    body.resize(8);
    EXPECT_EQ(SekIsIdleCode(body.data(), (int)c.body.size() * 2), 0);  // detection off
    // A count of 0 turns detection on, and -1 turns it off again at the end.
    idle_patch_count = 0;
    EXPECT_EQ(SekIsIdleCode(body.data(), (int)c.body.size() * 2), c.accepted);
    idle_patch_count = -1;
}
INSTANTIATE_TEST_SUITE_P(Bodies, IdleCode, ::testing::ValuesIn(idle_code_cases), case_name<IdleCodeCase>);

TEST_F(Glue, HandlerPagesAreRefusedAndTheHundredTwentyNinthStopsWatching)
{
    make_image(0x10000);
    insert();
    // 0xA10000 lies in a page served by handlers and not by plain memory. Each of the first 128
    // attempts returns 1 for a refusal, and the next returns 2 to stop the watching. No patch was
    // recorded, so the count stays 0.
    for (int i = 1; i <= 128; i++) ASSERT_EQ(SekRegisterIdlePatch(0xA10000, 0x66FA, 0x71FA, &LumoCpuFM68k), 1) << i;
    EXPECT_EQ(SekRegisterIdlePatch(0xA10000, 0x66FA, 0x71FA, &LumoCpuFM68k), 2);
    EXPECT_EQ(idle_patch_count, 0);
}

TEST_F(Glue, PatchesAreRestoredLastFirstAndUnknownOnesLogged)
{
    make_image(0x10000);
    insert();
    // The arguments are the address, the original opcode and the marker put in its place; 0 means
    // that the patch was accepted.
    EXPECT_EQ(SekRegisterIdlePatch(0xFF0000, 0x66FA, 0x71FA, &LumoCpuFM68k), 0);
    EXPECT_EQ(SekRegisterIdlePatch(0xFF0002, 0x67F8, 0x77F8, &LumoCpuFM68k), 0);
    EXPECT_EQ(SekRegisterIdlePatch(0x000300, 0x60FC, 0x7DFC, &LumoCpuFM68k), 0);
    // The test writes the markers itself. Restoring puts the original opcode back, so 0x71FA
    // becomes 0x66FA.
    LumoMem.ram[0] = 0x71FA;
    LumoMem.ram[1] = 0x77F8;
    // Word 0x180 of the ROM is address 0x300, the third patch. Its content matches no marker, so
    // it has to be left as it is and logged.
    rom[0x180] = 0x1234;  // not a marker
    SekFinishIdleDet();
    EXPECT_EQ(LumoMem.ram[0], 0x66FA);
    EXPECT_EQ(LumoMem.ram[1], 0x67F8);
    EXPECT_EQ(rom[0x180], 0x1234);
    EXPECT_EQ(logged("idle: don't know how to restore 1234"), 1);
    EXPECT_EQ(idle_patch_count, -1);
}

TEST_F(Glue, IdleDetectionWaitsForFrame360)
{
    make_image(0x10000);
    insert();
    EXPECT_EQ(SekIsIdleReady(), 0);
    // The limit is inclusive: 359 is still too early and 360 is ready.
    Lumo.m.frame_count = 359;
    EXPECT_EQ(SekIsIdleReady(), 0);
    Lumo.m.frame_count = 360;
    EXPECT_EQ(SekIsIdleReady(), 1);
    LumoIn.option_word |= OPT_NO_IDLE_PATCH;
    // With patching switched off by the option, a reset has to leave detection off, which a count
    // of -1 stands for.
    LumoReset();
    EXPECT_EQ(idle_patch_count, -1);
}

}  // namespace
