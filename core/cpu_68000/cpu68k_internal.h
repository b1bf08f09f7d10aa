// 68000 CPU core: what the instruction handlers use.
//
// Instance: every handler works on cpu68k_self(). The handler sources are built twice.
// The shared build serves both instances and the main one while a debugger listens:
// there cpu68k_self() is cpu68k_cur, the instance whose run loop (or register call) is
// active; the run loops set it and restore the previous value on return, so a main
// memory handler may run the sub loop in the middle of a main instruction, and the
// instance differences are the parameter fields of Cpu68kState (clock_mul, is_sub,
// tables). The main build (CPU68K_MAIN_BUILD) serves the main instance while no hook is
// installed: the instance, its parameters and the absent hook are constants there.
// Each build keeps its helpers and installers in a namespace of its own.
#pragma once

#include <cstddef>

#include "cpu68k.h"

extern Cpu68kState *cpu68k_cur;

#ifdef CPU68K_MAIN_BUILD
#define CPU68K_BUILD cpu68k_main_build
#else
#define CPU68K_BUILD cpu68k_shared_build
#endif

// ---------------------------------------------------------------- addressing modes
// Mode numbers used by the templates and by cpu68k_set_op_ea.
enum {
    CPU68K_EA_DN = 0,     // Dn
    CPU68K_EA_AN = 1,     // An
    CPU68K_EA_AI = 2,     // (An)
    CPU68K_EA_PI = 3,     // (An)+  (byte on A7 steps 2)
    CPU68K_EA_PD = 4,     // -(An)  (byte on A7 steps 2)
    CPU68K_EA_DI = 5,     // (d16,An)
    CPU68K_EA_IX = 6,     // (d8,An,Xn)
    CPU68K_EA_AW = 7,     // abs.W
    CPU68K_EA_AL = 8,     // abs.L
    CPU68K_EA_PCDI = 9,   // (d16,PC)   program-space operand
    CPU68K_EA_PCIX = 10,  // (d8,PC,Xn) program-space operand
    CPU68K_EA_IMM = 11,   // #imm
    CPU68K_EA_COUNT = 12
};

// Effective-address time in 68000 clocks (Motorola's table), by mode and size 1/2/4.
extern const uint8_t cpu68k_ea_time_bw[CPU68K_EA_COUNT];
extern const uint8_t cpu68k_ea_time_l[CPU68K_EA_COUNT];
inline uint32_t cpu68k_ea_time(int mode, int size)
{
    return size == 4 ? cpu68k_ea_time_l[mode] : cpu68k_ea_time_bw[mode];
}

// ---------------------------------------------------------------- table building
// Families register handlers while the tables are built (once, at the first init):
// each build's installers fill that build's dispatch table. clocks is the base time in
// 68000 clocks; each instance's cycle_table holds it times the instance's clock
// multiplier.
void cpu68k_set_op(uint32_t opcode, Cpu68kHandler handler, uint32_t clocks);
// The 6-bit EA field (mode << 3 | reg) of a mode number and register 0-7.
uint32_t cpu68k_ea_field(int mode, int reg);
// Sets opcode | ea_field for every register of the mode (one opcode for modes 7-11).
void cpu68k_set_op_ea(uint32_t opcode, int mode, Cpu68kHandler handler, uint32_t clocks);
// Every handler of a build, installed into the table being filled.
namespace cpu68k_shared_build {
void cpu68k_install_handlers(void);
}
namespace cpu68k_main_build {
void cpu68k_install_handlers(void);
void cpu68k_take_interrupt(void);
}  // namespace cpu68k_main_build

// Leaves the instruction through fault_trap (address error). rw: 0x10 read, 0 write.
// Returns only when no trap is armed (then the access goes to the even address).
// Works on cpu68k_cur.
void cpu68k_address_fault(uint32_t address, uint32_t rw);

