/*
 * Halts emulation for the debugger and lets it run on. The hooks that the emulated processors call
 * on instructions and memory accesses test the break request, the step mode and the breakpoints,
 * in that order, and a match ends in cpu_debugger_stop. That call stays inside the UI's hold until
 * a command sets the next step mode and clears the stopped flag, so the emulated code waits in the
 * middle of its hook. The hooks, the commands and the window share one state record.
 * cpu_debugger_open_check has to succeed before cpu_debugger_attach, which picks its hooks by the
 * mode found there.
 */
#include "cpu_debugger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "m68k_disasm.h"
#include "machine.h"
#include "ops/lib32x_ops.h"
#include "ops/netplay_ops.h"
#include "ops/notice_ops.h"
#include "base/translation.h"
#include "vdp.h"

CpuDebuggerState cpu_debugger_state;
Breakpoint breakpoints[BREAKPOINT_LIMIT];
int breakpoint_count;
// -1 means no selection; the functions that work on the selection check it against the count
// first.
int breakpoint_selected = -1;
int cpu_debugger_picked;
uint32_t cpu_debugger_picked_address;

namespace {

// Clears the flag at once, so a stop without a bound UI falls straight through to running.
void hold_none(void) { cpu_debugger_state.stopped = 0; }
void resumed_none(void) {}

constexpr CpuDebuggerUi ui_default(void)
{
    CpuDebuggerUi u{};
    u.hold = hold_none;
    u.resumed = resumed_none;
    // cpu_debugger_reset leaves the unhooking to this callback, so the default has to detach as
    // well.
    u.destroy_window = cpu_debugger_detach;
    return u;
}

CpuDebuggerState &st = cpu_debugger_state;

const char *const cpu_names[CPU_DEBUGGER_CPUS] = {"68000", "Master SH-2", "Slave SH-2"};

// False during a halt, so that accesses made while the UI holds cannot start a second halt inside
// the first.
bool listening(void) { return st.window && !st.stopped && !st.netplay; }

// A word of a 32X memory area held as host-order words; 0 past its end.
uint32_t area_word(const uint8_t *area, uint32_t size, uint32_t offset)
{
    // An odd offset yields the word that contains it. With a size of 4, offset 3 becomes 2 and is
    // read, while offset 4 gives 0.
    offset &= ~1u;
    if (!area || offset + 1 >= size) return 0;
    uint16_t w;
    std::memcpy(&w, area + offset, 2);
    return w;
}

// The breakpoint's end is inclusive, the access's end exclusive. A breakpoint on $1001 alone is
// hit by a 2-byte access at $1000, since $1001 < $1002 and $1001 >= $1000.
bool overlaps(const Breakpoint &b, uint32_t address, uint32_t length)
{
    return b.from < address + length && b.to >= address;
}

// The hooks run for every instruction and access: the enabled breakpoints are sorted
// once per change into classes (kind and flag), each in list order with the span it
// covers, so that an access outside every span costs two compares.
enum : int {
    CLASS_EXECUTE,     // kind 0, execute
    CLASS_READ,        // kind 0, read
    CLASS_WRITE,       // kind 0, write
    CLASS_DMA,         // kind 0, CPU 0, read
    CLASS_VIDEO_READ,  // + memory 0-2 (VRAM, CRAM, VSRAM), read
    // The step of 3 leaves one class per video memory: the reads take 4 to 6 and the writes 7 to
    // 9, so the memory number can simply be added.
    CLASS_VIDEO_WRITE = CLASS_VIDEO_READ + 3,
    CLASS_Z80_READ = CLASS_VIDEO_WRITE + 3,
    CLASS_Z80_WRITE,
    CLASS_COUNT,
};

// The span is meaningful only while count is above 0. The entries are list positions, so any
// insertion, removal or edit in the list makes them out of date until the next rebuild.
struct BreakClass {
    uint32_t low, high;  // lowest from and highest to
    int count;
    uint8_t index[BREAKPOINT_LIMIT];
};
BreakClass classes[CLASS_COUNT];
bool classes_stale = true;

// The execute class spans folded addresses: a breakpoint toggled on a line in the RAM's
// mirror keeps its address as shown, and matches the folded program counter.
void class_add(int c, int i)
{
    BreakClass &k = classes[c];
    const Breakpoint &b = breakpoints[i];
    uint32_t from = c == CLASS_EXECUTE ? cpu_debugger_fold(b.from) : b.from;
    uint32_t to = c == CLASS_EXECUTE ? cpu_debugger_fold(b.to) : b.to;
    // The first entry sets both bounds outright, because a rebuild resets the count and leaves the
    // old span in place.
    if (k.count == 0 || from < k.low) k.low = from;
    if (k.count == 0 || to > k.high) k.high = to;
    k.index[k.count++] = (uint8_t)i;
}

void classes_build(void)
{
    for (BreakClass &k : classes) k.count = 0;
    // The count is a global that other code can write, so it is clamped before it indexes the list
    // or fills a class.
    int count = breakpoint_count < 0 ? 0 : breakpoint_count > BREAKPOINT_LIMIT ? BREAKPOINT_LIMIT : breakpoint_count;
    for (int i = 0; i < count; i++) {
        const Breakpoint &b = breakpoints[i];
        if (!b.enabled) continue;
        if (b.kind == BREAK_KIND_68000) {
            if (b.flags & BREAK_EXECUTE) class_add(CLASS_EXECUTE, i);
            if (b.flags & BREAK_READ) class_add(CLASS_READ, i);
            if (b.flags & BREAK_WRITE) class_add(CLASS_WRITE, i);
            // A breakpoint may sit in several classes. Reads made by DMA arrive as video writes
            // and not as 68000 reads, so check_dma_source looks them up here.
            if ((b.flags & BREAK_READ) && b.cpu == 0) class_add(CLASS_DMA, i);
        } else if (b.kind == BREAK_KIND_Z80) {
            if (b.flags & BREAK_READ) class_add(CLASS_Z80_READ, i);
            if (b.flags & BREAK_WRITE) class_add(CLASS_Z80_WRITE, i);
        } else if (b.kind <= BREAK_KIND_VSRAM) {
            // Relies on the three video kinds being consecutive, in the order VRAM, CRAM, VSRAM.
            int memory = (int)(b.kind - BREAK_KIND_VRAM);
            if (b.flags & BREAK_READ) class_add(CLASS_VIDEO_READ + memory, i);
            if (b.flags & BREAK_WRITE) class_add(CLASS_VIDEO_WRITE + memory, i);
        }
    }
    classes_stale = false;
}

// The first breakpoint of a class over [address, address + length), or null.
const Breakpoint *find_in_class(int c, uint32_t address, uint32_t length)
{
    if (classes_stale) classes_build();
    const BreakClass &k = classes[c];
    // With a span of $100 to $10F, a 2-byte access at $FF passes this test because it ends at
    // $101, and one at $110 is dropped. The span may have gaps between breakpoints, so passing it
    // still needs the loop.
    if (k.count == 0 || address > k.high || address + length <= k.low) return nullptr;
    for (int n = 0; n < k.count; n++) {
        const Breakpoint &b = breakpoints[k.index[n]];
        if (overlaps(b, address, length)) return &b;
    }
    return nullptr;
}

void stop_with(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Returns after the halt is over, so callers carry on with the instruction or access that caused
// it.
void stop_with(const char *format, ...)
{
    char reason[CPU_DEBUGGER_STATUS_ROOM];
    va_list args;
    va_start(args, format);
    format_string_v(reason, sizeof reason, format, args);
    va_end(args);
    cpu_debugger_stop(reason);
}

// JSR with any addressing mode, and BSR. For example $4EB9 (JSR to a long address) masks to $4E80.
bool is_68k_call(uint32_t op) { return (op & 0xFFC0) == 0x4E80 || (op & 0xFF00) == 0x6100; }
// BSR, BSRF and JSR @Rn, in that order; the masks drop the displacement or the register number.
bool is_sh2_call(uint32_t op) { return (op & 0xF000) == 0xB000 || (op & 0xF0FF) == 0x0003 || (op & 0xF0FF) == 0x400B; }

void push_call(int cpu, uint32_t address)
{
    // When the stack is full the address is dropped instead of being written past the array.
    if (st.depth[cpu] < CALL_STACK_DEPTH) st.call_stack[cpu][st.depth[cpu]++] = address;
}
void pop_call(int cpu)
{
    if (st.depth[cpu] > 0) st.depth[cpu]--;
}

// Keeps the depth that step over and step out compare against. JSR and BSR push the address of the
// following instruction, RTS and RTR pop.
void track_68000(uint32_t address, uint32_t op)
{
    if (is_68k_call(op)) {
        char text[M68K_DISASM_TEXT];
        push_call(0, address + m68k_disassemble(address, text));
    } else if (op == 0x4E75 || op == 0x4E77) {
        pop_call(0);
    } else if (op == 0x4E73 && st.step_mode == STEP_OUT && st.stepping_cpu == 0 && st.depth[0] <= st.depth_limit) {
        // Entering an exception pushes nothing here, so RTE cannot lower the depth and step out
        // needs another sign. A count of 1 stops at the next instruction.
        st.exception_countdown = 1;
    }
}

// The stack position of the return address value (low 29 bits), or -1.
int find_return(int cpu, uint32_t value)
{
    // Searches from the innermost call outwards, so that in a recursion with equal return
    // addresses the latest one matches.
    for (int n = (int)st.depth[cpu] - 1; n >= 0; n--)
        if (((st.call_stack[cpu][n] ^ value) & 0x1FFFFFFF) == 0) return n;
    return -1;
}

void track_sh2(int cpu, uint32_t pc)
{
    uint32_t op = debug_peek_word_sh2(pc);
    if (is_sh2_call(op)) {
        // The return address skips the call itself and its delay slot, two bytes each.
        push_call(cpu, pc + 4);
    } else if (op == 0x000B || (op & 0xF0FF) == 0x402B) {
        uint32_t regs[24];
        // RTS returns through PR, read here at index 17; the other case is JMP @Rn, whose register
        // number is in bits 8 to 11.
        uint32_t index = op == 0x000B ? 17 : (op >> 8) & 15;
        int count = lib32x_ops.registers(cpu + 1, regs, 24);
        if (count <= (int)index) return;
        int n = find_return(cpu, regs[index]);
        // Drops the matching entry and all above it: a match at position 2 with depth 5 leaves
        // depth 2. A JMP without a match is an ordinary jump and changes nothing, while an RTS
        // without one still pops a level.
        if (n >= 0) st.depth[cpu] = (uint32_t)n;
        else if (op == 0x000B) pop_call(cpu);
    } else if (op == 0x002B && st.step_mode == STEP_OUT && st.stepping_cpu == (uint32_t)cpu &&
               st.depth[cpu] <= st.depth_limit) {
        // RTE has a delay slot, so the count of 2 lets one hook call pass and stops on the second.
        st.exception_countdown = 2;
    }
}

// SH-2 addresses that differ in the top three bits alone count as equal, such as $06001000 and
// $26001000.
bool same_pc(int cpu, uint32_t a, uint32_t b) { return cpu == 0 ? a == b : ((a ^ b) & 0x1FFFFFFF) == 0; }

void execute_breakpoint_68000(uint32_t address)
{
    uint32_t folded = cpu_debugger_fold(address);
    if (classes_stale) classes_build();
    const BreakClass &k = classes[CLASS_EXECUTE];
    if (k.count == 0 || folded > k.high || folded + 2 <= k.low) return;
    for (int n = 0; n < k.count; n++) {
        const Breakpoint &b = breakpoints[k.index[n]];
        if (b.from == address && cpu_debugger_fold(b.from) < folded + 2 && cpu_debugger_fold(b.to) >= folded) {
            stop_with("Breakpoint at $%X", address);
            // One halt per instruction is enough; without this, a second breakpoint on the same
            // address would halt again right after resuming.
            return;
        }
    }
}

// Puts the wrappers around the Z80 bus's memory handlers. A handler that is a wrapper
// already is not saved: the wrapper would call itself.
void wrap_z80(void)
{
    if (z80_bus.read_memory != cpu_debugger_z80_read) st.saved_z80_read = z80_bus.read_memory;
    if (z80_bus.write_memory != cpu_debugger_z80_write) st.saved_z80_write = z80_bus.write_memory;
    z80_bus.read_memory = cpu_debugger_z80_read;
    z80_bus.write_memory = cpu_debugger_z80_write;
}

void instruction_68000(uint32_t address)
{
    if (address != cpu68k_main_state.pc) return;
    // Wraps the Z80 handlers again if another read handler has been installed since the last
    // instruction.
    if (z80_bus.read_memory != cpu_debugger_z80_read) wrap_z80();
    // Video writes beyond the words the 68000 itself sends are put down to DMA, so each
    // instruction starts with no words owed and one source check allowed.
    st.pending_port_words = 0;
    st.dma_check_armed = 1;
    st.pc[st.shown_cpu] = address;
    st.stopped_cpu = 0;
    uint32_t op = debug_peek_word_68k(address);
    uint32_t depth = st.depth[st.shown_cpu];
    if (st.break_request) {
        cpu_debugger_stop("Stopped (Break)");
    } else if (st.exception_countdown > 0 && --st.exception_countdown == 0) {
        cpu_debugger_stop("Step out (return from exception)");
    } else if (st.step_mode == STEP_ONE) {
        cpu_debugger_stop("Step");
    } else if (st.step_mode == STEP_TO_ADDRESS && address == st.target && depth <= st.depth_limit) {
        cpu_debugger_stop("Run to cursor");
    } else if (st.step_mode == STEP_OUT && depth < st.depth_limit) {
        // The comparison is strict: a step out begun at depth 3 ends at the first instruction seen
        // at depth 2.
        cpu_debugger_stop("Step out");
    } else {
        execute_breakpoint_68000(address);
    }
    // Tracking comes after the halt, so a command given during it takes its depth limit before the
    // current call is pushed.
    track_68000(address, op);
}

void access_68000(uint32_t kind, uint32_t size, uint32_t address)
{
    st.pending_port_words = 0;
    // Matches the VDP data port at $C00000 to $C00003 and its mirrors. A long write reaches the
    // VDP as two words, so two video writes are then credited to the 68000.
    if (kind == CPU_DEBUG_WRITE && (address & 0xE700FC) == 0xC00000) st.pending_port_words = size == 4 ? 2 : 1;
    st.dma_check_armed = 1;
    if (find_in_class(kind == CPU_DEBUG_READ ? CLASS_READ : CLASS_WRITE, cpu_debugger_fold(address), size))
        stop_with("%s of $%X (%d byte%s) at $%X", kind == CPU_DEBUG_READ ? "Read" : "Write", address & 0xFFFFFF,
                  (int)size, size == 1 ? "" : "s", st.pc[st.shown_cpu]);
}

void check_dma_source(void)
{
    // Fills and copies inside the VDP read nothing from the 68000's memory.
    if (vdp.regs[23] & VDP_R23_DMA_NOT_68K) return;
    // The registers count in words. With $7F in register 23 and $8000 from vdp_dma_source, the
    // parts are $FE0000 and $10000, giving $FF0000.
    uint32_t source = ((uint32_t)vdp.regs[23] << 17) | (vdp_dma_source() << 1);
    uint32_t length = vdp_dma_length();
    // A length of 0 means the full 65536 words, which is how the VDP treats it.
    if (length == 0) length = 65536;
    if (find_in_class(CLASS_DMA, cpu_debugger_fold(source), 2 * length))
        stop_with("DMA reads $%X (%u word%s) for the VDP (68000 at $%X)", source, length, length == 1 ? "" : "s",
                  st.pc[st.shown_cpu]);
}

void access_video(uint32_t kind, uint32_t address)
{
    static const char *const names[] = {"VRAM", "CRAM", "VSRAM"};
    // Depends on the order of the kind values: VRAM's lowest, then CRAM's, then VSRAM's.
    uint32_t memory = kind <= CPU_DEBUG_VRAM_WRITE ? 0 : kind <= CPU_DEBUG_CRAM_WRITE ? 1 : 2;
    bool write = (kind & (CPU_DEBUG_VRAM_WRITE | CPU_DEBUG_CRAM_WRITE | CPU_DEBUG_VSRAM_WRITE)) != 0;
    bool by_dma = false;
    if (write) {
        if (st.pending_port_words > 0) {
            st.pending_port_words--;
        } else {
            by_dma = true;
            // A transfer writes many words, but its source range is checked once, until the next
            // 68000 instruction or access arms the check again.
            if (st.dma_check_armed) {
                st.dma_check_armed = 0;
                check_dma_source();
            }
        }
    }
    address &= memory == 0 ? 0xFFFF : 0x7F;
    if (find_in_class((write ? CLASS_VIDEO_WRITE : CLASS_VIDEO_READ) + (int)memory, address, 2))
        stop_with("%s %s of $%X%s (68000 at $%X)", names[memory], write ? "write" : "read", address,
                  by_dma ? " by DMA" : "", st.pc[st.shown_cpu]);
}

void z80_check(uint32_t write, uint32_t address)
{
    if (!listening()) return;
    address &= 0xFFFF;
    if (find_in_class(write ? CLASS_Z80_WRITE : CLASS_Z80_READ, address, 1))
        stop_with("Z80 %s of $%X at Z80 $%X", write ? "write" : "read", address, z80_state.pc & 0xFFFF);
}

}  // namespace

CpuDebuggerUi cpu_debugger_ui = ui_default();

// Has to be called after any change to the list; otherwise lookups through the classes go on using
// the old spans and positions.
void breakpoints_changed(void) { classes_stale = true; }
void cpu_debugger_ui_reset(void) { cpu_debugger_ui = ui_default(); }

uint32_t cpu_debugger_fold(uint32_t address)
{
    // The 64 KB of work RAM repeat from $E00000 up, so $E01234 becomes $FF1234, while $A10000
    // stays as it is.
    address &= 0xFFFFFF;
    return address > 0xDFFFFF ? 0xFF0000 | (address & 0xFFFF) : address;
}

uint32_t debug_peek_word_68k(uint32_t address)
{
    address &= 0xFFFFFF;
    if (!st.mode_32x) {
        const Cpu68kMapEntry &bank = cpu68k_main_state.memory_map[address >> 16];
        // A bank served by a read handler gives 0, since calling the handler could have side
        // effects on the emulated hardware.
        if (bank.read16 || !bank.base) return 0;
        return bank.base[(address & 0xFFFF) >> 1];
    }
    if ((address & 0xC00000) == 0) return area_word(st.rom, st.rom_size, address);
    if (address >= 0x880000 && address <= 0x8FFFFF) return area_word(st.rom, st.rom_size, address - 0x880000);
    if (address >= 0x900000 && address <= 0x9FFFFF) {
        uint32_t bank = 0;
        if (lib32x_ops.registers(4, &bank, 1) < 1) return 0;
        // The window at $900000 shows one megabyte of the ROM: with bank 2, $912344 reads ROM
        // offset $212344.
        return area_word(st.rom, st.rom_size, bank * 0x100000 + (address - 0x900000));
    }
    if (address >= 0xE00000) return area_word(st.work_ram, st.work_ram_size, address & 0xFFFE);
    return 0;
}

uint32_t debug_peek_word_sh2(uint32_t address)
{
    address &= 0x1FFFFFFF;
    if (address >= 0x02000000 && address < 0x02400000) return area_word(st.rom, st.rom_size, address - 0x02000000);
    if (address >= 0x06000000 && address < 0x06040000) return area_word(st.sdram, st.sdram_size, address - 0x06000000);
    // Code running elsewhere reads as 0, which matches no call or return, so the call stack does
    // not follow it.
    return 0;
}

int cpu_debugger_access_hook(uint32_t kind, uint32_t size, uint32_t address, uint32_t)
{
    if (!listening()) return 0;
    switch (kind) {
    case CPU_DEBUG_EXECUTE: instruction_68000(address); break;
    case CPU_DEBUG_READ:
    case CPU_DEBUG_WRITE: access_68000(kind, size, address); break;
    case CPU_DEBUG_VRAM_READ:
    case CPU_DEBUG_VRAM_WRITE:
    case CPU_DEBUG_CRAM_READ:
    case CPU_DEBUG_CRAM_WRITE:
    case CPU_DEBUG_VSRAM_READ:
    case CPU_DEBUG_VSRAM_WRITE: access_video(kind, address); break;
    default: break;
    }
    return 0;
}

void cpu_debugger_cpu_hook(int cpu, uint32_t pc)
{
    if (cpu < 0 || cpu >= CPU_DEBUGGER_CPUS) return;
    st.pc[cpu] = pc;
    if (!listening()) return;
    // Step modes apply to one processor; the others are still tested for breakpoints and a break
    // request, so they can halt while this one is being stepped.
    bool stepping = st.stepping_cpu == (uint32_t)cpu;
    const char *reason = nullptr;
    bool breakpoint_test = false;
    if (st.break_request) {
        reason = "Stopped (Break)";
    } else if (st.exception_countdown > 0 && stepping && --st.exception_countdown == 0) {
        reason = "Step out (return from exception)";
    } else if (!stepping) {
        breakpoint_test = true;
    } else if (st.step_mode == STEP_ONE) {
        reason = "Step";
    } else if (st.step_mode == STEP_TO_ADDRESS && same_pc(cpu, pc, st.target) && st.depth[cpu] <= st.depth_limit) {
        reason = "Run to cursor";
    } else if (st.step_mode == STEP_OUT && st.depth[cpu] < st.depth_limit) {
        reason = "Step out";
    } else {
        breakpoint_test = true;
    }
    if (breakpoint_test) {
        for (int i = 0; i < breakpoint_count; i++) {
            const Breakpoint &b = breakpoints[i];
            if (b.enabled && (b.flags & BREAK_EXECUTE) && b.cpu == (uint32_t)cpu && same_pc(cpu, b.from, pc)) {
                // Set before the stop, which copies it to the shown CPU.
                st.stopped_cpu = (uint32_t)cpu;
                stop_with("%s: breakpoint at $%X", cpu_names[cpu], pc);
                break;
            }
        }
    } else if (reason) {
        st.stopped_cpu = (uint32_t)cpu;
        cpu_debugger_stop(reason);
    }
    if (cpu == 0) track_68000(pc, debug_peek_word_68k(pc));
    else track_sh2(cpu, pc);
}

uint8_t cpu_debugger_z80_read(uint32_t address)
{
    // The check precedes the access, so during the halt memory still holds its earlier contents.
    z80_check(0, address);
    return st.saved_z80_read ? st.saved_z80_read(address) : 0xFF;
}

void cpu_debugger_z80_write(uint32_t address, uint8_t value)
{
    z80_check(1, address);
    if (st.saved_z80_write) st.saved_z80_write(address, value);
}

void cpu_debugger_stop(const char *reason)
{
    if (!st.window) return;
    st.stopped = 1;
    st.break_request = 0;
    // The step state is cleared before the hold, because the command that ends the hold sets it
    // anew.
    st.step_mode = STEP_NONE;
    st.exception_countdown = 0;
    st.shown_cpu = st.stopped_cpu;
    std::snprintf(st.status, sizeof st.status, "%s", reason);
    cpu_debugger_ui.hold();
    // Cleared again in case the hold returned without a command; a flag left set would silence the
    // hooks.
    st.stopped = 0;
    std::snprintf(st.status, sizeof st.status, "%s", "Running");
    // Runs even if the window was closed during the hold, so it has to cope with a null window.
    cpu_debugger_ui.resumed();
}

void cpu_debugger_command(int command)
{
    if (!st.stopped) return;
    st.step_mode = STEP_NONE;
    st.exception_countdown = 0;
    st.stepping_cpu = st.stopped_cpu;
    uint32_t cpu = st.stopped_cpu;
    uint32_t pc = st.pc[cpu];
    switch (command) {
    case CPU_DEBUGGER_STEP_INTO: st.step_mode = STEP_ONE; break;
    case CPU_DEBUGGER_STEP_OVER:
        st.step_mode = STEP_ONE;
        if (cpu == 0 && is_68k_call(debug_peek_word_68k(pc))) {
            char text[M68K_DISASM_TEXT];
            st.target = pc + m68k_disassemble(pc, text);
            // The target must be reached at this depth or above. In a recursive routine the same
            // address can come up at depth 3 while the call was made at depth 2, and that pass is
            // ignored.
            st.depth_limit = st.depth[0];
            st.step_mode = STEP_TO_ADDRESS;
        } else if (cpu != 0 && is_sh2_call(debug_peek_word_sh2(pc))) {
            st.target = pc + 4;
            st.depth_limit = st.depth[cpu];
            st.step_mode = STEP_TO_ADDRESS;
        }
        break;
    case CPU_DEBUGGER_STEP_OUT:
        // With no known caller the mode stays at none, and the program simply runs on.
        if (st.depth[cpu] > 0) {
            st.step_mode = STEP_OUT;
            st.depth_limit = st.depth[cpu];
        }
        break;
    case CPU_DEBUGGER_RUN_TO_CURSOR:
        if (cpu_debugger_picked) {
            st.step_mode = STEP_TO_ADDRESS;
            // A limit this large takes the depth out of the test, as the cursor may lie in a
            // deeper call.
            st.depth_limit = 0x100000;
            // The cursor belongs to the processor on show, which need not be the one that halted.
            st.stepping_cpu = st.shown_cpu;
            st.target = cpu_debugger_picked_address;
        }
        break;
    default: break;
    }
    st.stopped = 0;
}

void cpu_debugger_request_break(int with_status)
{
    // Just leaves a request; the next hook call that is listening does the halt, in 32X mode on
    // whichever processor gets there first.
    st.break_request = 1;
    if (with_status) std::snprintf(st.status, sizeof st.status, "%s", "Stopping at the next instruction...");
}

void breakpoint_toggle_execute(uint32_t address)
{
    for (int i = 0; i < breakpoint_count; i++) {
        const Breakpoint &b = breakpoints[i];
        // Only a pure execute breakpoint is removed. One that also covers reads or writes stays,
        // and a separate entry is added for the line.
        if (b.flags == BREAK_EXECUTE && b.cpu == st.shown_cpu && b.from == address) {
            std::memmove(&breakpoints[i], &breakpoints[i + 1], sizeof(Breakpoint) * (size_t)(breakpoint_count - i - 1));
            breakpoint_count--;
            breakpoints_changed();
            return;
        }
    }
    // A full list drops the request without notice.
    if (breakpoint_count < BREAKPOINT_LIMIT)
        breakpoints[breakpoint_count++] = {address, address, BREAK_EXECUTE, 1, st.shown_cpu, BREAK_KIND_68000};
    breakpoints_changed();
}

// Stores a copy, enabled whatever the caller passed, and selects it. Returns 0 with the list
// unchanged when it is full.
int breakpoint_add(const Breakpoint &b)
{
    if (breakpoint_count >= BREAKPOINT_LIMIT) return 0;
    breakpoints[breakpoint_count] = b;
    breakpoints[breakpoint_count].enabled = 1;
    breakpoint_selected = breakpoint_count++;
    breakpoints_changed();
    return 1;
}

void breakpoint_remove_selected(void)
{
    int i = breakpoint_selected;
    if (i < 0 || i >= breakpoint_count) return;
    std::memmove(&breakpoints[i], &breakpoints[i + 1], sizeof(Breakpoint) * (size_t)(breakpoint_count - i - 1));
    breakpoint_count--;
    breakpoint_selected = -1;
    breakpoints_changed();
}

void breakpoint_flip_selected(void)
{
    int i = breakpoint_selected;
    if (i >= 0 && i < breakpoint_count) breakpoints[i].enabled ^= 1;
    breakpoints_changed();
}

int cpu_debugger_open_check(void)
{
    if (lib32x_ops.active()) {
        // Clearing the hook doubles as a test: a library that refuses it cannot be debugged.
        if (!lib32x_ops.set_cpu_hook(nullptr)) {
            notice_ops.notify("This 32X library cannot be debugged: use the Plugins from the newest zip (a library "
                              "built with the SH-2 recompiler, LUMODRC=1, cannot be debugged either)");
            return 0;
        }
        st.rom = lib32x_ops.memory(LIB32X_REGION_ROM, &st.rom_size);
        st.work_ram = lib32x_ops.memory(LIB32X_REGION_RAM, &st.work_ram_size);
        st.sdram = lib32x_ops.memory(LIB32X_REGION_SDRAM, &st.sdram_size);
        if (!st.rom) st.rom_size = 0;
        if (!st.work_ram) st.work_ram_size = 0;
        if (!st.sdram) st.sdram_size = 0;
        st.mode_32x = 1;
    } else {
        if (!model_is_md_family(console_model)) {
            notice_ops.notify("The CPU Debugger is for games with a 68000 processor");
            return 0;
        }
        st.mode_32x = 0;
    }
    if (netplay_ops.active()) {
        notice_ops.notify("The CPU Debugger is not available during netplay");
        return 0;
    }
    std::memset(st.depth, 0, sizeof st.depth);
    std::memset(st.pc, 0, sizeof st.pc);
    st.stepping_cpu = st.stopped_cpu = st.shown_cpu = 0;
    return 1;
}

void cpu_debugger_attach(void *window)
{
    st.window = window;
    st.netplay = netplay_ops.active() ? 1 : 0;
    std::snprintf(st.status, sizeof st.status, "%s", "Running");
    if (st.mode_32x) {
        // The register set numbers for the three processors; track_sh2 reaches the same SH-2 sets
        // with cpu + 1.
        static const int numbers[CPU_DEBUGGER_CPUS] = {0, 2, 3};
        for (int cpu = 0; cpu < CPU_DEBUGGER_CPUS; cpu++) {
            uint32_t regs[24];
            // Index 16 holds the program counter, so a shorter answer leaves the cleared value in
            // place.
            if (lib32x_ops.registers(numbers[cpu], regs, 24) > 16) st.pc[cpu] = regs[16];
        }
        lib32x_ops.set_cpu_hook(cpu_debugger_cpu_hook);
        return;
    }
    st.pc[0] = cpu68k_main_read_register(CPU68K_REG_PC);
    m68k_set_debug_hook(cpu_debugger_access_hook);
    if (z80_bus.read_memory != cpu_debugger_z80_read) wrap_z80();
}

void cpu_debugger_detach(void)
{
    if (st.mode_32x) {
        lib32x_ops.set_cpu_hook(nullptr);
    } else {
        m68k_set_debug_hook(nullptr);
        // Restores the handlers only while the read wrapper is still installed, so that one put
        // there by other code is not overwritten.
        if (z80_bus.read_memory == cpu_debugger_z80_read && st.saved_z80_read && st.saved_z80_write) {
            z80_bus.read_memory = st.saved_z80_read;
            z80_bus.write_memory = st.saved_z80_write;
        }
    }
    st.stopped = 0;
    st.break_request = 0;
    st.step_mode = STEP_NONE;
    st.window = nullptr;
}

void cpu_debugger_resume(void) { st.stopped = 0; }

void cpu_debugger_reset(void)
{
    if (st.window) {
        // Lets a hold in progress end before its window goes away.
        st.stopped = 0;
        cpu_debugger_ui.destroy_window();
    }
    breakpoint_count = 0;
    breakpoint_selected = -1;
    breakpoints_changed();
    cpu_debugger_picked = 0;
    std::memset(st.depth, 0, sizeof st.depth);
    st.shown_cpu = 0;
}
