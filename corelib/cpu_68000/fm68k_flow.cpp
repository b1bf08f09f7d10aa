// Lines 5, 6 and 7: ADDQ, SUBQ, Scc, DBcc, the relative branches and MOVEQ; and the two
// line handlers of 0xA000-0xAFFF and 0xF000-0xFFFF.
#include "fm68k_ops.h"

// ADDQ and SUBQ: data 1-8 (field 0 is 8).
template <int SIZE, int M, bool SUB> static void op_addq(Fm68kContext *c)
{
    // Field 0 wraps to 7 and then becomes 8, while field 3 stays 3. The mask also drops the line
    // bits that remain above the field after the shift.
    uint32_t q = (((c->cur_opcode >> 9) - 1) & 7) + 1;
    int reg = (int)(c->cur_opcode & 7);
    // An address register changes over its whole 32 bits whatever SIZE is, and the flags are left
    // alone.
    if (M == EA_AN) {
        c->regs[8 + reg] += SUB ? 0u - q : q;
        c->cycles_left -= 8;
        return;
    }
    if (M == EA_DN) {
        uint32_t d = c->regs[reg] & fm68k_mask<SIZE>();
        uint32_t r = SUB ? d - q : d + q;
        flags_addsub<SIZE, SUB>(c, q, d, r);
        write_dreg<SIZE>(c, reg, r);
        c->cycles_left -= SIZE == 4 ? 8 : 4;
        return;
    }
    // One address serves the read and the write, so the register steps once.
    uint32_t a = ea_address<M, SIZE>(c, reg);
    uint32_t d = mem_read<SIZE>(c, a);
    uint32_t r = SUB ? d - q : d + q;
    flags_addsub<SIZE, SUB>(c, q, d, r);
    mem_write<SIZE>(c, a, r & fm68k_mask<SIZE>());
    c->cycles_left -= (SIZE == 4 ? 12 : 8) + fm68k_ea_time(M, SIZE);
}

// Stores 0xFF or 0x00 and changes no flags. In a data register a true condition costs 2 cycles
// more; in memory both outcomes cost the same.
template <int CC, int M> static void op_scc(Fm68kContext *c)
{
    uint32_t v = fm68k_cond<CC>(c) ? 0xFF : 0;
    int reg = (int)(c->cur_opcode & 7);
    if (M == EA_DN) {
        write_dreg<1>(c, reg, v);
        c->cycles_left -= v ? 6 : 4;
        return;
    }
    mem_write<1>(c, ea_address<M, 1>(c, reg), v);
    c->cycles_left -= 8 + fm68k_ea_time(M, 1);
}

// A true condition ends the loop without counting. Otherwise the low word of Dn drops by one, and
// the loop ends when it was 0 and wraps to 0xFFFF. Starting from 2, the branch is taken twice, so
// the body runs three times. The high word of Dn is kept.
template <int CC> static void op_dbcc(Fm68kContext *c)
{
    if (CC != 0) c->dbcc_seen = 1;
    if (fm68k_cond<CC>(c)) {
        // Both ways out of the loop must step over the displacement word, which has not been
        // fetched.
        c->pc_ptr++;
        c->cycles_left -= 12;
        return;
    }
    uint32_t *d = &c->regs[c->cur_opcode & 7];
    uint32_t count = *d & 0xFFFF;
    *d = (*d & 0xFFFF0000u) | ((count - 1) & 0xFFFF);
    if (count == 0) {
        c->pc_ptr++;
        c->cycles_left -= 14;
        return;
    }
    // The displacement counts from its own word, so the address is saved before fetch_word moves
    // on. Joining the two in one expression would leave their order open.
    uint32_t base = fm68k_pc(c);
    uint32_t target = base + (uint32_t)(int32_t)(int16_t)fetch_word(c);
    // The usual cost is charged only when set_pc_checked returns zero.
    if (!set_pc_checked(c, target)) c->cycles_left -= 10;
}

