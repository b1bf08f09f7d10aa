// The steps every handler of the library's 68000 shares: instruction-stream fetch,
// effective addresses (one template per mode, so no handler decodes its mode at run time),
// operand access, flag words, conditions, jumps and exception entry.
#pragma once

#include "fm68k.h"

// Effective-address kinds: the six mode bits, mode 7 split by its register field.
enum : int { EA_DN, EA_AN, EA_AI, EA_PI, EA_PD, EA_DI, EA_IX, EA_AW, EA_AL, EA_PCDI, EA_PCIX, EA_IMM, EA_KINDS };

// Sets of kinds, as bit masks (1 << kind).
enum : unsigned {
    EAS_ALL = (1u << EA_KINDS) - 1,
    EAS_DATA = EAS_ALL & ~(1u << EA_AN),
    EAS_MEMALT =
        (1u << EA_AI) | (1u << EA_PI) | (1u << EA_PD) | (1u << EA_DI) | (1u << EA_IX) | (1u << EA_AW) | (1u << EA_AL),
    EAS_DATAALT = EAS_MEMALT | (1u << EA_DN),
    EAS_ALT = EAS_DATAALT | (1u << EA_AN),
    EAS_CONTROL = (1u << EA_AI) | (1u << EA_DI) | (1u << EA_IX) | (1u << EA_AW) | (1u << EA_AL) | (1u << EA_PCDI) |
                  (1u << EA_PCIX),
    EAS_CONTROLALT = EAS_CONTROL & ~((1u << EA_PCDI) | (1u << EA_PCIX)),
};

// A 12-entry handler row, one per kind: F(kind) names the handler.
#define FM68K_EA_ROW(F)                                                          \
    {                                                                            \
        F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10), F(11) \
    }

// The kind of the mode and register fields, or -1 for mode 7 with register 5-7.
inline int fm68k_ea_kind(int mode, int reg)
{
    if (mode < 7) return mode;
    return reg <= 4 ? EA_AW + reg : -1;
}

// Sets table[base | (mode << 3) | reg] = row[kind] for each mode and register whose kind is
// in the set.
void fm68k_fill_ea(Fm68kHandler *table, uint32_t base, unsigned kinds, const Fm68kHandler *row);

// Effective-address calculation time (published table), byte/word or long.
constexpr int fm68k_ea_time(int kind, int size)
{
    constexpr int bw[EA_KINDS] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
    constexpr int l[EA_KINDS] = {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8};
    return size == 4 ? l[kind] : bw[kind];
}

template <int SIZE> constexpr uint32_t fm68k_mask() { return SIZE == 1 ? 0xFFu : SIZE == 2 ? 0xFFFFu : 0xFFFFFFFFu; }

// Instruction stream -------------------------------------------------------------------
inline uint32_t fm68k_pc(const Fm68kContext *c) { return (uint32_t)((uintptr_t)c->pc_ptr - c->pc_base); }
inline uint32_t fetch_word(Fm68kContext *c) { return *c->pc_ptr++; }
inline uint32_t fetch_long(Fm68kContext *c)
{
    uint32_t high = *c->pc_ptr++;
    return (high << 16) | *c->pc_ptr++;
}

void set_pc(Fm68kContext *c, uint32_t address);
// set_pc, then the address error for an odd address; true when the error was entered (the
// slice has ended and the handler charges nothing).
bool set_pc_checked(Fm68kContext *c, uint32_t address);
uint32_t build_sr(const Fm68kContext *c);
void split_sr(Fm68kContext *c, uint32_t v);
void split_ccr(Fm68kContext *c, uint32_t v);
void enter_exception(Fm68kContext *c, int vector, int cost, uint32_t pushed_pc);
void enter_address_error(Fm68kContext *c, uint32_t address);
// The privilege violation of an opcode that has fetched nothing beyond itself.
void fm68k_privilege_violation(Fm68kContext *c);
// After a whole SR was loaded: the cost charged, or parked in held_cycles when a pending
// level is now let through (the run loop takes it at once).
void fm68k_charge_sr(Fm68kContext *c, int cost);
// The same after a load in supervisor mode, to the user stack first when S is now clear.
void fm68k_sr_loaded(Fm68kContext *c, int cost);

inline void fm68k_swap_sp(Fm68kContext *c)
{
    uint32_t t = c->regs[15];
    c->regs[15] = c->inactive_sp;
    c->inactive_sp = t;
}

// Effective addresses -----------------------------------------------------------------
// (An)+ and -(An) step: the operand size, 2 for a byte through A7.
template <int SIZE> inline uint32_t fm68k_step(int reg) { return SIZE == 1 && reg == 7 ? 2 : SIZE; }

// The index of a brief extension word: register (bits 15-12), long or sign-extended word
// (bit 11), plus the signed 8-bit displacement.
inline uint32_t fm68k_index(const Fm68kContext *c, uint32_t ext)
{
    uint32_t x = c->regs[ext >> 12];
    if (!(ext & 0x800)) x = (uint32_t)(int32_t)(int16_t)x;
    return x + (uint32_t)(int32_t)(int8_t)ext;
}

