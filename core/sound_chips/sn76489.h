// SN76489 PSG: three square-wave tone channels and a noise channel, in the discrete
// chip of the first SG-1000 and the one integrated into the later video chips.
#ifndef VANTREL_SN76489_H
#define VANTREL_SN76489_H

#include <cstdint>

struct Sn76489State {
    int32_t clocks;         // master-clock time the chip has been run to (steps of 240)
    int32_t latch;          // latched register 0-7
    int32_t zero_freq_inc;  // half-period of tone value 0
    int32_t noise_shift;
    int32_t noise_width;       // bit the feedback enters
    int32_t noise_taps;        // white-noise feedback taps
    int32_t regs[8];           // tone, amplitude (volume-table value) pairs, noise control, noise amplitude
    int32_t freq_inc[4];       // half-periods in master clocks
    int32_t freq_counter[4];   // time of each channel's next toggle
    int32_t polarity[4];       // +1 or -1
    int32_t chan_delta[4][2];  // pending left/right steps
    int32_t chan_out[4][2];    // left/right amplitude while high
    int32_t chan_amp[4][2];    // left/right gain in percent
};

extern Sn76489State sn76489_state;

enum { SN76489_STATE_SIZE = 124 };

// Receives every output step of the PSG (master-clock time, left, right). The sound
// glue points it at the main band-limited buffer; null drops the steps.
typedef void (*Sn76489StepFn)(uint32_t time, int32_t left, int32_t right);
extern Sn76489StepFn sn76489_step_out;

void sn76489_init(int kind);  // 0 discrete, 1 integrated
void sn76489_reset(void);
void sn76489_write(uint32_t time, uint8_t data);
// The volume (percent) and the enabled channels of each side.
void sn76489_configure(uint32_t time, int preamp, uint8_t mask);
// Runs the chip to the frame's end and rebases its times on the next frame.
void sn76489_end_frame(uint32_t time);
// The save-state block, SN76489_STATE_SIZE bytes; the loader brings a damaged block
// back into range, and returns 0 changing nothing when length is short of the block.
uint32_t sn76489_state_size(void);
uint32_t sn76489_save_state(uint8_t *out);
uint32_t sn76489_load_state(const uint8_t *in, uint32_t length);

#endif
