// Stand-in until the 32X's start-up lands: the registers are kept, starting it does
// nothing, no frame of its own runs and the PWM is silent.
#include "lumo32x.h"

Lumo32xState Lumo32x;

void LumoPower32x(void) {}
void LumoReset32x(void) {}
void Lumo32xStartup(void) {}
void Lumo32xShutdown(void) {}
void LumoFrame32x(void) {}
void q32x_reset_sh2s(void) {}
void q32x_reg_write16(uint32_t, uint32_t) {}
void q32x_sync_sh2s(uint32_t) {}
void q32x_pwm_update(int32_t*, int, int) {}
void q32x_pwm_declick_mix(int32_t*, int, int) {}
