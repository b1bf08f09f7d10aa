// 68000 ABCD SBCD NBCD.
// The decimal adjust below gives the documented results for packed BCD and fixed
// N and V values (and results for non-decimal digits) where the chip's are undefined.
#include "cpu68k_internal.h"

namespace CPU68K_BUILD {

namespace {

inline uint32_t x_bit() { return (cpu68k_self()->flag_x >> 8) & 1; }

uint32_t bcd_add(uint32_t s, uint32_t d)
{
    Cpu68kState *c = cpu68k_self();
    s &= 0xFF;
    d &= 0xFF;
    // The low digits are summed apart to see whether they pass 9. 0x19 + 0x28 gives low = 17 and
    // sum = 0x41, and adding 6 makes 0x47.
    uint32_t low = (s & 0x0F) + (d & 0x0F) + x_bit();
    uint32_t sum = (s & 0xF0) + (d & 0xF0) + low;
    uint32_t adj = low > 9 ? sum + 6 : sum;
    uint32_t carry = 0;
    // Past 99 the result wraps with a carry: 0x99 + 0x01 gives sum 0x9A, adj 0xA0, then 0x00 with
    // C and X set.
    if (adj > 0x9F) {
        adj -= 0xA0;
        carry = 0x100;
    }
    c->flag_c = c->flag_x = carry;
    c->flag_n = adj;
    c->flag_v = ~sum & adj;
    c->flag_not_z |= adj & 0xFF;
    return adj & 0xFF;
}

uint32_t bcd_sub(uint32_t s, uint32_t d)
{
    Cpu68kState *c = cpu68k_self();
    s &= 0xFF;
    d &= 0xFF;
    // A borrow in the low digit makes low negative and costs 6 more: 0x42 - 0x15 gives low = -3,
    // diff = 0x2D and then 0x27.
    int32_t low = (int32_t)(d & 0x0F) - (int32_t)(s & 0x0F) - (int32_t)x_bit();
    int32_t diff = (int32_t)(d & 0xF0) - (int32_t)(s & 0xF0) + low;
    int32_t corr = low < 0 ? 6 : 0;
    int32_t adj;
    uint32_t carry;
    // Below zero the result wraps by 100: 0x00 - 0x01 gives -1 + 0xA0 - 6 = 0x99 with a borrow.
    if (diff < 0) {
        adj = diff + 0xA0 - corr;
        carry = 0x100;
    } else {
        adj = diff - corr;
        // With decimal digits diff is at least 6 whenever corr is 6, so this borrow arises only
        // from digits above 9.
        carry = diff < corr ? 0x100 : 0;
    }
    uint32_t result = (uint32_t)adj & 0xFF;
    c->flag_c = c->flag_x = carry;
    c->flag_n = result;
    c->flag_v = (uint32_t)diff & ~result;
    c->flag_not_z |= result;
    return result;
}

// Returns 0 (and changes nothing but the flags) when 0 - s - X is zero: no write.
bool bcd_neg(uint32_t s, uint32_t *result)
{
    Cpu68kState *c = cpu68k_self();
    s &= 0xFF;
    uint32_t t = s + x_bit();
    if (t == 0) {
        c->flag_v = 0;
        c->flag_c = c->flag_x = 0;
        c->flag_n = 0;
        return false;
    }
    uint32_t r = 0u - t;
    // Adding 0x9A forms the decimal complement: 0x01 gives 0xFF + 0x9A, so 0x99. A zero low digit
    // needs 6 more: 0x10 gives 0xF0 + 6 + 0x9A, so 0x90.
    uint32_t res = ((s | r) & 0x0F) ? (r + 0x9A) & 0xFF : ((r & 0xF0) + 6 + 0x9A) & 0xFF;
    c->flag_c = c->flag_x = 0x100;
    c->flag_n = res;
    c->flag_v = r & ~res;
    c->flag_not_z |= res;
    *result = res;
    return true;
}

template <int SUB> void op_bcd_reg()
{
    Cpu68kState *c = cpu68k_self();
    uint32_t rx = (c->ir >> 9) & 7;
    uint32_t s = c->d[c->ir & 7];
    uint32_t r = SUB ? bcd_sub(s, c->d[rx]) : bcd_add(s, c->d[rx]);
    // Only the low byte of the register is replaced.
    c->d[rx] = (c->d[rx] & ~0xFFu) | r;
}

template <int SUB> void op_bcd_mem()
{
    Cpu68kState *c = cpu68k_self();
    // The source is stepped and read first, which decides the order when both fields name the same
    // register.
    uint32_t s = cpu68k_read8(cpu68k_ea<CPU68K_EA_PD, 1>(c->ir & 7));
    uint32_t address = cpu68k_ea<CPU68K_EA_PD, 1>((c->ir >> 9) & 7);
    uint32_t d = cpu68k_read8(address);
    cpu68k_write8(address, SUB ? bcd_sub(s, d) : bcd_add(s, d));
}

template <int MODE> void op_nbcd()
{
    Cpu68kState *c = cpu68k_self();
    uint32_t ry = c->ir & 7;
    uint32_t r;
    if (MODE == CPU68K_EA_DN) {
        // When bcd_neg returns false, r is unset and must not be used; Z also keeps its old state.
        if (bcd_neg(c->d[ry], &r)) c->d[ry] = (c->d[ry] & ~0xFFu) | r;
        return;
    }
    uint32_t address = cpu68k_ea<MODE, 1>(ry);
    if (bcd_neg(cpu68k_read8(address), &r)) cpu68k_write8(address, r);
}

// The null entry is An, which cpu68k_install_bcd skips; its loop ends at the last entry here.
const Cpu68kHandler nbcd[9] = {op_nbcd<0>, nullptr,    op_nbcd<2>, op_nbcd<3>, op_nbcd<4>,
                               op_nbcd<5>, op_nbcd<6>, op_nbcd<7>, op_nbcd<8>};

}  // namespace

void cpu68k_install_bcd(void)
{
    for (uint32_t rx = 0; rx < 8; rx++) {
        for (uint32_t ry = 0; ry < 8; ry++) {
            const uint32_t regs = (rx << 9) | ry;
            cpu68k_set_op(0xC100 | regs, op_bcd_reg<0>, 6);
            cpu68k_set_op(0x8100 | regs, op_bcd_reg<1>, 6);
            // Bit 3 selects the predecrement memory form.
            cpu68k_set_op(0xC108 | regs, op_bcd_mem<0>, 18);
            cpu68k_set_op(0x8108 | regs, op_bcd_mem<1>, 18);
        }
    }
    for (int mode = 0; mode <= CPU68K_EA_AL; mode++) {
        if (mode == CPU68K_EA_AN) continue;
        cpu68k_set_op_ea(0x4800, mode, nbcd[mode], mode == CPU68K_EA_DN ? 6 : 8 + cpu68k_ea_time(mode, 1));
    }
}

}  // namespace CPU68K_BUILD
