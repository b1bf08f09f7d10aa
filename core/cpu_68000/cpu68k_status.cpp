// 68000 status register, exceptions and interrupt entry: built with the handler
// families, once for both instances and once for the main instance without hook.
#include "cpu68k_internal.h"

namespace CPU68K_BUILD {

// ---------------------------------------------------------------- status register
uint32_t cpu68k_get_sr(void)
{
    const Cpu68kState *c = cpu68k_self();
    // Packs the separately held flags: S is kept as 0 or 4, so 4 * 0x800 gives bit 13, and Z is
    // set when flag_not_z is zero. The masks are needed because flag_n may carry other result bits
    // beside bit 7.
    return c->flag_t | (c->flag_s * 0x800) | c->int_mask | ((c->flag_x >> 4) & 0x10) | ((c->flag_n >> 4) & 8) |
           (c->flag_not_z ? 0 : 4) | ((c->flag_v >> 6) & 2) | ((c->flag_c >> 8) & 1);
}

void cpu68k_set_ccr(uint32_t v)
{
    Cpu68kState *c = cpu68k_self();
    c->flag_x = (v << 4) & 0x100;
    c->flag_n = (v << 4) & 0x80;
    c->flag_not_z = (v & 4) ? 0 : 1;
    c->flag_v = (v << 6) & 0x80;
    c->flag_c = (v & 1) << 8;
}

void cpu68k_set_sr(uint32_t v)
{
    Cpu68kState *c = cpu68k_self();
    // A7 must be stored under the old S bit before S changes, then reloaded under the new one.
    if (c->flag_s) c->isp = c->a[7];
    else c->usp = c->a[7];
    c->flag_t = v & 0x8000;
    c->flag_s = (v >> 11) & 4;
    cpu68k_set_ccr(v);
    c->int_mask = v & 0x700;
    c->a[7] = c->flag_s ? c->isp : c->usp;
    // Comes last, since interrupt entry saves the status register and switches stacks itself.
    // Lowering the mask below a pending level takes the interrupt inside this call.
    if (c->int_mask < c->int_level) cpu68k_take_interrupt();
}

// ---------------------------------------------------------------- exceptions
uint32_t cpu68k_enter_supervisor(void)
{
    Cpu68kState *c = cpu68k_self();
    // Captured before T and S change, because callers push this value as the status to return to.
    uint32_t old = cpu68k_get_sr();
    if (c->flag_s) c->isp = c->a[7];
    else c->usp = c->a[7];
    c->flag_t = 0;
    c->flag_s = 4;
    c->a[7] = c->isp;
    return old;
}

void cpu68k_exception(uint32_t vector)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t old = cpu68k_enter_supervisor();
    cpu68k_push32(c->pc);
    cpu68k_push16(old);
    // Vectors are 4 bytes each, so divide by zero, vector 5, fetches its handler from address 20.
    c->pc = cpu68k_read32(vector * 4);
    cpu68k_add_cycles(c->exception_cycles[vector & 0xFF]);
}

// Exceptions that push the opcode's address and make the instruction 34 clocks.
static void cpu68k_exception_at_opcode(uint32_t vector)
{
    Cpu68kState *c = cpu68k_self();
    uint32_t old = cpu68k_enter_supervisor();
    cpu68k_push32(c->pc - 2);
    cpu68k_push16(old);
    c->pc = cpu68k_read32(vector * 4);
    // Takes off the opcode's own table time, so that the two together come to 34 clocks.
    cpu68k_add_cycles(cpu68k_clocks(34) - (int32_t)c->cycle_table[c->ir & 0xFFFF]);
}

void cpu68k_exception_illegal(void)
{
    cpu68k_self()->exception_in_bit = 8;
    cpu68k_exception_at_opcode(4);
}
void cpu68k_exception_privilege(void)
{
    cpu68k_self()->exception_in_bit = 8;
    cpu68k_exception_at_opcode(8);
}
void cpu68k_exception_line_a(void) { cpu68k_exception_at_opcode(10); }
void cpu68k_exception_line_f(void) { cpu68k_exception_at_opcode(11); }
void cpu68k_op_illegal(void) { cpu68k_exception_illegal(); }

// Does not compare the level with the mask; the caller must have done so.
void cpu68k_take_interrupt(void)
{
    Cpu68kState *c = cpu68k_self();
    c->exception_in_bit = 8;
    // An interrupt ends a STOP and a polling park; a halted or aborted CPU stays.
    c->stopped &= CPU68K_HALT | CPU68K_ABORTED;
    // A halted or aborted CPU leaves here with nothing pushed and the mask unchanged.
    if (c->stopped) return;
    uint32_t old = cpu68k_enter_supervisor();
    // Copied before the acknowledge callback, so a change the callback makes to int_level cannot
    // alter the vector. The old status was saved before the mask is raised, so the pushed word
    // holds the old mask.
    uint32_t level = (c->int_level >> 8) & 7;
    c->int_mask = level << 8;
    if (c->irq_ack) c->irq_ack((int)level);
    uint32_t target = cpu68k_read32((24 + level) * 4);
    // An empty autovector falls back to vector 15, the uninitialized interrupt vector.
    if (target == 0) target = cpu68k_read32(60);
    cpu68k_push32(c->pc);
    cpu68k_push16(old);
    c->pc = target;
    // The acknowledge time depends on where the current clock falls in a ten-clock period.
    cpu68k_add_cycles((int32_t)c->iack_cycles[(c->cycles / cpu68k_clock_mul(c)) % 10]);
}

}  // namespace CPU68K_BUILD
