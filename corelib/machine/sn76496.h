// The SN76496 PSG: three tones and a noise channel, rendered with each channel weighted by
// the time its output was high within the sample.
#pragma once

#include <cstdint>

struct Sn76496State {
    int32_t sample_rate;
    int32_t update_step;  // one tone step in samples x 65,536
    int32_t vol_table[16];
    int32_t registers[8];  // the 112-byte state block starts here
    int32_t last_register;
    int32_t volume[4];
    int32_t rng;
    int32_t noise_fb;
    int32_t period[4];
    int32_t count[4];
    int32_t output[4];
    int32_t panning;  // Game Gear: bits 4-7 left, 0-3 right
};
extern Sn76496State ono_sn;
extern int32_t *sn76496_regs;

enum { SN76496_STATE_SIZE = 112 };

int SN76496_init(int clock, int rate);
void SN76496_set_clockrate(int clock, int rate);
void SN76496Config(int panning);
void SN76496Write(uint32_t data);
void SN76496Update(int16_t *buffer, int length, int stereo);
// The 112-byte block, little-endian; the load takes exactly that length (0 otherwise).
uint32_t sn76496_save_state(uint8_t *buf);
uint32_t sn76496_load_state(const uint8_t *buf, uint32_t len);
