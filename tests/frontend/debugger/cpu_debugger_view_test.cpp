// The CPU Debugger window's rules: the code pane's start and lines, the address box,
// the breakpoint list's rows and texts, closing, and the New Breakpoint dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/cpu_debugger_view.h"
#include "debugger_fixture.h"
#include "ops/notice_ops.h"

namespace cpu_debugger_view_test {

namespace {

// Calls the CPU Debugger window's functions directly and compares the addresses, texts, rows and
// rectangles they give. The code tests place opcode words in DebugMemory's flat megabyte, and the
// others work on shared globals such as the breakpoint list and the selected row. Those outlive a
// test, so the fixture resets them before and after each one. Messages to the user land in this
// vector, so that a refusal is checked by its text as well as its return value.
std::vector<std::string> notices;

class CpuDebuggerView : public ::testing::Test {
protected:
    DebugMemory memory;
    void SetUp() override
    {
        notices.clear();
        notice_ops.notify = [](const char *t) { notices.push_back(t); };
        cpu_debugger_reset();
    }
    void TearDown() override
    {
        cpu_debugger_reset();
        notice_ops_reset();
    }
};

// The pane starts at the 68000's pc, even where the words before it, read from a word
// inside a move, decode into "bclr", "asr.w ?" and "movep" that end exactly at pc.
TEST_F(CpuDebuggerView, The68000sCodeStartsAtItsPc)
{
    memory.place(0xEAC8, {0x33C0, 0x0BB8, 0x33C2, 0xE0FF, 0x0BC8, 0x4A83, 0x6600, 0x00C2, 0x4E71});
    // Decoded from $EACA the words make a bclr of 4 bytes, an asr.w of 2 and a movep of 4, which
    // end on $EAD4, so landing on pc does not prove a start right. The pcs $10 and 0 check that
    // addresses near the bottom of memory come back unchanged too.
    for (uint32_t pc : {0xEAD4u, 0x10u, 0u}) EXPECT_EQ(pc, cpu_debugger_find_start(pc)) << pc;
    char line[128];
    cpu_debugger_code_line(cpu_debugger_find_start(0xEAD4), line, sizeof line);
    EXPECT_STREQ("00EAD4  6600 00C2           bne     $EB98", line);
}

TEST_F(CpuDebuggerView, CodeLineShowsAtMostFourWords)
{
    memory.place(0x100, {0x23F9, 0x0001, 0x0002, 0x00FF, 0x0004, 0x4E71});
    char line[128];
    // The move is five words long. The line leaves out the last one, 0004, but the return value
    // still counts it, because the next line starts at $100 + 10 = $10A.
    EXPECT_EQ(10u, cpu_debugger_code_line(0x100, line, sizeof line));
    EXPECT_STREQ("000100  23F9 0001 0002 00FF move.l  $10002.l,$FF0004.l", line);
    EXPECT_EQ(2u, cpu_debugger_code_line(0x10A, line, sizeof line));
    EXPECT_STREQ("00010A  4E71                nop", line);
}

TEST_F(CpuDebuggerView, GoShowsAndPicksTheTypedAddress)
{
    // Digits are read up to the first character that is not hex, so "zz" counts as 0, while an
    // empty box changes nothing. The result is cut to 24 bits and made even: 1FFFFFF becomes
    // $FFFFFF and then $FFFFFE.
    struct Typed {
        const char *text;
        int taken;
        uint32_t address;
    } typed[] = {
        {"1235", 1, 0x1234}, {"ff0010zz", 1, 0xFF0010}, {"zz", 1, 0}, {"", 0, 0}, {"1FFFFFF", 1, 0xFFFFFE},
    };
    for (const Typed &t : typed) {
        cpu_debugger_picked = 0;
        cpu_debugger_top = 0x777;
        cpu_debugger_go(t.text);
        EXPECT_EQ(t.taken, cpu_debugger_picked) << t.text;
        EXPECT_EQ(t.taken ? t.address : 0x777u, cpu_debugger_top) << t.text;
        if (t.taken) {
            EXPECT_EQ(t.address, cpu_debugger_picked_address) << t.text;
        }
    }
}

TEST_F(CpuDebuggerView, ClickBelowTheLastBreakpointClearsTheSelection)
{
    breakpoint_toggle_execute(0x200);
    breakpoint_toggle_execute(0x300);
    // Rows are 15 pixels high from y = 100: row 0 covers 100 to 114, row 1 covers 115 to 129, and
    // 130 is past the two breakpoints. Both misses give -1.
    EXPECT_EQ(0, breakpoint_row_at(100, 100, 15));
    EXPECT_EQ(1, breakpoint_row_at(129, 100, 15));
    EXPECT_EQ(-1, breakpoint_row_at(130, 100, 15));
    EXPECT_EQ(-1, breakpoint_row_at(99, 100, 15));
    breakpoint_selected = breakpoint_row_at(130, 100, 15);
    breakpoint_remove_selected();
    breakpoint_flip_selected();
    EXPECT_EQ(2, breakpoint_count);
    EXPECT_EQ(1u, breakpoints[0].enabled);
}

TEST_F(CpuDebuggerView, BreakpointLines)
{
    // The fourth value draws the star, the fifth picks the processor and the sixth the memory.
    // Equal ends print one address, with 6 digits for the 68000, 4 for CRAM and 8 for an SH-2. The
    // 68000 is named 68K just in a 32X game.
    struct Line {
        Breakpoint b;
        uint32_t game_32x;
        const char *text;
    } lines[] = {
        {{0xFF0010, 0xFF0011, BREAK_READ | BREAK_WRITE, 1, 0, BREAK_KIND_68000}, 0, "* RW       FF0010 - FF0011"},
        {{0x200, 0x200, BREAK_EXECUTE, 0, 0, BREAK_KIND_68000}, 0, "  X        000200"},
        {{0x7F, 0x7F, BREAK_WRITE, 1, 0, BREAK_KIND_CRAM}, 0, "* CRAM W   007F"},
        {{0x06000100, 0x06000100, BREAK_EXECUTE, 1, 2, BREAK_KIND_68000}, 1, "* SSH X    06000100"},
        {{0x300, 0x300, BREAK_EXECUTE, 1, 0, BREAK_KIND_68000}, 1, "* 68K X    000300"},
    };
    for (const Line &l : lines) {
        cpu_debugger_state.mode_32x = l.game_32x;
        char text[64];
        breakpoint_line_text(l.b, text, sizeof text);
        EXPECT_STREQ(l.text, text);
    }
}

TEST_F(CpuDebuggerView, ClosingWhileStoppedIsRefused)
{
    EXPECT_EQ(1, cpu_debugger_may_close());
    cpu_debugger_state.stopped = 1;
    EXPECT_EQ(0, cpu_debugger_may_close());
    EXPECT_EQ(std::vector<std::string>{"Let the game go on first (Continue)"}, notices);
    cpu_debugger_state.stopped = 0;
}

TEST_F(CpuDebuggerView, NewBreakpointDialog)
{
    // Addresses are folded into their own space. CRAM keeps 7 bits, so 1FF gives $7F; the Z80
    // keeps 16, so 12345 gives $2345; $E0F000 mirrors work RAM and becomes $FFF000. An end below
    // the start, 800 after 1000, falls back to the start.
    struct Case {
        BreakpointDialog d;
        int accepted;
        Breakpoint b;        // when accepted
        const char *notice;  // when not
    } cases[] = {
        {{"1FF", "", 0, BREAK_KIND_CRAM, BREAK_EXECUTE, 0}, 0, {}, "Tick Read or Write"},
        {{"1FF", "", 0, BREAK_KIND_CRAM, BREAK_EXECUTE | BREAK_WRITE, 0}, 1, {0x7F, 0x7F, BREAK_WRITE, 1, 0, 3}, ""},
        {{"E0F000", "", 0, 0, BREAK_EXECUTE, 0}, 1, {0xFFF000, 0xFFF000, BREAK_EXECUTE, 1, 0, 0}, ""},
        {{"E0F000", "E0F0FF", 0, 0, BREAK_READ, 0}, 1, {0xFFF000, 0xFFF0FF, BREAK_READ, 1, 0, 0}, ""},
        {{"1000", "800", 0, 0, BREAK_READ, 0}, 1, {0x1000, 0x1000, BREAK_READ, 1, 0, 0}, ""},
        {{"12345", "1234F", 0, BREAK_KIND_Z80, BREAK_READ, 0}, 1, {0x2345, 0x234F, BREAK_READ, 1, 0, 1}, ""},
        {{"", "", 0, 0, BREAK_READ, 0}, 0, {}, "Type the address in hex"},
        {{"200", "", 0, 0, 0, 0}, 0, {}, "Tick what should stop the game: Execute, Read or Write"},
        {{"26000100", "", 1, 3, 0, 1}, 1, {0x26000100, 0x26000100, BREAK_EXECUTE, 1, 1, 0}, ""},
        {{"1000200", "", 0, 0, 0, 1}, 1, {0x200, 0x200, BREAK_EXECUTE, 1, 0, 0}, ""},
    };
    // Execute means nothing for CRAM: ticked alone it is refused, next to Write it is dropped. In
    // the last two rows nothing is ticked but the dialog's last field is 1, and an execute
    // breakpoint comes out.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.d.address) + " " + c.d.range);
        notices.clear();
        Breakpoint b{};
        ASSERT_EQ(c.accepted, breakpoint_dialog_accept(c.d, &b));
        if (!c.accepted) {
            EXPECT_EQ(std::vector<std::string>{c.notice}, notices);
            continue;
        }
        EXPECT_EQ(c.b.from, b.from);
        EXPECT_EQ(c.b.to, b.to);
        EXPECT_EQ(c.b.flags, b.flags);
        EXPECT_EQ(c.b.cpu, b.cpu);
        EXPECT_EQ(c.b.kind, b.kind);
        EXPECT_EQ(1u, b.enabled);
    }
}

TEST_F(CpuDebuggerView, AddIsRefusedWithSixtyFour)
{
    // Toggling an address again would take its breakpoint away, so each one differs. The loop
    // stops one short of the limit.
    for (uint32_t i = 0; i < BREAKPOINT_LIMIT - 1; i++) breakpoint_toggle_execute(0x100 + 2 * i);
    EXPECT_EQ(1, breakpoint_dialog_may_open());
    breakpoint_toggle_execute(0x1000);
    EXPECT_EQ(0, breakpoint_dialog_may_open());
    EXPECT_EQ(std::vector<std::string>{"That is the most breakpoints"}, notices);
    EXPECT_EQ(BREAKPOINT_LIMIT, breakpoint_count);
}

TEST_F(CpuDebuggerView, CodeLinesUnderThePointerAndTheWheel)
{
    // 0x100: a 10-byte move, then nops.
    memory.place(0x100, {0x23F9, 0x0001, 0x0002, 0x00FF, 0x0004, 0x4E71, 0x4E71, 0x4E71, 0x4E71});
    const CpuDebuggerRect code = {0, 60, 400, 300};
    // The left and top edges belong to the pane, the right and bottom ones do not. With rows 15
    // high, y = 105 is row 3, (105 - 60) / 15, and three instructions on from 0x100 is 0x10E.
    struct Hit {
        int x, y, hit;
        uint32_t address;
    } hits[] = {
        {0, 60, 1, 0x100}, {399, 74, 1, 0x100}, {10, 75, 1, 0x10A}, {10, 105, 1, 0x10E},
        {400, 80, 0, 0},   {10, 59, 0, 0},      {10, 300, 0, 0},    {-1, 80, 0, 0},
    };
    for (const Hit &h : hits) {
        uint32_t address = 0;
        EXPECT_EQ(h.hit, cpu_debugger_hit_code(code, 15, 0x100, h.x, h.y, &address)) << h.x << "," << h.y;
        if (h.hit) {
            EXPECT_EQ(h.address, address) << h.x << "," << h.y;
        }
    }
    // A notch away goes back 6 bytes, toward the user on by 3 instructions; part notches
    // count nothing.
    struct Wheel {
        int delta;
        uint32_t top;
    } wheels[] = {
        {120, 0xFA},   {240, 0xF4},   {119, 0x100},
        {-119, 0x100}, {-120, 0x10E}, {-240, 0x116},  // after the nops, ori.b of 4 bytes
    };
    for (const Wheel &w : wheels) EXPECT_EQ(w.top, cpu_debugger_wheel_top(0x100, w.delta)) << w.delta;
}

TEST_F(CpuDebuggerView, PanesSplitTheClient)
{
    // Of the 500 pixels below y = 40, the registers take 46 percent, 230, and the calls end at 72
    // percent, 360. The register lines need just 2 + 10 * 15 = 152, so the proportions stand.
    CpuDebuggerPanes p = cpu_debugger_pane_rects(1000, 540, 40, 506, 15);
    EXPECT_EQ(550, p.code.right);
    EXPECT_EQ(55, p.code.top);  // under the Disassembly title line
    EXPECT_EQ(506, p.code.bottom);
    EXPECT_EQ(551, p.registers.left);
    EXPECT_EQ(40 + 230, p.registers.bottom);
    EXPECT_EQ(p.registers.bottom, p.calls.top);
    EXPECT_EQ(40 + 360, p.calls.bottom);
    EXPECT_EQ(p.calls.bottom, p.breakpoints.top);
    EXPECT_EQ(506, p.breakpoints.bottom);
    EXPECT_EQ(1000, p.breakpoints.right);
}

// The Debugger's default split gives a pane of about 385 pixels: the registers' title and
// nine lines (eleven for an SH-2) fit, the calls and breakpoints share the rest. In the
// smallest pane the column keeps its proportions.
TEST_F(CpuDebuggerView, TheRegisterLinesFitALowPane)
{
    // At height 385 the registers' 46 percent would be 158 pixels, yet title and nine lines need 2
    // + 10 * 19 = 192. They push the calls down to 232, and the rest up to 351 is halved. At 180
    // the lines would end past the bottom, 146, so the percentages apply again.
    struct Case {
        int h, shown_cpu, calls_top, list_top;
    } cases[] = {
        {385, CPU_DEBUGGER_68000, 40 + 2 + 10 * 19, 232 + (351 - 232) / 2},
        {385, CPU_DEBUGGER_MASTER_SH2, 40 + 2 + 12 * 19, 270 + (351 - 270) / 2},
        {180, CPU_DEBUGGER_68000, 40 + 140 * 46 / 100, 40 + 140 * 72 / 100},
    };
    for (const Case &c : cases) {
        cpu_debugger_state.shown_cpu = (uint32_t)c.shown_cpu;
        CpuDebuggerPanes p = cpu_debugger_pane_rects(1000, c.h, 40, c.h - 34, 19);
        EXPECT_EQ(c.calls_top, p.registers.bottom) << c.h << " " << c.shown_cpu;
        EXPECT_EQ(c.calls_top, p.calls.top) << c.h;
        EXPECT_EQ(c.list_top, p.calls.bottom) << c.h;
        EXPECT_EQ(c.list_top, p.breakpoints.top) << c.h;
        EXPECT_EQ(c.h - 34, p.breakpoints.bottom) << c.h;
    }
}

}  // namespace

}  // namespace cpu_debugger_view_test