// Bcc with an 8-bit displacement: bit 0 dropped, the host pointer moved directly.
template <int CC> static void op_bcc8(Fm68kContext *c)
{
    if (!fm68k_cond<CC>(c)) {
        c->cycles_left -= 8;
        return;
    }
    // The displacement is in bytes and pc_ptr points to words, so the sum is made on the integer
    // address. 0xFA moves back 6 bytes from the word after the branch, and 0xFB does the same once
    // bit 0 is dropped.
    intptr_t d = (int8_t)c->cur_opcode & ~1;
    c->pc_ptr = (const uint16_t *)((uintptr_t)c->pc_ptr + (uintptr_t)d);
    c->cycles_left -= 10;
}

// When not taken it must skip the displacement word, or that word would run as an opcode.
template <int CC> static void op_bcc16(Fm68kContext *c)
{
    if (!fm68k_cond<CC>(c)) {
        c->pc_ptr++;
        c->cycles_left -= 12;
        return;
    }
    uint32_t base = fm68k_pc(c);
    if (!set_pc_checked(c, base + (uint32_t)(int32_t)(int16_t)fetch_word(c))) c->cycles_left -= 10;
}

// Unlike op_bcc8, this keeps bit 0 of the displacement and goes through set_pc_checked.
static void op_bra8(Fm68kContext *c)
{
    if (!set_pc_checked(c, fm68k_pc(c) + (uint32_t)(int32_t)(int8_t)c->cur_opcode)) c->cycles_left -= 10;
}

static void op_bra16(Fm68kContext *c)
{
    uint32_t base = fm68k_pc(c);
    if (!set_pc_checked(c, base + (uint32_t)(int32_t)(int16_t)fetch_word(c))) c->cycles_left -= 10;
}

// The displacement sits in the opcode, so the current pc is both the return address and the base
// of the target. It is pushed on A7 (regs[15]) before the jump.
static void op_bsr8(Fm68kContext *c)
{
    uint32_t pc = fm68k_pc(c);
    c->regs[15] -= 4;
    c->write32(c->regs[15], pc);
    if (!set_pc_checked(c, pc + (uint32_t)(int32_t)(int8_t)c->cur_opcode)) c->cycles_left -= 18;
}

static void op_bsr16(Fm68kContext *c)
{
    uint32_t base = fm68k_pc(c);
    uint32_t target = base + (uint32_t)(int32_t)(int16_t)fetch_word(c);
    c->regs[15] -= 4;
    // The return address skips the displacement word: with base 0x1000 and displacement 0x10, the
    // target is 0x1010 and 0x1002 is pushed.
    c->write32(c->regs[15], base + 2);
    if (!set_pc_checked(c, target)) c->cycles_left -= 18;
}

// Sign-extends the low byte to the whole register, so 0x80 gives 0xFFFFFF80. Bit 7 of v then
// equals its sign, so v can serve as cc_negative unshifted. X is kept.
static void op_moveq(Fm68kContext *c)
{
    uint32_t v = (uint32_t)(int32_t)(int8_t)c->cur_opcode;
    c->regs[(c->cur_opcode >> 9) & 7] = v;
    c->cc_carry = 0;
    c->cc_overflow = 0;
    c->cc_nonzero = v;
    c->cc_negative = v;
    c->cycles_left -= 4;
}

// The pc has already passed the opcode, so 2 is taken off and the exception handler can find and
// decode the word that trapped.
static void op_line_a(Fm68kContext *c) { enter_exception(c, 10, 34, fm68k_pc(c) - 2); }

static void op_line_f(Fm68kContext *c) { enter_exception(c, 11, 34, fm68k_pc(c) - 2); }

// Idle-loop detection ---------------------------------------------------------------------------
Fm68kIdleHost fm68k_idle_host;  // empty until the machine fills it: no scheme

// BRA (0x60), BNE (0x66) and BEQ (0x67) with short backward displacements, from -2 for 0xFE to -14
// for 0xF2.
static const uint16_t watched[10] = {0x60FC, 0x60FE, 0x66F2, 0x66F6, 0x66F8, 0x66FA, 0x67F2, 0x67F6, 0x67F8, 0x67FA};

