// Lines 8, 9, B, C and D: ADD, SUB, ADDA, SUBA, ADDX, SUBX, CMP, CMPA, CMPM, AND, OR, EOR,
// EXG, the multiplies and divides, ABCD and SBCD.
#include "fm68k_ops.h"

// Runs the 68000's two-operand arithmetic, logic, multiply, divide, decimal and exchange
// instructions, and enters their handlers in the opcode table. Size, addressing mode and operation
// are template arguments fixed at compile time, while register numbers come from cur_opcode at run
// time. A typical handler reads the source, then the destination, computes, sets the flag fields,
// stores the result and takes its cost off cycles_left. Flags stay unpacked: bit 8 of cc_carry and
// cc_extend, bit 7 of cc_overflow and cc_negative, and Z is set while cc_nonzero is 0.
enum { AL_ADD, AL_SUB, AL_AND, AL_OR, AL_EOR, AL_CMP };

// The result comes back unmasked: byte 0xFF + 0x01 gives 0x100, so callers must cut it to SIZE
// before storing it. OP is a constant, so one arm of the switch is left in each instance. Compare
// passes a third argument of false because CMP leaves X alone.
template <int SIZE, int OP> static uint32_t alu(Fm68kContext *c, uint32_t s, uint32_t d)
{
    uint32_t r = 0;
    switch (OP) {
    case AL_ADD:
        r = d + s;
        flags_addsub<SIZE, false>(c, s, d, r);
        return r;
    case AL_SUB:
        r = d - s;
        flags_addsub<SIZE, true>(c, s, d, r);
        return r;
    case AL_CMP:
        r = d - s;
        flags_addsub<SIZE, true, false>(c, s, d, r);
        return r;
    case AL_AND: r = d & s; break;
    case AL_OR: r = d | s; break;
    default: r = d ^ s; break;
    }
    flags_logic<SIZE>(c, r);
    return r;
}

// ea,Dn (and CMP).
template <int SIZE, int M, int OP> static void op_to_reg(Fm68kContext *c)
{
    // The source is read before Dn and may consume extension words or step an address register.
    uint32_t s = ea_read<M, SIZE>(c, (int)(c->cur_opcode & 7));
    int dreg = (int)((c->cur_opcode >> 9) & 7);
    uint32_t r = alu<SIZE, OP>(c, s, c->regs[dreg] & fm68k_mask<SIZE>());
    if (OP != AL_CMP) write_dreg<SIZE>(c, dreg, r);
    int cost;
    // Byte and word share one timing. A long costs 8 plus the address time from a register or
    // immediate and 6 from memory, but a long compare costs 6 in both cases.
    if (SIZE != 4) cost = 4 + fm68k_ea_time(M, 2);
    else if (OP == AL_CMP) cost = 6 + fm68k_ea_time(M, 4);
    else cost = (M == EA_DN || M == EA_AN || M == EA_IMM ? 8 : 6) + fm68k_ea_time(M, 4);
    c->cycles_left -= cost;
}

// Dn,ea (and EOR Dn,Dn).
template <int SIZE, int M, int OP> static void op_to_ea(Fm68kContext *c)
{
    uint32_t s = c->regs[(c->cur_opcode >> 9) & 7] & fm68k_mask<SIZE>();
    int reg = (int)(c->cur_opcode & 7);
    // Only EOR reaches this branch through the table: the other operations are entered with a
    // memory-only mask, since these slots encode instructions such as ADDX or ABCD.
    if (M == EA_DN) {
        write_dreg<SIZE>(c, reg, alu<SIZE, OP>(c, s, c->regs[reg] & fm68k_mask<SIZE>()));
        c->cycles_left -= SIZE == 4 ? 8 : 4;
        return;
    }
    // The address is worked out once and used for both the read and the write, so a postincrement
    // or predecrement takes effect a single time.
    uint32_t a = ea_address<M, SIZE>(c, reg);
    uint32_t r = alu<SIZE, OP>(c, s, mem_read<SIZE>(c, a));
    mem_write<SIZE>(c, a, r & fm68k_mask<SIZE>());
    c->cycles_left -= (SIZE == 4 ? 12 : 8) + fm68k_ea_time(M, SIZE);
}

