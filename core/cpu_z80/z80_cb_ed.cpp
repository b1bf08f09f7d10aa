// Z80 CB table (rotates, shifts, BIT, RES, SET) and ED table (16-bit
// arithmetic, extra loads and I/O, interrupt modes and returns, RRD/RLD and
// the block instructions). Every ED byte the Z80 does not define is a
// two-byte no-operation.
#include <utility>

#include "z80_internal.h"

namespace {

// Builds two 256-entry handler tables, with one template instance for each value of the byte after
// the prefix. The opcode's bit fields are decoded at compile time, so an instance keeps just its
// own branch, and an undefined ED byte gets an empty body. Handlers share z80_state and reach
// memory and ports through the bus, taking most flags from lookup tables that z80_core_init must
// have built first. A repeating block instruction does one step per call and moves PC back onto
// itself until it is finished.
template <int OP> void cb_op(void)
{
    // K picks the group, with 1 for BIT; Y is the operation or bit number and Z the operand, where
    // 6 means (HL). 0x46 splits into 1, 0, 6: BIT 0,(HL).
    constexpr int K = OP >> 6, Y = (OP >> 3) & 7, Z = OP & 7;
    Z80State &s = z80_state;
    if constexpr (Z == 6) {
        uint32_t a = s.hl;
        uint8_t v = z80_read8(a);
        if constexpr (K == 1) {
            // Y and X of BIT n,(HL) come from the high byte of the address latch.
            z80_bit_op(Y, v, (uint8_t)(s.wz >> 8));
            return;
        }
        z80_write8(a, z80_cb_result<K, Y>(v));
    } else {
        // A reference, so the result lands straight in the register; BIT just tests it and writes
        // nothing back.
        uint8_t &r = z80_reg8(Z);
        if constexpr (K == 1) z80_bit_op(Y, r, r);
        else r = z80_cb_result<K, Y>(r);
    }
}

template <int RR> inline uint32_t &ed_pair()
{
    if constexpr (RR == 0) return z80_state.bc;
    else if constexpr (RR == 1) return z80_state.de;
    else if constexpr (RR == 2) return z80_state.hl;
    else return z80_state.sp;
}

inline uint8_t parity_flag(uint8_t v) { return flags_szp[v] & Z80_FLAG_PV; }

template <int OP> void ed_op(void)
{
    Z80State &s = z80_state;
    constexpr int Y = (OP >> 3) & 7, Z = OP & 7;
    const uint8_t yx = Z80_FLAG_Y | Z80_FLAG_X;

    if constexpr (OP >= 0x40 && OP < 0x80) {
        if constexpr (Z == 0) {
            uint8_t v = z80_bus.read_port(s.bc);
            Z80_F = (uint8_t)((Z80_F & Z80_FLAG_C) | flags_szp[v]);
            // With Y = 6 the byte read from the port affects the flags and is then dropped.
            if constexpr (Y != 6) z80_reg8(Y) = v;
            if constexpr (Y == 7) s.wz = (s.bc + 1) & 0xFFFF;
        } else if constexpr (Z == 1) {
            uint8_t v = 0;
            if constexpr (Y != 6) v = z80_reg8(Y);
            z80_bus.write_port(s.bc, v);
            if constexpr (Y == 7) s.wz = (s.bc + 1) & 0xFFFF;
        } else if constexpr (Z == 2) {
            // Old values are copied first because the pair may be HL itself, and the flags below
            // need both operands after s.hl is overwritten.
            uint32_t hl = s.hl;
            uint32_t rr = ed_pair<Y / 2>();
            uint32_t c = Z80_F & Z80_FLAG_C;
            uint32_t sum, v;
            uint8_t f;
            if constexpr ((Y & 1) == 0) {
                sum = hl - rr - c;
                // Overflow when the operands differ in sign and the result's sign differs from HL:
                // 0x8000 - 1 = 0x7FFF gives 0x8001 >> 13 = 4, the PV bit.
                v = (((hl ^ rr) & (hl ^ sum)) >> 13) & Z80_FLAG_PV;
                f = Z80_FLAG_N;
            } else {
                sum = hl + rr + c;
                // Overflow when both operands have the same sign and the result does not: 0x7FFF +
                // 1 = 0x8000 gives 0x8000 >> 13 = 4.
                v = (((hl ^ rr ^ 0x8000) & (rr ^ sum)) >> 13) & Z80_FLAG_PV;
                f = 0;
            }
            s.wz = (hl + 1) & 0xFFFF;
            s.hl = sum & 0xFFFF;
            // H is the carry or borrow into bit 12, moved down to bit 4. C is bit 16 of the 32-bit
            // sum, which a borrow sets too, since the subtraction wraps.
            f |= (uint8_t)(((sum >> 8) & (Z80_FLAG_S | Z80_FLAG_Y | Z80_FLAG_X)) | (s.hl == 0 ? Z80_FLAG_Z : 0) |
                           (((hl ^ rr ^ sum) >> 8) & Z80_FLAG_H) | v | ((sum >> 16) & Z80_FLAG_C));
            Z80_F = f;
        } else if constexpr (Z == 3) {
            uint32_t nn = z80_fetch_word();
            if constexpr ((Y & 1) == 0) z80_write16(nn, ed_pair<Y / 2>());
            else ed_pair<Y / 2>() = z80_read16(nn);
            s.wz = (nn + 1) & 0xFFFF;
        } else if constexpr (Z == 4) {
            uint8_t n = (uint8_t)(0 - Z80_A);
            s.af = ((uint32_t)n << 8) | flags_sub[0][0][n];
        } else if constexpr (Z == 5) {
            s.pc = s.wz = z80_pop();
            // All eight opcodes of this column return alike, restoring the interrupt enable saved
            // in iff2.
            s.iff1 = s.iff2;
        } else if constexpr (Z == 6) {
            // Y values 2 and 3 select modes 1 and 2, the rest mode 0; 0x5E has Y = 3, so mode 2.
            s.im = (uint8_t)((Y & 3) == 2 ? 1 : (Y & 3) == 3 ? 2 : 0);
        } else if constexpr (OP == 0x47) {
            s.i = Z80_A;
        } else if constexpr (OP == 0x4F) {
            s.r = Z80_A;
            // Fetches count in all 8 bits of r, so bit 7 as loaded is kept apart: after r wraps
            // from 0xFF to 0x00, LD A,R still returns bit 7 set.
            s.r2 = Z80_A & 0x80;
        } else if constexpr (OP == 0x57 || OP == 0x5F) {
            uint8_t a = OP == 0x57 ? s.i : (uint8_t)((s.r & 0x7F) | s.r2);
            s.af = ((uint32_t)a << 8) | (Z80_F & Z80_FLAG_C) | flags_sz[a] | (s.iff2 ? Z80_FLAG_PV : 0);
        } else if constexpr (OP == 0x67 || OP == 0x6F) {
            uint32_t hl = s.hl;
            uint8_t m = z80_read8(hl);
            uint8_t a = Z80_A;
            s.wz = (hl + 1) & 0xFFFF;
            if constexpr (OP == 0x67) {
                // With A = 0x12 and memory 0x34, RRD writes 0x23 and leaves A = 0x14.
                z80_write8(hl, (uint8_t)((a << 4) | (m >> 4)));
                a = (uint8_t)((a & 0xF0) | (m & 0x0F));
            } else {
                // With the same values, RLD writes 0x42 and leaves A = 0x13.
                z80_write8(hl, (uint8_t)((m << 4) | (a & 0x0F)));
                a = (uint8_t)((a & 0xF0) | (m >> 4));
            }
            s.af = ((uint32_t)a << 8) | (Z80_F & Z80_FLAG_C) | flags_szp[a];
        }
        // 0x77 and 0x7F do nothing.
    } else if constexpr (OP >= 0xA0 && OP < 0xC0 && Z < 4) {
        constexpr bool down = (Y & 1) != 0;
        constexpr bool repeat = Y >= 6;
        // Adding 0xFFFF and masking to 16 bits steps back by one.
        constexpr uint32_t step = down ? 0xFFFF : 1;
        if constexpr (Z == 0) {  // LDI, LDD, LDIR, LDDR
            uint8_t v = z80_read8(s.hl);
            z80_write8(s.de, v);
            uint8_t t = (uint8_t)(v + Z80_A);
            // Y comes from bit 1 and X from bit 3 of the copied byte plus A; H and N end up clear.
            uint8_t f = (uint8_t)((Z80_F & (Z80_FLAG_S | Z80_FLAG_Z | Z80_FLAG_C)) | ((t << 4) & Z80_FLAG_Y) |
                                  (t & Z80_FLAG_X));
            s.hl = (s.hl + step) & 0xFFFF;
            s.de = (s.de + step) & 0xFFFF;
            s.bc = (s.bc - 1) & 0xFFFF;
            if (s.bc) f |= Z80_FLAG_PV;
            Z80_F = f;
            // BC was already decremented, so a start value of 0 wraps to 0xFFFF and gives 65536
            // passes. Moving PC back two bytes makes the next pass fetch the opcode again.
            if (repeat && s.bc) {
                s.wz = (s.pc - 1) & 0xFFFF;
                s.pc = (s.pc - 2) & 0xFFFF;
                s.cycles += cycles_ex[OP];
            }
        } else if constexpr (Z == 1) {  // CPI, CPD, CPIR, CPDR
            uint8_t v = z80_read8(s.hl);
            s.wz = (s.wz + step) & 0xFFFF;
            s.hl = (s.hl + step) & 0xFFFF;
            s.bc = (s.bc - 1) & 0xFFFF;
            uint8_t a = Z80_A;
            uint8_t d = (uint8_t)(a - v);
            uint8_t h = (a ^ v ^ d) & Z80_FLAG_H;
            uint8_t f = (uint8_t)((Z80_F & Z80_FLAG_C) | h | Z80_FLAG_N | (flags_sz[d] & ~yx));
            // S and Z are taken before this decrement, Y and X after it. For A = 0x10 and memory
            // 0x0E, d is 2 with a half borrow, so Y and X come from 1 and both stay clear.
            if (h) d--;
            f |= (uint8_t)(((d << 4) & Z80_FLAG_Y) | (d & Z80_FLAG_X));
            if (s.bc) f |= Z80_FLAG_PV;
            Z80_F = f;
            if (repeat && s.bc && !(f & Z80_FLAG_Z)) {
                s.wz = (s.pc - 1) & 0xFFFF;
                s.pc = (s.pc - 2) & 0xFFFF;
                s.cycles += cycles_ex[OP];
            }
        } else if constexpr (Z == 2) {  // INI, IND, INIR, INDR
            uint8_t v = z80_bus.read_port(s.bc);
            s.wz = (s.bc + step) & 0xFFFF;
            // The port was read and WZ set with the old B; the output form below decrements B
            // first, so its port address holds the new one.
            Z80_B = (uint8_t)(Z80_B - 1);
            // Masking off bit 4 makes INIR and INDR use the entry of INI and IND. The time is
            // added before the memory write, so a write handler sees the advanced cycle count.
            s.cycles += cycles_ex[OP & 0xEF];
            z80_write8(s.hl, v);
            s.hl = (s.hl + step) & 0xFFFF;
            // H and C report whether the stepped C, wrapped to 8 bits, plus the data byte exceeds
            // 0xFF.
            uint32_t k = (uint32_t)((Z80_C + (down ? -1 : 1)) & 0xFF) + v;
            uint8_t b = Z80_B;
            uint8_t f = (uint8_t)(flags_sz[b] | ((v >> 6) & Z80_FLAG_N) | parity_flag((uint8_t)((k & 7) ^ b)));
            if (k > 0xFF) f |= Z80_FLAG_H | Z80_FLAG_C;
            Z80_F = f;
            if (repeat && b) {
                s.pc = (s.pc - 2) & 0xFFFF;
                s.cycles += cycles_ex[OP];
            }
        } else {  // OUTI, OUTD, OTIR, OTDR
            uint8_t v = z80_read8(s.hl);
            Z80_B = (uint8_t)(Z80_B - 1);
            s.wz = (s.bc + step) & 0xFFFF;
            z80_bus.write_port(s.bc, v);
            s.hl = (s.hl + step) & 0xFFFF;
            // L is read after HL has stepped, so this line must stay below the update.
            uint32_t k = (uint32_t)Z80_L + v;
            uint8_t b = Z80_B;
            uint8_t f = (uint8_t)(flags_sz[b] | ((v >> 6) & Z80_FLAG_N) | parity_flag((uint8_t)((k & 7) ^ b)));
            if (k > 0xFF) f |= Z80_FLAG_H | Z80_FLAG_C;
            Z80_F = f;
            // B wraps from 0 to 255 on the first pass, so starting at 0 transfers 256 bytes.
            if (repeat && b) {
                s.pc = (s.pc - 2) & 0xFFFF;
                s.cycles += cycles_ex[OP];
            }
        }
    }
}

// The pack expands in order, so entry n is the instance for opcode byte n.
template <size_t... I> constexpr Z80HandlerTable make_cb(std::index_sequence<I...>) { return {{&cb_op<(int)I>...}}; }

template <size_t... I> constexpr Z80HandlerTable make_ed(std::index_sequence<I...>) { return {{&ed_op<(int)I>...}}; }

}  // namespace

const Z80HandlerTable z80_cb_handlers = make_cb(std::make_index_sequence<256>{});
const Z80HandlerTable z80_ed_handlers = make_ed(std::make_index_sequence<256>{});
