// Line 4: single-operand instructions, status-register moves, MOVEM, LEA and PEA, stack
// frames, flow control, traps and the illegal-instruction handler.
#include "fm68k_ops.h"

// Single-operand instructions --------------------------------------------------------------
enum { UN_NEGX, UN_NEG, UN_NOT, UN_CLR, UN_TST, UN_NBCD, UN_TAS };

// 0 - d - x at the size, all flags but Z, which NEGX only clears.
template <int SIZE, bool NEGX> static uint32_t negate(Fm68kContext *c, uint32_t d, uint32_t x)
{
    // The subtraction runs in 32 bits, so a borrow shows in the bit just above the operand: bit 8
    // for a byte, bit 16 for a word. Overflow needs the sign bit in both d and r. Byte 0x80 gives
    // r = 0xFFFFFF80, so C, V and N are set and the result is 0x80 again.
    uint32_t r = 0u - d - x;
    uint32_t v = d & r;
    if (SIZE == 1) {
        c->cc_carry = r;
        c->cc_overflow = v;
        c->cc_negative = r;
    } else if (SIZE == 2) {
        c->cc_carry = r >> 8;
        c->cc_overflow = v >> 8;
        c->cc_negative = r >> 8;
    } else {
        // A long leaves no bit above bit 31 to hold the borrow, but 0 - d - x borrows exactly when
        // d or x is nonzero.
        c->cc_carry = (d | x) ? 0x100 : 0;
        c->cc_overflow = v >> 24;
        c->cc_negative = r >> 24;
    }
    c->cc_extend = c->cc_carry;
    r &= fm68k_mask<SIZE>();
    // ORing keeps Z set only if every part of a multi-precision negate was zero; a plain store
    // would let the last part decide alone.
    if (NEGX) c->cc_nonzero |= r;
    else c->cc_nonzero = r;
    return r;
}

// NBCD: 0 - d - X in decimal; false when there is nothing to write.
static bool nbcd(Fm68kContext *c, uint32_t d, uint32_t *out)
{
    // t is zero only for d = 0 with X clear. Z is then left as it was, as with NEGX, and the
    // caller skips the write.
    uint32_t t = 0u - d - ((c->cc_extend >> 8) & 1);
    if (t == 0) {
        c->cc_carry = c->cc_extend = 0;
        c->cc_overflow = 0;
        c->cc_negative = 0;
        return false;
    }
    // A zero low digit borrows nothing, so it must not receive the decimal correction. Adding 6
    // here makes the 0x9A below carry out of that digit: d = 0x10 gives t = 0xF0, then 0xF6, then
    // 0x190, result 0x90. With d = 0x01 the low digit is nonzero and 0xFF + 0x9A gives 0x99
    // directly.
    if (((d | t) & 0x0F) == 0) t = (t & 0xF0) + 6;
    uint32_t result = (t + 0x9A) & 0xFF;
    c->cc_carry = c->cc_extend = 0x100;
    // V is set when the correction turns bit 7 from 1 to 0: d = 0x25 gives t = 0xDB and result
    // 0x75, so V is set.
    c->cc_overflow = t & ~result;
    c->cc_nonzero |= result;
    c->cc_negative = result;
    *out = result;
    return true;
}

