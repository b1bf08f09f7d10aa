// The 32X's PWM sound: its registers, its interrupt event and its share of the mix.
#pragma once

#include <cstdint>

#include "sh2.h"

// Register write from the 68000 (sh2 NULL) or an SH-2, at a 68000 time.
void q32x_pwm_write16(uint32_t a, uint32_t d, Sh2Context* sh2, uint32_t m68k_time);
uint32_t q32x_pwm_read16(uint32_t a, Sh2Context* sh2, uint32_t m68k_time);
// Timing recomputed from the control and cycle registers.
void q32x_pwm_ctl_changed(void);
void q32x_pwm_schedule_sh2(Sh2Context* sh2);
// The handler of the PWM interrupt event slot.
void q32x_pwm_irq_event(uint32_t m68k_time);
// Power-on and reset: the declick filter's state.
void q32x_pwm_declick_reset(void);
// After a state load: the timing redone, the clock position checked against the frame.
void q32x_pwm_state_loaded(void);
// The PWM's output added into the 32-bit mix, and the declick of the mix.
void q32x_pwm_update(int32_t* buffer, int length, int stereo);
void q32x_pwm_declick_mix(int32_t* buffer, int length, int stereo);
