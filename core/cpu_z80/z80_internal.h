// Z80 core internals shared by the instruction tables: flag and cycle tables,
// register access and the bus operations.
#pragma once

#include <array>

#include "z80.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the Z80 core addresses byte registers inside their pair words (little-endian hosts)"
#endif

typedef void (*Z80Handler)(void);
typedef std::array<Z80Handler, 256> Z80HandlerTable;

enum : uint8_t {
    Z80_FLAG_C = 0x01,
    Z80_FLAG_N = 0x02,
    Z80_FLAG_PV = 0x04,
    Z80_FLAG_X = 0x08,
    Z80_FLAG_H = 0x10,
    Z80_FLAG_Y = 0x20,
    Z80_FLAG_Z = 0x40,
    Z80_FLAG_S = 0x80,
};

// Flag tables, built by z80_core_init.
extern uint8_t flags_sz[256];
extern uint8_t flags_sz_bit[256];
extern uint8_t flags_szp[256];
extern uint8_t flags_inc[256];
extern uint8_t flags_dec[256];
extern uint8_t flags_add[2][256][256];  // [carry in][old A][new A]
extern uint8_t flags_sub[2][256][256];

// Costs in master clocks.
extern const uint16_t *cycles_op;
extern const uint16_t *cycles_cb;
extern const uint16_t *cycles_ed;
extern const uint16_t *cycles_xy;
extern const uint16_t *cycles_xycb;
extern const uint16_t *cycles_ex;
void z80_cycle_tables_install(void);

extern const Z80HandlerTable z80_op_handlers;
extern const Z80HandlerTable z80_cb_handlers;
extern const Z80HandlerTable z80_ed_handlers;
extern const Z80HandlerTable z80_dd_handlers;
extern const Z80HandlerTable z80_fd_handlers;
extern const Z80HandlerTable z80_xycb_handlers;

// Effective address of the current indexed instruction.
extern uint32_t z80_ea;
// Target of the run call in progress; prefix chains stop at it.
extern uint32_t z80_run_target;

void z80_ed_dispatch(void);
// DD or FD inside an instruction (prefix chains).
void z80_prefix_dd(void);
void z80_prefix_fd(void);
void z80_take_interrupt(void);

// Byte registers inside the pair words (low byte first).
#define Z80_A (((uint8_t *)&z80_state.af)[1])
#define Z80_F (((uint8_t *)&z80_state.af)[0])
#define Z80_B (((uint8_t *)&z80_state.bc)[1])
#define Z80_C (((uint8_t *)&z80_state.bc)[0])
#define Z80_D (((uint8_t *)&z80_state.de)[1])
#define Z80_E (((uint8_t *)&z80_state.de)[0])
#define Z80_H (((uint8_t *)&z80_state.hl)[1])
#define Z80_L (((uint8_t *)&z80_state.hl)[0])

// The 3-bit register field of an opcode: B, C, D, E, H, L, (none), A.
static inline uint8_t &z80_reg8(int index)
{
    switch (index) {
    case 0: return Z80_B;
    case 1: return Z80_C;
    case 2: return Z80_D;
    case 3: return Z80_E;
    case 4: return Z80_H;
    case 5: return Z80_L;
    default: return Z80_A;
    }
}

static inline uint8_t z80_fetch_byte(void)
{
    uint32_t pc = z80_state.pc;
    uint8_t v = z80_bus.read_pages[pc >> 10][pc & 0x3FF];
    z80_state.pc = (pc + 1) & 0xFFFF;
    return v;
}

static inline uint8_t z80_fetch_opcode(void)
{
    uint8_t v = z80_fetch_byte();
    z80_bus.open_bus = v;
    return v;
}

static inline uint32_t z80_fetch_word(void)
{
    uint32_t lo = z80_fetch_byte();
    return lo | ((uint32_t)z80_fetch_byte() << 8);
}

static inline uint8_t z80_read8(uint32_t address) { return z80_bus.read_memory(address); }
static inline void z80_write8(uint32_t address, uint8_t v) { z80_bus.write_memory(address, v); }

static inline uint32_t z80_read16(uint32_t address)
{
    uint32_t lo = z80_bus.read_memory(address);
    return lo | ((uint32_t)z80_bus.read_memory((address + 1) & 0xFFFF) << 8);
}

static inline void z80_write16(uint32_t address, uint32_t value)
{
    z80_bus.write_memory(address, (uint8_t)value);
    z80_bus.write_memory((address + 1) & 0xFFFF, (uint8_t)(value >> 8));
}

static inline void z80_push(uint32_t value)
{
    z80_state.sp = (z80_state.sp - 2) & 0xFFFF;
    z80_write16(z80_state.sp, value);
}

static inline uint32_t z80_pop(void)
{
    uint32_t v = z80_read16(z80_state.sp);
    z80_state.sp = (z80_state.sp + 2) & 0xFFFF;
    return v;
}

// The CB operations shared by the CB table and the indexed bit table.
static inline uint8_t z80_shift_op(int kind, uint8_t v, uint8_t &f)
{
    uint8_t c = Z80_F & Z80_FLAG_C;
    uint8_t n, carry;
    switch (kind) {
    case 0:
        n = (uint8_t)((v << 1) | (v >> 7));
        carry = v >> 7;
        break;  // RLC
    case 1:
        n = (uint8_t)((v >> 1) | (v << 7));
        carry = v & 1;
        break;  // RRC
    case 2:
        n = (uint8_t)((v << 1) | c);
        carry = v >> 7;
        break;  // RL
    case 3:
        n = (uint8_t)((v >> 1) | (c << 7));
        carry = v & 1;
        break;  // RR
    case 4:
        n = (uint8_t)(v << 1);
        carry = v >> 7;
        break;  // SLA
    case 5:
        n = (uint8_t)((v >> 1) | (v & 0x80));
        carry = v & 1;
        break;  // SRA
    case 6:
        n = (uint8_t)((v << 1) | 1);
        carry = v >> 7;
        break;  // SLL
    default:
        n = (uint8_t)(v >> 1);
        carry = v & 1;
        break;  // SRL
    }
    f = (uint8_t)(carry | flags_szp[n]);
    return n;
}

// A CB operation other than BIT on v: a rotate or shift (K 0, by Y, setting the flags),
// RES Y (K 2) or SET Y (K 3).
template <int K, int Y> static inline uint8_t z80_cb_result(uint8_t v)
{
    if constexpr (K == 0) {
        uint8_t f;
        uint8_t n = z80_shift_op(Y, v, f);
        Z80_F = f;
        return n;
    } else if constexpr (K == 2) {
        return (uint8_t)(v & ~(1 << Y));
    } else {
        return (uint8_t)(v | (1 << Y));
    }
}

// BIT b: Y and X come from y (the register itself, or the high byte of the
// address latch for the memory forms).
static inline void z80_bit_op(int bit, uint8_t v, uint8_t y)
{
    Z80_F = (uint8_t)((Z80_F & Z80_FLAG_C) | Z80_FLAG_H | (flags_sz_bit[v & (1 << bit)] & ~(Z80_FLAG_Y | Z80_FLAG_X)) |
                      (y & (Z80_FLAG_Y | Z80_FLAG_X)));
}