// Register operands finish in the first branch. Memory operands compute their address once and use
// it for both the read and the write back, because a second ea_address call would step (An)+ or
// -(An) again and fetch further extension words.
template <int SIZE, int M, int KIND> static void op_unary(Fm68kContext *c)
{
    int reg = (int)(c->cur_opcode & 7);
    constexpr int ea = fm68k_ea_time(M, SIZE);
    if (M == EA_DN) {
        uint32_t d = c->regs[reg] & fm68k_mask<SIZE>();
        uint32_t r = d;
        bool store = true;
        switch (KIND) {
        case UN_NEGX: r = negate<SIZE, true>(c, d, (c->cc_extend >> 8) & 1); break;
        case UN_NEG: r = negate<SIZE, false>(c, d, 0); break;
        case UN_NOT:
            r = ~d & fm68k_mask<SIZE>();
            flags_logic<SIZE>(c, r);
            break;
        case UN_CLR:
            r = 0;
            flags_logic<SIZE>(c, 0);
            break;
        case UN_TST:
            flags_logic<SIZE>(c, d);
            store = false;
            break;
        case UN_NBCD: store = nbcd(c, d, &r); break;
        case UN_TAS:
            // The flags describe the operand before bit 7 is set, so a program can tell whether
            // the byte was already marked.
            flags_logic<1>(c, d);
            r = d | 0x80;
            break;
        }
        if (store) write_dreg<SIZE>(c, reg, r);
        c->cycles_left -= KIND == UN_NBCD ? 6 : (SIZE == 4 && KIND != UN_TST) ? 6 : 4;
        return;
    }
    uint32_t a = ea_address<M, SIZE>(c, reg);
    // CLR leaves before the common read below, so the cleared address sees a write and no read.
    if (KIND == UN_CLR) {
        flags_logic<SIZE>(c, 0);
        mem_write<SIZE>(c, a, 0);
        c->cycles_left -= (SIZE == 4 ? 12 : 8) + ea;
        return;
    }
    uint32_t d = mem_read<SIZE>(c, a);
    uint32_t r = 0;
    switch (KIND) {
    case UN_NEGX: r = negate<SIZE, true>(c, d, (c->cc_extend >> 8) & 1); break;
    case UN_NEG: r = negate<SIZE, false>(c, d, 0); break;
    case UN_NOT:
        r = ~d & fm68k_mask<SIZE>();
        flags_logic<SIZE>(c, r);
        break;
    case UN_TST:
        flags_logic<SIZE>(c, d);
        c->cycles_left -= 4 + ea;
        return;
    case UN_NBCD:
        // When nbcd returns false the operand is already the right result and memory sees no
        // write; the clocks are the same in both cases.
        if (nbcd(c, d, &r)) mem_write<1>(c, a, r);
        c->cycles_left -= 8 + ea;
        return;
    case UN_TAS:
        flags_logic<1>(c, d);
        // Only the Mega CD's sub 68000 completes the write cycle.
        if (c == &LumoCpuFS68k) mem_write<1>(c, a, d | 0x80);
        c->cycles_left -= 10 + ea;
        return;
    }
    mem_write<SIZE>(c, a, r);
    c->cycles_left -= (SIZE == 4 ? 12 : 8) + ea;
}

// Status-register moves ---------------------------------------------------------------------
template <int M> static void op_move_from_sr(Fm68kContext *c)
{
    int reg = (int)(c->cur_opcode & 7);
    // There is no check of the S bit here: on the 68000 reading SR is allowed in user mode, unlike
    // loading it. The value is built before the address step, which changes no flags.
    uint32_t sr = build_sr(c);
    if (M == EA_DN) {
        write_dreg<2>(c, reg, sr);
        c->cycles_left -= 6;
        return;
    }
    mem_write<2>(c, ea_address<M, 2>(c, reg), sr);
    c->cycles_left -= 8 + fm68k_ea_time(M, 2);
}

template <int M> static void op_move_to_ccr(Fm68kContext *c)
{
    // The operand is a full word although it loads only the condition codes, so (An)+ steps by 2,
    // even through A7.
    split_ccr(c, ea_read<M, 2>(c, (int)(c->cur_opcode & 7)));
    c->cycles_left -= 12 + fm68k_ea_time(M, 2);
}

template <int M> static void op_move_to_sr(Fm68kContext *c)
{
    // The check precedes ea_read, as fm68k_privilege_violation expects that nothing beyond the
    // opcode was fetched. It also keeps (An)+ from stepping when the instruction traps.
    if (!c->sr_super) {
        fm68k_privilege_violation(c);
        return;
    }
    // The operand is read while A7 is still the supervisor stack pointer; fm68k_sr_loaded changes
    // stacks afterwards if the new value clears S.
    split_sr(c, ea_read<M, 2>(c, (int)(c->cur_opcode & 7)) & FM68K_SR_BITS);
    fm68k_sr_loaded(c, 12 + fm68k_ea_time(M, 2));
}