namespace CPU68K_BUILD {

// Family installers; each sets only its own opcodes.
void cpu68k_install_control(void);  // program control and system
void cpu68k_install_move(void);     // data movement
void cpu68k_install_arith(void);    // ADD SUB CMP NEG NEGX ADDX SUBX TST TAS CHK
void cpu68k_install_muldiv(void);   // MULU MULS DIVU DIVS
void cpu68k_install_logic(void);    // AND OR EOR NOT, immediates to CCR/SR, bit ops
void cpu68k_install_shift(void);    // shifts and rotates
void cpu68k_install_bcd(void);      // ABCD SBCD NBCD

// ---------------------------------------------------------------- status and exceptions
// Composed status register; loads of the whole SR (with mode switch and interrupt
// check) and of the CCR byte only.
uint32_t cpu68k_get_sr(void);
void cpu68k_set_sr(uint32_t value);
void cpu68k_set_ccr(uint32_t value);
// Composes SR, stores A7 into the old mode's field, enters supervisor; returns old SR.
uint32_t cpu68k_enter_supervisor(void);
// Group 1/2 exception through vector (5 divide by zero, 6 CHK, 7 TRAPV, 32+n TRAP):
// pushes pc (after the instruction) and SR, adds exception_cycles[vector].
void cpu68k_exception(uint32_t vector);
// Illegal (vector 4) and privilege (8): I/N bit 8, opcode address pushed, whole
// instruction 34 clocks. Line A (10), line F (11): the same without the I/N bit.
void cpu68k_exception_illegal(void);
void cpu68k_exception_privilege(void);
void cpu68k_exception_line_a(void);
void cpu68k_exception_line_f(void);
// Interrupt entry for int_level (callers test int_mask < int_level first).
void cpu68k_take_interrupt(void);
// Handler of every opcode that is no 68000 instruction.
void cpu68k_op_illegal(void);

// ---------------------------------------------------------------- the build's instance
#ifdef CPU68K_MAIN_BUILD
inline Cpu68kState *cpu68k_self(void) { return &cpu68k_main_state; }
inline bool cpu68k_is_sub(const Cpu68kState *) { return false; }
inline uint32_t cpu68k_clock_mul(const Cpu68kState *) { return 7; }
inline CpuDebugHook cpu68k_hook(const Cpu68kState *) { return nullptr; }
#else
inline Cpu68kState *cpu68k_self(void) { return cpu68k_cur; }
inline bool cpu68k_is_sub(const Cpu68kState *c) { return c->is_sub != 0; }
inline uint32_t cpu68k_clock_mul(const Cpu68kState *c) { return c->clock_mul; }
inline CpuDebugHook cpu68k_hook(const Cpu68kState *c) { return c->debug_hook; }
#endif

// ---------------------------------------------------------------- cycles
// Adds n master clocks of the instance, scaled by speed_ratio (floor for negatives).
inline void cpu68k_add_cycles(int32_t n)
{
    Cpu68kState *c = cpu68k_self();
    c->cycles += (uint32_t)(((int64_t)n * (int64_t)c->speed_ratio) >> 20);
}
// As cpu68k_add_cycles, then on the main instance pushes a passed refresh deadline
// 896 later (no stall).
inline void cpu68k_add_cycles_refresh(int32_t n)
{
    cpu68k_add_cycles(n);
    Cpu68kState *c = cpu68k_self();
    if (!cpu68k_is_sub(c) && (int32_t)(c->cycles - c->refresh_deadline) >= 0) c->refresh_deadline += 896;
}
// 68000 clocks to the instance's master clocks (x7 main, x4 sub), unscaled.
inline int32_t cpu68k_clocks(int32_t n) { return n * (int32_t)cpu68k_clock_mul(cpu68k_self()); }

// ---------------------------------------------------------------- data accesses
inline Cpu68kMapEntry &cpu68k_bank(uint32_t address) { return cpu68k_self()->memory_map[(address >> 16) & 0xFF]; }
// The host word of an address inside its bank's base.
inline uint16_t *cpu68k_word_at(const Cpu68kMapEntry &b, uint32_t address)
{
    return (uint16_t *)((uint8_t *)b.base + (address & 0xFFFE));
}
// Program-space word: straight from base, no handler, no report, no check.
inline uint32_t cpu68k_prog16(uint32_t address) { return *cpu68k_word_at(cpu68k_bank(address), address); }
inline uint32_t cpu68k_prog32(uint32_t address) { return (cpu68k_prog16(address) << 16) | cpu68k_prog16(address + 2); }
// Word access through the bank without check or report (used to build longs).
inline uint32_t cpu68k_bus_read16(uint32_t address)
{
    const Cpu68kMapEntry &b = cpu68k_bank(address);
    if (b.read16) return b.read16(address & 0xFFFFFF) & 0xFFFF;
    return *cpu68k_word_at(b, address);
}
inline void cpu68k_bus_write16(uint32_t address, uint32_t value)
{
    const Cpu68kMapEntry &b = cpu68k_bank(address);
    if (b.write16) b.write16(address & 0xFFFFFF, value & 0xFFFF);
    else *cpu68k_word_at(b, address) = (uint16_t)value;
}
// Passes a data access to the debugger's hook when one listens.
inline void cpu68k_report_access(uint32_t kind, uint32_t size, uint32_t address, uint32_t value)
{
    CpuDebugHook hook = cpu68k_hook(cpu68k_self());
    if (hook) hook(kind, size, address, value);
}
inline void cpu68k_check_odd(uint32_t address, uint32_t rw)
{
    if ((address & 1) && cpu68k_self()->address_error_check) cpu68k_address_fault(address, rw);
}

inline uint32_t cpu68k_read8(uint32_t address)
{
    const Cpu68kMapEntry &b = cpu68k_bank(address);
    uint32_t v;
    if (b.read8) v = b.read8(address & 0xFFFFFF) & 0xFF;
    else v = ((const uint8_t *)b.base)[(address & 0xFFFF) ^ 1];
    cpu68k_report_access(CPU_DEBUG_READ, 1, address, v);
    return v;
}
inline void cpu68k_write8(uint32_t address, uint32_t value)
{
    value &= 0xFF;
    cpu68k_report_access(CPU_DEBUG_WRITE, 1, address, value);
    const Cpu68kMapEntry &b = cpu68k_bank(address);
    if (b.write8) b.write8(address & 0xFFFFFF, value);
    else ((uint8_t *)b.base)[(address & 0xFFFF) ^ 1] = (uint8_t)value;
}
[[gnu::always_inline]] inline uint32_t cpu68k_read16(uint32_t address)
{
    cpu68k_check_odd(address, 0x10);
    uint32_t v = cpu68k_bus_read16(address);
    cpu68k_report_access(CPU_DEBUG_READ, 2, address, v);
    return v;
}
[[gnu::always_inline]] inline void cpu68k_write16(uint32_t address, uint32_t value)
{
    cpu68k_check_odd(address, 0);
    value &= 0xFFFF;
    cpu68k_report_access(CPU_DEBUG_WRITE, 2, address, value);
    cpu68k_bus_write16(address, value);
}
// The two words of a long lie in one bank unless the address is in its last word.
inline bool cpu68k_long_in_bank(uint32_t address) { return (address & 0xFFFF) < 0xFFFE; }
inline uint32_t cpu68k_read32(uint32_t address)
{
    cpu68k_check_odd(address, 0x10);
    const Cpu68kMapEntry &b = cpu68k_bank(address);
    uint32_t v;
    if (!b.read16 && cpu68k_long_in_bank(address)) {
        const uint16_t *p = cpu68k_word_at(b, address);
        v = ((uint32_t)p[0] << 16) | p[1];
    } else {
        uint32_t hi = cpu68k_bus_read16(address);
        v = (hi << 16) | cpu68k_bus_read16(address + 2);
    }
    cpu68k_report_access(CPU_DEBUG_READ, 4, address, v);
    return v;
}
inline void cpu68k_write32(uint32_t address, uint32_t value)
{
    cpu68k_check_odd(address, 0);
    cpu68k_report_access(CPU_DEBUG_WRITE, 4, address, value);
    const Cpu68kMapEntry &b = cpu68k_bank(address);
    if (!b.write16 && cpu68k_long_in_bank(address)) {
        uint16_t *p = cpu68k_word_at(b, address);
        p[0] = (uint16_t)(value >> 16);
        p[1] = (uint16_t)value;
        return;
    }
    cpu68k_bus_write16(address, value >> 16);
    cpu68k_bus_write16(address + 2, value & 0xFFFF);
}
// A long written as two word accesses, the low word (at address + 2) first, each with
// its own check and report.
inline void cpu68k_write32_low_first(uint32_t address, uint32_t value)
{
    const Cpu68kMapEntry &b = cpu68k_bank(address);
    if (!cpu68k_hook(cpu68k_self()) && !b.write16 && cpu68k_long_in_bank(address)) {
        cpu68k_check_odd(address + 2, 0);
        uint16_t *p = cpu68k_word_at(b, address);
        p[1] = (uint16_t)value;
        p[0] = (uint16_t)(value >> 16);
        return;
    }
    cpu68k_write16(address + 2, value & 0xFFFF);
    cpu68k_write16(address, value >> 16);
}
inline void cpu68k_push16(uint32_t value)
{
    Cpu68kState *c = cpu68k_self();
    c->a[7] -= 2;
    cpu68k_write16(c->a[7], value);
}
inline void cpu68k_push32(uint32_t value)
{
    Cpu68kState *c = cpu68k_self();
    c->a[7] -= 4;
    cpu68k_write32(c->a[7], value);
}
// A pull advances A7 first; an address error leaves it advanced.
inline uint32_t cpu68k_pull16(void)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t a = c->a[7];
    c->a[7] = a + 2;
    return cpu68k_read16(a);
}
inline uint32_t cpu68k_pull32(void)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t a = c->a[7];
    c->a[7] = a + 4;
    return cpu68k_read32(a);
}

