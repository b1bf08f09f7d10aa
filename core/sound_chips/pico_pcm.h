// Sega Pico speech chip: an ADPCM decoder fed by the 68000 through a 64-byte FIFO at
// $800010 (data) and $800012 (control), with optional low-pass filters, decoded
// lazily every eighth line into the frame's speech buffer.
#ifndef VANTREL_PICO_PCM_H
#define VANTREL_PICO_PCM_H

#include <cstddef>
#include <cstdint>

#include "base/machine_globals.h"

struct PicoPcmState {
    int32_t samplepos;   // output samples owed for the current ADPCM sample, 16.16
    int32_t sample;      // current decoded sample
    int16_t step_index;  // 0-15
    int16_t gain;        // (8 - control bits 0-2) x 4
    uint8_t start_pin;   // zero bytes before a command are skipped
    uint8_t irq_level;   // 3 with control bit 14, else 0
    uint8_t port_state;  // 0 stopped, 1 waiting, 2 command, 3 block length
    uint8_t pad15;
    int16_t silence;
    int16_t rate;  // ADPCM sample period of the block, 1-64
    int16_t nibbles;
    uint8_t high_nibble;
    uint8_t cache;
    uint8_t filter;  // 0-3, 255 forces a reselect
    uint8_t pad25[3];
    int32_t history[6];  // old X2, X2, X1, old y[n-2], y[n-2], y[n-1]
};
static_assert(sizeof(PicoPcmState) == 52 && offsetof(PicoPcmState, silence) == 16 &&
                  offsetof(PicoPcmState, filter) == 24 && offsetof(PicoPcmState, history) == 28,
              "speech decoder layout");

enum { PICO_PCM_BUFFER = 4096, PICO_PCM_FIFO = 64 };

extern PicoPcmState pico_pcm;

// What the chip reads of the video chip: the line the beam is on and the lines of the
// frame. The machine's table (machine_hooks.cpp).
struct PicoPcmHooks {
    int (*beam_line)(void);
    int (*frame_lines)(void);
};
extern const PicoPcmHooks pico_pcm_hooks;

void pico_pcm_install(void);
void pico_pcm_reset(void);
void pico_pcm_hw_reset(void);
void pico_pcm_line(int line);
// The speech chip's block (PICO_PCM_BLOCK_SIZE bytes): its size, 0 bytes while the chip is
// not installed; the block the shell appends to the core state, and its load.
uint32_t pico_pcm_state_size(void);
uint32_t pico_pcm_save_state(uint8_t *out);
uint32_t pico_pcm_load_state(const uint8_t *buffer, uint32_t length);
// The frame's speech, added into count stereo frames of out.
void pico_pcm_mix(int16_t *out, int count);

// The chip's port handlers (the whole of the main 68000's bank $80 while installed).
uint32_t pico_pcm_read8(uint32_t address);
uint32_t pico_pcm_read16(uint32_t address);
void pico_pcm_write8(uint32_t address, uint32_t value);
void pico_pcm_write16(uint32_t address, uint32_t value);

// Inspection for tests and the debugger.
int pico_pcm_fill_count(void);
int pico_pcm_buffer_position(void);
const int16_t *pico_pcm_buffer(void);

#endif