template <int M> static void op_chk(Fm68kContext *c)
{
    // Both sides compare as signed words, so a bound of -1 traps for every value: each is either
    // below 0 or above -1. A value equal to the bound passes.
    int32_t bound = (int16_t)ea_read<M, 2>(c, (int)(c->cur_opcode & 7));
    int32_t value = (int16_t)c->regs[(c->cur_opcode >> 9) & 7];
    if (value < 0 || value > bound) {
        c->cc_negative = value < 0 ? 0x80 : 0;
        // The extension words have been consumed, so the pushed PC is that of the next
        // instruction. N was set just before, ahead of exception entry, to tell a negative value
        // from one that was too large.
        enter_exception(c, 6, 34, fm68k_pc(c));
        c->cycles_left -= 4 + fm68k_ea_time(M, 2);
        return;
    }
    c->cycles_left -= 10 + fm68k_ea_time(M, 2);
}

// Addresses, MOVEM ------------------------------------------------------------------------------
// Clocks by kind of the control-mode instructions (0 where the kind is not allowed).
//                                      Dn An AI PI PD DI  IX  AW  AL PCDI PCIX IMM
static const int lea_clocks[EA_KINDS] = {0, 0, 4, 0, 0, 8, 12, 8, 12, 8, 12, 0};
// Each allowed entry is the LEA time plus 8 for pushing the long; the JSR row below stands in the
// same relation to JMP.
static const int pea_clocks[EA_KINDS] = {0, 0, 12, 0, 0, 16, 20, 16, 20, 16, 20, 0};
static const int jmp_clocks[EA_KINDS] = {0, 0, 8, 0, 0, 10, 14, 10, 12, 10, 14, 0};
static const int jsr_clocks[EA_KINDS] = {0, 0, 16, 0, 0, 18, 22, 18, 20, 18, 22, 0};
// Base times only; the handlers add SIZE * 2 clocks for each register moved, 4 for a word and 8
// for a long. Predecrement occurs only in the outgoing row and postincrement only in the incoming
// one.
static const int movem_out_clocks[EA_KINDS] = {0, 0, 8, 0, 8, 12, 14, 12, 16, 0, 0, 0};
static const int movem_in_clocks[EA_KINDS] = {0, 0, 12, 12, 0, 16, 18, 16, 20, 16, 18, 0};

template <int M> static void op_lea(Fm68kContext *c)
{
    c->regs[8 + ((c->cur_opcode >> 9) & 7)] = ea_address<M, 4>(c, (int)(c->cur_opcode & 7));
    c->cycles_left -= lea_clocks[M];
}

template <int M> static void op_pea(Fm68kContext *c)
{
    // The address is taken before A7 drops, so PEA (A7) pushes the old stack pointer.
    uint32_t a = ea_address<M, 4>(c, (int)(c->cur_opcode & 7));
    c->regs[15] -= 4;
    c->write32(c->regs[15], a);
    c->cycles_left -= pea_clocks[M];
}

template <int SIZE, int M> static void op_movem_out(Fm68kContext *c)
{
    // The register list follows the opcode directly, so it must be fetched before ea_address takes
    // any extension words of its own.
    uint32_t mask = fetch_word(c);
    int reg = (int)(c->cur_opcode & 7);
    int moved = 0;
    if (M == EA_PD) {
        // Bit 0 is A7, bit 15 D0; An takes the final address only afterwards.
        uint32_t a = c->regs[8 + reg];
        // Storing from A7 down to D0 leaves the lowest register at the lowest address, the layout
        // op_movem_in reads back. With longs, A0 = 0x1000 and mask 0xC000, D1 goes to 0xFFC, D0 to
        // 0xFF8, and A0 ends at 0xFF8 for 8 + 2 * 8 = 24 clocks. An empty mask moves nothing and
        // leaves An alone. If An itself is listed, its starting value is stored.
        for (int i = 0; mask; i++, mask >>= 1) {
            if (!(mask & 1)) continue;
            uint32_t v = c->regs[15 - i];
            a -= SIZE;
            if (SIZE == 2) {
                c->write16(a, (uint16_t)v);
            } else {
                c->write16(a + 2, (uint16_t)v);
                c->write16(a, (uint16_t)(v >> 16));
            }
            moved++;
        }
        c->regs[8 + reg] = a;
    } else {
        uint32_t a = ea_address<M, SIZE>(c, reg);
        for (int i = 0; mask; i++, mask >>= 1) {
            if (!(mask & 1)) continue;
            mem_write<SIZE>(c, a, c->regs[i]);
            a += SIZE;
            moved++;
        }
    }
    c->cycles_left -= movem_out_clocks[M] + moved * SIZE * 2;
}

