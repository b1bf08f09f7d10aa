// 68000 dispatch and cycle tables, built once from the family installers.
#include "cpu68k_internal.h"

// Indexed by the CPU68K_EA mode numbers, so the order must follow that enum. Register modes cost
// nothing; every other long entry is 4 clocks above its byte/word entry.
const uint8_t cpu68k_ea_time_bw[CPU68K_EA_COUNT] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
const uint8_t cpu68k_ea_time_l[CPU68K_EA_COUNT] = {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8};

static Cpu68kHandler cpu68k_dispatch[65536];
static Cpu68kHandler cpu68k_dispatch_main[65536];
static Cpu68kHandler *cpu68k_filling;  // the table the installers fill
static uint8_t cpu68k_base_clocks[65536];
static uint8_t cpu68k_cycles_main[65536];
static uint8_t cpu68k_cycles_sub[65536];
static uint16_t cpu68k_exc_main[256];
static uint16_t cpu68k_exc_sub[256];
static bool cpu68k_tables_built;

// Both rows hold the same 68000 clocks times 7 and times 4: entry 1 is 59 clocks, giving 413 and
// 236.
static const uint32_t cpu68k_iack_main[10] = {350, 413, 406, 399, 392, 385, 378, 371, 364, 357};
static const uint32_t cpu68k_iack_sub[10] = {200, 236, 232, 228, 224, 220, 216, 212, 208, 204};

void cpu68k_set_op(uint32_t opcode, Cpu68kHandler handler, uint32_t clocks)
{
    cpu68k_filling[opcode & 0xFFFF] = handler;
    // The cast keeps eight bits, so a base time must stay below 256.
    cpu68k_base_clocks[opcode & 0xFFFF] = (uint8_t)clocks;
}

uint32_t cpu68k_ea_field(int mode, int reg)
{
    // Modes from 7 up share field value 7 and put their number in the register bits: mode 9 gives
    // 0x3A, whatever reg is.
    if (mode < 7) return (uint32_t)(mode << 3 | (reg & 7));
    return (uint32_t)(7 << 3 | (mode - 7));
}

void cpu68k_set_op_ea(uint32_t opcode, int mode, Cpu68kHandler handler, uint32_t clocks)
{
    // These modes have no register to vary, so one opcode is set. The low six bits of opcode must
    // be clear, since the field is ORed in.
    if (mode >= 7) {
        cpu68k_set_op(opcode | cpu68k_ea_field(mode, 0), handler, clocks);
        return;
    }
    for (int reg = 0; reg < 8; reg++) cpu68k_set_op(opcode | cpu68k_ea_field(mode, reg), handler, clocks);
}

// Exception times in 68000 clocks by vector.
static uint32_t cpu68k_exception_clocks(int v)
{
    if (v == 0) return 40;
    if (v == 2 || v == 3) return 50;
    if (v == 4) return 34;
    if (v == 5 || v == 6) return 38;
    if (v >= 7 && v <= 11) return 34;
    if (v == 15) return 44;
    if (v >= 24 && v <= 31) return 44;
    if (v >= 32 && v <= 47) return 34;
    return 4;
}

// Both builds install the same patterns with the same clocks.
static void cpu68k_fill_table(Cpu68kHandler *table, void (*install_handlers)(void))
{
    // Must be set before the installers run, because cpu68k_set_op writes through it.
    cpu68k_filling = table;
    install_handlers();
}

static void cpu68k_build_tables(void)
{
    // Both instances' inits come through here; the second finds the tables ready.
    if (cpu68k_tables_built) return;
    cpu68k_fill_table(cpu68k_dispatch, cpu68k_shared_build::cpu68k_install_handlers);
    cpu68k_fill_table(cpu68k_dispatch_main, cpu68k_main_build::cpu68k_install_handlers);
    for (uint32_t op = 0; op < 65536; op++) {
        uint32_t clk = cpu68k_base_clocks[op];
        uint32_t m = clk * 7, s = clk * 4;
        // Entries stop at 255: 36 clocks fit the main table as 252, but 37 would give 259. A
        // handler with a longer time has to add cycles itself, as RESET does.
        cpu68k_cycles_main[op] = (uint8_t)(m > 255 ? 255 : m);
        cpu68k_cycles_sub[op] = (uint8_t)(s > 255 ? 255 : s);
    }
    for (int v = 0; v < 256; v++) {
        // Sixteen bits are needed here: vector 3 takes 50 clocks, which is 350 main cycles.
        cpu68k_exc_main[v] = (uint16_t)(cpu68k_exception_clocks(v) * 7);
        cpu68k_exc_sub[v] = (uint16_t)(cpu68k_exception_clocks(v) * 4);
    }
    cpu68k_tables_built = true;
}

static void cpu68k_bind(Cpu68kState *c, bool sub, Cpu68kIrqAck irq_ack)
{
    cpu68k_build_tables();
    // This is 1.0 in fixed point with 20 fraction bits; the run loops compare against this exact
    // value to skip scaling.
    c->speed_ratio = 0x100000;
    c->clock_mul = sub ? 4 : 7;
    c->is_sub = sub ? 1 : 0;
    c->dispatch_table = cpu68k_dispatch;
    // Only main code paths use this table, so the sub instance has none.
    c->dispatch_unhooked = sub ? nullptr : cpu68k_dispatch_main;
    c->cycle_table = sub ? cpu68k_cycles_sub : cpu68k_cycles_main;
    c->exception_cycles = sub ? cpu68k_exc_sub : cpu68k_exc_main;
    c->iack_cycles = sub ? cpu68k_iack_sub : cpu68k_iack_main;
    c->irq_ack = irq_ack;
}

void cpu68k_main_init(Cpu68kIrqAck irq_ack) { cpu68k_bind(&cpu68k_main_state, false, irq_ack); }
void cpu68k_sub_init(Cpu68kIrqAck irq_ack) { cpu68k_bind(&cpu68k_sub_state, true, irq_ack); }

void cpu68k_set_debug_hook(CpuDebugHook hook)
{
    // The main run loop chooses between the hooked and unhooked handlers by this pointer; null
    // selects the unhooked ones.
    cpu68k_main_state.debug_hook = hook;
    cpu68k_sub_state.debug_hook = hook;
}

// Gives the table value alone, without speed_ratio or cycles a handler adds or takes off.
uint32_t cpu68k_main_op_cycles(void) { return cpu68k_cycles_main[cpu68k_main_state.ir & 0xFFFF]; }
