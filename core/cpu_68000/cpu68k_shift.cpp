// 68000 shifts and rotates.
#include "cpu68k_internal.h"

namespace CPU68K_BUILD {

namespace {

// Installs handlers for the shift and rotate opcodes and runs them. The install function fills the
// opcode table from two arrays of template instances, indexed by kind, direction and size or
// addressing mode, so the enum order must match the kind bits of the opcode. Both handler forms
// pass their operand to one shared routine, which returns the result and leaves the flags in the
// CPU state; the register form then adds time for the count, while the memory form is covered by
// its table time.
enum { K_AS, K_LS, K_ROX, K_RO };

// Shifts or rotates the SIZE operand v by count (0-63) and sets the flags.
template <int KIND, int LEFT, int SIZE> inline uint32_t shift(uint32_t v, uint32_t count)
{
    Cpu68kState *c = cpu68k_self();
    const uint32_t bits = SIZE * 8;
    const uint32_t mask = cpu68k_size_mask(SIZE);
    const uint32_t msb = 1u << (bits - 1);
    v &= mask;
    uint32_t r = v;
    uint32_t carry;  // 0 or 1
    uint32_t overflow = 0;
    // A zero count leaves the operand and X alone, but N and Z are still set from it and V is
    // cleared. C becomes a copy of X for the rotates through X and 0 for the others.
    if (count == 0) {
        carry = KIND == K_ROX ? (c->flag_x >> 8) & 1 : 0;
    } else if (KIND == K_AS || KIND == K_LS) {
        if (LEFT) {
            if (count < bits) {
                r = (uint32_t)((uint64_t)v << count) & mask;
                // The last bit pushed out is bit (bits - count): byte 0x81 shifted left by 1 gives
                // 0x02 with carry 1.
                carry = (v >> (bits - count)) & 1;
                if (KIND == K_AS) {
                    // The top count+1 bits must all equal the sign for V to stay clear.
                    uint32_t top = (uint32_t)((((uint64_t)1 << (count + 1)) - 1) << (bits - count - 1));
                    // Mixed top bits mean the sign changed on the way. For byte 0x81 by 1, top is
                    // 0xC0 and v & top is 0x80, so V is set. The mask is built in 64 bits because
                    // a long shifted by 31 needs 1 << 32.
                    overflow = (v & top) != 0 && (v & top) != top;
                }
            } else {
                // Nothing of the operand is left. At count == bits the last bit out is bit 0,
                // beyond that a zero; any non-zero operand must have changed sign on the way.
                r = 0;
                carry = count == bits ? v & 1 : 0;
                if (KIND == K_AS) overflow = v != 0;
            }
        } else if (KIND == K_AS) {
            const uint32_t sign = (v & msb) != 0;
            if (count < bits) {
                r = v >> count;
                // Copies the sign into the vacated top bits: byte 0x90 by 2 gives 0x24, the fill
                // is 0xC0 and the result 0xE4.
                if (sign) r |= mask & ~(mask >> count);
                carry = (v >> (count - 1)) & 1;
            } else {
                r = sign ? mask : 0;
                carry = sign;
            }
        } else {
            if (count < bits) {
                r = v >> count;
                carry = (v >> (count - 1)) & 1;
            } else {
                r = 0;
                carry = count == bits ? (v >> (bits - 1)) & 1 : 0;
            }
        }
        // Reached for non-zero counts; the plain rotates below never touch X.
        c->flag_x = carry << 8;
    } else if (KIND == K_RO) {
        const uint32_t k = count & (bits - 1);
        // A zero k is skipped because shifting a long by 32 is undefined. The carry is read from
        // the result, so a byte rotated by 8 keeps its value but still sets C from its end bit.
        if (k) r = LEFT ? ((v << k) | (v >> (bits - k))) & mask : ((v >> k) | (v << (bits - k))) & mask;
        carry = LEFT ? r & 1 : (r >> (bits - 1)) & 1;
    } else {
        // X joins the operand as a 33rd, 17th or 9th bit.
        const uint32_t k = count % (bits + 1);
        // With X set, byte 0x80 rotated left by 1 starts as 0x180 and becomes 0x101: result 0x01,
        // carry and X 1.
        uint64_t w = ((uint64_t)((c->flag_x >> 8) & 1) << bits) | v;
        const uint64_t wmask = ((uint64_t)1 << (bits + 1)) - 1;
        if (k) w = LEFT ? ((w << k) | (w >> (bits + 1 - k))) & wmask : ((w >> k) | (w << (bits + 1 - k))) & wmask;
        r = (uint32_t)w & mask;
        carry = (uint32_t)(w >> bits) & 1;
        c->flag_x = carry << 8;
    }
    c->flag_c = carry << 8;
    c->flag_v = overflow << 7;
    // Brings the operand's top bit to bit 7, where the status register code looks for N; the bits
    // below it are leftovers that readers must mask.
    c->flag_n = r >> (bits - 8);
    c->flag_not_z = r;
    return r;
}

// Register form; REG_COUNT 1 takes the count from Dn (bits 11-9) modulo 64.
template <int KIND, int LEFT, int SIZE, int REG_COUNT> void op_shift_reg()
{
    Cpu68kState *c = cpu68k_self();
    const uint32_t field = (c->ir >> 9) & 7;
    const uint32_t ry = c->ir & 7;
    uint32_t count;
    if (REG_COUNT) {
        // The count is read before the result is written, so a register may shift itself by its
        // own old value.
        count = c->d[field] & 63;
        cpu68k_set_dn<SIZE>(ry, shift<KIND, LEFT, SIZE>(c->d[ry], count));
        if (count) cpu68k_add_cycles_refresh(cpu68k_clocks(2 * (int32_t)count));
    } else {
        // A field of 0 means 8: (0 - 1) & 7 is 7, plus 1. Fields 1 to 7 stand for themselves.
        count = ((field - 1) & 7) + 1;
        cpu68k_set_dn<SIZE>(ry, shift<KIND, LEFT, SIZE>(c->d[ry], count));
        cpu68k_add_cycles(cpu68k_clocks(2 * (int32_t)count));
    }
}

// Memory form: one position on a word.
template <int KIND, int LEFT, int MODE> void op_shift_mem()
{
    // The address is worked out once and used for both the read and the write back.
    uint32_t address = cpu68k_ea<MODE, 2>(cpu68k_self()->ir & 7);
    uint32_t v = cpu68k_read16(address);
    cpu68k_write16(address, shift<KIND, LEFT, 2>(v, 1));
}

#define BY_REG(K, L, S)                                    \
    {                                                      \
        op_shift_reg<K, L, S, 0>, op_shift_reg<K, L, S, 1> \
    }
#define BY_SIZE(K, L)                                     \
    {                                                     \
        BY_REG(K, L, 1), BY_REG(K, L, 2), BY_REG(K, L, 4) \
    }
#define BY_DIR(K)                    \
    {                                \
        BY_SIZE(K, 0), BY_SIZE(K, 1) \
    }
// [kind][left][size index][count from register]
const Cpu68kHandler reg_forms[4][2][3][2] = {BY_DIR(K_AS), BY_DIR(K_LS), BY_DIR(K_ROX), BY_DIR(K_RO)};

// Indexed by addressing mode; modes 0 and 1 are registers and have no memory form, so the install
// loop must start at mode 2.
#define BY_MODE(K, L)                                                                                                 \
    {                                                                                                                 \
        nullptr, nullptr, op_shift_mem<K, L, 2>, op_shift_mem<K, L, 3>, op_shift_mem<K, L, 4>, op_shift_mem<K, L, 5>, \
            op_shift_mem<K, L, 6>, op_shift_mem<K, L, 7>, op_shift_mem<K, L, 8>,                                      \
    }
#define MEM_DIR(K)                   \
    {                                \
        BY_MODE(K, 0), BY_MODE(K, 1) \
    }
const Cpu68kHandler mem_forms[4][2][9] = {MEM_DIR(K_AS), MEM_DIR(K_LS), MEM_DIR(K_ROX), MEM_DIR(K_RO)};

}  // namespace

// Size index 3 is left out of the register loops because those bits mark the memory forms. The
// table time is the cost before the per-position part: a word shift by 3 takes 6 + 2 * 3 = 12
// clocks.
void cpu68k_install_shift(void)
{
    // Register forms: 1110 ccc d ss i tt rrr.
    for (uint32_t kind = 0; kind < 4; kind++)
        for (uint32_t left = 0; left < 2; left++)
            for (uint32_t si = 0; si < 3; si++)
                for (uint32_t i = 0; i < 2; i++)
                    for (uint32_t ccc = 0; ccc < 8; ccc++)
                        for (uint32_t r = 0; r < 8; r++)
                            cpu68k_set_op(0xE000 | (ccc << 9) | (left << 8) | (si << 6) | (i << 5) | (kind << 3) | r,
                                          reg_forms[kind][left][si][i], si == 2 ? 8 : 6);
    // Memory forms: 1110 0tt d 11 ea, memory alterable modes.
    for (uint32_t kind = 0; kind < 4; kind++)
        for (uint32_t left = 0; left < 2; left++)
            for (int mode = CPU68K_EA_AI; mode <= CPU68K_EA_AL; mode++)
                cpu68k_set_op_ea(0xE0C0 | (kind << 9) | (left << 8), mode, mem_forms[kind][left][mode],
                                 8 + cpu68k_ea_time(mode, 2));
}

}  // namespace CPU68K_BUILD
