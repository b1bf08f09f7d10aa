// A Z80 stand-in for builds without the Z80 core: it keeps the state record and moves
// its clock to each run target.
#include <cstring>

#include "cpu_z80/z80.h"

Z80State z80_state;
Z80Bus z80_bus;

void z80_core_init(void *context, Z80IrqAck irq_ack)
{
    std::memset(&z80_state, 0, sizeof z80_state);
    z80_state.af = 0x0040;
    z80_state.context = context;
    z80_state.irq_ack = irq_ack;
}

void z80_core_reset(void)
{
    z80_state.pc = z80_state.wz = 0;
    z80_state.i = z80_state.r = z80_state.r2 = 0;
    z80_state.iff1 = z80_state.iff2 = z80_state.halt = z80_state.im = z80_state.after_ei = 0;
}

void z80_execute_until(uint32_t target)
{
    if (z80_state.cycles < target) z80_state.cycles = (target + 14) / 15 * 15;
}

void z80_set_irq_line(uint8_t level) { z80_state.irq_line = level; }
void z80_set_nmi_line(uint8_t level) { z80_state.nmi_line = level; }
