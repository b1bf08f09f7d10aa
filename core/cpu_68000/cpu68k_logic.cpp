// 68000 AND OR EOR NOT, immediates to CCR and SR, bit operations.
#include "cpu68k_internal.h"

namespace CPU68K_BUILD {

namespace {

// Implements the 68000 logic and bit instructions as handler templates, one instance per
// operation, size and addressing mode. A handler takes its register numbers from the opcode word
// in ir, reads its operands, computes, sets flags and stores through the shared cpu68k_ helpers;
// logic_to_ea does this for both the register and the immediate source forms. The constant tables
// collect the instances, and cpu68k_install_logic walks modes, sizes and registers to enter them
// in the opcode table with their clock counts. The enum values double as row numbers of those
// tables, so their order must match.
enum { OP_AND, OP_OR, OP_EOR };
enum { BIT_TST, BIT_CHG, BIT_CLR, BIT_SET };

// Bits 11-9 of the opcode. 0xC650, AND.W (A0),D3, gives 3 here and 0 from reg_y().
inline uint32_t reg_x() { return (cpu68k_self()->ir >> 9) & 7; }
inline uint32_t reg_y() { return cpu68k_self()->ir & 7; }

// Works on all 32 bits whatever the operand size; the SIZE versions of the flag and store helpers
// do the narrowing.
template <int OP> inline uint32_t logic(uint32_t a, uint32_t b)
{
    return OP == OP_AND ? (a & b) : OP == OP_OR ? (a | b) : (a ^ b);
}

// AND, OR <ea>,Dn
template <int OP, int SIZE, int MODE> void op_ea_dn()
{
    Cpu68kState *c = cpu68k_self();
    uint32_t src = cpu68k_read_ea<MODE, SIZE>(reg_y());
    uint32_t rx = reg_x();
    uint32_t r = logic<OP>(c->d[rx], src);
    cpu68k_flags_nz_clear_vc<SIZE>(r);
    cpu68k_set_dn<SIZE>(rx, r);
}

// The operation of src on the destination <ea> (register ry), the result stored there.
template <int OP, int SIZE, int MODE> inline void logic_to_ea(uint32_t src, uint32_t ry)
{
    if (MODE == CPU68K_EA_DN) {
        uint32_t r = logic<OP>(cpu68k_self()->d[ry], src);
        cpu68k_flags_nz_clear_vc<SIZE>(r);
        cpu68k_set_dn<SIZE>(ry, r);
        return;
    }
    // The address is formed once and used for both the read and the write. A second cpu68k_ea call
    // would step (An)+ or -(An) again and consume further extension words.
    uint32_t address = cpu68k_ea<MODE, SIZE>(ry);
    uint32_t r = logic<OP>(cpu68k_read_sz<SIZE>(address), src);
    cpu68k_flags_nz_clear_vc<SIZE>(r);
    cpu68k_write_sz<SIZE>(address, r);
}

// AND, OR, EOR Dn,<ea> (EOR also to Dn).
template <int OP, int SIZE, int MODE> void op_dn_ea()
{
    uint32_t src = cpu68k_self()->d[reg_x()];
    logic_to_ea<OP, SIZE, MODE>(src, reg_y());
}

// ANDI, ORI, EORI #imm,<ea>: the immediate precedes the destination's words.
template <int OP, int SIZE, int MODE> void op_imm_ea()
{
    uint32_t src = cpu68k_fetch_imm<SIZE>();
    logic_to_ea<OP, SIZE, MODE>(src, reg_y());
}

template <int SIZE, int MODE> void op_not()
{
    Cpu68kState *c = cpu68k_self();
    uint32_t ry = reg_y();
    if (MODE == CPU68K_EA_DN) {
        // The complement covers the full register: 0x12345678 becomes 0xEDCBA987, of which NOT.B
        // uses only 0x87, a negative result.
        uint32_t r = ~c->d[ry];
        cpu68k_flags_nz_clear_vc<SIZE>(r);
        cpu68k_set_dn<SIZE>(ry, r);
        return;
    }
    uint32_t address = cpu68k_ea<MODE, SIZE>(ry);
    uint32_t r = ~cpu68k_read_sz<SIZE>(address);
    cpu68k_flags_nz_clear_vc<SIZE>(r);
    cpu68k_write_sz<SIZE>(address, r);
}

template <int OP> void op_to_ccr()
{
    uint32_t imm = cpu68k_fetch16();
    // The outer mask keeps OR and EOR from carrying immediate bits above the five condition codes
    // into the result. ORI #4 with the codes at 0x01 gives 0x05.
    cpu68k_set_ccr(logic<OP>(cpu68k_get_sr() & 0x1F, imm) & 0x1F);
}

// To SR: privileged; a user-mode attempt traps before the immediate is fetched.
template <int OP> void op_to_sr()
{
    if (!cpu68k_self()->flag_s) {
        cpu68k_exception_privilege();
        return;
    }
    uint32_t imm = cpu68k_fetch16();
    // The whole status word goes through cpu68k_set_sr, because the result may change the S bit
    // and the interrupt mask as well as the condition codes.
    cpu68k_set_sr(logic<OP>(cpu68k_get_sr(), imm) & 0xFFFF);
}

// Tests the old value, then returns the changed one. With v 0x28 and mask 0x08, flag_not_z becomes
// 8, and CHG and CLR return 0x20 while SET returns 0x28.
template <int OP> inline uint32_t bit_apply(uint32_t v, uint32_t mask)
{
    Cpu68kState *c = cpu68k_self();
    // Z is held inverted: nonzero means the tested bit was 1 and Z is clear. The other flags stay
    // as they were.
    c->flag_not_z = v & mask;
    if (OP == BIT_CHG) return v ^ mask;
    if (OP == BIT_CLR) return v & ~mask;
    if (OP == BIT_SET) return v | mask;
    return v;
}

// Bit operations; STATIC 1 takes the bit number from an immediate word fetched
// before the destination's extension words, 0 from Dn in bits 11-9.
template <int OP, int STATIC, int MODE> void op_bit()
{
    Cpu68kState *c = cpu68k_self();
    uint32_t bit = STATIC ? cpu68k_fetch16() : c->d[reg_x()];
    uint32_t ry = reg_y();
    if (MODE == CPU68K_EA_DN) {
        // The bit number wraps at 32 for a register but at 8 for memory: number 12 means bit 12 of
        // Dn, but bit 4 of a memory byte.
        bit &= 31;
        c->d[ry] = bit_apply<OP>(c->d[ry], 1u << bit);
        // Bits 16-31 take 2 clocks more than the count installed from reg_time, except for BTST.
        if (OP != BIT_TST && bit >= 16) cpu68k_add_cycles(cpu68k_clocks(2));
        return;
    }
    const uint32_t mask = 1u << (bit & 7);
    // BTST only reads, so it goes through cpu68k_read_ea, which also serves its PC-relative and
    // immediate operands, and makes no write.
    if (OP == BIT_TST) {
        bit_apply<OP>(cpu68k_read_ea<MODE, 1>(ry), mask);
        return;
    }
    uint32_t address = cpu68k_ea<MODE, 1>(ry);
    cpu68k_write8(address, bit_apply<OP>(cpu68k_read8(address), mask));
}

// Expands to the twelve instances of F in mode order, so that the position in a row equals the
// mode number. A change to the mode numbering has to be matched here and in the table dimensions.
#define BY_MODE(F, ...)                                                                                    \
    {                                                                                                      \
        F<__VA_ARGS__, 0>, F<__VA_ARGS__, 1>, F<__VA_ARGS__, 2>, F<__VA_ARGS__, 3>, F<__VA_ARGS__, 4>,     \
            F<__VA_ARGS__, 5>, F<__VA_ARGS__, 6>, F<__VA_ARGS__, 7>, F<__VA_ARGS__, 8>, F<__VA_ARGS__, 9>, \
            F<__VA_ARGS__, 10>, F<__VA_ARGS__, 11>,                                                        \
    }
// Rows follow the size index 0, 1, 2 for 1, 2 and 4 bytes, the same order as sizes[] in
// cpu68k_install_logic.
#define BY_SIZE(F, OP)                                          \
    {                                                           \
        BY_MODE(F, OP, 1), BY_MODE(F, OP, 2), BY_MODE(F, OP, 4) \
    }

// [operation AND, OR, EOR][size index][mode]
const Cpu68kHandler ea_dn[2][3][12] = {BY_SIZE(op_ea_dn, OP_AND), BY_SIZE(op_ea_dn, OP_OR)};
const Cpu68kHandler dn_ea[3][3][12] = {BY_SIZE(op_dn_ea, OP_AND), BY_SIZE(op_dn_ea, OP_OR), BY_SIZE(op_dn_ea, OP_EOR)};
const Cpu68kHandler imm_ea[3][3][12] = {BY_SIZE(op_imm_ea, OP_AND), BY_SIZE(op_imm_ea, OP_OR),
                                        BY_SIZE(op_imm_ea, OP_EOR)};
const Cpu68kHandler not_ea[3][12] = {BY_MODE(op_not, 1), BY_MODE(op_not, 2), BY_MODE(op_not, 4)};
// [operation][static][mode]
const Cpu68kHandler bit_ops[4][2][12] = {
    {BY_MODE(op_bit, BIT_TST, 0), BY_MODE(op_bit, BIT_TST, 1)},
    {BY_MODE(op_bit, BIT_CHG, 0), BY_MODE(op_bit, BIT_CHG, 1)},
    {BY_MODE(op_bit, BIT_CLR, 0), BY_MODE(op_bit, BIT_CLR, 1)},
    {BY_MODE(op_bit, BIT_SET, 0), BY_MODE(op_bit, BIT_SET, 1)},
};

// A range test, so it relies on the memory modes being numbered consecutively, with the
// PC-relative and immediate modes after CPU68K_EA_AL.
inline bool is_mem_alterable(int mode) { return mode >= CPU68K_EA_AI && mode <= CPU68K_EA_AL; }

}  // namespace

void cpu68k_install_logic(void)
{
    // Opcode high bits: AND 0xC000, OR 0x8000, EOR 0xB000 (Dn,<ea> forms | 0x0100);
    // ANDI 0x0200, ORI 0x0000, EORI 0x0A00.
    static const uint32_t reg_ops[3] = {0xC000, 0x8000, 0xB000};
    static const uint32_t imm_ops[3] = {0x0200, 0x0000, 0x0A00};
    static const int sizes[3] = {1, 2, 4};
    for (int si = 0; si < 3; si++) {
        const int size = sizes[si];
        // The size index is also the opcode's size field in bits 7-6.
        const uint32_t sz = (uint32_t)si << 6;
        for (int mode = 0; mode < CPU68K_EA_COUNT; mode++) {
            const uint32_t ea = cpu68k_ea_time(mode, size);
            for (uint32_t r = 0; r < 8; r++) {
                const uint32_t rx = r << 9;
                if (mode != CPU68K_EA_AN) {
                    // Long from Dn or #imm: 2 clocks more than from memory.
                    uint32_t t =
                        size == 4 ? 6 + ea + ((mode == CPU68K_EA_DN || mode == CPU68K_EA_IMM) ? 2 : 0) : 4 + ea;
                    // Stops before EOR: 0xB000 without 0x0100 is the encoding of CMP.
                    for (int op = 0; op < 2; op++)
                        cpu68k_set_op_ea(reg_ops[op] | rx | sz, mode, ea_dn[op][si][mode], t);
                }
                // Register modes are left out because those patterns belong to other instructions;
                // 0xC140, for example, is EXG.
                if (is_mem_alterable(mode)) {
                    uint32_t t = size == 4 ? 12 + ea : 8 + ea;
                    for (int op = 0; op < 3; op++)
                        cpu68k_set_op_ea(reg_ops[op] | 0x0100 | rx | sz, mode, dn_ea[op][si][mode], t);
                }
                if (mode == CPU68K_EA_DN)
                    cpu68k_set_op_ea(0xB100 | rx | sz, mode, dn_ea[OP_EOR][si][mode], size == 4 ? 8 : 4);
            }
            // Immediate mode is excluded here, which leaves 0x023C, 0x027C and their relatives
            // free for the CCR and SR forms below.
            if (mode == CPU68K_EA_DN || is_mem_alterable(mode)) {
                uint32_t t = mode == CPU68K_EA_DN ? (size == 4 ? 16 : 8) : (size == 4 ? 20 + ea : 12 + ea);
                for (int op = 0; op < 3; op++) cpu68k_set_op_ea(imm_ops[op] | sz, mode, imm_ea[op][si][mode], t);
                t = mode == CPU68K_EA_DN ? (size == 4 ? 6 : 4) : (size == 4 ? 12 + ea : 8 + ea);
                cpu68k_set_op_ea(0x4600 | sz, mode, not_ea[si][mode], t);
            }
        }
    }
    cpu68k_set_op(0x023C, op_to_ccr<OP_AND>, 20);
    cpu68k_set_op(0x003C, op_to_ccr<OP_OR>, 20);
    cpu68k_set_op(0x0A3C, op_to_ccr<OP_EOR>, 20);
    cpu68k_set_op(0x027C, op_to_sr<OP_AND>, 20);
    cpu68k_set_op(0x007C, op_to_sr<OP_OR>, 20);
    cpu68k_set_op(0x0A7C, op_to_sr<OP_EOR>, 20);

    // Bit operations: dynamic 0000 rrr1 tt ea, static 0000 1000 tt ea.
    static const uint32_t reg_time[4] = {6, 6, 8, 6};  // Dn destination, bits 0-15
    for (int op = 0; op < 4; op++) {
        const uint32_t tt = (uint32_t)op << 6;
        for (int mode = 0; mode < CPU68K_EA_COUNT; mode++) {
            // An is refused for every operation, since its slots in the dynamic form (0x0108 and
            // up) encode MOVEP. BTST alone accepts operands that cannot be written.
            const bool ok = op == BIT_TST ? mode != CPU68K_EA_AN : (mode == CPU68K_EA_DN || is_mem_alterable(mode));
            if (!ok) continue;
            const uint32_t ea = cpu68k_ea_time(mode, 1);
            uint32_t dyn, sta;
            if (mode == CPU68K_EA_DN) {
                dyn = reg_time[op];
                // The 4 clocks pay for fetching the immediate word. Static BCLR on Dn is 8 + 4 =
                // 12, and op_bit adds 2 at run time when the bit is 16 or higher.
                sta = reg_time[op] + 4;
            } else if (op == BIT_TST) {
                dyn = mode == CPU68K_EA_IMM ? 10 : 4 + ea;
                sta = 8 + ea;
            } else {
                dyn = 8 + ea;
                sta = 12 + ea;
            }
            for (uint32_t r = 0; r < 8; r++) cpu68k_set_op_ea(0x0100 | (r << 9) | tt, mode, bit_ops[op][0][mode], dyn);
            // Static BTST has no immediate destination, unlike the dynamic form.
            if (mode != CPU68K_EA_IMM) cpu68k_set_op_ea(0x0800 | tt, mode, bit_ops[op][1][mode], sta);
        }
    }
}

}  // namespace CPU68K_BUILD