// ---------------------------------------------------------------- instruction fetch
// Extension words: main through the single prefetch word, sub straight from base. The
// words after pc usually lie in pc's bank, which is then looked up once.
[[gnu::always_inline]] inline uint32_t cpu68k_fetch16_prefetched(Cpu68kState *c)
{
    uint32_t pc = c->pc;
    const uint16_t *p = cpu68k_word_at(c->memory_map[(pc >> 16) & 0xFF], pc);
    uint32_t w = (pc == c->prefetch_addr) ? c->prefetch_word : p[0];
    pc += 2;
    c->pc = pc;
    c->prefetch_addr = pc;
    c->prefetch_word = (pc & 0xFFFE) ? p[1] : *cpu68k_word_at(c->memory_map[(pc >> 16) & 0xFF], pc);
    return w;
}
[[gnu::always_inline]] inline uint32_t cpu68k_fetch16(void)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t pc = c->pc;
    if (cpu68k_is_sub(c)) {
        c->pc = pc + 2;
        return cpu68k_prog16(pc);
    }
    return cpu68k_fetch16_prefetched(c);
}
[[gnu::always_inline]] inline uint32_t cpu68k_fetch32(void)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t pc = c->pc;
    if (cpu68k_is_sub(c)) {
        c->pc = pc + 4;
        return cpu68k_prog32(pc);
    }
    uint32_t hi, lo, next;
    if ((pc & 0xFFFE) <= 0xFFF8) {
        const uint16_t *p = cpu68k_word_at(cpu68k_bank(pc), pc);
        hi = p[0];
        lo = p[1];
        next = p[2];
    } else {
        hi = cpu68k_prog16(pc);
        lo = cpu68k_prog16(pc + 2);
        next = cpu68k_prog16(pc + 4);
    }
    if (pc == c->prefetch_addr) hi = c->prefetch_word;
    pc += 4;
    c->pc = pc;
    c->prefetch_addr = pc;
    c->prefetch_word = next;
    return (hi << 16) | lo;
}

