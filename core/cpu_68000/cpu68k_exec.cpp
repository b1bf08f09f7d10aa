// 68000 execution: run loops, interrupts, exceptions, reset, register interface,
// and the sub CPU's abort and resume.
#include "cpu68k_internal.h"

Cpu68kState cpu68k_main_state;
Cpu68kState cpu68k_sub_state;
Cpu68kState *cpu68k_cur = &cpu68k_main_state;

// Level for each 6-bit pending mask of the sub CPU: highest set bit + 1.
static const uint8_t cpu68k_sub_irq_priority[64] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5,
                                                    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
                                                    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};

static inline uint32_t cpu68k_scale(uint32_t c, Cpu68kState *s)
{
    return (uint32_t)(((int64_t)(int32_t)c * (int64_t)s->speed_ratio) >> 20);
}

// Interrupt entry with the build of the handlers the instance runs with.
static void cpu68k_enter_interrupt(const Cpu68kState *c)
{
    if (c == &cpu68k_main_state && !c->debug_hook) cpu68k_main_build::cpu68k_take_interrupt();
    else cpu68k_take_interrupt();
}

// Kept out of line: the jump must not come from the function that armed the trap.
__attribute__((noinline)) void cpu68k_address_fault(uint32_t address, uint32_t rw)
{
    Cpu68kState *c = cpu68k_cur;
    if (!c->trap_armed) return;
    c->fault_address = address;
    c->fault_rw = rw;
    c->fault_fc = c->flag_s | 1;
    __builtin_longjmp(c->fault_trap, 1);
}

// Group 0 sequence after a faulting access; a fault while one is being processed
// (or during reset) halts the CPU.
static void cpu68k_address_error(void)
{
    Cpu68kState *c = cpu68k_cur;
    c->late_irq_guard = 0;
    uint32_t old = cpu68k_enter_supervisor();
    if (c->exception_busy) {
        c->stopped = CPU68K_HALT;
        if (c->run_target) c->cycles = c->run_target;
        return;
    }
    c->exception_busy = 1;
    cpu68k_push32(c->pc);
    cpu68k_push16(old);
    cpu68k_push16(c->ir & 0xFFFF);
    cpu68k_push32(c->fault_address);
    cpu68k_push16(c->fault_rw | c->exception_in_bit | c->fault_fc);
    c->pc = cpu68k_read32(12);
    cpu68k_add_cycles(c->exception_cycles[3]);
}

// ---------------------------------------------------------------- run loops
// The main loop while no hook listens, with the unhooked handlers. Per instruction it
// only fetches, dispatches and counts; the target, the refresh deadline and the stopped
// bits are looked at when the counter reaches the nearer of the first two (whatever
// stops the CPU inside a run call ends the slice). Kept out of the function that arms
// the trap, whose calls cannot keep values in registers.
template <bool SCALED> [[gnu::noinline]] static void cpu68k_main_loop_unhooked(void)
{
    Cpu68kState *const c = &cpu68k_main_state;
    const Cpu68kHandler *const table = c->dispatch_unhooked;
    const uint8_t *const cycle_table = c->cycle_table;
    const uint32_t target = c->run_target;
    for (;;) {
        const uint32_t now = c->cycles;
        if (now >= target) return;
        if (c->stopped) {
            c->cycles = target;
            return;
        }
        uint32_t stop = target;
        const uint32_t deadline = c->refresh_deadline;
        if ((int32_t)(now - deadline) >= 0) {
            c->refresh_deadline = now + 896;
            c->cycles = now + 14;
            stop = 0;  // the instruction runs whatever the counter says, then look again
        } else if (deadline - now < target - now) {
            stop = deadline;
        }
        do {
            uint32_t op = cpu68k_fetch16_prefetched(c);
            c->ir = op;
            table[op]();
            uint32_t table_cycles = cycle_table[c->ir & 0xFFFF];
            c->cycles += SCALED ? cpu68k_scale(table_cycles, c) : table_cycles;
        } while (c->cycles < stop);
    }
}

