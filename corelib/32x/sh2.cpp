// The SH-2 interpreter: fetch (or the pending delay slot), the debugger's hook, decode on
// the top four bits, the base cycle, then interrupts between instructions. Wrapping
// arithmetic is done on unsigned 32- and 64-bit values.
#include "sh2.h"

#include <cstring>

#include "lumo_host.h"

Sh2Context sh2s[2];

namespace {

// Memory --------------------------------------------------------------------------------

inline uint32_t read8(Sh2Context* sh2, uint32_t a)
{
    const Sh2MapEntry& e = sh2->read8_map[a >> 25];
    if (lumo_map_is_handler(e.base))
        return ((Sh2ReadHandler)lumo_map_base(e.base))(a, sh2) & 0xFF;
    const uint8_t* p = (const uint8_t*)lumo_map_base(e.base);
    return p[(a & e.mask) ^ 1];
}

inline uint32_t host16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline uint32_t read16(Sh2Context* sh2, uint32_t a)
{
    const Sh2MapEntry& e = sh2->read16_map[a >> 25];
    if (lumo_map_is_handler(e.base))
        return ((Sh2ReadHandler)lumo_map_base(e.base))(a, sh2) & 0xFFFF;
    return host16((const uint8_t*)lumo_map_base(e.base) + (a & e.mask));
}

inline uint32_t read32(Sh2Context* sh2, uint32_t a)
{
    const Sh2MapEntry& e = sh2->read32_map[a >> 25];
    if (lumo_map_is_handler(e.base))
        return ((Sh2ReadHandler)lumo_map_base(e.base))(a, sh2);
    const uint8_t* p = (const uint8_t*)lumo_map_base(e.base) + (a & e.mask);
    return (host16(p) << 16) | host16(p + 2);
}

inline void write8(Sh2Context* sh2, uint32_t a, uint32_t v) { sh2->write8_map[a >> 25](a, v & 0xFF, sh2); }
inline void write16(Sh2Context* sh2, uint32_t a, uint32_t v) { sh2->write16_map[a >> 25](a, v & 0xFFFF, sh2); }
inline void write32(Sh2Context* sh2, uint32_t a, uint32_t v) { sh2->write32_map[a >> 25](a, v, sh2); }

inline uint32_t sext8(uint32_t v) { return (uint32_t)(int32_t)(int8_t)(uint8_t)v; }
inline uint32_t sext16(uint32_t v) { return (uint32_t)(int32_t)(int16_t)(uint16_t)v; }
inline uint32_t sext12(uint32_t v) { return (v & 0x800) ? (v | 0xFFFFF000u) : (v & 0xFFF); }

// Exceptions -----------------------------------------------------------------------------

void push_sr_pc(Sh2Context* sh2, uint32_t sr, uint32_t pc)
{
    sh2->r[15] -= 4;
    write32(sh2, sh2->r[15], sr);
    sh2->r[15] -= 4;
    write32(sh2, sh2->r[15], pc);
}

// What the 32X acknowledge answers, for a record that has none installed.
int32_t ack_rule(Sh2Context* sh2, int32_t)
{
    if (sh2->ext_irq_level > sh2->int_irq_level)
        return 64 + sh2->ext_irq_level / 2;
    sh2->irq_level = sh2->ext_irq_level;
    sh2->int_irq_level = 0;
    return sh2->int_irq_vector;
}

inline int32_t acknowledge(Sh2Context* sh2, int32_t level)
{
    return sh2->irq_ack ? sh2->irq_ack(sh2, level) : ack_rule(sh2, level);
}

inline int32_t sr_mask(const Sh2Context* sh2) { return (int32_t)((sh2->sr & SH2_SR_IMASK) >> 4); }

void illegal(Sh2Context* sh2)
{
    lprintf("SH2: Illegal opcode at %08x\n", sh2->exec_pc);
    push_sr_pc(sh2, sh2->sr, sh2->exec_pc);
    sh2->pc = read32(sh2, sh2->vbr + SH2_VECTOR_ILLEGAL * 4);
    sh2->cycles_left -= 5;
}

// Instructions -----------------------------------------------------------------------------

inline void set_t(Sh2Context* sh2, bool t) { sh2->sr = (sh2->sr & ~SH2_SR_T) | (t ? SH2_SR_T : 0); }
inline uint32_t get_t(const Sh2Context* sh2) { return sh2->sr & SH2_SR_T; }

inline void delayed_branch(Sh2Context* sh2, uint32_t target)
{
    sh2->delay_slot_pc = sh2->pc;
    sh2->pc = target;
    sh2->cycles_left -= 1;
}

void div1(Sh2Context* sh2, uint32_t n, uint32_t m)
{
    uint32_t* r = sh2->r;
    const uint32_t old_q = (sh2->sr & SH2_SR_Q) ? 1 : 0;
    const uint32_t mbit = (sh2->sr & SH2_SR_M) ? 1 : 0;
    uint32_t q = r[n] >> 31;
    r[n] = (r[n] << 1) | get_t(sh2);
    // The divisor is read after the shift (as the manual's code reads with n = m).
    const uint32_t before = r[n];
    uint32_t out;  // the borrow of a subtraction or the carry of an addition
    if (old_q == mbit) {
        r[n] -= r[m];
        out = r[n] > before;
    } else {
        r[n] += r[m];
        out = r[n] < before;
    }
    q ^= out ^ mbit;
    sh2->sr = (sh2->sr & ~(SH2_SR_Q | SH2_SR_T)) | (q ? SH2_SR_Q : 0) | (q == mbit ? SH2_SR_T : 0);
}

void mac_l(Sh2Context* sh2, uint32_t n, uint32_t m)
{
    const uint32_t a = read32(sh2, sh2->r[n]);
    sh2->r[n] += 4;
    const uint32_t b = read32(sh2, sh2->r[m]);
    sh2->r[m] += 4;
    const uint64_t product = (uint64_t)((int64_t)(int32_t)a * (int64_t)(int32_t)b);
    if (!(sh2->sr & SH2_SR_S)) {
        const uint64_t sum = (((uint64_t)sh2->mach << 32) | sh2->macl) + product;
        sh2->mach = (uint32_t)(sum >> 32);
        sh2->macl = (uint32_t)sum;
    } else {
        const uint32_t lower = sh2->macl + (uint32_t)product;
        const uint32_t carry = lower < sh2->macl;
        const int32_t upper = (int32_t)((uint32_t)(product >> 32) + carry + (sh2->mach & 0xFFFF));
        if (upper < -0x8000) {
            sh2->mach = 0x00008000;
            sh2->macl = 0;
        } else if (upper > 0x7FFF) {
            sh2->mach = 0x00007FFF;
            sh2->macl = 0xFFFFFFFF;
        } else {
            sh2->mach = (uint32_t)upper;
            sh2->macl = lower;
        }
    }
    sh2->cycles_left -= 2;
}

void mac_w(Sh2Context* sh2, uint32_t n, uint32_t m)
{
    const uint32_t a = read16(sh2, sh2->r[n]);
    sh2->r[n] += 2;
    const uint32_t b = read16(sh2, sh2->r[m]);
    sh2->r[m] += 2;
    const uint32_t product = (uint32_t)((int32_t)(int16_t)a * (int32_t)(int16_t)b);
    if (!(sh2->sr & SH2_SR_S)) {
        const uint64_t sum = (((uint64_t)sh2->mach << 32) | sh2->macl) + (uint64_t)(int64_t)(int32_t)product;
        sh2->mach = (uint32_t)(sum >> 32);
        sh2->macl = (uint32_t)sum;
    } else {
        const uint32_t old = sh2->macl;
        uint32_t sum = old + product;
        if (!((old ^ product) & 0x80000000u) && ((old ^ sum) & 0x80000000u))
            sum = (old & 0x80000000u) ? 0x80000000u : 0x7FFFFFFFu;
        sh2->macl = sum;
    }
    sh2->cycles_left -= 2;
}

// The idle shortcuts read the word after the instruction with address bits 27-29 clear.
enum : uint32_t { IDLE_PEEK_MASK = 0xC7FFFFFF };

void exec_0(Sh2Context* sh2, uint32_t op)
{
    uint32_t* r = sh2->r;
    const uint32_t n = (op >> 8) & 15, m = (op >> 4) & 15;
    switch (op & 0x3F) {
    case 0x02: r[n] = sh2->sr; return;
    case 0x03:  // BSRF Rm
        sh2->pr = sh2->pc + 2;
        delayed_branch(sh2, sh2->pc + 2 + r[n]);
        return;
    case 0x08: set_t(sh2, false); return;
    case 0x09: return;
    case 0x0A: r[n] = sh2->mach; return;
    case 0x0B: delayed_branch(sh2, sh2->pr); return;
    case 0x12: r[n] = sh2->gbr; return;
    case 0x18: set_t(sh2, true); return;
    case 0x19: sh2->sr &= ~(SH2_SR_M | SH2_SR_Q | SH2_SR_T); return;
    case 0x1A: r[n] = sh2->macl; return;
    case 0x1B:  // SLEEP
        sh2->pc -= 2;
        sh2->cycles_left -= 2;
        return;
    case 0x22: r[n] = sh2->vbr; return;
    case 0x23: delayed_branch(sh2, sh2->pc + 2 + r[n]); return;
    case 0x28: sh2->mach = sh2->macl = 0; return;
    case 0x29: r[n] = get_t(sh2); return;
    case 0x2A: r[n] = sh2->pr; return;
    case 0x2B: {  // RTE
        const uint32_t slot = sh2->pc;
        sh2->pc = read32(sh2, r[15]);
        r[15] += 4;
        sh2->sr = read32(sh2, r[15]) & SH2_SR_BITS;
        r[15] += 4;
        sh2->delay_slot_pc = slot;
        sh2->irq_check = 1;
        sh2->cycles_left -= 3;
        return;
    }
    }
    switch (op & 0xF) {
    case 0x4: write8(sh2, r[n] + r[0], r[m]); return;
    case 0x5: write16(sh2, r[n] + r[0], r[m]); return;
    case 0x6: write32(sh2, r[n] + r[0], r[m]); return;
    case 0x7:
        sh2->macl = r[n] * r[m];
        sh2->cycles_left -= 1;
        return;
    case 0xC: r[n] = sext8(read8(sh2, r[m] + r[0])); return;
    case 0xD: r[n] = sext16(read16(sh2, r[m] + r[0])); return;
    case 0xE: r[n] = read32(sh2, r[m] + r[0]); return;
    case 0xF: mac_l(sh2, n, m); return;
    }
    illegal(sh2);
}

void exec_2(Sh2Context* sh2, uint32_t op)
{
    uint32_t* r = sh2->r;
    const uint32_t n = (op >> 8) & 15, m = (op >> 4) & 15;
    switch (op & 0xF) {
    case 0x0: write8(sh2, r[n], r[m]); return;
    case 0x1: write16(sh2, r[n], r[m]); return;
    case 0x2: write32(sh2, r[n], r[m]); return;
    case 0x4: {
        const uint32_t a = r[n] - 1;
        write8(sh2, a, r[m]);
        r[n] = a;
        return;
    }
    case 0x5: {
        const uint32_t a = r[n] - 2;
        write16(sh2, a, r[m]);
        r[n] = a;
        return;
    }
    case 0x6: {
        const uint32_t a = r[n] - 4;
        write32(sh2, a, r[m]);
        r[n] = a;
        return;
    }
    case 0x7: {  // DIV0S
        const uint32_t q = r[n] >> 31, mb = r[m] >> 31;
        sh2->sr = (sh2->sr & ~(SH2_SR_M | SH2_SR_Q | SH2_SR_T)) | (q ? SH2_SR_Q : 0) | (mb ? SH2_SR_M : 0) |
                  (q != mb ? SH2_SR_T : 0);
        return;
    }
    case 0x8: set_t(sh2, (r[n] & r[m]) == 0); return;
    case 0x9: r[n] &= r[m]; return;
    case 0xA: r[n] ^= r[m]; return;
    case 0xB: r[n] |= r[m]; return;
    case 0xC: {  // CMP/STR
        const uint32_t x = r[n] ^ r[m];
        set_t(sh2, !(x & 0xFF000000u) || !(x & 0x00FF0000u) || !(x & 0x0000FF00u) || !(x & 0x000000FFu));
        return;
    }
    case 0xD: r[n] = (r[m] << 16) | (r[n] >> 16); return;
    case 0xE: sh2->macl = (r[n] & 0xFFFF) * (r[m] & 0xFFFF); return;
    case 0xF: sh2->macl = (uint32_t)((int32_t)(int16_t)r[n] * (int32_t)(int16_t)r[m]); return;
    }
    illegal(sh2);
}

void exec_3(Sh2Context* sh2, uint32_t op)
{
    uint32_t* r = sh2->r;
    const uint32_t n = (op >> 8) & 15, m = (op >> 4) & 15;
    switch (op & 0xF) {
    case 0x0: set_t(sh2, r[n] == r[m]); return;
    case 0x2: set_t(sh2, r[n] >= r[m]); return;
    case 0x3: set_t(sh2, (int32_t)r[n] >= (int32_t)r[m]); return;
    case 0x4: div1(sh2, n, m); return;
    case 0x5: {
        const uint64_t p = (uint64_t)r[n] * r[m];
        sh2->mach = (uint32_t)(p >> 32);
        sh2->macl = (uint32_t)p;
        sh2->cycles_left -= 1;
        return;
    }
    case 0x6: set_t(sh2, r[n] > r[m]); return;
    case 0x7: set_t(sh2, (int32_t)r[n] > (int32_t)r[m]); return;
    case 0x8: r[n] -= r[m]; return;
    case 0xA: {  // SUBC
        const uint32_t a = r[n], d = a - r[m], res = d - get_t(sh2);
        r[n] = res;
        set_t(sh2, a < d || d < res);
        return;
    }
    case 0xB: {  // SUBV
        const uint32_t a = r[n], b = r[m], res = a - b;
        r[n] = res;
        set_t(sh2, ((a ^ b) & (a ^ res)) >> 31);
        return;
    }
    case 0xC: r[n] += r[m]; return;
    case 0xD: {
        const uint64_t p = (uint64_t)((int64_t)(int32_t)r[n] * (int64_t)(int32_t)r[m]);
        sh2->mach = (uint32_t)(p >> 32);
        sh2->macl = (uint32_t)p;
        sh2->cycles_left -= 1;
        return;
    }
    case 0xE: {  // ADDC
        const uint32_t a = r[n], s = a + r[m], res = s + get_t(sh2);
        r[n] = res;
        set_t(sh2, a > s || s > res);
        return;
    }
    case 0xF: {  // ADDV
        const uint32_t a = r[n], b = r[m], res = a + b;
        r[n] = res;
        set_t(sh2, (~(a ^ b) & (a ^ res)) >> 31);
        return;
    }
    }
    illegal(sh2);
}

void exec_4(Sh2Context* sh2, uint32_t op)
{
    uint32_t* r = sh2->r;
    const uint32_t n = (op >> 8) & 15;
    uint32_t t;
    switch (op & 0x3F) {
    case 0x00:
    case 0x20:  // SHLL, SHAL
        set_t(sh2, r[n] >> 31);
        r[n] <<= 1;
        return;
    case 0x01: set_t(sh2, r[n] & 1); r[n] >>= 1; return;
    case 0x02: r[n] -= 4; write32(sh2, r[n], sh2->mach); return;
    case 0x03: r[n] -= 4; write32(sh2, r[n], sh2->sr); sh2->cycles_left -= 1; return;
    case 0x04: t = r[n] >> 31; r[n] = (r[n] << 1) | t; set_t(sh2, t); return;
    case 0x05: t = r[n] & 1; r[n] = (r[n] >> 1) | (t << 31); set_t(sh2, t); return;
    case 0x06: sh2->mach = read32(sh2, r[n]); r[n] += 4; return;
    case 0x07:
        sh2->sr = read32(sh2, r[n]) & SH2_SR_BITS;
        r[n] += 4;
        sh2->irq_check = 1;
        sh2->cycles_left -= 2;
        return;
    case 0x08: r[n] <<= 2; return;
    case 0x09: r[n] >>= 2; return;
    case 0x0A: sh2->mach = r[n]; return;
    case 0x0B:  // JSR
        sh2->pr = sh2->pc + 2;
        delayed_branch(sh2, r[n]);
        return;
    case 0x0E:
        sh2->sr = r[n] & SH2_SR_BITS;
        sh2->irq_check = 1;
        return;
    case 0x10: {  // DT
        r[n] -= 1;
        set_t(sh2, r[n] == 0);
        sh2->poll_suppress = 0x400;
        if (read16(sh2, (sh2->exec_pc + 2) & IDLE_PEEK_MASK) == 0x8BFD) {
            // DT / BF back to the DT: the remaining turns, 4 cycles each.
            while (r[n] > 1 && sh2->cycles_left > 4) {
                r[n] -= 1;
                sh2->cycles_left -= 4;
            }
        }
        return;
    }
    case 0x11: set_t(sh2, (int32_t)r[n] >= 0); return;
    case 0x12: r[n] -= 4; write32(sh2, r[n], sh2->macl); return;
    case 0x13: r[n] -= 4; write32(sh2, r[n], sh2->gbr); sh2->cycles_left -= 1; return;
    case 0x15: set_t(sh2, (int32_t)r[n] > 0); return;
    case 0x16: sh2->macl = read32(sh2, r[n]); r[n] += 4; return;
    case 0x17: sh2->gbr = read32(sh2, r[n]); r[n] += 4; sh2->cycles_left -= 2; return;
    case 0x18: r[n] <<= 8; return;
    case 0x19: r[n] >>= 8; return;
    case 0x1A: sh2->macl = r[n]; return;
    case 0x1B: {  // TAS.B
        sh2->eff_addr = r[n];
        const uint32_t v = read8(sh2, sh2->eff_addr);
        set_t(sh2, v == 0);
        write8(sh2, sh2->eff_addr, v | 0x80);
        sh2->cycles_left -= 3;
        return;
    }
    case 0x1E: sh2->gbr = r[n]; return;
    case 0x21: t = r[n] & 1; r[n] = (r[n] >> 1) | (r[n] & 0x80000000u); set_t(sh2, t); return;
    case 0x22: r[n] -= 4; write32(sh2, r[n], sh2->pr); return;
    case 0x23: r[n] -= 4; write32(sh2, r[n], sh2->vbr); sh2->cycles_left -= 1; return;
    case 0x24: t = r[n] >> 31; r[n] = (r[n] << 1) | get_t(sh2); set_t(sh2, t); return;
    case 0x25: t = r[n] & 1; r[n] = (r[n] >> 1) | (get_t(sh2) << 31); set_t(sh2, t); return;
    case 0x26: sh2->pr = read32(sh2, r[n]); r[n] += 4; return;
    case 0x27: sh2->vbr = read32(sh2, r[n]); r[n] += 4; sh2->cycles_left -= 2; return;
    case 0x28: r[n] <<= 16; return;
    case 0x29: r[n] >>= 16; return;
    case 0x2A: sh2->pr = r[n]; return;
    case 0x2B: delayed_branch(sh2, r[n]); return;
    case 0x2E: sh2->vbr = r[n]; return;
    }
    if ((op & 0xF) == 0xF) {
        mac_w(sh2, n, (op >> 4) & 15);
        return;
    }
    illegal(sh2);
}

void exec_6(Sh2Context* sh2, uint32_t op)
{
    uint32_t* r = sh2->r;
    const uint32_t n = (op >> 8) & 15, m = (op >> 4) & 15;
    switch (op & 0xF) {
    case 0x0: r[n] = sext8(read8(sh2, r[m])); return;
    case 0x1: r[n] = sext16(read16(sh2, r[m])); return;
    case 0x2: r[n] = read32(sh2, r[m]); return;
    case 0x3: r[n] = r[m]; return;
    case 0x4: {
        const uint32_t v = sext8(read8(sh2, r[m]));
        if (n != m)
            r[m] += 1;
        r[n] = v;
        return;
    }
    case 0x5: {
        const uint32_t v = sext16(read16(sh2, r[m]));
        if (n != m)
            r[m] += 2;
        r[n] = v;
        return;
    }
    case 0x6: {
        const uint32_t v = read32(sh2, r[m]);
        if (n != m)
            r[m] += 4;
        r[n] = v;
        return;
    }
    case 0x7: r[n] = ~r[m]; return;
    case 0x8: r[n] = (r[m] & 0xFFFF0000u) | ((r[m] & 0xFF) << 8) | ((r[m] >> 8) & 0xFF); return;
    case 0x9: r[n] = (r[m] << 16) | (r[m] >> 16); return;
    case 0xA: {  // NEGC
        const uint32_t d = 0u - r[m], res = d - get_t(sh2);
        r[n] = res;
        set_t(sh2, d != 0 || d < res);
        return;
    }
    case 0xB: r[n] = 0u - r[m]; return;
    case 0xC: r[n] = r[m] & 0xFF; return;
    case 0xD: r[n] = r[m] & 0xFFFF; return;
    case 0xE: r[n] = sext8(r[m]); return;
    case 0xF: r[n] = sext16(r[m]); return;
    }
}

void exec_8(Sh2Context* sh2, uint32_t op)
{
    uint32_t* r = sh2->r;
    const uint32_t rm = (op >> 4) & 15, d4 = op & 15;
    const uint32_t target = sh2->pc + 2 + (sext8(op) << 1);
    switch ((op >> 8) & 15) {
    case 0x0: write8(sh2, r[rm] + d4, r[0]); return;
    case 0x1: write16(sh2, r[rm] + d4 * 2, r[0]); return;
    case 0x4: r[0] = sext8(read8(sh2, r[rm] + d4)); return;
    case 0x5: r[0] = sext16(read16(sh2, r[rm] + d4 * 2)); return;
    case 0x8: set_t(sh2, r[0] == sext8(op)); return;
    case 0x9:
        if (get_t(sh2)) {
            sh2->pc = target;
            sh2->cycles_left -= 2;
        }
        return;
    case 0xB:
        if (!get_t(sh2)) {
            sh2->pc = target;
            sh2->cycles_left -= 2;
        }
        return;
    case 0xD:
    case 0xF: {  // BT/S, BF/S: the next instruction is a slot either way
        const bool taken = ((op >> 9) & 1) ? !get_t(sh2) : get_t(sh2) != 0;
        sh2->delay_slot_pc = sh2->pc;
        if (taken) {
            sh2->pc = target;
            sh2->cycles_left -= 1;
        } else {
            sh2->pc += 2;
        }
        return;
    }
    }
    illegal(sh2);
}

void exec_c(Sh2Context* sh2, uint32_t op)
{
    uint32_t* r = sh2->r;
    const uint32_t imm = op & 0xFF;
    switch ((op >> 8) & 15) {
    case 0x0: write8(sh2, sh2->gbr + imm, r[0]); return;
    case 0x1: write16(sh2, sh2->gbr + imm * 2, r[0]); return;
    case 0x2: write32(sh2, sh2->gbr + imm * 4, r[0]); return;
    case 0x3:  // TRAPA
        push_sr_pc(sh2, sh2->sr, sh2->pc);
        sh2->pc = read32(sh2, sh2->vbr + imm * 4);
        sh2->cycles_left -= 7;
        return;
    case 0x4: r[0] = sext8(read8(sh2, sh2->gbr + imm)); return;
    case 0x5: r[0] = sext16(read16(sh2, sh2->gbr + imm * 2)); return;
    case 0x6: r[0] = read32(sh2, sh2->gbr + imm * 4); return;
    case 0x7: r[0] = ((sh2->pc + 2) & ~3u) + imm * 4; return;
    case 0x8: set_t(sh2, (r[0] & imm) == 0); return;
    case 0x9: r[0] &= imm; return;
    case 0xA: r[0] ^= imm; return;
    case 0xB: r[0] |= imm; return;
    case 0xC:
        sh2->eff_addr = sh2->gbr + r[0];
        set_t(sh2, (read8(sh2, sh2->eff_addr) & imm) == 0);
        sh2->cycles_left -= 2;
        return;
    case 0xD:
        sh2->eff_addr = sh2->gbr + r[0];
        write8(sh2, sh2->eff_addr, read8(sh2, sh2->eff_addr) & imm);
        sh2->cycles_left -= 2;
        return;
    case 0xE:
        sh2->eff_addr = sh2->gbr + r[0];
        write8(sh2, sh2->eff_addr, read8(sh2, sh2->eff_addr) ^ imm);
        sh2->cycles_left -= 2;
        return;
    case 0xF:
        sh2->eff_addr = sh2->gbr + r[0];
        write8(sh2, sh2->eff_addr, read8(sh2, sh2->eff_addr) | imm);
        sh2->cycles_left -= 2;
        return;
    }
}

inline void execute(Sh2Context* sh2, uint32_t op)
{
    uint32_t* r = sh2->r;
    const uint32_t n = (op >> 8) & 15, m = (op >> 4) & 15;
    switch (op >> 12) {
    case 0x0: exec_0(sh2, op); return;
    case 0x1: write32(sh2, r[n] + (op & 15) * 4, r[m]); return;
    case 0x2: exec_2(sh2, op); return;
    case 0x3: exec_3(sh2, op); return;
    case 0x4: exec_4(sh2, op); return;
    case 0x5: r[n] = read32(sh2, r[m] + (op & 15) * 4); return;
    case 0x6: exec_6(sh2, op); return;
    case 0x7: r[n] += sext8(op); return;
    case 0x8: exec_8(sh2, op); return;
    case 0x9: r[n] = sext16(read16(sh2, sh2->pc + 2 + (op & 0xFF) * 2)); return;
    case 0xA:  // BRA
        if (op == 0xAFFE && read16(sh2, (sh2->exec_pc + 2) & IDLE_PEEK_MASK) == 0x0009) {
            // A branch to itself over a NOP, 3 cycles a turn: the turns the budget holds
            // but the last (a budget of 3k ends after a full turn at 0, as executed).
            sh2->cycles_left = (sh2->cycles_left - 1) % 3 + 1;
        }
        delayed_branch(sh2, sh2->pc + 2 + (sext12(op) << 1));
        return;
    case 0xB:  // BSR
        sh2->pr = sh2->pc + 2;
        delayed_branch(sh2, sh2->pc + 2 + (sext12(op) << 1));
        return;
    case 0xC: exec_c(sh2, op); return;
    case 0xD: r[n] = read32(sh2, ((sh2->pc + 2) & ~3u) + (op & 0xFF) * 4); return;
    case 0xE: r[n] = sext8(op); return;
    case 0xF: illegal(sh2); return;
    }
}

}  // namespace

