// The 32X as the Mega Drive side reaches it.
#pragma once

#include <cstdint>

enum : uint16_t {
    P32X_ADEN = 0x1,   // adapter enabled
    P32X_RES = 0x2,    // SH-2 reset released
    P32X_FM = 0x8000,
};

// The 68000 side's system registers, before and while the 32X runs.
struct Lumo32xState {
    uint16_t regs[0x20];
    uint32_t m68k_poll_cnt;  // the 68000's communication-poll count
};
extern Lumo32xState Lumo32x;

void LumoPower32x(void);
void LumoReset32x(void);
void Lumo32xStartup(void);
void Lumo32xShutdown(void);  // the 32X stops and its memory goes
void LumoFrame32x(void);
void q32x_reset_sh2s(void);
void q32x_reg_write16(uint32_t a, uint32_t d);
void q32x_sync_sh2s(uint32_t m68k_target);
// The PWM's output added into the 32-bit mix, and the declick of the mix.
void q32x_pwm_update(int32_t* buffer, int length, int stereo);
void q32x_pwm_declick_mix(int32_t* buffer, int length, int stereo);
