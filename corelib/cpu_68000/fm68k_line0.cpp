// Line 0: the immediate instructions, their CCR and SR forms, the bit instructions and
// MOVEP.
#include "fm68k_ops.h"

// Runs the immediate arithmetic and logic instructions, their CCR and SR forms, the single-bit
// instructions and MOVEP, and enters them in the opcode table. The handlers fetch extension words
// in instruction order, with an immediate or bit number ahead of the words of the destination
// address. Memory destinations are then addressed once, read, changed and written back, except by
// compares and bit tests, which write nothing. fm68k_fill_line0 fits the special forms into slots
// that the addressing masks leave free.
enum { IM_OR, IM_AND, IM_SUB, IM_ADD, IM_EOR, IM_CMP };

// Follows the same contract as alu: operands arrive cut to SIZE, the result goes back unmasked,
// and a compare keeps X.
template <int SIZE, int OP> static uint32_t immediate_op(Fm68kContext *c, uint32_t s, uint32_t d)
{
    uint32_t r = 0;
    switch (OP) {
    case IM_OR: r = d | s; break;
    case IM_AND: r = d & s; break;
    case IM_EOR: r = d ^ s; break;
    case IM_ADD:
        r = d + s;
        flags_addsub<SIZE, false>(c, s, d, r);
        return r;
    case IM_SUB:
        r = d - s;
        flags_addsub<SIZE, true>(c, s, d, r);
        return r;
    case IM_CMP:
        r = d - s;
        flags_addsub<SIZE, true, false>(c, s, d, r);
        return r;
    }
    flags_logic<SIZE>(c, r);
    return r;
}

template <int SIZE, int M, int OP> static void op_immediate(Fm68kContext *c)
{
    // Must come before ea_address: the immediate precedes the destination's extension words, so
    // the other order would take one for the other.
    uint32_t s = ea_read<EA_IMM, SIZE>(c, 0);
    int reg = (int)(c->cur_opcode & 7);
    if (M == EA_DN) {
        uint32_t r = immediate_op<SIZE, OP>(c, s, c->regs[reg] & fm68k_mask<SIZE>());
        if (OP != IM_CMP) write_dreg<SIZE>(c, reg, r);
        c->cycles_left -= OP == IM_CMP ? (SIZE == 4 ? 14 : 8) : (SIZE == 4 ? 16 : 8);
        return;
    }
    uint32_t a = ea_address<M, SIZE>(c, reg);
    uint32_t r = immediate_op<SIZE, OP>(c, s, mem_read<SIZE>(c, a));
    if (OP != IM_CMP) mem_write<SIZE>(c, a, r & fm68k_mask<SIZE>());
    int base = OP == IM_CMP ? (SIZE == 4 ? 12 : 8) : (SIZE == 4 ? 20 : 12);
    c->cycles_left -= base + fm68k_ea_time(M, SIZE);
}

template <int OP> static void op_to_ccr(Fm68kContext *c)
{
    uint32_t imm = fetch_word(c);
    uint32_t ccr = build_sr(c) & FM68K_CCR_BITS;
    // OR and EOR cut the operand to the five flag bits. AND needs no cut, as ccr holds no higher
    // bits that could survive.
    ccr = OP == IM_OR ? ccr | (imm & 0x1F) : OP == IM_AND ? ccr & imm : ccr ^ (imm & 0x1F);
    split_ccr(c, ccr);
    c->cycles_left -= 20;
}

template <int OP> static void op_to_sr(Fm68kContext *c)
{
    // Tested before the immediate is fetched, so the violation is raised with the pc still just
    // after the opcode and SR unchanged.
    if (!c->sr_super) {
        fm68k_privilege_violation(c);
        return;
    }
    // Keeps OR and EOR from setting bits outside FM68K_SR_BITS.
    uint32_t imm = fetch_word(c) & FM68K_SR_BITS;
    uint32_t sr = build_sr(c);
    sr = OP == IM_OR ? sr | imm : OP == IM_AND ? sr & imm : sr ^ imm;
    split_sr(c, sr);
    fm68k_sr_loaded(c, 20);
}

// Bit instructions ----------------------------------------------------------------------------
enum { BIT_TST, BIT_CHG, BIT_CLR, BIT_SET };

// Z reports the bit as it was before the change: clearing bit 2 of 0x04 returns 0 but leaves
// cc_nonzero at 4, so Z is clear. No other flag is touched.
template <int KIND> static uint32_t bit_op(Fm68kContext *c, uint32_t v, uint32_t mask)
{
    c->cc_nonzero = v & mask;
    switch (KIND) {
    case BIT_CHG: return v ^ mask;
    case BIT_CLR: return v & ~mask;
    case BIT_SET: return v | mask;
    default: return v;
    }
}