// Entry points -----------------------------------------------------------------------------

void sh2_init(Sh2Context* sh2, int32_t cpu_index, Sh2Context* other)
{
    const uint32_t to_sh2 = sh2->m68k_to_sh2_ratio, to_m68k = sh2->sh2_to_m68k_ratio;
    std::memset(sh2, 0, sizeof *sh2);
    sh2->m68k_to_sh2_ratio = to_sh2;
    sh2->sh2_to_m68k_ratio = to_m68k;
    sh2->cpu_index = cpu_index;
    sh2->other = other;
}

void sh2_reset(Sh2Context* sh2)
{
    sh2->pc = read32(sh2, 0);
    sh2->r[15] = read32(sh2, 4);
    sh2->sr = 0xF0;
    sh2->vbr = 0;
    sh2->int_irq_level = 0;
}

void sh2_do_irq(Sh2Context* sh2, int32_t level, int32_t vector)
{
    sh2->sr &= SH2_SR_BITS;
    push_sr_pc(sh2, sh2->sr, sh2->pc);
    sh2->sr = (sh2->sr & ~SH2_SR_IMASK) | (((uint32_t)level << 4) & SH2_SR_IMASK);
    sh2->pc = read32(sh2, sh2->vbr + (uint32_t)vector * 4);
    sh2->cycles_left -= 13;
}