// ADDA, SUBA, CMPA: a word source sign-extended, the whole An.
template <int SIZE, int M, int OP> static void op_address(Fm68kContext *c)
{
    uint32_t s = ea_read<M, SIZE>(c, (int)(c->cur_opcode & 7));
    // Word 0xFFFF becomes 0xFFFFFFFF, so ADDA.W with it lowers An by 1.
    if (SIZE == 2) s = (uint32_t)(int32_t)(int16_t)s;
    uint32_t *an = &c->regs[8 + ((c->cur_opcode >> 9) & 7)];
    int cost;
    if (OP == AL_CMP) {
        // A long compare even for a word source. This is the one path here that sets flags; ADDA
        // and SUBA leave them as they were.
        alu<4, AL_CMP>(c, s, *an);
        cost = 6 + fm68k_ea_time(M, SIZE);
    } else {
        *an = OP == AL_ADD ? *an + s : *an - s;
        if (SIZE == 2) cost = 8 + fm68k_ea_time(M, 2);
        else cost = (M == EA_DN || M == EA_AN || M == EA_IMM ? 8 : 6) + fm68k_ea_time(M, 4);
    }
    c->cycles_left -= cost;
}

// ADDX, SUBX.
template <int SIZE, bool SUB, bool MEM> static void op_extended(Fm68kContext *c)
{
    int ry = (int)(c->cur_opcode & 7), rx = (int)((c->cur_opcode >> 9) & 7);
    uint32_t x = (c->cc_extend >> 8) & 1;
    uint32_t s, d, a = 0;
    // The source register steps first, and each step is stored at once, so with rx equal to ry the
    // two reads take neighbouring operands. The step takes the register number because a byte step
    // of A7 is 2 on the 68000.
    if (MEM) {
        c->regs[8 + ry] -= fm68k_step<SIZE>(ry);
        s = mem_read<SIZE>(c, c->regs[8 + ry]);
        c->regs[8 + rx] -= fm68k_step<SIZE>(rx);
        a = c->regs[8 + rx];
        d = mem_read<SIZE>(c, a);
    } else {
        s = c->regs[ry] & fm68k_mask<SIZE>();
        d = c->regs[rx] & fm68k_mask<SIZE>();
    }
    uint32_t r = SUB ? d - s - x : d + s + x;
    // Kept because the flag call below is followed by a Z rule of its own.
    uint32_t nonzero = c->cc_nonzero;
    flags_addsub<SIZE, SUB>(c, s, d, r);
    // A long has no spare bit above it in r, so the carry is worked out in 64 bits. With d = 5, s
    // = 0xFFFFFFFF and x = 1, s + x would wrap to 0 in 32 bits and the borrow would be lost.
    if (SIZE == 4) {
        bool carry = SUB ? (uint64_t)d < (uint64_t)s + x : (uint64_t)d + s + x > 0xFFFFFFFFull;
        c->cc_carry = c->cc_extend = carry ? 0x100 : 0;
    }
    // Z can be cleared here but not set, so a chain over several operands ends with Z describing
    // the whole number: a low part of 1 and a high part of 0 still count as nonzero.
    c->cc_nonzero = nonzero | (r & fm68k_mask<SIZE>());
    if (MEM) {
        mem_write<SIZE>(c, a, r & fm68k_mask<SIZE>());
        c->cycles_left -= SIZE == 4 ? 30 : 18;
    } else {
        write_dreg<SIZE>(c, rx, r);
        c->cycles_left -= SIZE == 4 ? 8 : 4;
    }
}

