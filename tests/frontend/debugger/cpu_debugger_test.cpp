// The CPU Debugger's engine, driven by the reports the emulation makes: each case makes
// breakpoints, sends instruction, access and video-memory reports as the cores raise
// them, and answers each stop with the next command, as the window's user would.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "cpu_z80/z80.h"
#include "debugger/cpu_debugger.h"
#include "debugger/cpu_debugger_bind.h"
#include "debugger_fixture.h"
#include "machine.h"
#include "ops/debugger_ops.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "test_cases.h"
#include "vdp.h"

namespace {

std::vector<std::string> stops;       // the reasons, in order
std::deque<int> answers;              // the command given at each stop (Continue when none)
std::function<void()> while_stopped;  // looks at the machine during a stop
std::vector<std::string> notices;

void hold_answering(void)
{
    stops.push_back(cpu_debugger_state.status);
    if (while_stopped) while_stopped();
    int command = CPU_DEBUGGER_CONTINUE;
    if (!answers.empty()) {
        command = answers.front();
        answers.pop_front();
    }
    cpu_debugger_command(command);
}

int dummy_window;
std::vector<uint32_t> z80_writes;
uint8_t z80_read_plain(uint32_t) { return 0x5A; }
void z80_write_plain(uint32_t address, uint8_t) { z80_writes.push_back(address); }

// One instruction of the main 68000 at pc (the core reports it before running it).
void run68k(uint32_t pc)
{
    cpu68k_main_state.pc = pc;
    cpu_debugger_access_hook(CPU_DEBUG_EXECUTE, 0, pc, 0);
}
void read68k(uint32_t address, uint32_t size) { cpu_debugger_access_hook(CPU_DEBUG_READ, size, address, 0); }
void write68k(uint32_t address, uint32_t size) { cpu_debugger_access_hook(CPU_DEBUG_WRITE, size, address, 0); }
void vdp_access(uint32_t kind, uint32_t address) { cpu_debugger_access_hook(kind, 2, address, 0); }

Breakpoint bp(uint32_t from, uint32_t to, uint32_t flags, uint32_t kind = BREAK_KIND_68000, uint32_t cpu = 0)
{
    return Breakpoint{from, to, flags, 1, cpu, kind};
}

class CpuDebuggerEngine : public ::testing::Test {
protected:
    DebugMemory memory;
    void SetUp() override
    {
        stops.clear();
        answers.clear();
        notices.clear();
        z80_writes.clear();
        while_stopped = nullptr;
        notice_ops.notify = [](const char *t) { notices.push_back(t); };
        cpu_debugger_ui.hold = hold_answering;
        cpu_debugger_reset();
        console_model = MODEL_MEGA_DRIVE;
        z80_bus.read_memory = z80_read_plain;
        z80_bus.write_memory = z80_write_plain;
        std::memset(vdp.regs, 0, sizeof vdp.regs);
    }
    void TearDown() override
    {
        if (cpu_debugger_state.window) cpu_debugger_detach();
        cpu_debugger_reset();
        cpu_debugger_ui_reset();
        notice_ops_reset();
        netplay_ops_reset();
        while_stopped = nullptr;
    }
    void open_main()
    {
        ASSERT_EQ(1, cpu_debugger_open_check());
        cpu_debugger_attach(&dummy_window);
    }
};

using Strings = std::vector<std::string>;

struct EngineCase {
    const char *name;
    std::function<void(DebugMemory &)> run;
    Strings expected;
};
VANTREL_PRINT_CASE_BY_NAME(EngineCase)

const EngineCase main_cases[] = {
    {"ranged execute stops at its first address only",
     [](DebugMemory &) {
         breakpoint_add(bp(0x200, 0x20F, BREAK_EXECUTE | BREAK_READ));
         run68k(0x200);
         run68k(0x202);
         run68k(0x20E);
         read68k(0x206, 2);
     },
     {"Breakpoint at $200", "Read of $206 (2 bytes) at $20E"}},
    {"an execute breakpoint toggled on a line of the RAM mirror stops there",
     [](DebugMemory &) {
         breakpoint_toggle_execute(0xE0F000);
         breakpoint_add(bp(0xFFF100, 0xFFF100, BREAK_EXECUTE));
         run68k(0xFFF000);
         run68k(0xE0F000);
         run68k(0xE0F100);
         run68k(0xFFF100);
     },
     {"Breakpoint at $E0F000", "Breakpoint at $FFF100"}},
    {"reads overlap on folded addresses",
     [](DebugMemory &) {
         breakpoint_add(bp(0xFF0010, 0xFF0011, BREAK_READ));
         run68k(0x1234);
         read68k(0xFF000E, 4);
         read68k(0xE00011, 1);
         read68k(0xFF000C, 4);
         write68k(0xFF0010, 2);
     },
     {"Read of $FF000E (4 bytes) at $1234", "Read of $E00011 (1 byte) at $1234"}},
    {"a long port write credits two VRAM writes, the third is DMA",
     [](DebugMemory &) {
         breakpoint_add(bp(0, 0xFFFF, BREAK_WRITE, BREAK_KIND_VRAM));
         vdp.regs[23] = VDP_R23_DMA_NOT_68K;
         run68k(0x300);
         write68k(0xC00000, 4);
         vdp_access(CPU_DEBUG_VRAM_WRITE, 0x10);
         vdp_access(CPU_DEBUG_VRAM_WRITE, 0x12);
         vdp_access(CPU_DEBUG_VRAM_WRITE, 0x14);
         vdp_access(CPU_DEBUG_VRAM_READ, 0x14);
     },
     {"VRAM write of $10 (68000 at $300)", "VRAM write of $12 (68000 at $300)",
      "VRAM write of $14 by DMA (68000 at $300)"}},
    {"a DMA from a read breakpoint stops once, then for the VDP memory",
     [](DebugMemory &) {
         breakpoint_add(bp(0xFF0008, 0xFF0009, BREAK_READ));
         breakpoint_add(bp(0x40, 0x7F, BREAK_WRITE, BREAK_KIND_CRAM));
         vdp.regs[19] = 0x10;  // 16 words from 0xFF0000
         vdp.regs[21] = 0x00;
         vdp.regs[22] = 0x80;
         vdp.regs[23] = 0x7F;
         run68k(0x400);
         vdp_access(CPU_DEBUG_CRAM_WRITE, 0xC0);  // 0x40 within the CRAM's 128 bytes
         vdp_access(CPU_DEBUG_CRAM_WRITE, 0xC2);
     },
     {"DMA reads $FF0000 (16 words) for the VDP (68000 at $400)", "CRAM write of $40 by DMA (68000 at $400)",
      "CRAM write of $42 by DMA (68000 at $400)"}},
    {"step over a call that returns elsewhere",
     [](DebugMemory &m) {
         m.place(0x300, {0x4EB9, 0x0000, 0x0400});  // jsr $400.l
         m.place(0x400, {0x4E75});                  // rts (to 0x500, the stack changed)
         m.place(0x500, {0x4EB9, 0x0000, 0x0600});  // jsr $600.l
         m.place(0x600, {0x4E75});
         breakpoint_add(bp(0x300, 0x300, BREAK_EXECUTE));
         answers = {CPU_DEBUGGER_STEP_OVER};
         run68k(0x300);  // stop, step over: run to 0x306 at depth 0
         run68k(0x400);
         run68k(0x500);
         run68k(0x600);
         run68k(0x306);  // depth 1 here: not yet
         run68k(0x506);
         run68k(0x306);
     },
     {"Breakpoint at $300", "Run to cursor"}},
    {"step out at top level runs freely",
     [](DebugMemory &m) {
         m.place(0x200, {0x4E71, 0x4E71, 0x4E75});
         breakpoint_add(bp(0x200, 0x200, BREAK_EXECUTE));
         answers = {CPU_DEBUGGER_STEP_OUT};
         run68k(0x200);
         run68k(0x202);
         run68k(0x204);
         run68k(0x100);
     },
     {"Breakpoint at $200"}},
    {"step out of an interrupt handler stops after its rte",
     [](DebugMemory &m) {
         m.place(0x200, {0x6100, 0x0100});  // bsr $302
         m.place(0x302, {0x4E71, 0x4E71});
         m.place(0x700, {0x4E71, 0x4E73});  // the handler: nop, rte
         breakpoint_add(bp(0x700, 0x700, BREAK_EXECUTE));
         answers = {CPU_DEBUGGER_STEP_OUT};
         run68k(0x200);
         run68k(0x302);  // in the subroutine, depth 1; the interrupt comes
         run68k(0x700);
         run68k(0x702);
         run68k(0x304);
         run68k(0x306);
     },
     {"Breakpoint at $700", "Step out (return from exception)"}},
    {"run to cursor without a picked line goes on; with one it stops at any depth",
     [](DebugMemory &m) {
         m.place(0x200, {0x6100, 0x0100});  // bsr $302
         breakpoint_add(bp(0x200, 0x200, BREAK_EXECUTE));
         answers = {CPU_DEBUGGER_RUN_TO_CURSOR, CPU_DEBUGGER_RUN_TO_CURSOR};
         run68k(0x200);  // no line picked: Continue
         run68k(0x302);
         cpu_debugger_picked = 1;
         cpu_debugger_picked_address = 0x304;
         run68k(0x200);
         run68k(0x302);
         run68k(0x304);
     },
     {"Breakpoint at $200", "Breakpoint at $200", "Run to cursor"}},
    {"step into, then break",
     [](DebugMemory &) {
         breakpoint_add(bp(0x200, 0x200, BREAK_EXECUTE));
         answers = {CPU_DEBUGGER_STEP_INTO};
         run68k(0x200);
         run68k(0x202);
         run68k(0x204);
         cpu_debugger_request_break(1);
         run68k(0x9000);  // a report not at the CPU's pc is not an instruction
         cpu68k_main_state.pc = 0x208;
         cpu_debugger_access_hook(CPU_DEBUG_EXECUTE, 0, 0x206, 0);
         run68k(0x208);
     },
     {"Breakpoint at $200", "Step", "Stopped (Break)"}},
    {"a Z80 write stops before the write",
     [](DebugMemory &) {
         breakpoint_add(bp(0x1FF0, 0x1FFF, BREAK_WRITE, BREAK_KIND_Z80));
         z80_state.pc = 0x0123;
         while_stopped = [] { EXPECT_TRUE(z80_writes.empty()); };
         z80_bus.write_memory(0x1FF8, 1);
         EXPECT_EQ(std::vector<uint32_t>{0x1FF8}, z80_writes);
         EXPECT_EQ(0x5A, z80_bus.read_memory(0x1FF8));
     },
     {"Z80 write of $1FF8 at Z80 $123"}},
    {"disabled breakpoints and other kinds stay quiet",
     [](DebugMemory &) {
         breakpoint_add(bp(0x200, 0x200, BREAK_EXECUTE));
         breakpoint_flip_selected();
         breakpoint_add(bp(0x200, 0x3FF, BREAK_READ, BREAK_KIND_VRAM));
         run68k(0x200);
         read68k(0x200, 2);
         vdp_access(CPU_DEBUG_VSRAM_READ, 0x20);
         vdp_access(CPU_DEBUG_VRAM_READ, 0x1FE);
         vdp_access(CPU_DEBUG_VRAM_READ, 0x3FF);
     },
     {"VRAM read of $3FF (68000 at $200)"}},
};

class EngineCases : public CpuDebuggerEngine, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(EngineCases, StopsWith)
{
    open_main();
    GetParam().run(memory);
    EXPECT_EQ(GetParam().expected, stops);
    EXPECT_EQ(0u, cpu_debugger_state.stopped);
    EXPECT_STREQ("Running", cpu_debugger_state.status);
}
INSTANTIATE_TEST_SUITE_P(MainCore, EngineCases, ::testing::ValuesIn(main_cases), case_name<EngineCase>);

TEST_F(CpuDebuggerEngine, HooksInstallAndComeOff)
{
    open_main();
    EXPECT_EQ(cpu_debugger_z80_read, z80_bus.read_memory);
    EXPECT_EQ(cpu_debugger_access_hook, debug_access_hook);
    // The core's own initialisation put its handlers back: the next instruction rewraps.
    // With the read handler alone replaced, the write wrapper is not saved as its own
    // handler (it would call itself).
    z80_bus.read_memory = z80_read_plain;
    run68k(0x200);
    EXPECT_EQ(cpu_debugger_z80_read, z80_bus.read_memory);
    z80_bus.write_memory(0x10, 1);
    EXPECT_EQ(std::vector<uint32_t>{0x10}, z80_writes);
    cpu_debugger_detach();
    EXPECT_EQ(z80_read_plain, z80_bus.read_memory);
    EXPECT_EQ(z80_write_plain, z80_bus.write_memory);
    EXPECT_EQ(nullptr, debug_access_hook);
    breakpoint_add(bp(0x200, 0x200, BREAK_EXECUTE));
    run68k(0x200);  // no window: nothing
    EXPECT_TRUE(stops.empty());
}

TEST_F(CpuDebuggerEngine, OpeningIsRefusedForOtherGamesAndDuringNetplay)
{
    console_model = MODEL_SMS;
    EXPECT_EQ(0, cpu_debugger_open_check());
    netplay_ops.active = [] { return 1; };
    console_model = MODEL_MEGA_CD;
    EXPECT_EQ(0, cpu_debugger_open_check());
    EXPECT_EQ((Strings{"The CPU Debugger is for games with a 68000 processor",
                       "The CPU Debugger is not available during netplay"}),
              notices);
    // A window made before the session started: the hooks do nothing while it runs.
    cpu_debugger_attach(&dummy_window);
    breakpoint_add(bp(0x200, 0x200, BREAK_EXECUTE));
    run68k(0x200);
    EXPECT_TRUE(stops.empty());
}

TEST_F(CpuDebuggerEngine, BreakpointListHoldsSixtyFour)
{
    for (uint32_t i = 0; i < 70; i++) breakpoint_toggle_execute(0x1000 + 2 * i);
    EXPECT_EQ(BREAKPOINT_LIMIT, breakpoint_count);
    EXPECT_EQ(0, breakpoint_add(bp(0, 0, BREAK_READ)));
    breakpoint_toggle_execute(0x1000);  // removes the first; the others move down
    EXPECT_EQ(63, breakpoint_count);
    EXPECT_EQ(0x1002u, breakpoints[0].from);
    breakpoint_selected = 5;
    breakpoint_remove_selected();
    EXPECT_EQ(-1, breakpoint_selected);
    EXPECT_EQ(62, breakpoint_count);
    breakpoint_remove_selected();  // nothing selected: nothing
    EXPECT_EQ(62, breakpoint_count);
}

TEST_F(CpuDebuggerEngine, CallStackKeepsItsLastHundredTwentyEight)
{
    memory.place(0x200, {0x4E90, 0x4E75});  // jsr (a0); rts
    open_main();
    for (int i = 0; i < 130; i++) run68k(0x200);
    EXPECT_EQ(128u, cpu_debugger_state.depth[0]);
    EXPECT_EQ(0x202u, cpu_debugger_state.call_stack[0][127]);
    for (int i = 0; i < 130; i++) run68k(0x202);
    EXPECT_EQ(0u, cpu_debugger_state.depth[0]);
}

TEST_F(CpuDebuggerEngine, LongReasonsAreCut)
{
    open_main();
    cpu_debugger_stop(std::string(300, 'x').c_str());
    ASSERT_EQ(1u, stops.size());
    EXPECT_EQ(119u, stops[0].size());
}

// --- 32X games, through the library's CPU hook --------------------------------------

class CpuDebugger32x : public CpuDebuggerEngine {
protected:
    Fake32x fake;
    void open_32x()
    {
        ASSERT_EQ(1, fake.open());
        cpu_debugger_attach(&dummy_window);
        ASSERT_EQ(cpu_debugger_cpu_hook, Fake32x::hook);
    }
    static void sh2(int cpu, uint32_t pc) { Fake32x::hook(cpu, pc); }
};

TEST_F(CpuDebugger32x, LibraryWithoutTheHookIsRefused)
{
    Fake32x::can_debug = false;
    EXPECT_EQ(0, fake.open());
    ASSERT_EQ(1u, notices.size());
    EXPECT_NE(std::string::npos, notices[0].find("This 32X library cannot be debugged"));
}

TEST_F(CpuDebugger32x, BreakStopsWhicheverCpuReportsFirst)
{
    open_32x();
    cpu_debugger_request_break(1);
    EXPECT_STREQ("Stopping at the next instruction...", cpu_debugger_state.status);
    sh2(2, 0x06000100);
    sh2(0, 0x000200);
    EXPECT_EQ(Strings{"Stopped (Break)"}, stops);
    EXPECT_EQ(2u, cpu_debugger_state.shown_cpu);
}

TEST_F(CpuDebugger32x, ExecuteBreakpointsByCpuAndLow29Bits)
{
    open_32x();
    breakpoint_add(bp(0x06000100, 0x06000100, BREAK_EXECUTE, 0, 1));
    breakpoint_add(bp(0x000300, 0x000300, BREAK_EXECUTE, 0, 0));
    sh2(2, 0x06000100);  // the slave: not its breakpoint
    sh2(1, 0x26000100);  // the cache-through mirror
    sh2(0, 0x000300);
    sh2(3, 0x000300);  // no such CPU
    EXPECT_EQ((Strings{"Master SH-2: breakpoint at $26000100", "68000: breakpoint at $300"}), stops);
}

TEST_F(CpuDebugger32x, RtsPopsDownToTheEntryOfPr)
{
    fake.sdram_word(0x000, 0xB010);  // bsr
    fake.sdram_word(0x040, 0x400B);  // jsr @r0
    fake.sdram_word(0x080, 0x000B);  // rts
    open_32x();
    sh2(1, 0x06000000);
    sh2(1, 0x06000040);
    EXPECT_EQ(2u, cpu_debugger_state.depth[1]);
    Fake32x::regs[2][17] = 0x26000004;  // PR: the outer call's return, through a mirror
    sh2(1, 0x06000080);
    EXPECT_EQ(0u, cpu_debugger_state.depth[1]);
    // A PR found nowhere drops one; an unreadable register file changes nothing.
    sh2(1, 0x06000000);
    sh2(1, 0x06000040);
    Fake32x::regs[2][17] = 0x0600FFF0;
    sh2(1, 0x06000080);
    EXPECT_EQ(1u, cpu_debugger_state.depth[1]);
    Fake32x::regs_readable[2] = false;
    sh2(1, 0x06000080);
    EXPECT_EQ(1u, cpu_debugger_state.depth[1]);
}

TEST_F(CpuDebugger32x, StepOutOfAnSh2RoutineAndOfItsInterruptHandler)
{
    fake.sdram_word(0x000, 0xB010);  // bsr
    fake.sdram_word(0x100, 0x0009);  // nop
    fake.sdram_word(0x102, 0x000B);  // rts
    fake.sdram_word(0x200, 0x002B);  // rte
    open_32x();
    breakpoint_add(bp(0x06000100, 0x06000100, BREAK_EXECUTE, 0, 1));
    breakpoint_add(bp(0x06000200, 0x06000200, BREAK_EXECUTE, 0, 1));
    answers = {CPU_DEBUGGER_STEP_OUT, CPU_DEBUGGER_CONTINUE, CPU_DEBUGGER_STEP_OUT};
    sh2(1, 0x06000000);
    sh2(1, 0x06000100);  // breakpoint: step out of the routine
    Fake32x::regs[2][17] = 0x06000004;
    sh2(2, 0x06000300);  // the other SH-2 runs on meanwhile
    sh2(1, 0x06000102);
    sh2(1, 0x06000104);  // the rts's delay slot: stop
    EXPECT_EQ((Strings{"Master SH-2: breakpoint at $6000100", "Step out"}), stops);
    // Inside a subroutine again, an interrupt handler: step out stops after the rte's delay slot.
    stops.clear();
    sh2(1, 0x06000000);
    sh2(1, 0x06000200);
    sh2(1, 0x06000202);  // the delay slot
    sh2(1, 0x06000108);
    EXPECT_EQ((Strings{"Master SH-2: breakpoint at $6000200", "Step out (return from exception)"}), stops);
}

TEST_F(CpuDebugger32x, CodeReadsOfTheSh2)
{
    fake.rom_word(0x100, 0x1234);
    fake.sdram_word(0x3FFFE, 0x5678);
    open_32x();
    struct Read {
        uint32_t address, word;
    } reads[] = {
        {0x02000100, 0x1234}, {0x22000100, 0x1234}, {0x0603FFFE, 0x5678}, {0x06040000, 0},
        {0x02400000, 0},      {0x00000100, 0},      {0x023FFFFE, 0},
    };
    for (const Read &r : reads) EXPECT_EQ(r.word, debug_peek_word_sh2(r.address)) << std::hex << r.address;
}

}  // namespace

namespace {

// While a stop holds the game, the shell is told so (its ticks then run no frame, its
// close requests and a second copy's hand-over are refused); afterwards it is not.
TEST_F(CpuDebuggerEngine, TheShellSeesTheHold)
{
    cpu_debugger_bind();
    open_main();
    EXPECT_EQ(0, debugger_ops.holding());
    std::vector<int> seen;
    while_stopped = [&] { seen.push_back(debugger_ops.holding()); };
    cpu_debugger_stop("Step");
    EXPECT_EQ(std::vector<int>{1}, seen);
    EXPECT_EQ(0, debugger_ops.holding());
    debugger_ops_reset();
}

}  // namespace
