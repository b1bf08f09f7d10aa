// Sound chip glue: picks the FM core, installs the FM access hooks, runs the FM core
// lazily to the time of every access, turns its output into steps of the main
// band-limited buffer at the frame's end, and saves the sound block of a state.
#ifndef VANTREL_SOUNDCHIPS_H
#define VANTREL_SOUNDCHIPS_H

#include <cstdint>

#include "bandbuf.h"
#include "opll.h"
#include "opn2.h"
#include "sound_writes.h"

// Runs the FM core n steps, writing n stereo samples (two i32 each) at out.
typedef void (*FmUpdateFn)(int32_t *out, int count);

enum { FM_GLUE_BUFFER_ENTRIES = 25920 };  // 42-clock steps of more than a 313-line frame

struct FmGlueState {
    FmUpdateFn update;              // none: the machine has no FM sound
    uint32_t busy_until;            // table-driven YM2612 reports busy until this time
    int32_t cycles;                 // time of the next FM sample of this frame
    int32_t frame_start;            // time of this frame's first FM sample
    int32_t step_clocks;            // master clocks per FM step
    int32_t write_pos;              // entry of buffer the next sample goes to
    int32_t last_left, last_right;  // FM level last turned into steps, after the preamp
    int32_t buffer[FM_GLUE_BUFFER_ENTRIES][2];
};

extern FmGlueState fm_glue;

// Sums the cycle-exact OPN2's 24 cycle outputs of each sample.
struct Opn2CycleAdapter {
    int16_t ring[24][2];          // left, right output of each of the last 24 cycles
    int32_t sum_left, sum_right;  // sums of the ring at its last completion
    int32_t index;                // ring slot the next cycle writes
};

extern Opn2Chip opn2_chip;
extern Opn2CycleAdapter opn2_adapter;

// Sums the cycle-exact OPLL's music and rhythm outputs of the 18 steps of each sample.
struct OpllCycleAdapter {
    int32_t ring[18][2];    // music, rhythm output of each of the last 18 steps
    int32_t sum;            // sum of all 36 values at the ring's last completion
    int32_t index;          // ring slot the next step writes
    int32_t output_enable;  // the FM unit's enable bit from the control port
};

extern OpllChip opll_chip;
extern OpllCycleAdapter opll_adapter;

// The FM access hooks the 68000 and Z80 maps call (time in master clocks of the frame).
extern void (*fm_write)(uint32_t time, uint32_t address, uint32_t data);
extern uint32_t (*fm_read)(uint32_t time, uint32_t address);
extern void (*fm_reset)(uint32_t time);

// The ports' writes: the observer sees each first, then the chip takes it (the FM chip
// through fm_write, its DAC samples at the DAC level). address is fm_write's.
void soundchips_psg_write(uint32_t time, uint8_t data);
void soundchips_fm_write(uint32_t time, uint32_t address, uint32_t data);
// The program's observer, null when nobody watches.
extern const SoundWriteObserver *sound_observer;
// A reset of the machine's buses forgets the FM address the DAC level looks for.
void soundchips_forget_fm_address(void);

// Picks the FM cores from core_config and starts them; the PSG again for the console; the
// cycle-exact FM core's die (nonzero a discrete YM2612).
int soundchips_init(void);
void soundchips_psg_init(void);
void soundchips_set_ym2612_die(int discrete);
// Runs the chips to the frame's end and turns their output into steps; the reset.
int32_t soundchips_run_frame(uint32_t end);
void soundchips_reset(void);

// Sizes of the sound block by FM core.
enum {
    SOUND_BLOCK_OPN2_CYCLE = 1489,
    SOUND_BLOCK_YM2612 = 3753,
    SOUND_BLOCK_OPLL_CYCLE = 677,
    SOUND_BLOCK_YM2413 = 6113,
    SOUND_BLOCK_MAX = SOUND_BLOCK_YM2413,
};

// The sound block of a save state: a byte naming the FM core whose part follows (1 the
// cycle-exact core, 0 the table-driven one), that part, the PSG's block and the frame's
// FM start. Its size follows from the FM core byte and the console family.
uint32_t soundchips_block_size(uint8_t fm_core);
// The block of the machine that runs.
uint32_t soundchips_state_size(void);
uint32_t soundchips_save_state(uint8_t *out);
// Reads a sound block of at most length bytes; returns the bytes read, or 0 when the
// block is shorter than its FM core byte says (nothing is changed then).
uint32_t soundchips_load_state(const uint8_t *in, uint32_t length);

#endif