// Both operands are postincremented, source (Ay) first. If both fields name the same register, the
// second read uses the address already stepped by the first. Nothing is written back but the
// address registers.
template <int SIZE> static void op_cmpm(Fm68kContext *c)
{
    int ry = (int)(c->cur_opcode & 7), rx = (int)((c->cur_opcode >> 9) & 7);
    uint32_t s = ea_read<EA_PI, SIZE>(c, ry);
    uint32_t d = ea_read<EA_PI, SIZE>(c, rx);
    alu<SIZE, AL_CMP>(c, s, d);
    c->cycles_left -= SIZE == 4 ? 20 : 12;
}

template <int FORM>  // 0 Dx,Dy; 1 Ax,Ay; 2 Dx,Ay
static void op_exg(Fm68kContext *c)
{
    // Entries 0-7 of regs are the data registers and 8-15 the address registers, so adding 8
    // selects the bank. All 32 bits move and no flag changes.
    uint32_t *x = &c->regs[(FORM == 1 ? 8 : 0) + ((c->cur_opcode >> 9) & 7)];
    uint32_t *y = &c->regs[(FORM == 0 ? 0 : 8) + (c->cur_opcode & 7)];
    uint32_t t = *x;
    *x = *y;
    *y = t;
    c->cycles_left -= 6;
}

// Multiply and divide --------------------------------------------------------------------------
static int ones(uint32_t v) { return __builtin_popcount(v); }

// Multiplies two 16-bit halves into a full 32-bit Dn, which cannot overflow: 0xFFFF * 0xFFFF is
// 0xFFFE0001. The time depends on the source. MULU counts its one bits, while MULS counts changes
// between neighbouring bits with a 0 placed below bit 0, so 0xFFFF gives n = 16 unsigned but n = 1
// signed.
template <int M, bool SIGNED> static void op_mul(Fm68kContext *c)
{
    uint32_t s = ea_read<M, 2>(c, (int)(c->cur_opcode & 7));
    uint32_t *d = &c->regs[(c->cur_opcode >> 9) & 7];
    uint32_t r;
    int n;
    if (SIGNED) {
        r = (uint32_t)((int32_t)(int16_t)*d * (int32_t)(int16_t)s);
        n = ones(((s << 1) ^ s) & 0xFFFF);
    } else {
        r = (*d & 0xFFFF) * s;
        n = ones(s);
    }
    *d = r;
    c->cc_carry = c->cc_overflow = 0;
    c->cc_nonzero = r;
    // Moves bit 31 down to bit 7, where N is kept. X is left alone.
    c->cc_negative = r >> 24;
    c->cycles_left -= 38 + 2 * n + fm68k_ea_time(M, 2);
}