// ---------------------------------------------------------------- operands
inline uint32_t cpu68k_size_mask(int size) { return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu; }
inline uint32_t cpu68k_sext8(uint32_t v) { return (uint32_t)(int32_t)(int8_t)v; }
inline uint32_t cpu68k_sext16(uint32_t v) { return (uint32_t)(int32_t)(int16_t)v; }
inline uint32_t cpu68k_sext(uint32_t v, int size)
{
    return size == 1 ? cpu68k_sext8(v) : size == 2 ? cpu68k_sext16(v) : v;
}
// Register 0-15 (D0-D7, A0-A7): the address registers follow the data registers.
static_assert(offsetof(Cpu68kState, a) == offsetof(Cpu68kState, d) + 8 * sizeof(uint32_t),
              "the register file is one run of sixteen words");
inline uint32_t &cpu68k_reg(Cpu68kState *c, uint32_t r)
{
    return *(uint32_t *)((uint8_t *)c + offsetof(Cpu68kState, d) + r * sizeof(uint32_t));
}
// Index word: register 0-15 (D0-D7, A0-A7), long if bit 11, d8 in bits 7-0.
[[gnu::always_inline]] inline uint32_t cpu68k_index(uint32_t base, uint32_t ext)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t x = cpu68k_reg(c, (ext >> 12) & 15);
    if (!(ext & 0x800)) x = cpu68k_sext16(x);
    return base + cpu68k_sext8(ext) + x;
}