template <bool SUB> static void cpu68k_run(uint32_t target)
{
    Cpu68kState *const c = SUB ? &cpu68k_sub_state : &cpu68k_main_state;
    static Cpu68kState *prev;
    if (c->cycles >= target) return;
    prev = cpu68k_cur;
    cpu68k_cur = c;
    c->run_target = target;
    c->trap_armed = 1;
    if (__builtin_setjmp(c->fault_trap)) {
        cpu68k_address_error();
    } else {
        if (c->int_mask < c->int_level) cpu68k_enter_interrupt(c);
        if (c->stopped) c->cycles = c->run_target;
    }
    // At the normal speed the table cycles need no scaling (the shell sets the ratio
    // between frames only).
    const bool unscaled = c->speed_ratio == 0x100000;
    // A hook installed during a run call (from inside a hook) listens from the next one.
    if (!SUB && !c->debug_hook) {
        if (unscaled) cpu68k_main_loop_unhooked<false>();
        else cpu68k_main_loop_unhooked<true>();
    }
    while (c->cycles < c->run_target) {
        if (c->stopped) {
            c->cycles = c->run_target;
            break;
        }
        uint32_t op;
        if (SUB) {
            uint32_t pc = c->pc;
            c->prev_pc = pc;
            op = cpu68k_prog16(pc);
            c->pc = pc + 2;
            c->ir = op;
        } else {
            if (c->debug_hook) c->debug_hook(CPU_DEBUG_EXECUTE, 0, c->pc, 0);
            op = cpu68k_fetch16_prefetched(c);
            c->ir = op;
            if ((int32_t)(c->cycles - c->refresh_deadline) >= 0) {
                c->refresh_deadline = c->cycles + 896;
                c->cycles += 14;
            }
        }
        c->dispatch_table[op]();
        uint32_t table_cycles = c->cycle_table[c->ir & 0xFFFF];
        c->cycles += unscaled ? table_cycles : cpu68k_scale(table_cycles, c);
    }
    c->trap_armed = 0;
    c->run_target = 0;
    cpu68k_cur = prev;
}

void cpu68k_main_execute_until(uint32_t target) { cpu68k_run<false>(target); }
void cpu68k_sub_execute_until(uint32_t target) { cpu68k_run<true>(target); }

// ---------------------------------------------------------------- interrupt levels
void cpu68k_main_set_irq_level(int level) { cpu68k_main_state.int_level = (uint32_t)(level & 7) << 8; }
void cpu68k_main_raise_irq_level(int level) { cpu68k_main_state.int_level |= (uint32_t)(level & 7) << 8; }
void cpu68k_sub_set_irq_from_pending(int mask)
{
    cpu68k_sub_state.int_level = (uint32_t)cpu68k_sub_irq_priority[mask & 63] << 8;
}

// Called by the video chip inside the instruction that writes its register. A MOVE.L
// takes the level at once; any other instruction lets one more instruction run first.
void cpu68k_main_set_irq_level_late(int level)
{
    Cpu68kState *c = &cpu68k_main_state;
    // Outside a main run call (a write from another bus master) there is no
    // instruction to finish: the level waits for the next run call.
    if (c->run_target == 0) {
        c->int_level = (uint32_t)(level & 7) << 8;
        return;
    }
    Cpu68kState *prev = cpu68k_cur;
    cpu68k_cur = c;
    if (!c->late_irq_guard) {
        if ((c->ir & 0xF000) == 0x2000) {
            c->int_level = (uint32_t)(level & 7) << 8;
        } else {
            c->late_irq_guard = 1;
            c->cycles += cpu68k_scale(c->cycle_table[c->ir & 0xFFFF], c);
            c->ir = cpu68k_fetch16();
            (c->debug_hook ? c->dispatch_table : c->dispatch_unhooked)[c->ir]();
            c->int_level = (uint32_t)(level & 7) << 8;
            c->late_irq_guard = 0;
        }
    }
    if (c->int_mask < c->int_level) cpu68k_enter_interrupt(c);
    cpu68k_cur = prev;
}

void cpu68k_main_halt(void)
{
    Cpu68kState *c = &cpu68k_main_state;
    c->stopped |= CPU68K_HALT;
    if (c->run_target && (int32_t)(c->run_target - c->cycles) > 0) c->cycles = c->run_target;
}
void cpu68k_sub_halt(void) { cpu68k_sub_state.stopped |= CPU68K_HALT; }
void cpu68k_sub_unhalt(void) { cpu68k_sub_state.stopped &= ~CPU68K_HALT; }

// ---------------------------------------------------------------- reset
static void cpu68k_reset_common(Cpu68kState *c)
{
    Cpu68kState *prev = cpu68k_cur;
    cpu68k_cur = c;
    c->exception_busy = 1;
    if (c->flag_s) c->isp = c->a[7];
    else c->usp = c->a[7];
    c->int_mask = 0x700;
    c->int_level = 0;
    c->stopped = 0;
    c->prefetch_addr = 0x1000;
    c->flag_t = 0;
    c->flag_s = 4;
    c->late_irq_guard = 0;
    c->a[7] = c->isp;
    c->pc = 0;
    c->a[7] = cpu68k_fetch32();
    c->pc = cpu68k_fetch32();
    c->exception_busy = 0;
    cpu68k_add_cycles(c->exception_cycles[0]);
    cpu68k_cur = prev;
}