template <int SIZE, int M> static void op_movem_in(Fm68kContext *c)
{
    uint32_t mask = fetch_word(c);
    int reg = (int)(c->cur_opcode & 7);
    // (An)+ bypasses ea_address, which would step An by a single operand. The PC-relative kinds
    // take their base here, after the mask word, from the address of their own extension word.
    uint32_t a = M == EA_PI ? c->regs[8 + reg] : ea_address<M, SIZE>(c, reg);
    int moved = 0;
    for (int i = 0; mask; i++, mask >>= 1) {
        if (!(mask & 1)) continue;
        // A word load is sign-extended over the whole register, data registers included, so
        // write_dreg, which keeps the upper half, does not fit here.
        c->regs[i] = SIZE == 2 ? (uint32_t)(int32_t)(int16_t)c->read16(a) : c->read32(a);
        a += SIZE;
        moved++;
    }
    // The final address replaces any value just loaded into An from the list. In the other modes a
    // listed base register keeps its loaded value, since a is a local copy.
    if (M == EA_PI) c->regs[8 + reg] = a;
    c->cycles_left -= movem_in_clocks[M] + moved * SIZE * 2;
}

// Register instructions ---------------------------------------------------------------------
static void op_swap(Fm68kContext *c)
{
    uint32_t *d = &c->regs[c->cur_opcode & 7];
    *d = (*d >> 16) | (*d << 16);
    // N and Z cover all 32 bits, so N is the old bit 15: 0x12348000 becomes 0x80001234 with N set.
    flags_logic<4>(c, *d);
    c->cycles_left -= 4;
}

static void op_ext_w(Fm68kContext *c)
{
    int reg = (int)(c->cur_opcode & 7);
    // Only the low word changes: 0x12345680 becomes 0x1234FF80.
    uint32_t r = (uint32_t)(int32_t)(int8_t)c->regs[reg] & 0xFFFF;
    write_dreg<2>(c, reg, r);
    flags_logic<2>(c, r);
    c->cycles_left -= 4;
}

static void op_ext_l(Fm68kContext *c)
{
    uint32_t *d = &c->regs[c->cur_opcode & 7];
    *d = (uint32_t)(int32_t)(int16_t)*d;
    flags_logic<4>(c, *d);
    c->cycles_left -= 4;
}

// Traps, frames and flow control ---------------------------------------------------------------
static void op_trap(Fm68kContext *c)
{
    // The low four bits of the opcode select vectors 32 to 47, and the pushed PC resumes after the
    // TRAP.
    int vector = 32 + (int)(c->cur_opcode & 15);
    enter_exception(c, vector, exception_cycle_table[vector], fm68k_pc(c));
}

static void op_link(Fm68kContext *c)
{
    uint32_t d = (uint32_t)(int32_t)(int16_t)fetch_word(c);
    uint32_t *an = &c->regs[8 + (c->cur_opcode & 7)];
    // An is saved first, then points at its own saved copy, and only then is the frame reserved.
    // With A7 = 0x1000 and d = -8, An is stored at 0xFFC, becomes 0xFFC, and A7 ends at 0xFF4.
    c->regs[15] -= 4;
    c->write32(c->regs[15], *an);
    *an = c->regs[15];
    c->regs[15] += d;
    c->cycles_left -= 16;
}

static void op_link_a7(Fm68kContext *c)
{
    uint32_t d = (uint32_t)(int32_t)(int16_t)fetch_word(c);
    // The frame register is the stack pointer itself, so the value pushed is A7 already lowered by
    // 4. The low word goes out first.
    uint32_t sp = c->regs[15] - 4;
    c->write16(sp + 2, (uint16_t)sp);
    c->write16(sp, (uint16_t)(sp >> 16));
    c->regs[15] = sp + d;
    c->cycles_left -= 16;
}