// Address of a memory operand (modes 2-10), applying (An)+ / -(An) before the access.
template <int MODE, int SIZE> [[gnu::always_inline]] inline uint32_t cpu68k_ea(uint32_t reg)
{
    Cpu68kState *c = cpu68k_self();
    if (MODE == CPU68K_EA_AI) return c->a[reg];
    if (MODE == CPU68K_EA_PI) {
        uint32_t a = c->a[reg];
        c->a[reg] = a + ((SIZE == 1 && reg == 7) ? 2 : SIZE);
        return a;
    }
    if (MODE == CPU68K_EA_PD) {
        c->a[reg] -= (SIZE == 1 && reg == 7) ? 2 : SIZE;
        return c->a[reg];
    }
    if (MODE == CPU68K_EA_DI) return c->a[reg] + cpu68k_sext16(cpu68k_fetch16());
    if (MODE == CPU68K_EA_IX) {
        uint32_t base = c->a[reg];
        return cpu68k_index(base, cpu68k_fetch16());
    }
    if (MODE == CPU68K_EA_AW) return cpu68k_sext16(cpu68k_fetch16());
    if (MODE == CPU68K_EA_AL) return cpu68k_fetch32();
    if (MODE == CPU68K_EA_PCDI) {
        uint32_t base = c->pc;
        return base + cpu68k_sext16(cpu68k_fetch16());
    }
    if (MODE == CPU68K_EA_PCIX) {
        uint32_t base = c->pc;
        return cpu68k_index(base, cpu68k_fetch16());
    }
    return 0;
}

template <int SIZE> [[gnu::always_inline]] inline uint32_t cpu68k_read_sz(uint32_t address)
{
    if (SIZE == 1) return cpu68k_read8(address);
    if (SIZE == 2) return cpu68k_read16(address);
    return cpu68k_read32(address);
}
template <int SIZE> [[gnu::always_inline]] inline void cpu68k_write_sz(uint32_t address, uint32_t value)
{
    if (SIZE == 1) cpu68k_write8(address, value);
    else if (SIZE == 2) cpu68k_write16(address, value);
    else cpu68k_write32(address, value);
}
// Program-space operand read (PC-relative modes).
template <int SIZE> inline uint32_t cpu68k_prog_sz(uint32_t address)
{
    if (SIZE == 1) return (cpu68k_prog16(address) >> ((address & 1) ? 0 : 8)) & 0xFF;
    if (SIZE == 2) return cpu68k_prog16(address);
    return cpu68k_prog32(address);
}
template <int SIZE> inline uint32_t cpu68k_fetch_imm(void)
{
    if (SIZE == 1) return cpu68k_fetch16() & 0xFF;
    if (SIZE == 2) return cpu68k_fetch16();
    return cpu68k_fetch32();
}

