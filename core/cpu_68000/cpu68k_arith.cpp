// 68000 ADD SUB CMP NEG NEGX ADDX SUBX TST TAS CHK.
#include "cpu68k_internal.h"

namespace CPU68K_BUILD {

namespace {

// The operation is a template argument, so each handler is built for one of these. OP_CMP takes
// the subtract path in alu, and the handlers test for it to skip the write back.
enum { OP_ADD, OP_SUB, OP_CMP };

// Shift that brings the sign bit of a SIZE result to bit 7 (and its carry to bit 8).
template <int SIZE> constexpr int sign_shift() { return SIZE == 1 ? 0 : SIZE == 2 ? 8 : 24; }

// dst + src + x with every flag but X; the masked result.
template <int SIZE> inline uint32_t alu_add(uint32_t dst, uint32_t src, uint32_t x)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t m = cpu68k_size_mask(SIZE);
    src &= m;
    dst &= m;
    // The sum stays unmasked until the return, because for bytes and words the carry sits just
    // above the operand: 0xFF + 0x01 gives 0x100, already at bit 8. A word sum has it at bit 16
    // and needs the shift by 8.
    uint32_t r = dst + src + x;
    // A 32-bit sum loses its carry, so it is rebuilt from bit 31 of the operands and the result,
    // and the shift by 23 brings it to bit 8. 0xFFFFFFFF + 1 gives r = 0, and ~r & (src | dst) has
    // bit 31 set, so C is set.
    if (SIZE == 4) c->flag_c = ((src & dst) | (~r & (src | dst))) >> 23;
    else c->flag_c = r >> sign_shift<SIZE>();
    // Overflow means both operands differ in sign from the result. For bytes, 0x7F + 0x01 = 0x80
    // gives 0x81 & 0xFF, with bit 7 set. Only bit 7 counts; the bits around it are leftovers.
    c->flag_v = ((src ^ r) & (dst ^ r)) >> sign_shift<SIZE>();
    c->flag_n = r >> sign_shift<SIZE>();
    return r & m;
}

// dst - src - x with every flag but X; the masked result.
template <int SIZE> inline uint32_t alu_sub(uint32_t dst, uint32_t src, uint32_t x)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t m = cpu68k_size_mask(SIZE);
    src &= m;
    dst &= m;
    // A borrow wraps through all 32 bits, so for bytes and words it shows just above the operand:
    // 0 - 1 is 0xFFFFFFFF, and bit 8 reads as the borrow.
    uint32_t r = dst - src - x;
    // At 32 bits no bit is left above the operand, so the borrow is rebuilt from bit 31: it is set
    // where src and r both have it, or where dst lacks it and either of them has it.
    if (SIZE == 4) c->flag_c = ((src & r) | (~dst & (src | r))) >> 23;
    else c->flag_c = r >> sign_shift<SIZE>();
    // Overflow needs operands of different sign and a result whose sign is not dst's: for bytes,
    // 0x80 - 0x01 = 0x7F gives 0x81 & 0xFF, with bit 7 set.
    c->flag_v = ((src ^ dst) & (r ^ dst)) >> sign_shift<SIZE>();
    c->flag_n = r >> sign_shift<SIZE>();
    return r & m;
}

// ADD and SUB set X with C and Z from the result; CMP leaves X alone.
template <int OP, int SIZE> inline uint32_t alu(uint32_t dst, uint32_t src)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t r;
    if (OP == OP_ADD) {
        r = alu_add<SIZE>(dst, src, 0);
        c->flag_x = c->flag_c;
    } else {
        r = alu_sub<SIZE>(dst, src, 0);
        if (OP == OP_SUB) c->flag_x = c->flag_c;
    }
    // Z is stored as the masked result, so a byte sum of 0x100 counts as zero. The two helpers
    // leave Z to their caller because alu_x has to accumulate it instead of replacing it.
    c->flag_not_z = r;
    return r;
}

