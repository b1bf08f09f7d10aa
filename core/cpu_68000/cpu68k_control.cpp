// 68000 program control and system instructions: branches, DBcc, Scc, jumps,
// returns, traps, STOP, RESET, NOP, and the illegal and line A/F opcodes.
#include "cpu68k_internal.h"

namespace CPU68K_BUILD {

// Instantiates f for conditions 0 to 15 in order, so the array index equals opcode bits 11-8 and
// the numbering in cpu68k_cond.
#define CPU68K_16(f)                                                                                         \
    {                                                                                                        \
        f<0>, f<1>, f<2>, f<3>, f<4>, f<5>, f<6>, f<7>, f<8>, f<9>, f<10>, f<11>, f<12>, f<13>, f<14>, f<15> \
    }

// ---------------------------------------------------------------- branches
// Short forms: the displacement is the opcode's low byte (0xFF gives pc - 1).
template <int CC> static void op_bcc_s(void)
{
    Cpu68kState *c = cpu68k_self();
    // Condition 1 is "false" in cpu68k_cond, so its encoding is free for BSR and must be picked
    // out before the condition test.
    if (CC == 1) {  // BSR
        cpu68k_push32(c->pc);
        c->pc += cpu68k_sext8(c->ir);
    } else if (CC == 0 || cpu68k_cond<CC>()) {
        c->pc += cpu68k_sext8(c->ir);
    } else {
        // The table holds the taken time of 10 clocks and the run loop adds it after the handler,
        // so a branch not taken gives 2 back and costs 8.
        cpu68k_add_cycles(cpu68k_clocks(-2));
    }
}

template <int CC> static void op_bcc_w(void)
{
    Cpu68kState *c = cpu68k_self();
    // Displacements count from the displacement word, so its address is saved before the fetch
    // moves pc. With the opcode at 0x1000 and displacement 0x0010, base is 0x1002, the target
    // 0x1012, and BSR pushes 0x1004.
    uint32_t base = c->pc;
    if (CC == 1) {  // BSR.W pushes the address after the displacement word
        uint32_t disp = cpu68k_sext16(cpu68k_fetch16());
        cpu68k_push32(c->pc);
        c->pc = base + disp;
    } else if (CC == 0 || cpu68k_cond<CC>()) {
        c->pc = base + cpu68k_sext16(cpu68k_fetch16());
    } else {
        // The word is skipped, not fetched. On the main instance pc then differs from
        // prefetch_addr, so the next fetch reads memory instead of the stale prefetch word.
        c->pc = base + 2;
        cpu68k_add_cycles(cpu68k_clocks(2));
    }
}

template <int CC> static void op_dbcc(void)
{
    Cpu68kState *c = cpu68k_self();
    // A true condition ends the loop: the counter stays as it is and the table's 12 clocks stand.
    if (cpu68k_cond<CC>()) {
        c->pc += 2;
        return;
    }
    uint32_t reg = c->ir & 7;
    uint32_t count = c->d[reg] & 0xFFFF;
    // Only the low word counts; the upper half is kept. The test below uses the value before the
    // decrement, so a count of n branches back n times, and 0x00050000 becomes 0x0005FFFF and
    // falls through.
    c->d[reg] = (c->d[reg] & 0xFFFF0000u) | ((count - 1) & 0xFFFF);
    if (count != 0) {
        uint32_t base = c->pc;
        c->pc = base + cpu68k_sext16(cpu68k_fetch16());
        c->poll.detected = 0;
        cpu68k_add_cycles(cpu68k_clocks(-2));
    } else {
        c->pc += 2;
        cpu68k_add_cycles(cpu68k_clocks(2));
    }
}

// ---------------------------------------------------------------- Scc
template <int CC> static void op_scc_dn(void)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t reg = c->ir & 7;
    if (cpu68k_cond<CC>()) {
        c->d[reg] |= 0xFF;
        // True costs 6 clocks and false 4. Condition 0 is installed with 6 already, so adding here
        // would charge it twice.
        if (CC != 0) cpu68k_add_cycles(cpu68k_clocks(2));
    } else {
        c->d[reg] &= ~0xFFu;
    }
}

