// The CPU Debugger on the real machine: an assembled program with calls, returns, a
// frame interrupt handler, a long write to the VDP data port and a DMA from work RAM to
// VRAM, run frame by frame, each stop answered with the next command.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "cpu_68000/cpu68k.h"
#include "debugger/cpu_debugger.h"
#include "shell/frame_runner.h"
#include "program_games.h"
#include "test_cases.h"

namespace cpu_debugger_programs_test {

namespace {

struct Stop {
    std::string reason;
    uint32_t pc;
    uint32_t depth;
};
std::vector<Stop> stops;
std::deque<int> answers;
int window_stand_in;

void hold(void)
{
    stops.push_back({cpu_debugger_state.status, cpu68k_main_state.pc, cpu_debugger_state.depth[0]});
    int command = CPU_DEBUGGER_CONTINUE;
    if (!answers.empty()) {
        command = answers.front();
        answers.pop_front();
    }
    // A stop that nothing answers any more lets the game run freely.
    if (answers.empty() && stops.size() > 8) {
        breakpoint_count = 0;
        breakpoints_changed();
    }
    cpu_debugger_command(command);
}

struct ProgramCase {
    const char *name;
    std::vector<Breakpoint> breakpoints;
    std::deque<int> answers;
    std::vector<std::string> reasons;  // the first stops, in order
    uint32_t last_pc;                  // the 68000's pc at the last of them
};
VANTREL_PRINT_CASE_BY_NAME(ProgramCase)

Breakpoint at(uint32_t from, uint32_t to, uint32_t flags, uint32_t kind = BREAK_KIND_68000)
{
    return Breakpoint{from, to, flags, 1, 0, kind};
}

const ProgramCase program_cases[] = {
    {"a breakpoint in the routine", {at(0x400, 0x400, BREAK_EXECUTE)}, {}, {"Breakpoint at $400"}, 0x400},
    {"step over the call",
     {at(0x300, 0x300, BREAK_EXECUTE)},
     {CPU_DEBUGGER_STEP_OVER},
     {"Breakpoint at $300", "Run to cursor"},
     0x304},
    {"step into, then out of the routine",
     {at(0x300, 0x300, BREAK_EXECUTE)},
     {CPU_DEBUGGER_STEP_INTO, CPU_DEBUGGER_STEP_OUT},
     {"Breakpoint at $300", "Step", "Step out"},
     0x304},
    {"step out of the frame interrupt",
     {at(0x500, 0x500, BREAK_EXECUTE)},
     {CPU_DEBUGGER_STEP_OUT},
     {"Breakpoint at $500", "Step out (return from exception)"},
     0x40A},
    {"a long data port write is two VRAM writes",
     {at(0, 3, BREAK_WRITE, BREAK_KIND_VRAM)},
     {},
     {"VRAM write of $0 (68000 at $30E)", "VRAM write of $2 (68000 at $30E)"},
     0},
    {"a DMA from a read breakpoint, then its VRAM write",
     {at(0xFF0104, 0xFF0105, BREAK_READ), at(0x1000, 0x1001, BREAK_WRITE, BREAK_KIND_VRAM)},
     {},
     {"DMA reads $FF0100 (8 words) for the VDP (68000 at $330)", "VRAM write of $1000 by DMA (68000 at $330)"},
     0},
};

class CpuDebuggerPrograms : public ::testing::TestWithParam<ProgramCase> {
protected:
    ProgramGames games;
    void SetUp() override
    {
        games.begin("vantrel-cpu-debugger-");
        stops.clear();
        cpu_debugger_ui.hold = hold;
    }
    void TearDown() override
    {
        if (cpu_debugger_state.window) cpu_debugger_detach();
        cpu_debugger_reset();
        cpu_debugger_ui_reset();
        games.end();
    }
};

TEST_P(CpuDebuggerPrograms, Stops)
{
    const ProgramCase &c = GetParam();
    ASSERT_TRUE(games.open("md_debug.bin"));
    ASSERT_EQ(1, cpu_debugger_open_check());
    cpu_debugger_attach(&window_stand_in);
    for (const Breakpoint &b : c.breakpoints) breakpoint_add(b);
    answers = c.answers;
    for (int frame = 0; frame < 4 && stops.size() < c.reasons.size(); frame++) runloop_run_frame(1, 1);
    ASSERT_GE(stops.size(), c.reasons.size());
    for (size_t i = 0; i < c.reasons.size(); i++) EXPECT_EQ(c.reasons[i], stops[i].reason) << i;
    if (c.last_pc) {
        EXPECT_EQ(c.last_pc, stops[c.reasons.size() - 1].pc);
    }
    // The game ran on and the hooks come off with the window.
    cpu_debugger_detach();
    EXPECT_EQ(nullptr, debug_access_hook);
}
INSTANTIATE_TEST_SUITE_P(MdDebug, CpuDebuggerPrograms, ::testing::ValuesIn(program_cases), case_name<ProgramCase>);

}  // namespace

}  // namespace cpu_debugger_programs_test