// STATIC: the bit number in an extension word, else in Dn of bits 9-11.
template <int M, int KIND, bool STATIC> static void op_bit(Fm68kContext *c)
{
    uint32_t number = STATIC ? fetch_word(c) & 0xFF : c->regs[(c->cur_opcode >> 9) & 7];
    int reg = (int)(c->cur_opcode & 7);
    int fixed = STATIC ? 4 : 0;  // the static forms' extension word
    if (M == EA_DN) {
        // The number wraps at 32 for a register and at 8 for memory: 12 means bit 12 of Dn but bit
        // 4 of a byte.
        number &= 31;
        uint32_t r = bit_op<KIND>(c, c->regs[reg], 1u << number);
        if (KIND != BIT_TST) c->regs[reg] = r;
        int cost = KIND == BIT_TST ? 6 : KIND == BIT_CLR ? 8 : 6;
        // Changing a bit in the upper half takes 2 cycles more: BCLR #20,D0 costs 8 + 2 + 4 = 14.
        if (KIND != BIT_TST && number >= 16) cost += 2;
        c->cycles_left -= cost + fixed;
        return;
    }
    uint32_t mask = 1u << (number & 7);
    // Entered in the table only for BTST Dn,#imm; the result is dropped and only Z remains.
    if (M == EA_IMM) {
        bit_op<KIND>(c, fetch_word(c) & 0xFF, mask);
        c->cycles_left -= 10;
        return;
    }
    uint32_t a = ea_address<M, 1>(c, reg);
    uint32_t r = bit_op<KIND>(c, c->read8(a), mask);
    if (KIND != BIT_TST) c->write8(a, (uint8_t)r);
    c->cycles_left -= (KIND == BIT_TST ? 4 : 8) + fixed + fm68k_ea_time(M, 1);
}

// MOVEP: bits 7-6 0 word in, 1 long in, 2 word out, 3 long out.
template <int FORM> static void op_movep(Fm68kContext *c)
{
    uint32_t a = c->regs[8 + (c->cur_opcode & 7)] + (uint32_t)(int32_t)(int16_t)fetch_word(c);
    uint32_t *d = &c->regs[(c->cur_opcode >> 9) & 7];
    int bytes = FORM & 1 ? 4 : 2;
    if (FORM < 2) {
        uint32_t v = 0;
        // Bytes lie at every second address, the highest first: a long at 0x1000 uses 0x1000,
        // 0x1002, 0x1004 and 0x1006. The word form keeps the upper half of Dn.
        for (int i = 0; i < bytes; i++) v = v << 8 | c->read8(a + 2 * (uint32_t)i);
        *d = bytes == 4 ? v : (*d & 0xFFFF0000u) | v;
    } else {
        // With Dn = 0x12345678 the word form writes 0x56, then 0x78 two bytes on.
        for (int i = 0; i < bytes; i++) c->write8(a + 2 * (uint32_t)i, (uint8_t)(*d >> (8 * (bytes - 1 - i))));
    }
    c->cycles_left -= bytes == 4 ? 24 : 16;
}

template <int SIZE, int OP> struct ImmediateRow {
#define H(m) &op_immediate<SIZE, m, OP>
    static constexpr Fm68kHandler row[EA_KINDS] = FM68K_EA_ROW(H);
#undef H
};

template <int KIND, bool STATIC> struct BitRow {
#define H(m) &op_bit<m, KIND, STATIC>
    static constexpr Fm68kHandler row[EA_KINDS] = FM68K_EA_ROW(H);
#undef H
};

// Bits 6-7 hold the size code, and code 3 is not filled here.
template <int OP> static void fill_immediate(Fm68kHandler *t, uint32_t base)
{
    fm68k_fill_ea(t, base, EAS_DATAALT, ImmediateRow<1, OP>::row);
    fm68k_fill_ea(t, base | 0x40, EAS_DATAALT, ImmediateRow<2, OP>::row);
    fm68k_fill_ea(t, base | 0x80, EAS_DATAALT, ImmediateRow<4, OP>::row);
}

template <int KIND> static void fill_bits(Fm68kHandler *t)
{
    // BTST only reads, so it also accepts operands that cannot be written. The static form drops
    // the immediate operand.
    unsigned kinds = KIND == BIT_TST ? EAS_DATA : EAS_DATAALT;
    for (uint32_t r = 0; r < 8; r++) fm68k_fill_ea(t, 0x0100 | r << 9 | KIND << 6, kinds, BitRow<KIND, false>::row);
    fm68k_fill_ea(t, 0x0800 | KIND << 6, kinds & ~(1u << EA_IMM), BitRow<KIND, true>::row);
}

void fm68k_fill_line0(Fm68kHandler *t)
{
    fill_immediate<IM_OR>(t, 0x0000);
    fill_immediate<IM_AND>(t, 0x0200);
    fill_immediate<IM_SUB>(t, 0x0400);
    fill_immediate<IM_ADD>(t, 0x0600);
    fill_immediate<IM_EOR>(t, 0x0A00);
    fill_immediate<IM_CMP>(t, 0x0C00);
    // These opcodes encode an immediate as destination, which EAS_DATAALT leaves out; the byte
    // size means CCR and the word size SR.
    t[0x003C] = op_to_ccr<IM_OR>;
    t[0x023C] = op_to_ccr<IM_AND>;
    t[0x0A3C] = op_to_ccr<IM_EOR>;
    t[0x007C] = op_to_sr<IM_OR>;
    t[0x027C] = op_to_sr<IM_AND>;
    t[0x0A7C] = op_to_sr<IM_EOR>;
    fill_bits<BIT_TST>(t);
    fill_bits<BIT_CHG>(t);
    fill_bits<BIT_CLR>(t);
    fill_bits<BIT_SET>(t);
    static const Fm68kHandler movep[4] = {op_movep<0>, op_movep<1>, op_movep<2>, op_movep<3>};
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t f = 0; f < 4; f++)
            for (uint32_t y = 0; y < 8; y++) t[0x0108 | r << 9 | f << 6 | y] = movep[f];
}