// Memory form: one byte write, no read first.
template <int MODE> struct Cpu68kSccMem {
    // CC is a template parameter of the member alone, so that CPU68K_16 can vary it while the
    // struct keeps MODE fixed.
    template <int CC> static void op(void)
    {
        uint32_t address = cpu68k_ea<MODE, 1>(cpu68k_self()->ir & 7);
        cpu68k_write8(address, cpu68k_cond<CC>() ? 0xFF : 0x00);
    }
};

// ---------------------------------------------------------------- jumps and returns
template <int MODE> static void op_jmp(void)
{
    Cpu68kState *c = cpu68k_self();
    c->pc = cpu68k_ea<MODE, 4>(c->ir & 7);
}

template <int MODE> static void op_jsr(void)
{
    Cpu68kState *c = cpu68k_self();
    // The target comes first: reading extension words moves pc to the return address, and a target
    // taken from A7 must be the value before the push. JSR abs.L at 0x2000 pushes 0x2006.
    uint32_t target = cpu68k_ea<MODE, 4>(c->ir & 7);
    cpu68k_push32(c->pc);
    c->pc = target;
}

static void op_rts(void) { cpu68k_self()->pc = cpu68k_pull32(); }

static void op_rtr(void)
{
    uint32_t ccr = cpu68k_pull16();
    // Only the five condition bits are taken from the stacked word, so RTR needs no privilege
    // check.
    cpu68k_set_ccr(ccr & 0x1F);
    cpu68k_self()->pc = cpu68k_pull32();
}

static void op_rte(void)
{
    Cpu68kState *c = cpu68k_self();
    if (!c->flag_s) {
        cpu68k_exception_privilege();
        return;
    }
    // Both pulls must use the supervisor stack. The SR load comes last because it can switch A7 to
    // the user stack or take an interrupt, which has to push the restored pc.
    uint32_t sr = cpu68k_pull16();
    c->pc = cpu68k_pull32();
    cpu68k_set_sr(sr);
    c->exception_in_bit = 0;
    // While this is set, another address error halts the CPU, so the return from the handler
    // clears it.
    c->exception_busy = 0;
}

// ---------------------------------------------------------------- traps and system
static void op_trap(void) { cpu68k_exception(32 + (cpu68k_self()->ir & 15)); }

static void op_trapv(void)
{
    if (cpu68k_self()->flag_v & 0x80) cpu68k_exception(7);
    else cpu68k_add_cycles(cpu68k_clocks(4));
}

// STOP ends the run call at its target unless the new mask lets a pending level in.
static void op_stop(void)
{
    Cpu68kState *c = cpu68k_self();
    if (!c->flag_s) {
        cpu68k_exception_privilege();
        return;
    }
    uint32_t imm = cpu68k_fetch16();
    // Set before the SR load, so that an interrupt taken inside the load can end the stop; the
    // test below sees the result.
    c->stopped |= CPU68K_STOP;
    cpu68k_set_sr(imm);
    // The run loop still adds this opcode's scaled table cycles after the return, so they are
    // taken off here and the counter lands exactly on run_target.
    if (c->stopped)
        c->cycles = c->run_target - (uint32_t)(((int64_t)c->cycle_table[c->ir & 0xFFFF] * c->speed_ratio) >> 20);
}

// RESET only takes time: the devices outside the CPU are left alone.
static void op_reset(void)
{
    Cpu68kState *c = cpu68k_self();
    if (!c->flag_s) {
        cpu68k_exception_privilege();
        return;
    }
    // Charged here because 132 clocks are 924 main cycles, more than a byte entry of the cycle
    // table can hold.
    cpu68k_add_cycles(cpu68k_clocks(132));
    if (!cpu68k_is_sub(c)) c->refresh_deadline += 896;
}

static void op_nop(void) {}
static void op_line_a(void) { cpu68k_exception_line_a(); }
static void op_line_f(void) { cpu68k_exception_line_f(); }