// flag_x is copied from the unmasked C value and may carry other bits, so X is cut down to 0 or 1
// before it enters a sum.
inline uint32_t x_bit() { return (cpu68k_self()->flag_x >> 8) & 1; }
inline uint32_t reg_x() { return (cpu68k_self()->ir >> 9) & 7; }
inline uint32_t reg_y() { return cpu68k_self()->ir & 7; }

// ADD, SUB, CMP <ea>,Dn
template <int OP, int SIZE, int MODE> void op_ea_dn()
{
    Cpu68kState *c = cpu68k_self();
    uint32_t src = cpu68k_read_ea<MODE, SIZE>(reg_y());
    // The destination register is read after the source operand, so changes the source's
    // addressing mode makes are already in place.
    uint32_t rx = reg_x();
    uint32_t r = alu<OP, SIZE>(c->d[rx], src);
    if (OP != OP_CMP) cpu68k_set_dn<SIZE>(rx, r);
}

// ADD, SUB Dn,<ea>: read, flags, write back.
template <int OP, int SIZE, int MODE> void op_dn_ea()
{
    Cpu68kState *c = cpu68k_self();
    // The address is worked out once and used for both the read and the write. Postincrement and
    // predecrement step An, so a second call would move it again and write elsewhere.
    uint32_t address = cpu68k_ea<MODE, SIZE>(reg_y());
    uint32_t dst = cpu68k_read_sz<SIZE>(address);
    uint32_t r = alu<OP, SIZE>(dst, c->d[reg_x()]);
    cpu68k_write_sz<SIZE>(address, r);
}

// ADDA, SUBA, CMPA <ea>,An: a word source is sign-extended; all 32 bits of An.
template <int OP, int SIZE, int MODE> void op_ea_an()
{
    Cpu68kState *c = cpu68k_self();
    // A word of 0xFFFF becomes 0xFFFFFFFF, so ADDA.W then lowers An by 1. An is read only after
    // this, so with (A0)+ as source and A0 as destination the sum starts from the stepped A0.
    uint32_t src = cpu68k_sext(cpu68k_read_ea<MODE, SIZE>(reg_y()), SIZE);
    uint32_t rx = reg_x();
    // ADDA and SUBA leave the flags alone. CMPA goes through alu at size 4 even for a word source,
    // since the whole of An is compared, and drops the result.
    if (OP == OP_ADD) c->a[rx] += src;
    else if (OP == OP_SUB) c->a[rx] -= src;
    else alu<OP_CMP, 4>(c->a[rx], src);
}

// ADDI, SUBI, CMPI #imm,<ea>: the immediate comes before the destination's words.
template <int OP, int SIZE, int MODE> void op_imm_ea()
{
    Cpu68kState *c = cpu68k_self();
    uint32_t src = cpu68k_fetch_imm<SIZE>();
    uint32_t ry = reg_y();
    // A data register has no address, so this form is handled apart from the memory path below.
    if (MODE == CPU68K_EA_DN) {
        uint32_t r = alu<OP, SIZE>(c->d[ry], src);
        if (OP != OP_CMP) cpu68k_set_dn<SIZE>(ry, r);
        return;
    }
    uint32_t address = cpu68k_ea<MODE, SIZE>(ry);
    uint32_t dst = cpu68k_read_sz<SIZE>(address);
    uint32_t r = alu<OP, SIZE>(dst, src);
    if (OP != OP_CMP) cpu68k_write_sz<SIZE>(address, r);
}