static void op_unlk(Fm68kContext *c)
{
    uint32_t *an = &c->regs[8 + (c->cur_opcode & 7)];
    uint32_t old = *an;
    // The old frame pointer is kept in a local because both registers change: A7 drops the frame
    // and the saved long, and An gets that long back.
    c->regs[15] = old + 4;
    *an = c->read32(old);
    c->cycles_left -= 12;
}

static void op_unlk_a7(Fm68kContext *c)
{
    // The loaded long is the final A7, so no pop of 4 is added to it.
    c->regs[15] = c->read32(c->regs[15]);
    c->cycles_left -= 12;
}

static void op_move_to_usp(Fm68kContext *c)
{
    if (!c->sr_super) {
        fm68k_privilege_violation(c);
        return;
    }
    // In supervisor mode regs[15] holds the supervisor stack pointer and inactive_sp the user one,
    // so the S check above also guarantees that this field is USP.
    c->inactive_sp = c->regs[8 + (c->cur_opcode & 7)];
    c->cycles_left -= 4;
}

static void op_move_from_usp(Fm68kContext *c)
{
    if (!c->sr_super) {
        fm68k_privilege_violation(c);
        return;
    }
    c->regs[8 + (c->cur_opcode & 7)] = c->inactive_sp;
    c->cycles_left -= 4;
}

static void op_reset(Fm68kContext *c)
{
    if (!c->sr_super) {
        fm68k_privilege_violation(c);
        return;
    }
    // The callback is optional, and the handler itself touches no CPU register; only the clocks
    // are charged.
    if (c->reset_cb) c->reset_cb();
    c->cycles_left -= 132;
}

static void op_nop(Fm68kContext *c) { c->cycles_left -= 4; }

static void op_stop(Fm68kContext *c)
{
    if (!c->sr_super) {
        fm68k_privilege_violation(c);
        return;
    }
    // The immediate is fetched after the privilege check for the same reason as in op_move_to_sr.
    split_sr(c, fetch_word(c) & FM68K_SR_BITS);
    if (!c->sr_super) fm68k_swap_sp(c);
    // The count is assigned, not reduced, so whatever remained of the slice is given up.
    c->cycles_left = -6;
    c->run_state |= RUN_STOPPED;
}

static void op_rte(Fm68kContext *c)
{
    if (!c->sr_super) {
        fm68k_privilege_violation(c);
        return;
    }
    uint32_t *sp = &c->regs[15];
    uint32_t sr = c->read16(*sp);
    *sp += 2;
    // Loading SR may clear S, but regs[15] remains the supervisor stack until the swap below, so
    // the PC is still popped from the right stack.
    split_sr(c, sr & FM68K_SR_BITS);
    uint32_t pc = c->read32(*sp);
    *sp += 4;
    // The swap waits until all six bytes are popped, so inactive_sp keeps the supervisor pointer
    // past the frame.
    if (!c->sr_super) fm68k_swap_sp(c);
    // An odd PC has already entered the address error, so the run-state bits stay as they are and
    // no clocks are added.
    if (set_pc_checked(c, pc)) return;
    c->run_state &= ~(RUN_ADDR_ERROR | RUN_TRACE_PENDING | RUN_TRACE_TAKEN);
    // The stacks are already exchanged, so this must not be fm68k_sr_loaded, which would handle
    // the change to the user stack again.
    fm68k_charge_sr(c, 20);
}

static void op_rts(Fm68kContext *c)
{
    uint32_t pc = c->read32(c->regs[15]);
    c->regs[15] += 4;
    if (!set_pc_checked(c, pc)) c->cycles_left -= 16;
}

static void op_rtr(Fm68kContext *c)
{
    // Only the condition codes are taken from the stacked word, so RTR needs no privilege and
    // cannot change S or the stack in use.
    split_ccr(c, c->read16(c->regs[15]));
    c->regs[15] += 2;
    uint32_t pc = c->read32(c->regs[15]);
    c->regs[15] += 4;
    if (!set_pc_checked(c, pc)) c->cycles_left -= 20;
}

