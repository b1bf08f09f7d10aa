// A 68000 stand-in for builds without the 68000 core.
#include "cpu_68000/cpu68k.h"

Cpu68kState cpu68k_main_state;
Cpu68kState cpu68k_sub_state;

void cpu68k_main_init(Cpu68kIrqAck) { cpu68k_main_state.speed_ratio = 0x100000; }
void cpu68k_sub_init(Cpu68kIrqAck) { cpu68k_sub_state.speed_ratio = 0x100000; }
void cpu68k_set_debug_hook(CpuDebugHook hook) { cpu68k_main_state.debug_hook = cpu68k_sub_state.debug_hook = hook; }
// The reset sequence takes 280 master clocks on the main CPU.
void cpu68k_main_reset(void)
{
    cpu68k_main_state.cycles += 280;
    cpu68k_main_state.stopped = 0;
}
void cpu68k_sub_reset(void) { cpu68k_sub_state.cycles += 160; }
void cpu68k_main_halt(void) { cpu68k_main_state.stopped |= CPU68K_HALT; }
void cpu68k_sub_halt(void) { cpu68k_sub_state.stopped |= CPU68K_HALT; }