// ADDQ, SUBQ #1-8,<ea>; to An on all 32 bits without flags.
template <int OP, int SIZE, int MODE> void op_quick()
{
    Cpu68kState *c = cpu68k_self();
    // The count field holds 1 to 7 as they are and 0 for 8: field 0 gives (0 - 1) & 7 = 7, then 8,
    // while field 3 gives 2, then 3. The mask also drops the opcode bits above the field.
    uint32_t q = ((c->ir >> 9) - 1) & 7;
    q += 1;
    uint32_t ry = reg_y();
    if (MODE == CPU68K_EA_DN) {
        cpu68k_set_dn<SIZE>(ry, alu<OP, SIZE>(c->d[ry], q));
        // A polling loop that counts in a data register is not idle.
        if (OP == OP_ADD) c->poll.detected = 0;
    } else if (MODE == CPU68K_EA_AN) {
        if (OP == OP_ADD) c->a[ry] += q;
        else c->a[ry] -= q;
    } else {
        uint32_t address = cpu68k_ea<MODE, SIZE>(ry);
        uint32_t dst = cpu68k_read_sz<SIZE>(address);
        cpu68k_write_sz<SIZE>(address, alu<OP, SIZE>(dst, q));
    }
}

// ADDX, SUBX: X in, Z only ever cleared.
template <int OP, int SIZE> inline uint32_t alu_x(uint32_t dst, uint32_t src)
{
    Cpu68kState *c = cpu68k_self();
    // X is consumed here, before the next line replaces it with the new carry or borrow.
    uint32_t r = OP == OP_ADD ? alu_add<SIZE>(dst, src, x_bit()) : alu_sub<SIZE>(dst, src, x_bit());
    c->flag_x = c->flag_c;
    // Z ends up describing a whole multi-word number: if the low part gives 1 and the high part 0,
    // flag_not_z stays nonzero and Z stays clear. A program sets Z before the first step of such a
    // chain.
    c->flag_not_z |= r;
    return r;
}

// Through X, a 64-bit add is an ADD.L of the low halves followed by an ADDX.L of the high halves.
template <int OP, int SIZE> void op_x_reg()
{
    Cpu68kState *c = cpu68k_self();
    uint32_t rx = reg_x();
    cpu68k_set_dn<SIZE>(rx, alu_x<OP, SIZE>(c->d[rx], c->d[reg_y()]));
}

// Both pointers step down before use, so a long number in big-endian memory is worked from its
// least significant end. The source is stepped and read first: with the same register in both
// fields, the destination is the item just below the source.
template <int OP, int SIZE> void op_x_mem()
{
    uint32_t src = cpu68k_read_sz<SIZE>(cpu68k_ea<CPU68K_EA_PD, SIZE>(reg_y()));
    uint32_t address = cpu68k_ea<CPU68K_EA_PD, SIZE>(reg_x());
    uint32_t dst = cpu68k_read_sz<SIZE>(address);
    cpu68k_write_sz<SIZE>(address, alu_x<OP, SIZE>(dst, src));
}

// CMPM (Ay)+,(Ax)+
template <int SIZE> void op_cmpm()
{
    // The source goes first, so with the same register in both fields two neighbouring items are
    // compared and An moves past both.
    uint32_t src = cpu68k_read_sz<SIZE>(cpu68k_ea<CPU68K_EA_PI, SIZE>(reg_y()));
    uint32_t dst = cpu68k_read_sz<SIZE>(cpu68k_ea<CPU68K_EA_PI, SIZE>(reg_x()));
    alu<OP_CMP, SIZE>(dst, src);
}

// NEG (X_IN 0) and NEGX (X_IN 1).
template <int X_IN, int SIZE, int MODE> void op_neg()
{
    Cpu68kState *c = cpu68k_self();
    uint32_t ry = reg_y();
    uint32_t address = 0;
    uint32_t v;
    if (MODE == CPU68K_EA_DN) {
        v = c->d[ry];
    } else {
        address = cpu68k_ea<MODE, SIZE>(ry);
        v = cpu68k_read_sz<SIZE>(address);
    }
    uint32_t r;
    // Both forms compute 0 - v. NEG.B of 0x01 gives 0xFF with C and X set; NEG.B of 0x80 gives
    // 0x80 again with V set. The NEGX path also subtracts X and can clear Z but not set it.
    if (X_IN) {
        r = alu_x<OP_SUB, SIZE>(0, v);
    } else {
        r = alu<OP_SUB, SIZE>(0, v);
    }
    if (MODE == CPU68K_EA_DN) cpu68k_set_dn<SIZE>(ry, r);
    else cpu68k_write_sz<SIZE>(address, r);
}