// Source operand of any mode, masked to SIZE (An reads the low bits of An).
template <int MODE, int SIZE> [[gnu::always_inline]] inline uint32_t cpu68k_read_ea(uint32_t reg)
{
    Cpu68kState *c = cpu68k_self();
    if (MODE == CPU68K_EA_DN) return c->d[reg] & cpu68k_size_mask(SIZE);
    if (MODE == CPU68K_EA_AN) return c->a[reg] & cpu68k_size_mask(SIZE);
    if (MODE == CPU68K_EA_IMM) return cpu68k_fetch_imm<SIZE>();
    uint32_t address = cpu68k_ea<MODE, SIZE>(reg);
    if (MODE == CPU68K_EA_PCDI || MODE == CPU68K_EA_PCIX) return cpu68k_prog_sz<SIZE>(address);
    return cpu68k_read_sz<SIZE>(address);
}

// Writes the low SIZE bytes of Dn, keeping the rest.
template <int SIZE> inline void cpu68k_set_dn(uint32_t reg, uint32_t value)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t m = cpu68k_size_mask(SIZE);
    c->d[reg] = (c->d[reg] & ~m) | (value & m);
}

// ---------------------------------------------------------------- flags
// Stored forms: C and X bit 8, N and V bit 7, Z when flag_not_z == 0.
// N and Z from a SIZE result (raw bits above SIZE ignored); V and C cleared.
template <int SIZE> inline void cpu68k_flags_nz_clear_vc(uint32_t result)
{
    Cpu68kState *c = cpu68k_self();
    if (SIZE == 1) {
        c->flag_n = result & 0xFF;
        c->flag_not_z = result & 0xFF;
    } else if (SIZE == 2) {
        c->flag_n = (result >> 8) & 0xFF;
        c->flag_not_z = result & 0xFFFF;
    } else {
        c->flag_n = result >> 24;
        c->flag_not_z = result;
    }
    c->flag_v = 0;
    c->flag_c = 0;
}
// Truth of condition CC (0-15) on the current flags; each handler reads only the flags
// of its own condition.
template <int CC> inline bool cpu68k_cond(void)
{
    const Cpu68kState *c = cpu68k_self();
    const bool cs = (c->flag_c & 0x100) != 0, eq = c->flag_not_z == 0;
    const bool vs = (c->flag_v & 0x80) != 0, mi = (c->flag_n & 0x80) != 0;
    const bool lt = ((c->flag_n ^ c->flag_v) & 0x80) != 0;
    switch (CC) {
    case 0: return true;
    case 1: return false;
    case 2: return !cs && !eq;
    case 3: return cs || eq;
    case 4: return !cs;
    case 5: return cs;
    case 6: return !eq;
    case 7: return eq;
    case 8: return !vs;
    case 9: return vs;
    case 10: return !mi;
    case 11: return mi;
    case 12: return !lt;
    case 13: return lt;
    case 14: return !lt && !eq;
    default: return lt || eq;
    }
}

}  // namespace CPU68K_BUILD

using namespace CPU68K_BUILD;

// ---------------------------------------------------------------- conventions
// Instance differences inside handlers: cpu68k_is_sub() (TAS write-back on the sub
// only), cpu68k_clock_mul(). ADDQ #n,Dn and a branching DBcc clear poll.detected.
// Undefined 68000 flags and results take the fixed values the families define.
// READY