int32_t sh2_irl_irq(Sh2Context* sh2, int32_t level, int32_t deferred)
{
    sh2->ext_irq_level = level;
    sh2->irq_level = level > sh2->int_irq_level ? level : sh2->int_irq_level;
    if (sh2->irq_level <= sr_mask(sh2))
        return 0;
    if (deferred) {
        sh2->irq_check = 1;
    } else {
        const int32_t taken = sh2->irq_level;
        sh2_do_irq(sh2, taken, acknowledge(sh2, taken));
        sh2->m68k_time += sh2->sh2_to_m68k_ratio >> 6;  // 13 SH-2 cycles
    }
    return 1;
}

void sh2_internal_irq(Sh2Context* sh2, int32_t level, int32_t vector)
{
    sh2->int_irq_level = level;
    sh2->int_irq_vector = vector;
    if (sh2->irq_level < level)
        sh2->irq_level = level;
    sh2->irq_check = 1;
}

int32_t sh2_execute_interpreter(Sh2Context* sh2, int32_t cycles)
{
    sh2->cycles_left = cycles;
    if (cycles <= 0)
        return cycles;
    for (;;) {
        uint32_t op;
        if (sh2->delay_slot_pc) {
            sh2->exec_pc = sh2->delay_slot_pc;
            op = read16(sh2, sh2->exec_pc);
            if ((op & 0xE000) == 0xA000) {  // BRA or BSR in a slot
                push_sr_pc(sh2, sh2->sr, sh2->pc);
                sh2->pc = read32(sh2, sh2->vbr + SH2_VECTOR_SLOT_ILLEGAL * 4);
                sh2->cycles_left -= 5;
                op = 0x0009;
            }
        } else {
            sh2->exec_pc = sh2->pc;
            op = read16(sh2, sh2->pc);
            sh2->pc += 2;
        }
        sh2->delay_slot_pc = 0;
        if (vtrl_cpu_hook)
            vtrl_cpu_hook(sh2->cpu_index + 1, sh2->exec_pc);
        execute(sh2, op);
        sh2->cycles_left -= 1;

        if (sh2->irq_check && !sh2->delay_slot_pc) {
            const int32_t level = sh2->irq_level;
            if (level > sr_mask(sh2))
                sh2_do_irq(sh2, level, acknowledge(sh2, level));
            sh2->irq_check = 0;
        }
        if (sh2->cycles_left <= 0 && !sh2->delay_slot_pc)
            return sh2->cycles_left;
    }
}