template <int SIZE, int MODE> void op_tst() { cpu68k_flags_nz_clear_vc<SIZE>(cpu68k_read_ea<MODE, SIZE>(reg_y())); }

// TAS: the main console's bus never completes the write cycle of the
// read-modify-write, so only the sub CPU stores the byte back.
template <int MODE> void op_tas()
{
    Cpu68kState *c = cpu68k_self();
    uint32_t ry = reg_y();
    if (MODE == CPU68K_EA_DN) {
        uint32_t v = c->d[ry];
        // The flags come from the value before bit 7 is set: a register byte of 0 gives Z and then
        // becomes 0x80. This is how a program learns whether the flag was already taken.
        cpu68k_flags_nz_clear_vc<1>(v);
        c->d[ry] = v | 0x80;
        return;
    }
    uint32_t address = cpu68k_ea<MODE, 1>(ry);
    uint32_t v = cpu68k_read8(address);
    cpu68k_flags_nz_clear_vc<1>(v);
    if (cpu68k_is_sub(c)) cpu68k_write8(address, v | 0x80);
}

// CHK <ea>,Dn: the table holds only the operand time.
template <int MODE> void op_chk()
{
    Cpu68kState *c = cpu68k_self();
    // Bound and value are both signed words, so 0xFFFF in the register is -1 and traps, and the
    // register's upper half plays no part.
    int32_t bound = (int16_t)cpu68k_read_ea<MODE, 2>(reg_y());
    int32_t value = (int16_t)c->d[reg_x()];
    // An aborted sub instruction runs again from its start; the dummy bound its
    // read returned must not enter the trap (the resume restores no SR and no stack).
    if (c->stopped & CPU68K_ABORTED) return;
    c->flag_v = 0;
    c->flag_c = 0;
    c->flag_not_z = (uint32_t)value & 0xFFFF;
    // N is set for a value below zero and cleared for one above the bound; in range it keeps its
    // old state. It has to be settled before cpu68k_exception, since the exception stacks the
    // status register.
    if (value < 0) {
        c->flag_n = 0x80;
        cpu68k_add_cycles(cpu68k_clocks(2));
        cpu68k_exception(6);
    } else if (value > bound) {
        c->flag_n = 0;
        cpu68k_exception(6);
    } else {
        // No trap is taken when 0 <= value <= bound, so this path adds the instruction's own 10
        // clocks to the operand time.
        cpu68k_add_cycles(cpu68k_clocks(10));
    }
}

#define BY_MODE(F, ...)                                                                                    \
    {                                                                                                      \
        F<__VA_ARGS__, 0>, F<__VA_ARGS__, 1>, F<__VA_ARGS__, 2>, F<__VA_ARGS__, 3>, F<__VA_ARGS__, 4>,     \
            F<__VA_ARGS__, 5>, F<__VA_ARGS__, 6>, F<__VA_ARGS__, 7>, F<__VA_ARGS__, 8>, F<__VA_ARGS__, 9>, \
            F<__VA_ARGS__, 10>, F<__VA_ARGS__, 11>,                                                        \
    }

// Handler tables [size index 0 B, 1 W, 2 L][mode].
const Cpu68kHandler add_ea_dn[3][12] = {BY_MODE(op_ea_dn, OP_ADD, 1), BY_MODE(op_ea_dn, OP_ADD, 2),
                                        BY_MODE(op_ea_dn, OP_ADD, 4)};
const Cpu68kHandler sub_ea_dn[3][12] = {BY_MODE(op_ea_dn, OP_SUB, 1), BY_MODE(op_ea_dn, OP_SUB, 2),
                                        BY_MODE(op_ea_dn, OP_SUB, 4)};
const Cpu68kHandler cmp_ea_dn[3][12] = {BY_MODE(op_ea_dn, OP_CMP, 1), BY_MODE(op_ea_dn, OP_CMP, 2),
                                        BY_MODE(op_ea_dn, OP_CMP, 4)};
