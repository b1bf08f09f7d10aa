// The 32X core library host: loading and binding the library for a 32X game, its
// sound rate and its frames. Absent (until the host is built): no game runs in it,
// and a 32X game is refused with LIB32X_ABSENT.
#pragma once
#include <cstdint>

extern const char LIB32X_ABSENT[];

// The library's sound-log callback: chip (1 FM, 2 PSG, 3 PWM), port or register, value and
// time within the frame in 1/65536 of it.
typedef void (*Lib32xSoundLog)(int chip, int reg, int value, int when);
// The library's CPU hook: before every instruction of CPU 0 (68000), 1 and 2 (the
// master and slave SH-2), with its program counter.
typedef void (*Lib32xCpuHook)(int cpu, uint32_t pc);

// The 32X's PWM sound chip: the control and cycle registers, the last outputs, the FIFO
// fills (of 3) and the interrupt interval in force and as programmed (in samples).
struct Lib32xPwmState {
    uint32_t control, cycle, out_left, out_right, fifo_left, fifo_right, interval_now, interval_programmed;
};

struct Lib32xOps {
    int (*load_game)(const char *path, char *error, int size);  // 1 started
    int (*active)(void);
    int (*sample_rate)(void);
    void (*close)(void);
    int (*run_frame)(int16_t *out, int capacity);  // the frame's sample count
    // One memory area of the running game, in host-order words (LIB32X_REGION_...):
    // null and size 0 when there is none.
    uint8_t *(*memory)(int region, uint32_t *size);
    // Installs (or with null removes) the sound-log callback; 0 when the library has no
    // such export.
    int (*set_sound_log)(Lib32xSoundLog log);
    double (*frame_rate)(void);  // frames per second of the running game
    // The debugger's reach into the game: a byte written to the video memories (region 3,
    // 4 or 5) with the chip's effects, 0 without that export; the registers of processor
    // cpu (0 68000, 1 Z80, 2 and 3 the SH-2s) into out, the count or -1; a video-register
    // write, 0 without that export.
    int (*poke_vdp)(int region, uint32_t offset, uint8_t value);
    int (*registers)(int cpu, uint32_t *out, int room);
    int (*set_vdp_register)(int reg, int value);
    // Installs (or with null removes) the CPU hook; 0 when the library cannot be debugged
    // (no hook or no disassembly export).
    int (*set_cpu_hook)(Lib32xCpuHook hook);
    // One line of SH-2 code (opcode at pc) into out; an empty text without that export.
    void (*disassemble_sh2)(char *out, int size, uint32_t pc, uint16_t opcode);
    // The sound chips' registers as the game last wrote them (the FM chip's two banks of
    // 256, the key-on masks, the PSG's tone periods, attenuations and noise control): 1
    // filled, 0 without that export. The PWM chip: 1 filled, 0 without the export or
    // while the 32X hardware is off.
    int (*sound_state)(uint8_t fm[512], uint8_t key_on[8], uint32_t tones[3], uint8_t volumes[4], uint8_t *noise);
    int (*pwm_state)(Lib32xPwmState *out);
    // The library asked for a disc (its tray opened) / changed its sample rate since the
    // last question; each answer is given once.
    int (*take_disc_request)(void);
    int (*take_rate_change)(void);
    void (*set_state_quiet)(int on);                            // the state log lines left out (run-ahead, rewind)
    int (*swap_disc)(const char *path, char *error, int size);  // 1 changed
    void (*reset)(void);
};
enum : int {
    LIB32X_REGION_ROM = 0,
    LIB32X_REGION_RAM = 1,
    LIB32X_REGION_SDRAM = 2,
    LIB32X_REGION_VRAM = 3,
    LIB32X_REGION_CRAM = 4,
    LIB32X_REGION_VSRAM = 5,
    LIB32X_REGION_VDP_REGS = 6,
};
extern Lib32xOps lib32x_ops;
void lib32x_ops_reset(void);
