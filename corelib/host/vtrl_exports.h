// The library's own exports for the program's debugger and mixer (interface version 2):
// mixing levels and muting, the sound log, memories, CPU registers, the VDP and the CPU hook.
#pragma once

#include <libretro.h>

#include <cstddef>
#include <cstdint>

#include "lumo_host.h"

// The 32X's PWM as the mixer sees it.
struct VtrlPwmState {
    uint32_t control;
    uint32_t cycle;
    uint32_t out_left, out_right;    // signed 16-bit values widened
    uint32_t fifo_left, fifo_right;  // fill counts
    uint32_t irq_count[2];
};

// Regions of vtrl_memory and vtrl_vdp_poke.
enum : int {
    VTRL_REGION_ROM = 0,
    VTRL_REGION_RAM = 1,
    VTRL_REGION_SDRAM = 2,
    VTRL_REGION_VRAM = 3,
    VTRL_REGION_CRAM = 4,
    VTRL_REGION_VSRAM = 5,
    VTRL_REGION_VDP = 6,
};

extern "C" {
RETRO_API int vtrl_version(void);
// Nonzero mutes the chip (its option bit cleared); the new option word.
RETRO_API uint32_t vtrl_set_mute(int mute_fm, int mute_psg);
// Percentages held to 0..400; 0.
RETRO_API int vtrl_set_levels(int fm_percent, int psg_percent);
RETRO_API int vtrl_set_pwm(int pwm_percent);
// The region's memory and its size in bytes; NULL and 0 for an unknown region and for the
// 32X's SDRAM while the 32X does not run.
RETRO_API void *vtrl_memory(int region, size_t *size);
// 1 with the record filled while the 32X runs; else 0 and the record untouched.
RETRO_API int vtrl_pwm_state(VtrlPwmState *out);
RETRO_API int vtrl_set_cpu_hook(VtrlCpuHook hook);
// One byte into VRAM, CRAM or VSRAM (the even address the word's high byte).
RETRO_API void vtrl_vdp_poke(int region, uint32_t address, int value);
// With a callback, the sound chips' present state is replayed through it first.
RETRO_API void vtrl_set_sound_log(VtrlSoundLog log);
// The cpu's registers (0 the 68000: 18, 1 the Z80: 18, 2 and 3 the SH-2s: 23, 4 the 32X
// ROM bank: 1) and their count; -1 for an unknown cpu, too little room, or a 32X cpu while
// the 32X does not run.
RETRO_API int vtrl_regs(int cpu, uint32_t *out, int capacity);
RETRO_API int vtrl_dasm_sh2(char *text, uint32_t pc, uint16_t opcode);
// A register write through the VDP's control port, as the 68000 makes it.
RETRO_API void vtrl_vdp_reg(uint32_t reg, uint32_t value);
// The FM register shadow (512), the key-on masks (8), the PSG's tone periods, volumes (the
// fourth the noise's); returns the noise control.
RETRO_API int vtrl_sound_state(uint8_t *fm_regs, uint8_t *keyon, uint32_t *psg_periods, uint8_t *psg_volumes,
                               uint8_t *noise);
}