const Cpu68kHandler add_dn_ea[3][12] = {BY_MODE(op_dn_ea, OP_ADD, 1), BY_MODE(op_dn_ea, OP_ADD, 2),
                                        BY_MODE(op_dn_ea, OP_ADD, 4)};
const Cpu68kHandler sub_dn_ea[3][12] = {BY_MODE(op_dn_ea, OP_SUB, 1), BY_MODE(op_dn_ea, OP_SUB, 2),
                                        BY_MODE(op_dn_ea, OP_SUB, 4)};
// The address register forms have no byte size: row 0 is word and row 1 long, hence the si - 1
// index at installation.
const Cpu68kHandler adda[2][12] = {BY_MODE(op_ea_an, OP_ADD, 2), BY_MODE(op_ea_an, OP_ADD, 4)};
const Cpu68kHandler suba[2][12] = {BY_MODE(op_ea_an, OP_SUB, 2), BY_MODE(op_ea_an, OP_SUB, 4)};
const Cpu68kHandler cmpa[2][12] = {BY_MODE(op_ea_an, OP_CMP, 2), BY_MODE(op_ea_an, OP_CMP, 4)};
const Cpu68kHandler addi[3][12] = {BY_MODE(op_imm_ea, OP_ADD, 1), BY_MODE(op_imm_ea, OP_ADD, 2),
                                   BY_MODE(op_imm_ea, OP_ADD, 4)};
const Cpu68kHandler subi[3][12] = {BY_MODE(op_imm_ea, OP_SUB, 1), BY_MODE(op_imm_ea, OP_SUB, 2),
                                   BY_MODE(op_imm_ea, OP_SUB, 4)};
const Cpu68kHandler cmpi[3][12] = {BY_MODE(op_imm_ea, OP_CMP, 1), BY_MODE(op_imm_ea, OP_CMP, 2),
                                   BY_MODE(op_imm_ea, OP_CMP, 4)};
const Cpu68kHandler addq[3][12] = {BY_MODE(op_quick, OP_ADD, 1), BY_MODE(op_quick, OP_ADD, 2),
                                   BY_MODE(op_quick, OP_ADD, 4)};
const Cpu68kHandler subq[3][12] = {BY_MODE(op_quick, OP_SUB, 1), BY_MODE(op_quick, OP_SUB, 2),
                                   BY_MODE(op_quick, OP_SUB, 4)};
const Cpu68kHandler neg[3][12] = {BY_MODE(op_neg, 0, 1), BY_MODE(op_neg, 0, 2), BY_MODE(op_neg, 0, 4)};
const Cpu68kHandler negx[3][12] = {BY_MODE(op_neg, 1, 1), BY_MODE(op_neg, 1, 2), BY_MODE(op_neg, 1, 4)};
const Cpu68kHandler tst[3][12] = {BY_MODE(op_tst, 1), BY_MODE(op_tst, 2), BY_MODE(op_tst, 4)};

template <int MODE> void op_tas_m() { op_tas<MODE>(); }
template <int MODE> void op_chk_m() { op_chk<MODE>(); }
// BY_MODE needs an argument in front of the mode, so templates that take the mode alone use this
// macro.
#define BY_MODE1(F)                                                              \
    {                                                                            \
        F<0>, F<1>, F<2>, F<3>, F<4>, F<5>, F<6>, F<7>, F<8>, F<9>, F<10>, F<11> \
    }
const Cpu68kHandler tas[12] = BY_MODE1(op_tas_m);
const Cpu68kHandler chk[12] = BY_MODE1(op_chk_m);