// The address of a memory kind, with the register update of (An)+ and -(An).
template <int M, int SIZE> inline uint32_t ea_address(Fm68kContext *c, int reg)
{
    uint32_t *an = &c->regs[8 + reg];
    switch (M) {
    case EA_AI: return *an;
    case EA_PI: {
        uint32_t a = *an;
        *an = a + fm68k_step<SIZE>(reg);
        return a;
    }
    case EA_PD: *an -= fm68k_step<SIZE>(reg); return *an;
    case EA_DI: return *an + (uint32_t)(int32_t)(int16_t)fetch_word(c);
    case EA_IX: return *an + fm68k_index(c, fetch_word(c));
    case EA_AW: return (uint32_t)(int32_t)(int16_t)fetch_word(c);
    case EA_AL: return fetch_long(c);
    case EA_PCDI: {
        uint32_t base = fm68k_pc(c);
        return base + (uint32_t)(int32_t)(int16_t)fetch_word(c);
    }
    case EA_PCIX: {
        uint32_t base = fm68k_pc(c);
        return base + fm68k_index(c, fetch_word(c));
    }
    default: return 0;
    }
}

template <int SIZE> inline uint32_t mem_read(Fm68kContext *c, uint32_t a)
{
    if (SIZE == 1) return c->read8(a);
    if (SIZE == 2) return c->read16(a);
    return c->read32(a);
}

template <int SIZE> inline void mem_write(Fm68kContext *c, uint32_t a, uint32_t v)
{
    if (SIZE == 1) c->write8(a, (uint8_t)v);
    else if (SIZE == 2) c->write16(a, (uint16_t)v);
    else c->write32(a, v);
}

// The operand of any kind, zero-extended.
template <int M, int SIZE> inline uint32_t ea_read(Fm68kContext *c, int reg)
{
    if (M == EA_DN) return c->regs[reg] & fm68k_mask<SIZE>();
    if (M == EA_AN) return c->regs[8 + reg] & fm68k_mask<SIZE>();
    if (M == EA_IMM) {
        if (SIZE == 1) return fetch_word(c) & 0xFF;
        if (SIZE == 2) return fetch_word(c);
        return fetch_long(c);
    }
    return mem_read<SIZE>(c, ea_address<M, SIZE>(c, reg));
}

// Replaces the low byte, low word or the whole of Dn.
template <int SIZE> inline void write_dreg(Fm68kContext *c, int reg, uint32_t v)
{
    uint32_t m = fm68k_mask<SIZE>();
    c->regs[reg] = (c->regs[reg] & ~m) | (v & m);
}

// Flag words ----------------------------------------------------------------------------
// N and Z from a result of the size; C and V cleared (moves and logic).
template <int SIZE> inline void flags_logic(Fm68kContext *c, uint32_t r)
{
    c->cc_carry = 0;
    c->cc_overflow = 0;
    c->cc_nonzero = r & fm68k_mask<SIZE>();
    c->cc_negative = SIZE == 1 ? r : SIZE == 2 ? r >> 8 : r >> 24;
}

// r = d + s (add) or d - s (subtract), computed in 32 bits; all five flags (X only with
// SET_X: compares keep it).
template <int SIZE, bool SUB, bool SET_X = true>
inline void flags_addsub(Fm68kContext *c, uint32_t s, uint32_t d, uint32_t r)
{
    uint32_t v = SUB ? (s ^ d) & (r ^ d) : (s ^ r) & (d ^ r);
    if (SIZE == 1) {
        c->cc_carry = r;
        c->cc_overflow = v;
        c->cc_nonzero = r & 0xFF;
        c->cc_negative = r;
    } else if (SIZE == 2) {
        c->cc_carry = r >> 8;
        c->cc_overflow = v >> 8;
        c->cc_nonzero = r & 0xFFFF;
        c->cc_negative = r >> 8;
    } else {
        uint32_t x = SUB ? r : d;  // carry out of s + x is the carry (add) or borrow (subtract)
        c->cc_carry = ((s >> 1) + (x >> 1) + (s & x & 1)) >> 23;
        c->cc_overflow = v >> 24;
        c->cc_nonzero = r;
        c->cc_negative = r >> 24;
    }
    if (SET_X) c->cc_extend = c->cc_carry;
}

// Conditions (bits 11-8 of the opcode).
template <int CC> inline bool fm68k_cond(const Fm68kContext *c)
{
    bool carry = (c->cc_carry & 0x100) != 0;
    bool zero = c->cc_nonzero == 0;
    bool neg = (c->cc_negative & 0x80) != 0;
    bool ovf = (c->cc_overflow & 0x80) != 0;
    switch (CC) {
    case 0: return true;
    case 1: return false;
    case 2: return !carry && !zero;
    case 3: return carry || zero;
    case 4: return !carry;
    case 5: return carry;
    case 6: return !zero;
    case 7: return zero;
    case 8: return !ovf;
    case 9: return ovf;
    case 10: return !neg;
    case 11: return neg;
    case 12: return neg == ovf;
    case 13: return neg != ovf;
    case 14: return !zero && neg == ovf;
    default: return zero || neg != ovf;
    }
}

#define FM68K_CC_ROW(F)                                                                                      \
    {                                                                                                        \
        F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12), F(13), F(14), F(15) \
    }

// The families' parts of the dispatch table.
void fm68k_fill_moves(Fm68kHandler *table);
void fm68k_fill_line4(Fm68kHandler *table);
void fm68k_fill_flow(Fm68kHandler *table);  // lines 5, 6, 7, 1010 and 1111
void fm68k_fill_line0(Fm68kHandler *table);
void fm68k_fill_alu(Fm68kHandler *table);  // lines 8, 9, B, C, D
void fm68k_fill_shifts(Fm68kHandler *table);

// The illegal-instruction handler (every opcode without a handler of its own).
void OP_0x4AFC(Fm68kContext *c);
