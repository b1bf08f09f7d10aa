// Stand-in until the PWM sound lands: its registers are stored and read back, it raises
// no interrupt and is silent.
#include "lumo32x.h"
#include "pwm.h"

void q32x_pwm_write16(uint32_t a, uint32_t d, Sh2Context*, uint32_t)
{
    Lumo32x.regs[24 + ((a & 0xE) >> 1) % 5] = (uint16_t)d;
}

uint32_t q32x_pwm_read16(uint32_t a, Sh2Context*, uint32_t)
{
    return Lumo32x.regs[24 + ((a & 0xE) >> 1) % 5];
}

void q32x_pwm_ctl_changed(void) {}
void q32x_pwm_schedule_sh2(Sh2Context*) {}
void q32x_pwm_irq_event(uint32_t) {}
void q32x_pwm_declick_reset(void) {}
void q32x_pwm_state_loaded(void) {}
void q32x_pwm_update(int32_t*, int, int) {}
void q32x_pwm_declick_mix(int32_t*, int, int) {}
