/*
 * Answers for the 32X library when it is not bound: loading and swapping a disc fail with a text
 * for the user, and the remaining entries report nothing running. A reset brings these answers
 * back.
 */
#include "ops/lib32x_ops.h"

#include <cstdio>

#include "ops/absent.h"

// The header's extern declaration gives this const array external linkage, so other modules can
// show the same text.
const char LIB32X_ABSENT[] = "The 32X core library is not available.";

namespace {

int load_absent(const char *, char *error, int size)
{
    // Cut to fit and still terminated: with size 8, error gets "The 32X" and the final zero.
    if (error && size > 0) std::snprintf(error, (size_t)size, "%s", LIB32X_ABSENT);
    return 0;
}
int run_none(int16_t *, int) { return 0; }
uint8_t *no_memory(int, uint32_t *size)
{
    // The size is cleared along with the null result, so a caller looping over it reads nothing.
    if (size) *size = 0;
    return nullptr;
}

int no_sound_log(Lib32xSoundLog) { return 0; }
double no_frame_rate(void) { return 60.0; }
int no_poke(int, uint32_t, uint8_t) { return 0; }
// -1 marks failure, since 0 or more is a count of registers.
int no_registers(int, uint32_t *, int) { return -1; }
int no_set_register(int, int) { return 0; }
int no_cpu_hook(Lib32xCpuHook) { return 0; }
void no_disassembly(char *out, int size, uint32_t, uint16_t)
{
    // Ends the text at once, so the caller never prints what out held before.
    if (out && size > 0) out[0] = 0;
}

int no_sound_state(uint8_t *, uint8_t *, uint32_t *, uint8_t *, uint8_t *) { return 0; }
int no_pwm_state(Lib32xPwmState *) { return 0; }

int no_swap(const char *, char *error, int size)
{
    if (error && size > 0) std::snprintf(error, (size_t)size, "%s", LIB32X_ABSENT);
    return 0;
}

constexpr Lib32xOps absent(void)
{
    Lib32xOps o{};
    o.load_game = load_absent;
    o.active = absent_zero;
    o.sample_rate = absent_zero;
    o.close = absent_nothing;
    o.run_frame = run_none;
    o.memory = no_memory;
    o.set_sound_log = no_sound_log;
    o.frame_rate = no_frame_rate;
    o.poke_vdp = no_poke;
    o.registers = no_registers;
    o.set_vdp_register = no_set_register;
    o.set_cpu_hook = no_cpu_hook;
    o.disassemble_sh2 = no_disassembly;
    o.sound_state = no_sound_state;
    o.pwm_state = no_pwm_state;
    o.take_disc_request = absent_zero;
    o.take_rate_change = absent_zero;
    o.set_state_quiet = absent_nothing_int;
    o.swap_disc = no_swap;
    o.reset = absent_nothing;
    return o;
}

}  // namespace

Lib32xOps lib32x_ops = absent();

void lib32x_ops_reset(void) { lib32x_ops = absent(); }
