/*
 * Turns the engine's state into what the debugger window shows, and the user's input into
 * addresses, selections and breakpoints, with no window calls of its own. The code functions
 * follow cpu_debugger_state.shown_cpu, which picks the disassembler, the memory peek and the
 * address width. Code rows are found by walking forward from a top address one instruction length
 * at a time, so drawing, clicks and the wheel agree on where instructions begin.
 */
#include "cpu_debugger_view.h"

#include <cstdio>
#include <cstring>

#include "m68k_disasm.h"
#include "ops/lib32x_ops.h"
#include "ops/notice_ops.h"

uint32_t cpu_debugger_top;

namespace {

bool shown_sh2(void) { return cpu_debugger_state.shown_cpu != CPU_DEBUGGER_68000; }

uint32_t peek_shown(uint32_t address)
{
    return shown_sh2() ? debug_peek_word_sh2(address) : debug_peek_word_68k(address);
}

// The leading hex digits of at most 23 characters.
uint32_t leading_hex(const char *text)
{
    uint32_t value = 0;
    for (int i = 0; i < 23 && text[i]; i++) {
        char c = text[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        // The first other character ends the number: "12G4" gives 0x12, and a text that starts
        // with no digit gives 0. Past eight digits the oldest are shifted out.
        if (digit < 0) break;
        value = value << 4 | (uint32_t)digit;
    }
    return value;
}

bool blank(const char *text) { return !text || !text[0]; }

}  // namespace

uint32_t cpu_debugger_find_start(uint32_t pc)
{
    // 68000 code cannot be decoded backwards: words before pc that decode into instructions
    // ending at pc may be the middle of other instructions or data, shown as nonsense. Its
    // pane starts at pc; the SH-2's instructions are all one word long.
    return shown_sh2() ? pc - 8 : pc;
}

uint32_t cpu_debugger_length(uint32_t address)
{
    if (shown_sh2()) return 2;
    char text[M68K_DISASM_TEXT];
    return m68k_disassemble(address, text);
}

uint32_t cpu_debugger_code_line(uint32_t address, char *out, int size)
{
    char text[M68K_DISASM_TEXT];
    uint32_t length = 2;
    if (shown_sh2()) {
        lib32x_ops.disassemble_sh2(text, sizeof text, address, (uint16_t)debug_peek_word_sh2(address));
        text[59] = 0;
    } else {
        length = m68k_disassemble(address, text);
    }
    char words[24] = "";
    // Four words of five characters fill 20 of the 24 bytes. A longer instruction shows only its
    // first four words, but its full length is returned, so the next row starts in the right
    // place.
    for (uint32_t i = 0; i < length / 2 && i < 4; i++)
        std::snprintf(words + 5 * i, sizeof words - 5 * i, "%04X ", peek_shown(address + 2 * i) & 0xFFFF);
    if (shown_sh2()) std::snprintf(out, (size_t)size, "%08X  %-8s%s", address, words, text);
    else std::snprintf(out, (size_t)size, "%06X  %-20s%s", address, words, text);
    return length;
}

void breakpoint_line_text(const Breakpoint &b, char *out, int size)
{
    static const char *const cpu_tags[] = {"68K ", "MSH ", "SSH "};
    static const char *const kind_tags[] = {"", "Z80 ", "VRAM ", "CRAM ", "VSRAM "};
    char what[16];
    // A 32X game's breakpoints differ by processor, another game's by memory, so only one of the
    // two tags is shown. An index out of range falls back to the first tag.
    const char *tag =
        cpu_debugger_state.mode_32x ? cpu_tags[b.cpu < 3 ? b.cpu : 0] : kind_tags[b.kind < 5 ? b.kind : 0];
    std::snprintf(what, sizeof what, "%s%s%s%s", tag, (b.flags & BREAK_EXECUTE) ? "X" : "",
                  (b.flags & BREAK_READ) ? "R" : "", (b.flags & BREAK_WRITE) ? "W" : "");
    int digits = b.kind != BREAK_KIND_68000 ? 4 : (cpu_debugger_state.mode_32x && b.cpu != 0) ? 8 : 6;
    char mark = b.enabled ? '*' : ' ';
    if (b.from < b.to)
        std::snprintf(out, (size_t)size, "%c %-8s %0*X - %0*X", mark, what, digits, b.from, digits, b.to);
    else std::snprintf(out, (size_t)size, "%c %-8s %0*X", mark, what, digits, b.from);
}

int cpu_debugger_parse_address(const char *text, uint32_t *address)
{
    if (blank(text)) return 0;
    // Instructions start at even addresses, so 1235 becomes 0x1234; for the 68000 the upper 8 bits
    // go as well.
    uint32_t value = leading_hex(text);
    *address = shown_sh2() ? value & ~1u : value & 0xFFFFFE;
    return 1;
}

void cpu_debugger_go(const char *text)
{
    uint32_t address;
    if (!cpu_debugger_parse_address(text, &address)) return;
    cpu_debugger_top = address;
    cpu_debugger_picked = 1;
    cpu_debugger_picked_address = address;
}

int breakpoint_row_at(int y, int rows_top, int line_height)
{
    if (line_height <= 0 || y < rows_top) return -1;
    int row = (y - rows_top) / line_height;
    return row < breakpoint_count ? row : -1;
}

int cpu_debugger_may_close(void)
{
    if (!cpu_debugger_state.stopped) return 1;
    notice_ops.notify("Let the game go on first (Continue)");
    return 0;
}

CpuDebuggerPanes cpu_debugger_pane_rects(int w, int h, int toolbar, int bottom, int line)
{
    int split = w * 55 / 100;
    int calls_top = toolbar + (h - toolbar) * 46 / 100;
    int list_top = toolbar + (h - toolbar) * 72 / 100;
    // A low pane (the Debugger's own split) would cut the register lines before the PC:
    // they get their room first while the calls and the breakpoints keep a title and a
    // line each, and those two share the rest.
    int rows = shown_sh2() ? 11 : 9;
    int wanted = toolbar + 2 + (rows + 1) * line, most = bottom - 2 * (2 + 2 * line);
    if (calls_top < wanted && calls_top < most) {
        calls_top = wanted < most ? wanted : most;
        list_top = calls_top + (bottom - calls_top) / 2;
    }
    CpuDebuggerPanes p;
    p.code = {0, toolbar + line, split, bottom};
    p.registers = {split + 1, toolbar, w, calls_top};
    p.calls = {split + 1, calls_top, w, list_top};
    p.breakpoints = {split + 1, list_top, w, bottom};
    return p;
}

int cpu_debugger_hit_code(const CpuDebuggerRect &code, int line, uint32_t top, int x, int y, uint32_t *address)
{
    if (line <= 0 || x < code.left || x >= code.right || y < code.top || y >= code.bottom) return 0;
    uint32_t at = top;
    // 68000 instructions differ in length, so the address of row k is known only after stepping
    // over the k rows before it.
    for (int k = (y - code.top) / line; k > 0; k--) at += cpu_debugger_length(at);
    *address = at;
    return 1;
}

uint32_t cpu_debugger_wheel_top(uint32_t top, int delta)
{
    // The division truncates toward zero, so a delta of 60 or -60 moves nothing; -240 is two
    // notches and steps over six instructions.
    int notches = delta / 120;
    if (notches > 0) return top - 6u * (uint32_t)notches;
    for (int k = 3 * -notches; k > 0; k--) top += cpu_debugger_length(top);
    return top;
}

int breakpoint_dialog_may_open(void)
{
    if (breakpoint_count < BREAKPOINT_LIMIT) return 1;
    notice_ops.notify("That is the most breakpoints");
    return 0;
}

int breakpoint_dialog_accept(const BreakpointDialog &d, Breakpoint *out)
{
    if (blank(d.address)) {
        notice_ops.notify("Type the address in hex");
        return 0;
    }
    Breakpoint b{};
    b.cpu = d.game_32x ? d.cpu : 0;
    b.kind = d.game_32x ? BREAK_KIND_68000 : d.kind;
    b.from = leading_hex(d.address);
    uint32_t end = blank(d.range) ? b.from : leading_hex(d.range);
    // Both ends are cut, folded or masked before they are compared below, so the range is ordered
    // in the same address space the breakpoint is kept in.
    if (b.cpu == 0) {
        b.from &= 0xFFFFFF;
        end &= 0xFFFFFF;
    }
    if (b.kind == BREAK_KIND_68000 && b.cpu == 0) {
        b.from = cpu_debugger_fold(b.from);
        end = cpu_debugger_fold(end);
    } else if (b.kind != BREAK_KIND_68000) {
        uint32_t mask = b.kind == BREAK_KIND_CRAM || b.kind == BREAK_KIND_VSRAM ? 0x7F : 0xFFFF;
        b.from &= mask;
        end &= mask;
    }
    // An end below the start collapses the range to one address: 200 to 100 gives just 0x200,
    // which keeps to at or above from.
    b.to = end > b.from ? end : b.from;
    // A 32X game's breakpoints are made execute-only, whatever d.flags holds.
    if (d.game_32x) {
        b.flags = BREAK_EXECUTE;
    } else {
        b.flags = d.flags & (BREAK_EXECUTE | BREAK_READ | BREAK_WRITE);
        // Execute is dropped for Z80 and VDP memory, so ticking it alone there ends in the notice
        // below.
        if (b.kind != BREAK_KIND_68000) b.flags &= ~BREAK_EXECUTE;
        if (!b.flags) {
            notice_ops.notify(b.kind != BREAK_KIND_68000 ? "Tick Read or Write"
                                                         : "Tick what should stop the game: Execute, Read or Write");
            return 0;
        }
    }
    b.enabled = 1;
    *out = b;
    return 1;
}