// Divides the 32-bit Dn by a 16-bit source and packs the remainder into the high word and the
// quotient into the low word. A quotient that does not fit sets V and leaves Dn and the other flag
// fields as they were.
template <int M, bool SIGNED> static void op_div(Fm68kContext *c)
{
    uint32_t s = ea_read<M, 2>(c, (int)(c->cur_opcode & 7));
    uint32_t *dn = &c->regs[(c->cur_opcode >> 9) & 7];
    constexpr int t = fm68k_ea_time(M, 2);
    // Division by zero takes vector 5. The source has been read by now, so the pc passed on lies
    // after its extension words.
    if (s == 0) {
        enter_exception(c, 5, exception_cycle_table[5], fm68k_pc(c));
        c->cycles_left -= 4 + t;
        return;
    }
    if (!SIGNED) {
        uint32_t q = *dn / s, m = *dn % s;
        // 0x00010000 / 1 gives 65536, one more than the low word can hold.
        if (q > 0xFFFF) {
            c->cc_overflow = 0x80;
            c->cycles_left -= 10 + t;
            return;
        }
        *dn = m << 16 | q;
        c->cc_carry = c->cc_overflow = 0;
        c->cc_nonzero = q;
        c->cc_negative = q >> 8;
        // Each one bit in the quotient saves 2 cycles: 138 for a quotient of 0, 106 for 0xFFFF,
        // before the address time.
        c->cycles_left -= 138 - 2 * ones(q) + t;
        return;
    }
    int32_t d = (int32_t)*dn;
    int32_t divisor = (int16_t)s;
    int neg = d < 0;
    if (d == INT32_MIN && divisor == -1) {
        // The quotient 2^31 does not fit: an overflow, as on the MC68000 (no host division).
        c->cc_overflow = 0x80;
        c->cycles_left -= 16 + 2 * neg + t;
        return;
    }
    // C++ division truncates toward zero, so the remainder takes the dividend's sign: -7 / 2 gives
    // q = -3 and m = -1, and Dn becomes 0xFFFFFFFD.
    int32_t q = d / divisor, m = d - q * divisor;
    if (q >= -32768 && q <= 32767) {
        *dn = ((uint32_t)m & 0xFFFF) << 16 | ((uint32_t)q & 0xFFFF);
        c->cc_carry = c->cc_overflow = 0;
        c->cc_nonzero = (uint32_t)q & 0xFFFF;
        c->cc_negative = ((uint32_t)q & 0xFFFF) >> 8;
        c->cycles_left -= 152 + 4 * neg - 2 * ones((uint32_t)q & 0xFFFF) + t;
        return;
    }
    c->cc_overflow = 0x80;
    // Two overflow timings: a quotient whose magnitude nearly fits is charged as a full division,
    // a larger one stops early. 40000 / 1 has five one bits in q and costs 142; 100000 / 1 costs
    // 16.
    if (q >= -65536 && q <= 65535)
        c->cycles_left -= 152 + 4 * neg + 2 * (q < 0) - 2 * ones((uint32_t)(q < 0 ? -q : q)) + t;
    else c->cycles_left -= 16 + 2 * neg + t;
}

// Decimal arithmetic ---------------------------------------------------------------------------
template <bool SUB, bool MEM> static void op_bcd(Fm68kContext *c)
{
    int ry = (int)(c->cur_opcode & 7), rx = (int)((c->cur_opcode >> 9) & 7);
    int32_t s, d;
    uint32_t a = 0;
    if (MEM) {
        // The source address is decremented before the destination address, which matters when
        // both are the same register.
        s = (int32_t)ea_read<EA_PD, 1>(c, ry);
        a = ea_address<EA_PD, 1>(c, rx);
        d = c->read8(a);
    } else {
        s = (int32_t)(c->regs[ry] & 0xFF);
        d = (int32_t)(c->regs[rx] & 0xFF);
    }
    int32_t x = (int32_t)((c->cc_extend >> 8) & 1);
    uint32_t result;
    if (!SUB) {
        // Adds as binary, then corrects each digit. For 0x58 + 0x67, low is 15 so corr is 6, r0 is
        // 0xBF and r is 0xC5; that is above 0x9F, so 0xA0 comes off, leaving 0x25 with carry, for
        // 125.
        int32_t low = (d & 0x0F) + (s & 0x0F) + x;
        int32_t corr = low > 9 ? 6 : 0;
        int32_t r0 = low + (d & 0xF0) + (s & 0xF0);
        int32_t r = r0 + corr;
        if (r > 0x9F) {
            r -= 0xA0;
            c->cc_carry = c->cc_extend = 0x100;
        } else {
            c->cc_carry = c->cc_extend = 0;
        }
        // Only bit 7 counts: V is set when the correction turns it on, as in 0x79 + 0x01, where r0
        // is 0x7A and r is 0x80.
        c->cc_overflow = (uint32_t)(~r0 & r);
        result = (uint32_t)r & 0xFF;
    } else {
        // For 0x25 - 0x38, low is -3, corr is 6 and r0 is -19. Adding 0xA0 and taking off 6 gives
        // 0x87 with a borrow.
        int32_t low = (d & 0x0F) - (s & 0x0F) - x;
        int32_t corr = low < 0 ? 6 : 0;
        int32_t r0 = (d & 0xF0) - (s & 0xF0) + low;
        // Comparing with corr rather than 0 also catches a borrow made by the correction itself:
        // 0x10 - 0x0F has r0 = 1, and taking off 6 goes below zero.
        c->cc_carry = c->cc_extend = r0 < corr ? 0x100 : 0;
        int32_t r = r0 < 0 ? r0 + 0xA0 : r0;
        r = (r - corr) & 0xFF;
        c->cc_overflow = (uint32_t)(r0 & ~r);
        result = (uint32_t)r;
    }
    // Accumulates as in op_extended, so Z covers a whole string of digits.
    c->cc_nonzero |= result;
    c->cc_negative = result;
    if (MEM) {
        c->write8(a, (uint8_t)result);
        c->cycles_left -= 18;
    } else {
        write_dreg<1>(c, rx, result);
        c->cycles_left -= 6;
    }
}