static void op_trapv(Fm68kContext *c)
{
    // With V clear this is a plain 4-clock step; with V set the pushed PC is that of the next
    // instruction.
    if (c->cc_overflow & 0x80) enter_exception(c, 7, 34, fm68k_pc(c));
    else c->cycles_left -= 4;
}

template <int M> static void op_jmp(Fm68kContext *c)
{
    uint32_t a = ea_address<M, 4>(c, (int)(c->cur_opcode & 7));
    if (!set_pc_checked(c, a)) c->cycles_left -= jmp_clocks[M];
}

template <int M> static void op_jsr(Fm68kContext *c)
{
    uint32_t a = ea_address<M, 4>(c, (int)(c->cur_opcode & 7));
    c->regs[15] -= 4;
    // ea_address has consumed the extension words, so fm68k_pc is the return address. It is pushed
    // before the target is checked, so it is on the stack even when an odd target raises the
    // address error.
    c->write32(c->regs[15], fm68k_pc(c));
    if (!set_pc_checked(c, a)) c->cycles_left -= jsr_clocks[M];
}

void OP_0x4AFC(Fm68kContext *c)
{
    if (fm68k_idle_host.finish) fm68k_idle_host.finish();
    // Backing up by 2 pushes the address of the illegal opcode itself, not that of the next
    // instruction.
    enter_exception(c, 4, 34, fm68k_pc(c) - 2);
}

// The table --------------------------------------------------------------------------------------
template <int SIZE, int KIND> struct UnaryRow {
// The rows instantiate a handler for all twelve kinds, even disallowed ones; the kind set passed
// to fm68k_fill_ea decides which ones reach the dispatch table.
#define H(m) &op_unary<SIZE, m, KIND>
    static constexpr Fm68kHandler row[EA_KINDS] = FM68K_EA_ROW(H);
#undef H
};

template <int SIZE> struct MovemRows {
#define O(m) &op_movem_out<SIZE, m>
#define I(m) &op_movem_in<SIZE, m>
    static constexpr Fm68kHandler out[EA_KINDS] = FM68K_EA_ROW(O);
    static constexpr Fm68kHandler in[EA_KINDS] = FM68K_EA_ROW(I);
#undef O
#undef I
};

// The indices 0 to 11 must match the order of the EA_ kinds, since fm68k_fill_ea picks entries by
// kind.
#define EA_ROW_OF(name, tmpl)                                                                                \
    static const Fm68kHandler name[EA_KINDS] = {&tmpl<0>, &tmpl<1>, &tmpl<2>, &tmpl<3>, &tmpl<4>,  &tmpl<5>, \
                                                &tmpl<6>, &tmpl<7>, &tmpl<8>, &tmpl<9>, &tmpl<10>, &tmpl<11>}

