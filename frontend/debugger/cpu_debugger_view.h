// The CPU Debugger window's rules, apart from the window itself: where the code pane
// starts, the text of its lines and of the breakpoint list, the address box, the
// breakpoint list's rows, and the New Breakpoint dialog's checks.
#pragma once

#include <cstdint>

#include "cpu_debugger.h"

// The top address of the code pane that puts pc in view: for the 68000 pc itself, for an
// SH-2 pc - 8.
uint32_t cpu_debugger_find_start(uint32_t pc);
// The length of the shown CPU's instruction at address (2 for an SH-2).
uint32_t cpu_debugger_length(uint32_t address);
// One code line of the shown CPU: address, up to four words and the disassembly
// ("%06X  %-20s%s" for the 68000, "%08X  %-8s%s" for an SH-2). Returns the length.
uint32_t cpu_debugger_code_line(uint32_t address, char *out, int size);
// The breakpoint list's line ("* X        001234 - 001240").
void breakpoint_line_text(const Breakpoint &b, char *out, int size);

// The address box: 0 when empty, else 1 with its leading hex digits (0 when none) made
// an instruction address of the shown CPU.
int cpu_debugger_parse_address(const char *text, uint32_t *address);
// Go: the typed address becomes the top address and the picked line.
extern uint32_t cpu_debugger_top;
void cpu_debugger_go(const char *text);

// A click in the breakpoints pane whose first row starts at rows_top, rows line_height
// apart: the new selection (-1 below the last breakpoint).
int breakpoint_row_at(int y, int rows_top, int line_height);
// Close requests: refused while stopped, with a notice.
int cpu_debugger_may_close(void);

// The four panes of the window, in pixels, for a client of w by h, T = the toolbar's
// height (40 units), bottom the top of the bottom band (H - 34 units) and line the code
// line's height. The registers take 46 % of the right column, or the height of the shown
// CPU's register lines when that is more and the calls and breakpoints keep a line each.
struct CpuDebuggerRect {
    int left, top, right, bottom;
};
struct CpuDebuggerPanes {
    CpuDebuggerRect code, registers, calls, breakpoints;
};
CpuDebuggerPanes cpu_debugger_pane_rects(int w, int h, int toolbar, int bottom, int line);
// The address of the code line under a client point (walking the shown CPU's lengths
// from top): 1, or 0 outside the code pane.
int cpu_debugger_hit_code(const CpuDebuggerRect &code, int line, uint32_t top, int x, int y, uint32_t *address);
// The wheel: away from the user (delta > 0) the top moves back 6 bytes a notch, toward
// the user on by 3 instructions a notch; part notches count nothing.
uint32_t cpu_debugger_wheel_top(uint32_t top, int delta);
// Add...: refused with a notice while the list holds 64.
int breakpoint_dialog_may_open(void);

// The New Breakpoint dialog's fields as the user left them.
struct BreakpointDialog {
    const char *address;  // the two boxes' texts
    const char *range;
    uint32_t cpu;    // the processor choice (32X games), else 0
    uint32_t kind;   // the memory choice (other games), else 0
    uint32_t flags;  // the ticked boxes (other games)
    uint32_t game_32x;
};
// OK: 1 with the breakpoint made (addresses folded or masked by kind), or 0 with the
// notice the dialog stays open with.
int breakpoint_dialog_accept(const BreakpointDialog &d, Breakpoint *out);