// The table --------------------------------------------------------------------------------------
template <int SIZE, int OP> struct AluRows {
#define R(m) &op_to_reg<SIZE, m, OP>
#define E(m) &op_to_ea<SIZE, m, OP>
#define A(m) &op_address<SIZE, m, OP>
    // Handlers are instantiated for all the addressing kinds, even those an instruction lacks; the
    // mask given to fm68k_fill_ea decides which ones enter the table.
    static constexpr Fm68kHandler to_reg[EA_KINDS] = FM68K_EA_ROW(R);
    static constexpr Fm68kHandler to_ea[EA_KINDS] = FM68K_EA_ROW(E);
    static constexpr Fm68kHandler address[EA_KINDS] = FM68K_EA_ROW(A);
#undef R
#undef E
#undef A
};

template <bool SIGNED> struct MulDivRows {
#define M(m) &op_mul<m, SIGNED>
#define D(m) &op_div<m, SIGNED>
    static constexpr Fm68kHandler mul[EA_KINDS] = FM68K_EA_ROW(M);
    static constexpr Fm68kHandler div[EA_KINDS] = FM68K_EA_ROW(D);
#undef M
#undef D
};

// Sizes byte, word, long at opmodes 0-2 (ea,Dn) and 4-6 (Dn,ea), for every Dn.
template <int OP>
static void fill_sizes(Fm68kHandler *t, uint32_t line, unsigned to_reg_byte, unsigned to_reg, unsigned to_ea)
{
    const Fm68kHandler *reg_rows[3] = {AluRows<1, OP>::to_reg, AluRows<2, OP>::to_reg, AluRows<4, OP>::to_reg};
    const Fm68kHandler *ea_rows[3] = {AluRows<1, OP>::to_ea, AluRows<2, OP>::to_ea, AluRows<4, OP>::to_ea};
    for (uint32_t r = 0; r < 8; r++) {
        for (uint32_t z = 0; z < 3; z++) {
            if (to_reg) fm68k_fill_ea(t, line | r << 9 | z << 6, z == 0 ? to_reg_byte : to_reg, reg_rows[z]);
            if (to_ea) fm68k_fill_ea(t, line | r << 9 | (z + 4) << 6, to_ea, ea_rows[z]);
        }
    }
}

// Takes opmodes 3 (word) and 7 (long), the two that fill_sizes leaves free.
template <int OP> static void fill_address(Fm68kHandler *t, uint32_t line)
{
    for (uint32_t r = 0; r < 8; r++) {
        fm68k_fill_ea(t, line | r << 9 | 3 << 6, EAS_ALL, AluRows<2, OP>::address);
        fm68k_fill_ea(t, line | r << 9 | 7 << 6, EAS_ALL, AluRows<4, OP>::address);
    }
}