namespace {

void put32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

uint32_t get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

}  // namespace

void sh2_pack(const Sh2Context* sh2, uint8_t* block)
{
    for (int i = 0; i < 16; i++)
        put32(block + 4 * i, sh2->r[i]);
    const uint32_t tail[11] = {sh2->pc, sh2->exec_pc, sh2->pr, sh2->sr, sh2->gbr, sh2->vbr, sh2->mach,
                               sh2->macl, (uint32_t)sh2->int_irq_level, (uint32_t)sh2->int_irq_vector,
                               sh2->m68k_time};
    for (int i = 0; i < 11; i++)
        put32(block + 64 + 4 * i, tail[i]);
}

void sh2_unpack(Sh2Context* sh2, const uint8_t* block)
{
    for (int i = 0; i < 16; i++)
        sh2->r[i] = get32(block + 4 * i);
    uint32_t* tail[9] = {&sh2->pc, &sh2->exec_pc, &sh2->pr, &sh2->sr, &sh2->gbr, &sh2->vbr, &sh2->mach,
                         &sh2->macl, &sh2->m68k_time};
    const int at[9] = {64, 68, 72, 76, 80, 84, 88, 92, 104};
    for (int i = 0; i < 9; i++)
        *tail[i] = get32(block + at[i]);
    sh2->int_irq_level = (int32_t)get32(block + 96);
    sh2->int_irq_vector = (int32_t)get32(block + 100);
    sh2->irq_check = 1;
}