const Cpu68kHandler addx_reg[3] = {op_x_reg<OP_ADD, 1>, op_x_reg<OP_ADD, 2>, op_x_reg<OP_ADD, 4>};
const Cpu68kHandler addx_mem[3] = {op_x_mem<OP_ADD, 1>, op_x_mem<OP_ADD, 2>, op_x_mem<OP_ADD, 4>};
const Cpu68kHandler subx_reg[3] = {op_x_reg<OP_SUB, 1>, op_x_reg<OP_SUB, 2>, op_x_reg<OP_SUB, 4>};
const Cpu68kHandler subx_mem[3] = {op_x_mem<OP_SUB, 1>, op_x_mem<OP_SUB, 2>, op_x_mem<OP_SUB, 4>};
const Cpu68kHandler cmpm[3] = {op_cmpm<1>, op_cmpm<2>, op_cmpm<4>};

// Bytes by size index. The same index, shifted left by 6, is the size field of the opcodes.
const int sizes[3] = {1, 2, 4};

// Relies on the mode constants being in order: the range leaves out both register modes as well as
// the PC-relative and immediate ones.
inline bool is_mem_alterable(int mode) { return mode >= CPU68K_EA_AI && mode <= CPU68K_EA_AL; }
inline bool is_data_alterable(int mode) { return mode == CPU68K_EA_DN || is_mem_alterable(mode); }

inline uint32_t ea_time(int mode, int size) { return cpu68k_ea_time(mode, size); }

// Long register-to-register forms take 2 clocks more than the memory-source ones.
inline uint32_t long_src_extra(int mode)
{
    // An immediate counts as a register source here, as it needs no operand read beyond the
    // instruction stream.
    return (mode == CPU68K_EA_DN || mode == CPU68K_EA_AN || mode == CPU68K_EA_IMM) ? 2 : 0;
}

}  // namespace

