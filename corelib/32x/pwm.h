// The 32X's PWM sound: two channels fed through 3-entry FIFOs, played out at the rate of
// the cycle register (3 PWM clocks per 68000 cycle), an interrupt (and a DMA request)
// every TM periods, the frame's samples collected in a ring and mixed at the output rate
// with a declick filter.
#pragma once

#include <cstdint>

#include "sh2.h"

struct Q32xPwmState {
    int32_t cycles;           // period length in PWM clocks: (cycle register - 1) & 0xFFF
    int32_t mult;             // 2^24 / (cycles + 1) while an output mode is set, else 0
    int32_t ring_pos;         // pairs written to the ring since the last mix (0-1023)
    int32_t irq_reload;       // periods between interrupts now in force
    int32_t busy;             // the FIFOs are being consumed
    int32_t silent;           // the outputs were 0 at the last mix and no sample came since
    int32_t irq_reload_base;  // ((TM - 1) & 15) + 1
    int32_t adapt_state;      // always 0
    int16_t current_left, current_right;
};
extern Q32xPwmState pwm;

// Control register bits, regs[24].
enum : uint16_t {
    PWM_CTL_MODES = 0x000F,  // left output mode bits 0-1, right bits 2-3
    PWM_CTL_DREQ1 = 0x0080,
    PWM_CTL_TM = 0x0F00,
};

// Register write from the 68000 (sh2 NULL) or an SH-2, at a 68000 time.
void q32x_pwm_write16(uint32_t a, uint32_t d, Sh2Context *sh2, uint32_t m68k_time);
uint32_t q32x_pwm_read16(uint32_t a, Sh2Context *sh2, uint32_t m68k_time);
// Consumes every period due at 68000 time t, elapsed PWM clocks after the last one.
void consume_fifo_do(uint32_t t, int32_t elapsed);
// Timing recomputed from the control and cycle registers.
void q32x_pwm_ctl_changed(void);
// The interrupt event put where the count runs out (from the 68000's time or an SH-2's).
void q32x_pwm_schedule(uint32_t m68k_time);
void q32x_pwm_schedule_sh2(Sh2Context *sh2);
// The handler of the PWM interrupt event slot.
void q32x_pwm_irq_event(uint32_t m68k_time);
// Power-on and reset: the declick filters' state.
void q32x_pwm_declick_reset(void);
// After a state load: the timing redone, the clock position checked against the 68000's.
void q32x_pwm_state_loaded(void);
// The frame's PWM samples added into the 32-bit mix (length output samples, stereo
// interleaved), and the declick of the whole mix.
void q32x_pwm_update(int32_t *buffer, int length, int stereo);
void q32x_pwm_declick_mix(int32_t *buffer, int length, int stereo);
// The frame's PWM with the option's level, then the declick, added into the 32-bit mix.
void q32x_pwm_render(int32_t *buffer, int length, int stereo);