void cpu68k_main_reset(void)
{
    Cpu68kState *c = &cpu68k_main_state;
    cpu68k_reset_common(c);
    c->refresh_deadline = (c->cycles / 896 + 1) * 896;
}

void cpu68k_sub_reset(void) { cpu68k_reset_common(&cpu68k_sub_state); }

// ---------------------------------------------------------------- register interface
// A status-register write may take an interrupt, whose pushes can fault: outside a
// run call a trap of its own catches that.
// Statics, not locals, carry the state across the jump back into this function.
static void cpu68k_guarded_set_sr(Cpu68kState *instance, uint32_t value)
{
    static Cpu68kState *prev, *c;
    static uint32_t sr;
    prev = cpu68k_cur;
    c = instance;
    sr = value & 0xFFFF;
    cpu68k_cur = c;
    if (c->trap_armed) {
        cpu68k_set_sr(sr);
    } else {
        c->trap_armed = 1;
        if (__builtin_setjmp(c->fault_trap)) cpu68k_address_error();
        else cpu68k_set_sr(sr);
        c->trap_armed = 0;
    }
    cpu68k_cur = prev;
}

static uint32_t cpu68k_read_register(Cpu68kState *c, int index)
{
    if (index >= CPU68K_REG_D0 && index <= CPU68K_REG_D7) return c->d[index - CPU68K_REG_D0];
    if (index >= CPU68K_REG_A0 && index <= CPU68K_REG_A6) return c->a[index - CPU68K_REG_A0];
    Cpu68kState *prev = cpu68k_cur;
    uint32_t v = 0;
    switch (index) {
    case CPU68K_REG_A7:
    case CPU68K_REG_SP: v = c->a[7]; break;
    case CPU68K_REG_PC: v = c->pc; break;
    case CPU68K_REG_SR:
        cpu68k_cur = c;
        v = cpu68k_get_sr();
        cpu68k_cur = prev;
        break;
    case CPU68K_REG_USP: v = c->flag_s ? c->usp : c->a[7]; break;
    case CPU68K_REG_SSP: v = c->flag_s ? c->a[7] : c->isp; break;
    case CPU68K_REG_PREFETCH_ADDR: v = c->is_sub ? c->ir : c->prefetch_addr; break;
    case CPU68K_REG_PREFETCH_WORD: v = c->is_sub ? 0 : c->prefetch_word; break;
    case CPU68K_REG_IR: v = c->is_sub ? 0 : c->ir; break;
    default: break;
    }
    return v;
}

// The prefetch word must be the memory word at prefetch_addr: a loaded pc or prefetch
// address would otherwise meet a word left from before the load.
static void cpu68k_refill_prefetch(Cpu68kState *c)
{
    if (c->is_sub) return;
    const Cpu68kMapEntry &b = c->memory_map[(c->prefetch_addr >> 16) & 0xFF];
    if (b.base) c->prefetch_word = b.base[(c->prefetch_addr & 0xFFFF) >> 1];
}

// Values from a save state or the debugger are masked so that they cannot break the
// core: the opcode indexes the dispatch table, the SR goes through the normal load,
// the prefetch word follows memory.
static void cpu68k_write_register(Cpu68kState *c, int index, uint32_t value)
{
    if (index >= CPU68K_REG_D0 && index <= CPU68K_REG_D7) {
        c->d[index - CPU68K_REG_D0] = value;
        return;
    }
    if (index >= CPU68K_REG_A0 && index <= CPU68K_REG_A6) {
        c->a[index - CPU68K_REG_A0] = value;
        return;
    }
    switch (index) {
    case CPU68K_REG_A7:
    case CPU68K_REG_SP: c->a[7] = value; break;
    case CPU68K_REG_PC:
        c->pc = value;
        cpu68k_refill_prefetch(c);
        break;
    case CPU68K_REG_SR: cpu68k_guarded_set_sr(c, value); break;
    case CPU68K_REG_USP:
        if (c->flag_s) c->usp = value;
        else c->a[7] = value;
        break;
    case CPU68K_REG_SSP:
        if (c->flag_s) c->a[7] = value;
        else c->isp = value;
        break;
    case CPU68K_REG_PREFETCH_ADDR:
        if (c->is_sub) c->ir = value & 0xFFFF;
        else {
            c->prefetch_addr = value;
            cpu68k_refill_prefetch(c);
        }
        break;
    case CPU68K_REG_IR:
        if (!c->is_sub) c->ir = value & 0xFFFF;
        break;
    default: break;
    }
}

