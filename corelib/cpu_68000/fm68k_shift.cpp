// Line E: the shifts and rotates, register forms (count 1-8 in the opcode or Dn & 63) and
// memory forms (one word, one place).
#include "fm68k_ops.h"

// The values are the kind field of the opcode: fill_kind shifts them into bits 4-3 for register
// forms and bits 10-9 for memory forms, so their order must not change.
enum { SH_AS, SH_LS, SH_ROX, SH_RO };

// v at the size shifted by n places; stores all flag words but X where X stays.
template <int SIZE, int KIND, bool LEFT> static uint32_t shift(Fm68kContext *c, uint32_t v, uint32_t n)
{
    // n may reach 63, so the work is done in 64 bits and each branch limits its own shift
    // distances.
    constexpr uint32_t w = SIZE * 8;
    constexpr uint64_t mask = fm68k_mask<SIZE>();
    uint64_t x = (c->cc_extend >> 8) & 1;
    uint64_t r = v;
    bool carry = false, overflow = false, set_x = false;
    if (n == 0) {
        // A zero count leaves the value and X alone and clears C, except that ROX copies X into C.
        carry = KIND == SH_ROX && x;
    } else if (KIND == SH_AS || KIND == SH_LS) {
        set_x = true;
        if (LEFT) {
            if (n <= w) {
                r = ((uint64_t)v << n) & mask;
                // The last bit shifted out is bit w - n of v. Past the full width nothing is left,
                // so result and carry are both 0.
                carry = ((uint64_t)v >> (w - n)) & 1;
                if (KIND == SH_AS) {
                    if (n == w) {
                        overflow = v != 0;
                    } else {
                        // V reports a sign change at any step, which happens unless the top n + 1
                        // bits are all equal. Byte 0x40 by 1 gives top = 1, neither 0 nor 3, so V
                        // is set; 0xC0 gives 3 and V stays clear. At n == w this distance would be
                        // negative, hence the separate case above.
                        uint64_t top = (uint64_t)v >> (w - 1 - n);
                        overflow = top != 0 && top != ((1ull << (n + 1)) - 1);
                    }
                }
            } else {
                r = 0;
                overflow = KIND == SH_AS && v != 0;
            }
        } else {
            bool sign = KIND == SH_AS && ((v >> (w - 1)) & 1);
            if (n < w || (KIND == SH_LS && n == w)) {
                r = (uint64_t)v >> n;
                // Fills the n vacated bits with the sign: byte 0x90 by 2 gives 0x24 | 0xC0 = 0xE4.
                if (sign) r |= mask & ~(mask >> n);
                carry = ((uint64_t)v >> (n - 1)) & 1;
            } else if (KIND == SH_AS) {
                r = sign ? mask : 0;
                carry = sign;
            } else {
                r = 0;
            }
        }
    } else if (KIND == SH_ROX) {
        // X is the top bit of a ring of w + 1 bits, so a byte repeats after 9 places, and whole
        // turns change nothing. Byte 0x80 with X set, rotated left by 1, gives 0x01 with C and X
        // set.
        uint32_t k = n % (w + 1);
        if (k == 0) {
            carry = x;
        } else {
            uint64_t all = (1ull << (w + 1)) - 1;
            uint64_t q = x << w | v;
            uint32_t left = LEFT ? k : w + 1 - k;
            q = ((q << left) | (q >> (w + 1 - left))) & all;
            r = q & mask;
            carry = (q >> w) & 1;
            set_x = true;
        }
    } else {
        uint32_t k = n % w;
        uint32_t left = LEFT ? k : (w - k) % w;
        if (left) r = (((uint64_t)v << left) | ((uint64_t)v >> (w - left))) & mask;
        // C is the bit that last crossed the end, now at the opposite edge of the result. It is
        // set this way even after whole turns, and X is not touched.
        carry = LEFT ? (r & 1) : ((r >> (w - 1)) & 1);
    }
    c->cc_carry = carry ? 0x100 : 0;
    if (set_x) c->cc_extend = c->cc_carry;
    c->cc_overflow = overflow ? 0x80 : 0;
    c->cc_nonzero = (uint32_t)r;
    c->cc_negative = (uint32_t)(r >> (w - 8));
    return (uint32_t)r;
}

template <int SIZE, int KIND, bool LEFT, bool REGISTER_COUNT> static void op_shift_reg(Fm68kContext *c)
{
    uint32_t field = (c->cur_opcode >> 9) & 7;
    // An immediate field of 0 means 8: (0 - 1) & 7 is 7, plus 1.
    uint32_t n = REGISTER_COUNT ? c->regs[field] & 63 : ((field - 1) & 7) + 1;
    int reg = (int)(c->cur_opcode & 7);
    write_dreg<SIZE>(c, reg, shift<SIZE, KIND, LEFT>(c, c->regs[reg] & fm68k_mask<SIZE>(), n));
    // The clocks follow the full count, even where it exceeds the operand width.
    c->cycles_left -= (SIZE == 4 ? 8 : 6) + 2 * (int)n;
}

template <int M, int KIND, bool LEFT> static void op_shift_mem(Fm68kContext *c)
{
    // One address serves both the read and the write, so (An)+ and -(An) step once.
    uint32_t a = ea_address<M, 2>(c, (int)(c->cur_opcode & 7));
    uint32_t r = shift<2, KIND, LEFT>(c, c->read16(a), 1);
    c->write16(a, (uint16_t)r);
    c->cycles_left -= 8 + fm68k_ea_time(M, 2);
}

template <int KIND, bool LEFT> struct ShiftRows {
#define H(m) &op_shift_mem<m, KIND, LEFT>
    static constexpr Fm68kHandler memory[EA_KINDS] = FM68K_EA_ROW(H);
#undef H
    static constexpr Fm68kHandler reg[3][2] = {
        {op_shift_reg<1, KIND, LEFT, false>, op_shift_reg<1, KIND, LEFT, true>},
        {op_shift_reg<2, KIND, LEFT, false>, op_shift_reg<2, KIND, LEFT, true>},
        {op_shift_reg<4, KIND, LEFT, false>, op_shift_reg<4, KIND, LEFT, true>},
    };
};

template <int KIND, bool LEFT> static void fill_kind(Fm68kHandler *t)
{
    // LSL.W #1,D0 has field 1, z 1, ir 0 and kind 1, which gives 0xE348. Size value 3 is absent
    // from the loop because those opcodes are the memory forms filled afterwards.
    uint32_t dir = LEFT ? 0x100 : 0;
    for (uint32_t field = 0; field < 8; field++)
        for (uint32_t z = 0; z < 3; z++)
            for (uint32_t ir = 0; ir < 2; ir++)
                for (uint32_t reg = 0; reg < 8; reg++)
                    t[0xE000 | field << 9 | dir | z << 6 | ir << 5 | KIND << 3 | reg] =
                        ShiftRows<KIND, LEFT>::reg[z][ir];
    fm68k_fill_ea(t, 0xE0C0 | KIND << 9 | dir, EAS_MEMALT, ShiftRows<KIND, LEFT>::memory);
}

void fm68k_fill_shifts(Fm68kHandler *t)
{
    fill_kind<SH_AS, false>(t);
    fill_kind<SH_AS, true>(t);
    fill_kind<SH_LS, false>(t);
    fill_kind<SH_LS, true>(t);
    fill_kind<SH_ROX, false>(t);
    fill_kind<SH_ROX, true>(t);
    fill_kind<SH_RO, false>(t);
    fill_kind<SH_RO, true>(t);
}