// ---------------------------------------------------------------- installation
template <int MODE> static void install_scc_mem(void)
{
    static const Cpu68kHandler ops[16] = CPU68K_16(Cpu68kSccMem<MODE>::template op);
    // The byte operand time is added to 8 clocks, so (An) costs 12 and -(An) 14.
    for (int cc = 0; cc < 16; cc++) cpu68k_set_op_ea(0x50C0 | cc << 8, MODE, ops[cc], 8 + cpu68k_ea_time(MODE, 1));
}

template <int MODE> static void install_jump(uint32_t jmp_clocks, uint32_t jsr_clocks)
{
    // No operand is read, so the callers pass whole times instead of using cpu68k_ea_time; JSR
    // takes 8 clocks more for its push.
    cpu68k_set_op_ea(0x4EC0, MODE, op_jmp<MODE>, jmp_clocks);
    cpu68k_set_op_ea(0x4E80, MODE, op_jsr<MODE>, jsr_clocks);
}

void cpu68k_install_control(void)
{
    static const Cpu68kHandler bcc_s[16] = CPU68K_16(op_bcc_s);
    static const Cpu68kHandler bcc_w[16] = CPU68K_16(op_bcc_w);
    static const Cpu68kHandler dbcc[16] = CPU68K_16(op_dbcc);
    static const Cpu68kHandler scc_dn[16] = CPU68K_16(op_scc_dn);
    for (int cc = 0; cc < 16; cc++) {
        uint32_t branch_clocks = cc == 1 ? 18 : 10;
        cpu68k_set_op(0x6000 | cc << 8, bcc_w[cc], branch_clocks);
        // Starts at 1 because a zero low byte marks the word form set above.
        for (int disp = 1; disp < 256; disp++) cpu68k_set_op(0x6000 | cc << 8 | disp, bcc_s[cc], branch_clocks);
        for (int reg = 0; reg < 8; reg++) {
            // DBcc takes the address-register mode slot of the Scc pattern, which Scc itself
            // cannot use.
            cpu68k_set_op(0x50C8 | cc << 8 | reg, dbcc[cc], 12);
            cpu68k_set_op(0x50C0 | cc << 8 | reg, scc_dn[cc], cc == 0 ? 6 : 4);
        }
    }
    install_scc_mem<CPU68K_EA_AI>();
    install_scc_mem<CPU68K_EA_PI>();
    install_scc_mem<CPU68K_EA_PD>();
    install_scc_mem<CPU68K_EA_DI>();
    install_scc_mem<CPU68K_EA_IX>();
    install_scc_mem<CPU68K_EA_AW>();
    install_scc_mem<CPU68K_EA_AL>();

    install_jump<CPU68K_EA_AI>(8, 16);
    install_jump<CPU68K_EA_DI>(10, 18);
    install_jump<CPU68K_EA_IX>(14, 22);
    install_jump<CPU68K_EA_AW>(10, 18);
    install_jump<CPU68K_EA_AL>(12, 20);
    install_jump<CPU68K_EA_PCDI>(10, 18);
    install_jump<CPU68K_EA_PCIX>(14, 22);

    cpu68k_set_op(0x4E75, op_rts, 16);
    cpu68k_set_op(0x4E77, op_rtr, 20);
    cpu68k_set_op(0x4E73, op_rte, 20);
    for (int n = 0; n < 16; n++) cpu68k_set_op(0x4E40 | n, op_trap, 0);
    cpu68k_set_op(0x4E76, op_trapv, 0);
    cpu68k_set_op(0x4E72, op_stop, 4);
    cpu68k_set_op(0x4E70, op_reset, 0);
    cpu68k_set_op(0x4E71, op_nop, 4);
    cpu68k_set_op(0x4AFC, cpu68k_op_illegal, 4);
    for (uint32_t op = 0xA000; op <= 0xAFFF; op++) cpu68k_set_op(op, op_line_a, 4);
    for (uint32_t op = 0xF000; op <= 0xFFFF; op++) cpu68k_set_op(op, op_line_f, 4);
}

}  // namespace CPU68K_BUILD
