// The sound register shadow: the core's observer of every FM and PSG write, which keeps
// the last value of every register and, while a VGM log runs, logs the write. It also wraps the machine's
// initialisation and reset (both clear it) and writes the registers back into sound chips that were made again.
#pragma once

#include <cstdint>

struct SoundRegisterShadow {
    uint8_t fm_regs[2][256];     // per port; the YM2413's 64 registers are port 0's 0-63
    uint8_t fm_written[2][256];  // 1 when written since the last clear
    uint8_t key_on[8];           // operator key bits of each 0x28 channel code
    uint8_t address_latch[2];    // last address written to each FM port
    uint32_t psg_tone[3];        // 10-bit tone periods
    uint32_t psg_latched;        // PSG register last latched (0-7)
    uint8_t psg_volume[4];       // attenuation, 0x0F silent
    uint8_t psg_noise;           // noise control, 3 bits
    uint8_t fm_mode_known;       // register 0x27 was rebuilt from the chip
};

extern SoundRegisterShadow sound_shadow;

// 1 when the running machine's FM chip is the two-port YM2612 (Mega Drive, Pico, Mega CD);
// 0 for the 8-bit consoles' YM2413.
int sound_shadow_is_ym2612(void);

// The observer's writes (flags: bit 0 data write, bit 1 port 1), seen before the chip
// takes them.
void sound_shadow_fm_write(uint32_t time, uint32_t flags, uint32_t value);
void sound_shadow_psg_write(uint32_t time, uint8_t data);
// Makes the shadow the core's sound observer.
void sound_shadow_install_hook(void);
void sound_shadow_clear(void);
void sound_shadow_system_init(void);
void sound_shadow_system_reset(void);
// The console's Reset button: the shadow's reset around the machine's soft reset, which
// keeps the work RAM and the PSG and resets the processors and the FM chip.
void sound_shadow_system_soft_reset(void);
// Writes every shadowed register back into the chips, past the observer; 0 when the
// machine has no FM chip to write to.
int sound_shadow_replay(void);
// Binds the shell's sound_shadow_ops to the replay.
void sound_shadow_ops_bind(void);
// Refreshes from the chips and copies the shadow out; 1 for the YM2612, 2 for the YM2413.
int sound_shadow_snapshot(uint8_t regs[512], uint8_t key_on[8], uint32_t tones[3], uint8_t volumes[4], uint8_t *noise);
// Rebuild the FM part of the shadow from the active FM core's state (each acts only when
// its core is the one running).
void sound_shadow_refresh_cycle_exact(void);
void sound_shadow_refresh_table(void);
// The shadowed FM registers in the order they are written back into a chip: for the
// YM2612 port 0 then port 1 registers 0x30-0xBF (0xA0-0xAF from 0xAF down, the frequency
// high bytes before the low bytes that latch them), port 0's 0x22-0x2F but 0x27, then 0x27
// without its timer reset bits, then a key-on write per channel with key bits; for the
// YM2413 its registers 0-63. Returns the count (at most SOUND_SHADOW_WRITES_MAX).
struct ShadowWrite {
    uint8_t port, reg, value;
};
enum { SOUND_SHADOW_WRITES_MAX = 2 * 256 + 8, SOUND_SHADOW_PSG_BYTES = 11 };
int sound_shadow_fm_writes(ShadowWrite *out);
// The PSG bytes that set the shadowed tones, volumes and noise.
void sound_shadow_psg_bytes(uint8_t out[SOUND_SHADOW_PSG_BYTES]);