// Uses the register-direct and An modes of opmodes 4-6, which the memory-only masks of ADD and SUB
// leave free. Bit 3 selects the memory form: SUBX.W -(A1),-(A2) lands at 0x9549.
template <bool SUB> static void fill_extended(Fm68kHandler *t, uint32_t line)
{
    static const Fm68kHandler reg[3] = {op_extended<1, SUB, false>, op_extended<2, SUB, false>,
                                        op_extended<4, SUB, false>};
    static const Fm68kHandler mem[3] = {op_extended<1, SUB, true>, op_extended<2, SUB, true>,
                                        op_extended<4, SUB, true>};
    for (uint32_t x = 0; x < 8; x++)
        for (uint32_t z = 0; z < 3; z++)
            for (uint32_t y = 0; y < 8; y++) {
                t[line | x << 9 | (z + 4) << 6 | y] = reg[z];
                t[line | x << 9 | (z + 4) << 6 | 8 | y] = mem[z];
            }
}

// The table is indexed by the whole 16-bit opcode, so it needs an entry for each possible word.
// Slots not named here keep what they held.
void fm68k_fill_alu(Fm68kHandler *t)
{
    // Line 8: OR, DIVU, DIVS, SBCD.
    fill_sizes<AL_OR>(t, 0x8000, EAS_DATA, EAS_DATA, EAS_MEMALT);
    // Line 9 and D: SUB, SUBA, SUBX; ADD, ADDA, ADDX.
    fill_sizes<AL_SUB>(t, 0x9000, EAS_DATA, EAS_ALL, EAS_MEMALT);
    fill_sizes<AL_ADD>(t, 0xD000, EAS_DATA, EAS_ALL, EAS_MEMALT);
    fill_address<AL_SUB>(t, 0x9000);
    fill_address<AL_ADD>(t, 0xD000);
    fill_extended<true>(t, 0x9000);
    fill_extended<false>(t, 0xD000);
    // Line B: CMP, CMPA, CMPM, EOR.
    fill_sizes<AL_CMP>(t, 0xB000, EAS_DATA, EAS_ALL, 0);
    fill_address<AL_CMP>(t, 0xB000);
    // EOR shares line B with CMP: CMP owns opmodes 0-2 and EOR opmodes 4-6. The mask leaves out
    // An, whose slots go to CMPM below.
    fill_sizes<AL_EOR>(t, 0xB000, 0, 0, EAS_DATAALT);
    static const Fm68kHandler cmpm[3] = {op_cmpm<1>, op_cmpm<2>, op_cmpm<4>};
    // Line C: AND, MULU, MULS, ABCD, EXG.
    fill_sizes<AL_AND>(t, 0xC000, EAS_DATA, EAS_DATA, EAS_MEMALT);
    for (uint32_t x = 0; x < 8; x++) {
        for (uint32_t y = 0; y < 8; y++) {
            for (uint32_t z = 0; z < 3; z++) t[0xB108 | x << 9 | z << 6 | y] = cmpm[z];
            t[0x8100 | x << 9 | y] = op_bcd<true, false>;
            t[0x8108 | x << 9 | y] = op_bcd<true, true>;
            t[0xC100 | x << 9 | y] = op_bcd<false, false>;
            t[0xC108 | x << 9 | y] = op_bcd<false, true>;
            t[0xC140 | x << 9 | y] = op_exg<0>;
            t[0xC148 | x << 9 | y] = op_exg<1>;
            t[0xC188 | x << 9 | y] = op_exg<2>;
        }
        fm68k_fill_ea(t, 0x80C0 | x << 9, EAS_DATA, MulDivRows<false>::div);
        fm68k_fill_ea(t, 0x81C0 | x << 9, EAS_DATA, MulDivRows<true>::div);
        fm68k_fill_ea(t, 0xC0C0 | x << 9, EAS_DATA, MulDivRows<false>::mul);
        fm68k_fill_ea(t, 0xC1C0 | x << 9, EAS_DATA, MulDivRows<true>::mul);
    }
}
