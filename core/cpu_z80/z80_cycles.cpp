// Z80 instruction costs. The tables below are in T-states; the core reads them
// in master clocks (x 15). Conditional jumps, calls and returns carry their
// not-taken cost; cycles_ex holds what a taken condition or a repeat adds.
#include <array>

#include "z80_internal.h"

namespace {

// Builds six 256-entry cost tables at compile time and publishes them through the cycles_
// pointers. Each starts as T-states in bytes, from a literal table or a make_ function, and
// to_clocks scales it to master clocks. The run loop adds the cycles_op entry before it calls a
// handler. A prefix dispatcher then adds the entry for the byte it fetched, and taken conditions
// add from cycles_ex. The tables must therefore agree on which one charges for a prefix.
typedef std::array<uint8_t, 256> TStates;
// Needs 16 bits: the dearest entry, 23 T-states, becomes 345 clocks.
typedef std::array<uint16_t, 256> Clocks;

// CB, DD, ED and FD are 0 here because the table for the following byte holds the cost of the
// whole instruction, prefix included.
constexpr TStates op_t = {{
    // 0  1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    4, 10, 7,  6,  4,  4,  7,  4,  4,  11, 7,  6,  4,  4,  7, 4,   // 0x00
    8, 10, 7,  6,  4,  4,  7,  4,  12, 11, 7,  6,  4,  4,  7, 4,   // 0x10
    7, 10, 16, 6,  4,  4,  7,  4,  7,  11, 16, 6,  4,  4,  7, 4,   // 0x20
    7, 10, 13, 6,  11, 11, 10, 4,  7,  11, 13, 6,  4,  4,  7, 4,   // 0x30
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 0x40
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 0x50
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 0x60
    7, 7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7, 4,   // 0x70
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 0x80
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 0x90
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 0xA0
    4, 4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 0xB0
    5, 10, 10, 10, 10, 11, 7,  11, 5,  10, 10, 0,  10, 17, 7, 11,  // 0xC0
    5, 10, 10, 11, 10, 11, 7,  11, 5,  4,  10, 11, 10, 0,  7, 11,  // 0xD0
    5, 10, 10, 19, 10, 11, 7,  11, 5,  4,  10, 4,  10, 0,  7, 11,  // 0xE0
    5, 10, 10, 4,  10, 11, 7,  11, 5,  6,  10, 4,  10, 0,  7, 11,  // 0xF0
}};

constexpr TStates make_cb_t()
{
    TStates t{};
    for (int op = 0; op < 256; op++) {
        bool memory = (op & 7) == 6;
        bool bit = op >= 0x40 && op < 0x80;
        // CB 41 (register) costs 8, CB 46 (BIT on memory) 12, and CB C6, which also writes the
        // byte back, 15.
        t[op] = !memory ? 8 : bit ? 12 : 15;
    }
    return t;
}

constexpr TStates make_ed_t()
{
    TStates t{};
    for (int op = 0; op < 256; op++) t[op] = 8;
    for (int op = 0x40; op < 0x80; op++) {
        switch (op & 7) {
        case 0:
        case 1: t[op] = 12; break;  // IN r,(C), OUT (C),r
        case 2: t[op] = 15; break;  // SBC/ADC HL,rr
        case 3: t[op] = 20; break;  // LD (nn),rr / LD rr,(nn)
        case 4:
        case 6: t[op] = 8; break;   // NEG, IM
        case 5: t[op] = 14; break;  // RETN, RETI
        default: t[op] = op == 0x67 || op == 0x6F ? 18 : op <= 0x5F ? 9 : 8; break;
        }
    }
    // Picks A0-A3, A8-AB, B0-B3 and B8-BB. A repeat adds its 5 from make_ex_t, giving 21.
    for (int op = 0xA0; op < 0xC0; op++)
        if ((op & 7) < 4) t[op] = 16;
    return t;
}

// Bytes after DD or FD that use the index register, with their whole cost.
struct IndexCost {
    uint8_t op, t;
};
constexpr IndexCost index_forms[] = {
    {0x09, 15}, {0x19, 15}, {0x29, 15}, {0x39, 15}, {0x21, 14}, {0x22, 20}, {0x2A, 20}, {0x23, 10},
    {0x2B, 10}, {0x24, 9},  {0x25, 9},  {0x26, 12}, {0x2C, 9},  {0x2D, 9},  {0x2E, 12}, {0x34, 23},
    {0x35, 23}, {0x36, 19}, {0xE1, 14}, {0xE3, 23}, {0xE5, 15}, {0xE9, 8},  {0xF9, 10},
};

constexpr bool xy_uses_index(int op)
{
    for (const IndexCost &f : index_forms)
        if (f.op == op) return true;
    // 0x76 would decode as a load with both fields 6, but it is HALT and ignores the prefix.
    if (op >= 0x40 && op < 0xC0 && op != 0x76) {
        int dst = (op >> 3) & 7, src = op & 7;
        if (op < 0x80) return dst == 4 || dst == 5 || dst == 6 || src == 4 || src == 5 || src == 6;
        // From 0x80 up, bits 3-5 select the ALU operation, so only the source field can name the
        // index register.
        return src == 4 || src == 5 || src == 6;
    }
    return false;
}

constexpr TStates make_xy_t()
{
    TStates t{};
    // A byte that ignores the prefix pays its normal cost plus 4 for the DD or FD.
    for (int op = 0; op < 256; op++) t[op] = op_t[op] + 4;
    for (int op = 0x40; op < 0xC0; op++) {
        if (op == 0x76 || !xy_uses_index(op)) continue;
        bool memory = (op < 0x80 && ((op >> 3) & 7) == 6) || (op & 7) == 6;
        t[op] = memory ? 19 : 9;
    }
    // Must follow the base fill, which it overrides: 0x34 goes from 11 + 4 = 15 to 23.
    for (const IndexCost &f : index_forms) t[f.op] = f.t;
    // The cycles_xycb entry carries the full cost of DD CB d op, so nothing is charged here.
    t[0xCB] = 0;
    // Another prefix charges 4 for the one it supersedes: DD DD 21 costs 0 + 4 + 14 = 18.
    t[0xDD] = 4;
    t[0xED] = 4;
    t[0xFD] = 4;
    return t;
}

constexpr TStates make_xycb_t()
{
    TStates t{};
    for (int op = 0; op < 256; op++) t[op] = op >= 0x40 && op < 0x80 ? 20 : 23;
    return t;
}

// Indexed by unprefixed and ED opcodes alike. JP cc has no entry, since it costs 10 whether taken
// or not.
constexpr TStates make_ex_t()
{
    TStates t{};
    t[0x10] = 5;
    // JR cc: 7 not taken, 12 taken.
    t[0x20] = t[0x28] = t[0x30] = t[0x38] = 5;
    t[0xA2] = t[0xAA] = 4;
    for (int op = 0xB0; op < 0xBC; op++)
        if ((op & 7) < 4) t[op] = 5;
    for (int op = 0xC0; op < 0x100; op += 8) {
        t[op] = 6;      // RET cc
        t[op + 4] = 7;  // CALL cc
        t[op + 7] = 2;  // RST: only 0xFF is read, as the interrupt acceptance extra
    }
    return t;
}

constexpr Clocks to_clocks(const TStates &t)
{
    Clocks c{};
    for (int i = 0; i < 256; i++) c[i] = (uint16_t)(t[i] * Z80_MCLOCKS_PER_TSTATE);
    return c;
}

constexpr Clocks op_clocks = to_clocks(op_t);
constexpr Clocks cb_clocks = to_clocks(make_cb_t());
constexpr Clocks ed_clocks = to_clocks(make_ed_t());
constexpr Clocks xy_clocks = to_clocks(make_xy_t());
constexpr Clocks xycb_clocks = to_clocks(make_xycb_t());
constexpr Clocks ex_clocks = to_clocks(make_ex_t());

static_assert(xy_clocks[0x00] == 8 * 15, "DD NOP");
static_assert(xy_clocks[0x64] == 9 * 15 && xy_clocks[0x66] == 19 * 15, "index halves");
static_assert(xy_clocks[0x76] == 8 * 15 && xy_clocks[0xEB] == 8 * 15, "pass-through");
// 11 + 2 = 13 T-states, or 195 clocks.
static_assert(op_clocks[0xFF] + ex_clocks[0xFF] == 195, "mode 1 acceptance");

}  // namespace

// Initialised here as well, so the pointers are usable before the install call.
const uint16_t *cycles_op = op_clocks.data();
const uint16_t *cycles_cb = cb_clocks.data();
const uint16_t *cycles_ed = ed_clocks.data();
const uint16_t *cycles_xy = xy_clocks.data();
const uint16_t *cycles_xycb = xycb_clocks.data();
const uint16_t *cycles_ex = ex_clocks.data();

// Switches all six pointers together, because prefix costs are split between tables and a mixed
// set could count them twice or not at all.
void z80_cycle_tables_install(void)
{
    cycles_op = op_clocks.data();
    cycles_cb = cb_clocks.data();
    cycles_ed = ed_clocks.data();
    cycles_xy = xy_clocks.data();
    cycles_xycb = xycb_clocks.data();
    cycles_ex = ex_clocks.data();
}
