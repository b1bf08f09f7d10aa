// 68000 MULU MULS DIVU DIVS.
#include "cpu68k_internal.h"

namespace CPU68K_BUILD {

// Execution time of a DIVU whose quotient fits in 16 bits: the divider's
// restoring loop step by step (only time; the result comes from a plain division).
void cpu68k_divu_cycles(uint32_t dividend, uint32_t divisor)
{
    uint32_t t = 76;
    const uint32_t hdivisor = divisor << 16;
    for (int i = 0; i < 15; i++) {
        if (dividend & 0x80000000u) {
            dividend = (dividend << 1) - hdivisor;
        } else {
            dividend <<= 1;
            if (dividend >= hdivisor) {
                dividend -= hdivisor;
                t += 2;
            } else {
                t += 4;
            }
        }
    }
    cpu68k_add_cycles_refresh(cpu68k_clocks((int32_t)t));
}

// Execution time of every DIVS with a non-zero divisor, overflowing or not.
void cpu68k_divs_cycles(int32_t dividend, int32_t divisor)
{
    uint32_t t = dividend < 0 ? 14 : 12;
    const uint32_t m = dividend < 0 ? 0u - (uint32_t)dividend : (uint32_t)dividend;
    const uint32_t v = divisor < 0 ? (uint32_t)-divisor : (uint32_t)divisor;
    if ((m >> 16) >= v) {
        t += 4;  // the divider sees the overflow before its loop
    } else {
        t += 110;
        if (divisor >= 0) {
            if (dividend >= 0) t -= 2;
            else t += 2;
        }
        const uint32_t q = m / v;
        for (int bit = 1; bit <= 15; bit++)
            if (!(q & (1u << bit))) t += 2;
    }
    cpu68k_add_cycles_refresh(cpu68k_clocks((int32_t)t));
}

namespace {

inline uint32_t reg_x() { return (cpu68k_self()->ir >> 9) & 7; }

inline void set_product(uint32_t rx, uint32_t product)
{
    Cpu68kState *c = cpu68k_self();
    c->d[rx] = product;
    c->flag_n = product >> 24;
    c->flag_not_z = product;
    c->flag_v = 0;
    c->flag_c = 0;
}

// A quotient that does not fit: N and V set, C clear, Z and the register kept.
inline void set_overflow()
{
    Cpu68kState *c = cpu68k_self();
    c->flag_n = 0x80;
    c->flag_v = 0x80;
    c->flag_c = 0;
}

inline void set_quotient(uint32_t rx, uint32_t q, uint32_t r)
{
    Cpu68kState *c = cpu68k_self();
    q &= 0xFFFF;
    c->d[rx] = (r << 16) | q;
    c->flag_not_z = q;
    c->flag_n = q >> 8;
    c->flag_v = 0;
    c->flag_c = 0;
}

// 38 clocks plus 2 per one bit of the source word.
template <int MODE> void op_mulu()
{
    uint32_t src = cpu68k_read_ea<MODE, 2>(cpu68k_self()->ir & 7);
    uint32_t rx = reg_x();
    set_product(rx, (cpu68k_self()->d[rx] & 0xFFFF) * src);
    cpu68k_add_cycles(cpu68k_clocks(38 + 2 * __builtin_popcount(src)));
}

// 38 clocks plus 2 per change between neighbouring bits of source:0.
template <int MODE> void op_muls()
{
    uint32_t src = cpu68k_read_ea<MODE, 2>(cpu68k_self()->ir & 7);
    uint32_t rx = reg_x();
    int32_t product = (int32_t)(int16_t)cpu68k_self()->d[rx] * (int32_t)(int16_t)src;
    set_product(rx, (uint32_t)product);
    cpu68k_add_cycles(cpu68k_clocks(38 + 2 * __builtin_popcount((src ^ (src << 1)) & 0xFFFF)));
}

template <int MODE> void op_divu()
{
    Cpu68kState *c = cpu68k_self();
    uint32_t src = cpu68k_read_ea<MODE, 2>(c->ir & 7);
    uint32_t rx = reg_x();
    if (src == 0) {
        c->flag_c = 0;
        cpu68k_exception(5);
        return;
    }
    uint32_t dividend = c->d[rx];
    uint32_t q = dividend / src;
    if (q > 0xFFFF) {
        set_overflow();
        cpu68k_add_cycles(cpu68k_clocks(10));
        return;
    }
    cpu68k_divu_cycles(dividend, src);
    set_quotient(rx, q, dividend % src);
}

template <int MODE> void op_divs()
{
    Cpu68kState *c = cpu68k_self();
    int32_t src = (int16_t)cpu68k_read_ea<MODE, 2>(c->ir & 7);
    uint32_t rx = reg_x();
    if (src == 0) {
        c->flag_c = 0;
        cpu68k_exception(5);
        return;
    }
    int32_t dividend = (int32_t)c->d[rx];
    cpu68k_divs_cycles(dividend, src);
    // -2^31 / -1 = 2^31 does not fit either; no host division for this dividend.
    if (dividend == INT32_MIN) {
        set_overflow();
        return;
    }
    int32_t q = dividend / src;
    int32_t r = dividend % src;
    if (q < -32768 || q > 32767) {
        set_overflow();
        return;
    }
    set_quotient(rx, (uint32_t)q, (uint32_t)r);
}

#define BY_MODE1(F)                                                              \
    {                                                                            \
        F<0>, F<1>, F<2>, F<3>, F<4>, F<5>, F<6>, F<7>, F<8>, F<9>, F<10>, F<11> \
    }
const Cpu68kHandler mulu[12] = BY_MODE1(op_mulu);
const Cpu68kHandler muls[12] = BY_MODE1(op_muls);
const Cpu68kHandler divu[12] = BY_MODE1(op_divu);
const Cpu68kHandler divs[12] = BY_MODE1(op_divs);

}  // namespace

void cpu68k_install_muldiv(void)
{
    for (int mode = 0; mode < CPU68K_EA_COUNT; mode++) {
        if (mode == CPU68K_EA_AN) continue;
        const uint32_t t = cpu68k_ea_time(mode, 2);
        for (uint32_t rx = 0; rx < 8; rx++) {
            const uint32_t r = rx << 9;
            cpu68k_set_op_ea(0xC0C0 | r, mode, mulu[mode], t);
            cpu68k_set_op_ea(0xC1C0 | r, mode, muls[mode], t);
            cpu68k_set_op_ea(0x80C0 | r, mode, divu[mode], t);
            cpu68k_set_op_ea(0x81C0 | r, mode, divs[mode], t);
        }
    }
}

}  // namespace CPU68K_BUILD
