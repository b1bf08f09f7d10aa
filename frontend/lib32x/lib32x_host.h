// The 32X core library host: finding, loading and binding kestrune_libretro for a 32X game,
// the callbacks it is given, one library frame per program frame, states, save RAM, reset,
// disc changes, the netplay restart and the wrappers of its optional exports. The
// decisions are portable; the Windows calls come through lib32x_system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/host.h"
#include "lib32x_abi.h"
#include "ops/lib32x_ops.h"

constexpr int LIB32X_VERSION = 2;
constexpr int LIB32X_LOG_LINES = 300;

// The Windows layer (lib32x_host_win32.cpp); a test gives its own.
struct Lib32xSystem {
    // The module, or null with the system's error code.
    void *(*load)(const char *path, unsigned long *error);
    void *(*symbol)(void *module, const char *name);
    void (*unload)(void *module);
    void (*fault_logger_add)(void);
    void (*fault_logger_remove)(void);
    unsigned long (*process_id)(void);
    int (*copy_file)(const char *from, const char *to);  // 1 copied
    void (*warn_box)(const char *text);                  // "Vantrel", exclamation icon
};
extern Lib32xSystem lib32x_system;

typedef void (*Lib32xFn)(void);
// The bound exports: the 19 required, then the 13 optional ones.
struct Lib32xBinding {
    void *module;
    void (*retro_set_environment)(RetroEnvironment);
    void (*retro_set_video_refresh)(RetroVideoRefresh);
    void (*retro_set_audio_sample)(RetroAudioSample);
    void (*retro_set_audio_sample_batch)(RetroAudioBatch);
    void (*retro_set_input_poll)(RetroInputPoll);
    void (*retro_set_input_state)(RetroInputState);
    void (*retro_init)(void);
    void (*retro_deinit)(void);
    void (*retro_set_controller_port_device)(unsigned port, unsigned device);
    void (*retro_reset)(void);
    void (*retro_run)(void);
    size_t (*retro_serialize_size)(void);
    bool (*retro_serialize)(void *data, size_t size);
    bool (*retro_unserialize)(const void *data, size_t size);
    bool (*retro_load_game)(const RetroGameInfo *game);
    void (*retro_unload_game)(void);
    void (*retro_get_system_av_info)(RetroSystemAvInfo *info);
    void *(*retro_get_memory_data)(unsigned id);
    size_t (*retro_get_memory_size)(unsigned id);
    int (*vtrl_version)(void);
    void (*vtrl_set_mute)(int fm, int psg);
    void (*vtrl_set_pwm)(int percent);
    void (*vtrl_set_levels)(int fm, int psg);
    void (*vtrl_set_sound_log)(Lib32xSoundLog log);
    void *(*vtrl_memory)(int region, size_t *size);
    void (*vtrl_set_cpu_hook)(Lib32xCpuHook hook);
    void (*vtrl_dasm_sh2)(char *text, uint32_t pc, uint16_t opcode);
    int (*vtrl_regs)(int cpu, uint32_t *out, int max);
    void (*vtrl_vdp_reg)(int reg, int value);
    void (*vtrl_vdp_poke)(int region, uint32_t address, int value);
    int (*vtrl_pwm_state)(void *out);
    int (*vtrl_sound_state)(uint8_t *ym, uint8_t *key_on, uint32_t *psg_tones, uint8_t *psg_volumes, uint8_t *noise);
};
extern Lib32xBinding lib32x_binding;
extern const char *const lib32x_export_names[32];

// Loading and running.
int lib32x_load_game(const char *path, char *error, int size);
void lib32x_close(void);
int lib32x_restart_game(void);
int lib32x_run_frame(int16_t *buffer, int capacity);
void reset_32x(void);
int swap_32x_disc(const char *path, char *error, int size);
double lib32x_frame_rate(void);
int get_32x_sample_rate(void);
int lib32x_take_disc_request(void);
int lib32x_take_rate_change(void);
void lib32x_request_option_update(void);
int is_32x_header(const uint8_t *header);

// States and memory.
int lib32x_state_size_bound(void);
int lib32x_save_state(uint8_t *buffer, int capacity);
int lib32x_load_state(const uint8_t *buffer, int size);
// Why the library may have refused a state, told from the stream's own shape (its
// "LumoSEXT" head, version 401 and records of id, length and data ending in id 0 of
// length 0): CORE_STATE_DAMAGED, _OTHER_VERSION, _CUT_SHORT, or _OTHER_GAME for a whole
// stream of this version.
int lib32x_state_refusal_kind(const uint8_t *buffer, int size);
void set_32x_state_quiet(int on);
uint64_t lib32x_state_hash(void);
void lib32x_log_state_chunks(void);
uint8_t *get_32x_sram(uint32_t *size);
extern const char *const lib32x_chunk_names[40];

// The optional exports.
int lib32x_set_sound_log(Lib32xSoundLog log);
uint8_t *lib32x_memory(int region, uint32_t *size);
int lib32x_registers(int cpu, uint32_t *out, int max);
int lib32x_set_cpu_hook(Lib32xCpuHook hook);
void lib32x_disassemble_sh2(char *text, int size, uint32_t pc, uint16_t opcode);
int lib32x_set_vdp_register(int reg, int value);
int lib32x_poke_vdp(int region, uint32_t address, uint8_t value);
int lib32x_pwm_state(void *out);
int lib32x_sound_state(uint8_t *ym, uint8_t *key_on, uint32_t *psg_tones, uint8_t *psg_volumes, uint8_t *noise);

// The callbacks.
bool lib32x_environment_cb(unsigned command, void *data);
void lib32x_video_cb(const void *data, unsigned width, unsigned height, size_t pitch);
void lib32x_audio_sample_cb(int16_t left, int16_t right);
size_t lib32x_audio_batch_cb(const int16_t *data, size_t frames);
void lib32x_input_poll_cb(void);
int16_t lib32x_input_state_cb(unsigned port, unsigned device, unsigned index, unsigned id);
void lib32x_log_cb(int level, const char *format, ...);
// The program's pad word (bit 0 up ... bit 11 mode) as libretro joypad bits.
uint16_t lib32x_map_pad(uint16_t pad);
uint16_t lib32x_pad_bits(int port);
extern RetroVfsInterface lib32x_vfs;

// The fault logger's line for an exception code at module + offset; access is 0 read,
// 1 write, 8 run for the access faults (logged with the address), -1 for the others.
// 0 when the code is not one the logger reports.
int lib32x_fault_text(unsigned long code, const char *module, unsigned long offset, int access, uint64_t address,
                      char *out, int size);

// Test hooks: the warned-once flag of the old-version box, and what a test reads back.
void lib32x_forget_warning(void);
int lib32x_startup_frames_run(void);
// Binds the 32X hooks of the shell (lib32x_ops, the state slots, rewind, netplay).
void lib32x_host_bind(void);
// The Windows layer into lib32x_system, then lib32x_host_bind (lib32x_host_win32.cpp).
void lib32x_system_bind(void);