// Also serves the ordinary-loop markers: these handlers take only the displacement from the
// opcode, and a marker keeps the same low byte.
static Fm68kHandler ordinary_branch(uint32_t opcode)
{
    switch ((opcode >> 8) & 0x0F) {
    case 0x6: return op_bcc8<6>;
    case 0x7: return op_bcc8<7>;
    default: return op_bra8;
    }
}

// Runs in place of a watched branch. It has the loop body judged, may replace the branch word with
// a marker so that later passes go straight to the marker's handler, and then carries out the
// branch itself in either case.
static void OP_idle_detector_bcc8(Fm68kContext *c)
{
    uint32_t w = c->cur_opcode;
    intptr_t d = (int8_t)w & ~1;
    const uint16_t *target = (const uint16_t *)((uintptr_t)c->pc_ptr + (uintptr_t)d);
    // The body is judged only where it lies in the storage of the current block (the
    // branch itself does: the run loop saw to that), never in the edge buffer. Before the
    // scheme's start frame nothing is looked at: the branch is only run.
    const Fm68kIdleHost &host = fm68k_idle_host;
    if (host.ready && host.ready() && (uintptr_t)target >= c->block_lo && c->block_lo != (uintptr_t)c->edge) {
        // The length covers the bytes from the target up to the branch: d = -6 gives 4, and a
        // branch to itself gives 0.
        int accepted = host.judge(target, (int)(-d - 2));
        // Must agree with the table slots set by idle_entries. An accepted 0x67FA becomes 0x71FA,
        // then 0x75FA with the BEQ offset.
        uint32_t marker = (w & 0xFE) | (accepted ? 0x7100 : 0x7300);
        if (w & 0x100) marker += 0x0400;           // BEQ
        else if (!(w & 0x0F00)) marker += 0x0C00;  // BRA
        int result = host.record_patch(fm68k_pc(c) - 2, (int)w, (int)marker, c);
        // The word is changed only after record_patch has returned 0. A result of 2 stops the
        // detection for this opcode altogether; other results leave it to be tried again.
        if (result == 0) *(uint16_t *)(c->pc_ptr - 1) = (uint16_t)marker;
        else if (result == 2) JumpTable[w] = ordinary_branch(w);
    }
    uint32_t cc = (w >> 8) & 0x0F;
    bool taken = cc == 0 || (cc == 6 ? c->cc_nonzero != 0 : c->cc_nonzero == 0);
    if (taken) {
        c->pc_ptr = target;
        // With the 8 below this makes 10 for a taken branch, the same as in op_bcc8.
        c->cycles_left -= 2;
    }
    c->cycles_left -= 8;
}

// Wait loops: a taken branch ends the slice; the loop goes on in the next one.
template <bool EQ> static void op_idle_bcc(Fm68kContext *c)
{
    if ((c->cc_nonzero == 0) != EQ) {
        c->cycles_left -= 8;
        return;
    }
    intptr_t d = (int8_t)c->cur_opcode & ~1;
    c->pc_ptr = (const uint16_t *)((uintptr_t)c->pc_ptr + (uintptr_t)d);
    // Assigned rather than subtracted, so whatever was left of the slice is dropped.
    c->cycles_left = -6;
}

static void OP_0x6001_idle(Fm68kContext *c)
{
    // The result can be ignored, since cycles_left is overwritten next.
    set_pc_checked(c, fm68k_pc(c) + (uint32_t)(int32_t)(int8_t)c->cur_opcode);
    c->cycles_left = -6;
}

// The markers of a watched opcode: wait loop, then ordinary loop.
static void idle_entries(uint32_t w, bool install)
{
    uint32_t low = w & 0xFF;
    uint32_t wait = 0x7100, ordinary = 0x7300;
    Fm68kHandler wait_handler = op_idle_bcc<false>;
    if (w & 0x100) {
        wait = 0x7500, ordinary = 0x7700;
        wait_handler = op_idle_bcc<true>;
    } else if (!(w & 0x0F00)) {
        wait = 0x7D00, ordinary = 0x7F00;
        wait_handler = OP_0x6001_idle;
    }
    // For 0x67F6 the markers are 0x75F6 and 0x77F6. Removal gives the watched opcode its plain
    // branch again and sends both markers to OP_0x4AFC.
    JumpTable[w] = install ? OP_idle_detector_bcc8 : ordinary_branch(w);
    JumpTable[wait | low] = install ? wait_handler : OP_0x4AFC;
    JumpTable[ordinary | low] = install ? ordinary_branch(w) : OP_0x4AFC;
}