// Registers each valid opcode pattern with its handler and its time in clocks. Invalid forms are
// kept out by the mode and size tests, not by the handlers, which do not check.
void cpu68k_install_arith(void)
{
    for (int si = 0; si < 3; si++) {
        const int size = sizes[si];
        const uint32_t sz = (uint32_t)si << 6;
        for (int mode = 0; mode < CPU68K_EA_COUNT; mode++) {
            const uint32_t ea = ea_time(mode, size);
            // An can be a source for words and longs, not for bytes.
            const bool an_ok = mode != CPU68K_EA_AN || size != 1;
            for (uint32_t r = 0; r < 8; r++) {
                const uint32_t rx = r << 9;
                if (an_ok) {
                    // <ea>,Dn: opmodes 000-010
                    uint32_t t = size == 4 ? 6 + ea + long_src_extra(mode) : 4 + ea;
                    cpu68k_set_op_ea(0xD000 | rx | sz, mode, add_ea_dn[si][mode], t);
                    cpu68k_set_op_ea(0x9000 | rx | sz, mode, sub_ea_dn[si][mode], t);
                    // CMP.L leaves out the extra 2 clocks: with the same register source it takes
                    // 2 fewer than ADD.L, having no result to store.
                    cpu68k_set_op_ea(0xB000 | rx | sz, mode, cmp_ea_dn[si][mode], size == 4 ? 6 + ea : 4 + ea);
                }
                // Only memory destinations: with a register mode, the patterns 0xD100 and 0x9100
                // encode ADDX and SUBX, installed further down.
                if (is_mem_alterable(mode)) {
                    uint32_t t = size == 4 ? 12 + ea : 8 + ea;
                    cpu68k_set_op_ea(0xD100 | rx | sz, mode, add_dn_ea[si][mode], t);
                    cpu68k_set_op_ea(0x9100 | rx | sz, mode, sub_dn_ea[si][mode], t);
                }
                if (size != 1) {
                    // ADDA, SUBA, CMPA: opmode 011 word, 111 long
                    const uint32_t om = size == 2 ? 0x00C0 : 0x01C0;
                    // The word form is slower than the long form from memory, 8 against 6 plus
                    // operand time. CMPA takes 6 for both sizes.
                    uint32_t t = size == 2 ? 8 + ea : 6 + ea + long_src_extra(mode);
                    cpu68k_set_op_ea(0xD000 | rx | om, mode, adda[si - 1][mode], t);
                    cpu68k_set_op_ea(0x9000 | rx | om, mode, suba[si - 1][mode], t);
                    cpu68k_set_op_ea(0xB000 | rx | om, mode, cmpa[si - 1][mode], 6 + ea);
                }
                if (is_data_alterable(mode) || (mode == CPU68K_EA_AN && size != 1)) {
                    // ADDQ, SUBQ
                    uint32_t t;
                    if (mode == CPU68K_EA_DN) t = size == 4 ? 8 : 4;
                    else if (mode == CPU68K_EA_AN) t = 8;
                    else t = size == 4 ? 12 + ea : 8 + ea;
                    // Here bits 9 to 11 hold the count, not a register, so the eight passes of r
                    // cover the counts 1 to 8.
                    cpu68k_set_op_ea(0x5000 | rx | sz, mode, addq[si][mode], t);
                    cpu68k_set_op_ea(0x5100 | rx | sz, mode, subq[si][mode], t);
                }
            }
            // These stand outside the register loop because bits 9 to 11 are part of the opcode
            // itself.
            if (is_data_alterable(mode)) {
                uint32_t t = mode == CPU68K_EA_DN ? (size == 4 ? 16 : 8) : (size == 4 ? 20 + ea : 12 + ea);
                cpu68k_set_op_ea(0x0600 | sz, mode, addi[si][mode], t);
                cpu68k_set_op_ea(0x0400 | sz, mode, subi[si][mode], t);
                // CMPI stores nothing, so a long compare with memory takes 12 plus operand time
                // where ADDI takes 20.
                t = mode == CPU68K_EA_DN ? (size == 4 ? 14 : 8) : (size == 4 ? 12 + ea : 8 + ea);
                cpu68k_set_op_ea(0x0C00 | sz, mode, cmpi[si][mode], t);
                t = mode == CPU68K_EA_DN ? (size == 4 ? 6 : 4) : (size == 4 ? 12 + ea : 8 + ea);
                cpu68k_set_op_ea(0x4400 | sz, mode, neg[si][mode], t);
                cpu68k_set_op_ea(0x4000 | sz, mode, negx[si][mode], t);
                cpu68k_set_op_ea(0x4A00 | sz, mode, tst[si][mode], 4 + ea);
            }
        }
        // Bit 3 picks the memory form, and the low field is the source: SUBX.W D1,D2 is 0x9100 |
        // 0x0400 | 0x0040 | 1 = 0x9541.
        for (uint32_t rx = 0; rx < 8; rx++) {
            for (uint32_t ry = 0; ry < 8; ry++) {
                const uint32_t regs = (rx << 9) | ry | sz;
                cpu68k_set_op(0xD100 | regs, addx_reg[si], size == 4 ? 8 : 4);
                cpu68k_set_op(0x9100 | regs, subx_reg[si], size == 4 ? 8 : 4);
                cpu68k_set_op(0xD108 | regs, addx_mem[si], size == 4 ? 30 : 18);
                cpu68k_set_op(0x9108 | regs, subx_mem[si], size == 4 ? 30 : 18);
                cpu68k_set_op(0xB108 | regs, cmpm[si], size == 4 ? 20 : 12);
            }
        }
    }
    for (int mode = 0; mode < CPU68K_EA_COUNT; mode++) {
        // 0x4AC0 is the TST pattern with size bits 11, a value the size loop above does not reach,
        // so the two do not collide.
        if (is_data_alterable(mode))
            cpu68k_set_op_ea(0x4AC0, mode, tas[mode], mode == CPU68K_EA_DN ? 4 : 10 + ea_time(mode, 1));
        // CHK only reads its operand, so PC-relative and immediate sources are allowed and just An
        // is left out. op_chk adds the rest of the time once it knows the outcome.
        if (mode != CPU68K_EA_AN)
            for (uint32_t rx = 0; rx < 8; rx++) cpu68k_set_op_ea(0x4180 | (rx << 9), mode, chk[mode], ea_time(mode, 2));
    }
}

}  // namespace CPU68K_BUILD
