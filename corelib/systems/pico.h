// The Sega Pico: its I/O block (pen, page, buttons, the speech chip's ports), the keyboard
// port with no keyboard, start-up, reset and line hook, and the ADPCM speech chip.
#pragma once

#include <cstdint>

#include "lumo_systems.h"

// The Pico hardware record, saved whole (152 bytes, little-endian hosts).
struct LumoPicohwState {
    int32_t pen_pos[2];  // X, Y; bit 15 set while the pen is up
    int32_t page;        // Storyware page 0-7
    int32_t fifo_bytes;  // speech FIFO bytes written and not consumed
    uint16_t r1;         // region register
    uint16_t r12;        // speech control register
    uint8_t reserved0[12];
    uint8_t xpcm_buffer[64];
    uint8_t reserved1[8];
    uint64_t fifo_pos_saved;  // always 0: the write position follows the byte count
    uint8_t kb_nibble;
    uint8_t kb_mode;
    uint8_t kb_inverted;
    uint8_t kb_read_seen;
    uint8_t kb_caps;
    uint8_t kb_caps_armed;
    uint8_t reserved2[2];
    uint32_t kb_port;
    uint64_t kb_down_start;
    uint64_t kb_down_time;
    uint8_t kb_key_state;
    uint8_t kb_shift_state;
    uint8_t kb_active;
    uint8_t reserved3[5];
};
static_assert(sizeof(LumoPicohwState) == PICO_HW_STATE_SIZE, "the Pico record is saved whole");
extern LumoPicohwState LumoPicohw;

// The speech decoder's record, saved whole (52 bytes).
struct PicoPcmState {
    int32_t clock;       // output samples due, 16.16
    int32_t value;       // ADPCM accumulator
    int16_t step_index;  // 0-15
    int16_t gain;        // 4-32
    uint8_t start;
    int8_t irq_level;  // 3 with the interrupt enabled, else 0
    int8_t status;     // PCM_*
    uint8_t reserved0;
    uint16_t silence;
    int16_t period;  // chip ticks per ADPCM sample
    int16_t nibbles;
    uint8_t phase;  // 1: the next nibble starts a byte
    uint8_t cur_byte;
    int8_t filter;  // 0-3
    uint8_t reserved1[3];
    int32_t x[3];  // filter inputs three, two and one samples back
    int32_t y[3];  // outputs
};
static_assert(sizeof(PicoPcmState) == 52, "the decoder record is saved whole");
extern PicoPcmState xpcm;
enum : int8_t {
    PCM_STOPPED = 0,
    PCM_IDLE = 1,
    PCM_COMMAND = 2,
    PCM_COUNT = 3,
};

// Values of the output rate (not saved).
struct PicoPcmRates {
    int32_t step;        // output samples per chip tick (1/320,000 s), 16.16
    int32_t coef[4][3];  // {c0, c1, c2} of each filter, 16.16; set 0 none
};
extern PicoPcmRates pico_pcm_rates;

// The Pico's group of the machine's hooks.
void LumoBindPico(void);
void LumoInitPico(void);
void LumoResetPico(void);
void LumoLinePico(void);
void LumoMemSetupPico(void);

// The speech chip: n output samples added into buf (both channels when stereo; none: the
// chip only advances), the rate's values, the control register.
void LumoPicoPCMUpdate(int16_t *buf, int n, int stereo);
void LumoPicoPCMRerate(void);
void LumoPicoPCMControl(uint32_t v);
// The I/O block's side of the chip: the data port's word, the Pico reset's steps, and
// whether the chip is idle with an empty FIFO.
void pico_fifo_write(uint32_t d);
void LumoPicoPCMReset(void);
bool pico_pcm_idle(void);
// The FIFO write position from the byte count (after a rerate or a state load), the count
// held to what writes can make of it.
void pico_fifo_pos_from_count(void);

// Save-state chunks 55 (decoder) and 56 (record): the bytes written; a load returns 1, 0
// when ignored or -1 when longer than the record (chunk 56), the values held to their ranges.
uint32_t LumoPicoPCMSave(uint8_t *out);
int LumoPicoPCMLoad(const uint8_t *data, uint32_t len);
uint32_t lumo_pico_hw_save(uint8_t *out);
int lumo_pico_hw_load(const uint8_t *data, uint32_t len);

// The machine's side: the chip's interrupt level and FIFO count, and the level the Pico
// asks for after an acknowledge at level.
int pico_pcm_irq_level(void);
int pico_pcm_queue_count(void);
int LumoPicoIrqAck(int level);
