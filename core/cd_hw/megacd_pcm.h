// The Mega CD's PCM sound chip: eight channels of 8-bit sign-magnitude samples from
// 64 KB of wave RAM, one stereo sample every 1,536 Mega CD units, run lazily up to each
// access and to the frame's end.
#pragma once

#include <cstdint>

struct PcmChannel {
    uint32_t addr;   // sample position, 11 fraction bits
    uint32_t start;  // start position, the same form
    uint16_t loop;   // loop sample address
    uint16_t step;   // position increment per output sample, 11 fraction bits
    uint8_t env;     // volume multiplier
    uint8_t pan;     // low nibble left level, high nibble right level
};

struct PcmState {
    PcmChannel channels[8];
    int16_t out[2];   // the last output sample
    uint32_t bank;    // start of the CPU's 4 KB wave-RAM window (a multiple of 4,096)
    uint8_t enabled;  // bit 7: the chip is on
    uint8_t status;   // bit n: channel n plays
    uint8_t channel;  // the channel registers 0-6 address
    uint8_t wave[0x10000];
    int32_t cycles;  // Mega CD time reached in the current frame
};

extern PcmState megacd_pcm;

enum : uint32_t {
    PCM_SAMPLE_UNITS = 1536,
    PCM_STATE_SIZE = 65672,
    PCM_LOOP_SIGN = 0xFF,
    PCM_ON = 0x80,            // CTRL bit 7
    PCM_CTRL_CHANNEL = 0x40,  // CTRL bit 6: select a channel, else the window bank
};

void megacd_pcm_init(double clock, int rate);
void megacd_pcm_reset(void);
// Renders the rest of the frame's samples and starts the next frame's time at 0.
void megacd_pcm_update(int samples);
// Register or wave-RAM access of the sub CPU at a Mega CD time (index: address >> 1 AND 0x1FFF).
uint32_t megacd_pcm_read(uint32_t index, int32_t time);
void megacd_pcm_write(uint32_t index, uint32_t data, int32_t time);
// The wave RAM's 4 KB window the CD controller's DMA writes into.
uint8_t *megacd_pcm_wave_window(void);

uint32_t megacd_pcm_save_state(uint8_t *buffer);
// Fields that index wave RAM are brought into range. Returns PCM_STATE_SIZE, or 0 with
// nothing changed when length is short of it.
uint32_t megacd_pcm_load_state(const uint8_t *buffer, uint32_t length);