// The entries are written after fm68k_init, so nothing that call puts in the table can replace
// them.
int fm68k_idle_install(void)
{
    fm68k_init();
    for (uint16_t w : watched) idle_entries(w, true);
    return 0;
}

// Changes only the table. Words already patched to markers in memory are not restored here.
int fm68k_idle_remove(void)
{
    fm68k_init();
    for (uint16_t w : watched) idle_entries(w, false);
    return 0;
}

// The table --------------------------------------------------------------------------------------
template <int SIZE, bool SUB> struct QuickRow {
#define H(m) &op_addq<SIZE, m, SUB>
    static constexpr Fm68kHandler row[EA_KINDS] = FM68K_EA_ROW(H);
#undef H
};

template <int CC> struct SccRow {
#define H(m) &op_scc<CC, m>
    static constexpr Fm68kHandler row[EA_KINDS] = FM68K_EA_ROW(H);
#undef H
};

void fm68k_fill_flow(Fm68kHandler *t)
{
    const Fm68kHandler *addq[3] = {QuickRow<1, false>::row, QuickRow<2, false>::row, QuickRow<4, false>::row};
    const Fm68kHandler *subq[3] = {QuickRow<1, true>::row, QuickRow<2, true>::row, QuickRow<4, true>::row};
#define S(cc) SccRow<cc>::row
    static const Fm68kHandler *const scc[16] = FM68K_CC_ROW(S);
#undef S
#define D(cc) &op_dbcc<cc>
    static const Fm68kHandler dbcc[16] = FM68K_CC_ROW(D);
#undef D
#define B(cc) &op_bcc8<cc>
    static const Fm68kHandler bcc8[16] = FM68K_CC_ROW(B);
#undef B
#define B(cc) &op_bcc16<cc>
    static const Fm68kHandler bcc16[16] = FM68K_CC_ROW(B);
#undef B
    for (uint32_t q = 0; q < 8; q++) {
        for (uint32_t z = 0; z < 3; z++) {
            // Byte operations exclude An, as the 68000 has no byte access to address registers.
            unsigned kinds = z == 0 ? EAS_DATAALT : EAS_ALT;
            fm68k_fill_ea(t, 0x5000 | q << 9 | z << 6, kinds, addq[z]);
            fm68k_fill_ea(t, 0x5100 | q << 9 | z << 6, kinds, subq[z]);
        }
    }
    for (uint32_t cc = 0; cc < 16; cc++) {
        fm68k_fill_ea(t, 0x50C0 | cc << 8, EAS_DATAALT, scc[cc]);
        for (uint32_t r = 0; r < 8; r++) t[0x50C8 | cc << 8 | r] = dbcc[cc];
        for (uint32_t d = 0; d < 256; d++) {
            // A low byte of 0 means the displacement is in the next word. Codes 0 and 1 are not
            // conditions in this line but BRA and BSR.
            Fm68kHandler h = cc == 0   ? (d ? op_bra8 : op_bra16)
                             : cc == 1 ? (d ? op_bsr8 : op_bsr16)
                             : d       ? bcc8[cc]
                                       : bcc16[cc];
            t[0x6000 | cc << 8 | d] = h;
        }
    }
    // Only opcodes with bit 8 clear are MOVEQ. The others, 0x71xx to 0x7Fxx, are left alone, and
    // the idle markers use some of them.
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t d = 0; d < 256; d++) t[0x7000 | r << 9 | d] = op_moveq;
    for (uint32_t n = 0; n < 0x1000; n++) {
        t[0xA000 | n] = op_line_a;
        t[0xF000 | n] = op_line_f;
    }
}
