// The 32X core library host's place in the shell: its hook group and the 32X entries of
// the states and the netplay hooks.
#include "shell/battery_save.h"
#include "lib32x_host.h"
#include "netplay/netplay_hooks.h"
#include "shell/state_slots.h"

namespace {

// The reset hook passes a number that reset_32x has no use for, so it is dropped here.
void reset_either(int) { reset_32x(); }
void disassemble(char *out, int size, uint32_t pc, uint16_t opcode) { lib32x_disassemble_sh2(out, size, pc, opcode); }

}  // namespace

// Only stores function pointers, so no library has to be loaded yet; the bound calls that enter
// the library test for a running game themselves.
void lib32x_host_bind(void)
{
    Lib32xOps &o = lib32x_ops;
    o.load_game = lib32x_load_game;
    o.active = lib32x_active;
    o.sample_rate = get_32x_sample_rate;
    o.close = lib32x_close;
    o.run_frame = lib32x_run_frame;
    o.memory = lib32x_memory;
    o.set_sound_log = lib32x_set_sound_log;
    o.frame_rate = lib32x_frame_rate;
    o.poke_vdp = lib32x_poke_vdp;
    o.registers = lib32x_registers;
    o.set_vdp_register = lib32x_set_vdp_register;
    o.set_cpu_hook = lib32x_set_cpu_hook;
    o.disassemble_sh2 = disassemble;
    o.take_disc_request = lib32x_take_disc_request;
    o.take_rate_change = lib32x_take_rate_change;
    o.set_state_quiet = set_32x_state_quiet;
    o.swap_disc = swap_32x_disc;
    o.reset = reset_32x;
    o.sound_state = lib32x_sound_state;
    // lib32x_pwm_state takes a void pointer, so its address does not fit an entry with a typed
    // parameter; the lambda converts the argument.
    o.pwm_state = [](Lib32xPwmState *out) { return lib32x_pwm_state(out); };
    // From here on the entries go into tables of other modules, which reach the 32X for resets,
    // battery saves, states and netplay through these pointers.
    reset_machine.reset_32x = reset_either;
    battery_machine.save_ram_32x = get_32x_sram;
    state_machine.lib32x_state_bound = lib32x_state_size_bound;
    state_machine.lib32x_save = lib32x_save_state;
    state_machine.lib32x_load = lib32x_load_state;
    state_machine.lib32x_refusal_kind = lib32x_state_refusal_kind;
    netplay_shell.lib32x_state_hash = lib32x_state_hash;
    netplay_shell.restart_32x = lib32x_restart_game;
    netplay_shell.log_32x_chunks = lib32x_log_state_chunks;
}