uint32_t cpu68k_main_read_register(int index) { return cpu68k_read_register(&cpu68k_main_state, index); }
void cpu68k_main_write_register(int index, uint32_t value) { cpu68k_write_register(&cpu68k_main_state, index, value); }
uint32_t cpu68k_sub_read_register(int index) { return cpu68k_read_register(&cpu68k_sub_state, index); }
void cpu68k_sub_write_register(int index, uint32_t value) { cpu68k_write_register(&cpu68k_sub_state, index, value); }

// ---------------------------------------------------------------- sub abort / resume
static const uint8_t cpu68k_size_by_field[4] = {1, 2, 4, 2};
static const uint8_t cpu68k_size_by_move[4] = {0, 1, 4, 2};

// Step of (An)+ / -(An) for a size: a byte on A7 keeps the stack word aligned.
static inline uint32_t cpu68k_step(uint32_t size, uint32_t reg) { return (size == 1 && reg == 7) ? 2 : size; }

void cpu68k_sub_abort_instruction(uint32_t address, int is_write)
{
    Cpu68kState *c = &cpu68k_sub_state;
    // Only an instruction of a sub run call can be aborted; an access from outside
    // (a debugger view of the sub map) has nothing to undo.
    if (c->run_target == 0) return;
    if (c->stopped & CPU68K_ABORTED) return;
    c->stopped |= CPU68K_ABORTED;
    for (int i = 0; i < 8; i++) {
        c->saved_d[i] = c->d[i];
        c->saved_a[i] = c->a[i];
    }
    uint32_t ir = c->ir & 0xFFFF;
    c->cycles = c->run_target - cpu68k_scale(c->cycle_table[ir], c);
    uint32_t ay = ir & 7, ax = (ir >> 9) & 7, mode = (ir >> 3) & 7;
    uint32_t *sa = c->saved_a;
    if (ir >= 0x1000 && ir <= 0x3FFF) {
        uint32_t s = cpu68k_size_by_move[(ir >> 12) & 3];
        if (mode == 3) sa[ay] -= cpu68k_step(s, ay);
        else if (mode == 4) sa[ay] += cpu68k_step(s, ay);
        if (is_write) {
            uint32_t dmode = (ir >> 6) & 7;
            if (dmode == 3) sa[ax] -= cpu68k_step(s, ax);
            else if (dmode == 4) sa[ax] += cpu68k_step(s, ax);
        }
        return;
    }
    if ((ir & 0xB1F8) == 0x8108) {  // ABCD / SBCD -(Ay),-(Ax)
        sa[ay] += cpu68k_step(1, ay);
        if (sa[ax] == address) sa[ax] = address + cpu68k_step(1, ax);
        return;
    }
    if ((ir & 0xB1B8) == 0x9108 || (ir & 0xB1F8) == 0x9188) {  // ADDX / SUBX -(Ay),-(Ax)
        uint32_t s = cpu68k_size_by_field[(ir >> 6) & 3];
        sa[ay] += cpu68k_step(s, ay);
        if (sa[ax] == address) sa[ax] = address + cpu68k_step(s, ax);
        return;
    }
    if ((ir & 0xF138) == 0xB108) {  // CMPM (Ay)+,(Ax)+
        uint32_t s = cpu68k_size_by_field[(ir >> 6) & 3];
        sa[ay] -= cpu68k_step(s, ay);
        if (sa[ax] == address + cpu68k_step(s, ax)) sa[ax] = address;
        return;
    }
    if (mode != 3 && mode != 4) return;
    if ((ir & 0xFB80) == 0x4880) return;  // MOVEM
    uint32_t s;
    if ((ir & 0xF100) == 0x0100 || (ir & 0xFF00) == 0x0800 || (ir & 0xFFC0) == 0x4AC0 || (ir & 0xF0C0) == 0x50C0) s = 1;
    else if ((ir & 0xF1C0) == 0x4180) s = 2;
    else if ((ir & 0xB0C0) == 0x90C0 || (ir & 0xF0C0) == 0xB0C0) s = (ir & 0x100) ? 4 : 2;
    else s = cpu68k_size_by_field[(ir >> 6) & 3];
    if (mode == 3) sa[ay] -= cpu68k_step(s, ay);
    else sa[ay] += cpu68k_step(s, ay);
}

void cpu68k_sub_resume_instruction(void)
{
    Cpu68kState *c = &cpu68k_sub_state;
    if (!(c->stopped & CPU68K_ABORTED)) return;
    c->stopped &= ~CPU68K_ABORTED;
    for (int i = 0; i < 8; i++) {
        c->d[i] = c->saved_d[i];
        c->a[i] = c->saved_a[i];
    }
    c->pc = c->prev_pc;
}