// Writes only the entries this line defines, so t must already hold a default handler for the
// others. Forms sharing a base opcode are kept apart by their kind sets, which leave the
// register-direct slots free for the single-opcode loops at the end.
void fm68k_fill_line4(Fm68kHandler *t)
{
    const Fm68kHandler *negx[3] = {UnaryRow<1, UN_NEGX>::row, UnaryRow<2, UN_NEGX>::row, UnaryRow<4, UN_NEGX>::row};
    const Fm68kHandler *clr[3] = {UnaryRow<1, UN_CLR>::row, UnaryRow<2, UN_CLR>::row, UnaryRow<4, UN_CLR>::row};
    const Fm68kHandler *neg[3] = {UnaryRow<1, UN_NEG>::row, UnaryRow<2, UN_NEG>::row, UnaryRow<4, UN_NEG>::row};
    const Fm68kHandler *inv[3] = {UnaryRow<1, UN_NOT>::row, UnaryRow<2, UN_NOT>::row, UnaryRow<4, UN_NOT>::row};
    const Fm68kHandler *tst[3] = {UnaryRow<1, UN_TST>::row, UnaryRow<2, UN_TST>::row, UnaryRow<4, UN_TST>::row};
    // z is the size field in bits 7-6; its fourth value, 3, encodes different instructions, such
    // as the SR moves and TAS below.
    for (int z = 0; z < 3; z++) {
        fm68k_fill_ea(t, 0x4000u | (uint32_t)(z << 6), EAS_DATAALT, negx[z]);
        fm68k_fill_ea(t, 0x4200u | (uint32_t)(z << 6), EAS_DATAALT, clr[z]);
        fm68k_fill_ea(t, 0x4400u | (uint32_t)(z << 6), EAS_DATAALT, neg[z]);
        fm68k_fill_ea(t, 0x4600u | (uint32_t)(z << 6), EAS_DATAALT, inv[z]);
        fm68k_fill_ea(t, 0x4A00u | (uint32_t)(z << 6), EAS_DATAALT, tst[z]);
    }
    fm68k_fill_ea(t, 0x4800, EAS_DATAALT, UnaryRow<1, UN_NBCD>::row);
    // The set excludes immediates, so 0x4AFC, which would be TAS with mode 7 and register 4, is
    // not overwritten.
    fm68k_fill_ea(t, 0x4AC0, EAS_DATAALT, UnaryRow<1, UN_TAS>::row);

    EA_ROW_OF(from_sr, op_move_from_sr);
    EA_ROW_OF(to_ccr, op_move_to_ccr);
    EA_ROW_OF(to_sr, op_move_to_sr);
    EA_ROW_OF(chk, op_chk);
    EA_ROW_OF(lea, op_lea);
    EA_ROW_OF(pea, op_pea);
    EA_ROW_OF(jmp, op_jmp);
    EA_ROW_OF(jsr, op_jsr);
    fm68k_fill_ea(t, 0x40C0, EAS_DATAALT, from_sr);
    // As a source the operand may also be PC-relative or immediate, which the store from SR above
    // does not allow.
    fm68k_fill_ea(t, 0x44C0, EAS_DATA, to_ccr);
    fm68k_fill_ea(t, 0x46C0, EAS_DATA, to_sr);
    for (uint32_t r = 0; r < 8; r++) {
        fm68k_fill_ea(t, 0x4180 | r << 9, EAS_DATA, chk);
        fm68k_fill_ea(t, 0x41C0 | r << 9, EAS_CONTROL, lea);
    }
    fm68k_fill_ea(t, 0x4840, EAS_CONTROL, pea);
    // Storing adds -(An) to the control modes and loading adds (An)+, the pair used for saving and
    // restoring registers on a stack.
    fm68k_fill_ea(t, 0x4880, EAS_CONTROLALT | 1u << EA_PD, MovemRows<2>::out);
    fm68k_fill_ea(t, 0x48C0, EAS_CONTROLALT | 1u << EA_PD, MovemRows<4>::out);
    fm68k_fill_ea(t, 0x4C80, EAS_CONTROL | 1u << EA_PI, MovemRows<2>::in);
    fm68k_fill_ea(t, 0x4CC0, EAS_CONTROL | 1u << EA_PI, MovemRows<4>::in);
    fm68k_fill_ea(t, 0x4E80, EAS_CONTROL, jsr);
    fm68k_fill_ea(t, 0x4EC0, EAS_CONTROL, jmp);
    for (uint32_t r = 0; r < 8; r++) {
        // Mode 0 is not a control mode, so these slots under the PEA and MOVEM bases were left
        // free by the fills above.
        t[0x4840 | r] = op_swap;
        t[0x4880 | r] = op_ext_w;
        t[0x48C0 | r] = op_ext_l;
        t[0x4E50 | r] = r == 7 ? op_link_a7 : op_link;
        t[0x4E58 | r] = r == 7 ? op_unlk_a7 : op_unlk;
        t[0x4E60 | r] = op_move_to_usp;
        t[0x4E68 | r] = op_move_from_usp;
    }
    for (uint32_t n = 0; n < 16; n++) t[0x4E40 | n] = op_trap;
    t[0x4E70] = op_reset;
    t[0x4E71] = op_nop;
    t[0x4E72] = op_stop;
    t[0x4E73] = op_rte;
    t[0x4E75] = op_rts;
    t[0x4E76] = op_trapv;
    t[0x4E77] = op_rtr;
}
