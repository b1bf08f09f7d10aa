// Cycle-exact OPLL (YM2413): one opll_clock is one internal step of the chip (4 of its
// clocks, 60 master clocks); 18 steps, one per operator slot of the nine channels,
// make one sample. Every pipeline stage works on its own slot in each step.
#ifndef VANTREL_OPLL_H
#define VANTREL_OPLL_H

#include <cstddef>
#include <cstdint>

// The whole chip (392 bytes, natural alignment); its state block keeps this layout.
struct OpllChip {
    uint32_t chip_type;
    uint32_t cycles;  // current step 0-17
    uint32_t slot;
    uint8_t unused_12[4];
    const uint8_t (*patchrom)[24];  // instrument ROM; rebuilt after loading
    // Bus interface.
    uint8_t write_data, write_a, write_d, write_a_en, write_d_en;
    uint8_t write_fm_address, write_fm_data, write_mode_address;
    uint8_t address, data;
    // Envelope generator.
    uint8_t eg_counter_state, eg_counter_state_prev;
    uint32_t eg_timer;  // 18-bit serial timer
    uint8_t eg_timer_low_lock, eg_timer_carry, eg_timer_shift, eg_timer_shift_lock, eg_timer_shift_stop;
    uint8_t eg_state[18];  // 0 attack, 1 decay, 2 sustain, 3 release
    uint8_t eg_level[18];  // 7-bit attenuation, 127 silent
    uint8_t eg_kon;        // key history, the newest slot in bit 0
    uint8_t unused_82[2];
    uint32_t eg_dokon;  // key-on events, newest in bit 0
    uint8_t eg_off, eg_rate, eg_maxrate, eg_zerorate, eg_inc_lo, eg_inc_hi, eg_rate_hi;
    uint8_t unused_95;
    uint16_t eg_sl, eg_ksltl;
    uint8_t eg_out, eg_silent;
    uint8_t unused_102[4];
    // Phase generator.
    uint16_t pg_out;
    uint32_t pg_inc;
    uint32_t pg_phase[18];
    uint32_t pg_phase_next;
    // Operator.
    int16_t op_fb1[9], op_fb2[9];
    int16_t op_fbsum, op_mod;
    uint8_t op_neg;
    uint16_t op_logsin, op_exp_m, op_exp_s;
    // Channel and drum outputs.
    int16_t ch_out, ch_out_hh, ch_out_tm, ch_out_bd, ch_out_sd, ch_out_tc;
    // LFO.
    uint16_t lfo_counter;
    uint8_t lfo_vib_counter;
    uint16_t lfo_am_counter;
    uint8_t lfo_am_step, lfo_am_dir, lfo_am_car, lfo_am_out;
    // Registers.
    uint16_t fnum[9];
    uint8_t block[9], kon[9], son[9], vol[9], inst[9];
    uint8_t rhythm, testmode;
    uint8_t patch[24];  // the user instrument, in patch layout
    uint8_t unused_347[2];
    // The slot in work, prepared from its patch and channel.
    uint8_t c_tl, c_dc, c_dm, c_fb, c_am, c_vib, c_et, c_ksr;
    uint8_t c_ksr_freq, c_ksl_freq, c_ksl_block;
    uint8_t c_multi, c_ksl, c_ar, c_dr, c_rr, c_sl;
    uint16_t c_fnum, c_block;
    // Rhythm.
    uint8_t rm_enable;   // bit 7 this sample, bit 6 the previous one
    uint32_t rm_noise;   // 23-bit noise register
    uint32_t rm_select;  // drum slot in work, 6 none
    uint8_t rm_hh_bit2, rm_hh_bit3, rm_hh_bit7, rm_hh_bit8, rm_tc_bit3, rm_tc_bit5;
    int16_t output_m, output_r;
};

enum { OPLL_CHIP_SIZE = 392, OPLL_TYPE_YM2413 = 0 };
static_assert(sizeof(OpllChip) == OPLL_CHIP_SIZE, "OPLL context layout");
static_assert(offsetof(OpllChip, patchrom) == 16 && offsetof(OpllChip, eg_counter_state) == 34 &&
                  offsetof(OpllChip, eg_timer) == 36 && offsetof(OpllChip, eg_state) == 45 &&
                  offsetof(OpllChip, eg_level) == 63 && offsetof(OpllChip, eg_kon) == 81 &&
                  offsetof(OpllChip, eg_dokon) == 84 && offsetof(OpllChip, eg_off) == 88 &&
                  offsetof(OpllChip, eg_sl) == 96 && offsetof(OpllChip, eg_out) == 100 &&
                  offsetof(OpllChip, pg_out) == 106 && offsetof(OpllChip, pg_inc) == 108 &&
                  offsetof(OpllChip, pg_phase) == 112 && offsetof(OpllChip, pg_phase_next) == 184 &&
                  offsetof(OpllChip, op_fb1) == 188 && offsetof(OpllChip, op_fb2) == 206 &&
                  offsetof(OpllChip, op_neg) == 228 && offsetof(OpllChip, op_logsin) == 230 &&
                  offsetof(OpllChip, op_exp_s) == 234 && offsetof(OpllChip, ch_out) == 236 &&
                  offsetof(OpllChip, lfo_counter) == 248 && offsetof(OpllChip, lfo_am_counter) == 252 &&
                  offsetof(OpllChip, lfo_am_out) == 257 && offsetof(OpllChip, fnum) == 258 &&
                  offsetof(OpllChip, block) == 276 && offsetof(OpllChip, inst) == 312 &&
                  offsetof(OpllChip, rhythm) == 321 && offsetof(OpllChip, patch) == 323 &&
                  offsetof(OpllChip, c_tl) == 349 && offsetof(OpllChip, c_ksr_freq) == 357 &&
                  offsetof(OpllChip, c_multi) == 360 && offsetof(OpllChip, c_sl) == 365 &&
                  offsetof(OpllChip, c_fnum) == 366 && offsetof(OpllChip, c_block) == 368 &&
                  offsetof(OpllChip, rm_enable) == 370 && offsetof(OpllChip, rm_noise) == 372 &&
                  offsetof(OpllChip, rm_select) == 376 && offsetof(OpllChip, rm_hh_bit2) == 380 &&
                  offsetof(OpllChip, output_m) == 386 && offsetof(OpllChip, output_r) == 388,
              "OPLL context offsets");

// Patch layout: TL, DC, DM, FB, then (modulator, carrier) pairs of AM, vibrato,
// envelope type, KSR, MUL, KSL, AR, DR, SL, RR.
enum {
    OPLL_P_TL = 0,
    OPLL_P_DC = 1,
    OPLL_P_DM = 2,
    OPLL_P_FB = 3,
    OPLL_P_AM = 4,
    OPLL_P_VIB = 6,
    OPLL_P_ET = 8,
    OPLL_P_KSR = 10,
    OPLL_P_MULTI = 12,
    OPLL_P_KSL = 14,
    OPLL_P_AR = 16,
    OPLL_P_DR = 18,
    OPLL_P_SL = 20,
    OPLL_P_RR = 22,
};

// The chip's ROM: instruments 1-15, then the six drum patches.
extern const uint8_t opll_patch_rom[21][24];
extern const uint16_t opll_exp_rom[256];
extern const uint8_t opll_ksl_base[16];
extern const uint8_t opll_multiple[16];
extern const uint8_t opll_ch_offset[18];

void opll_reset(OpllChip *chip, uint32_t kind);
// port bit 0 selects data (1) or address (0).
void opll_write(OpllChip *chip, uint32_t port, uint8_t data);
// One step; out receives the music and rhythm output as they were at its start.
void opll_clock(OpllChip *chip, int32_t out[2]);
// count steps in a row, each one's output in the next pair of out; whole samples in
// which no register changes run as one.
void opll_run(OpllChip *chip, int32_t (*out)[2], uint32_t count);
// At a sample's start on a silent chip (every slot at the bottom of its release with no
// key, no rhythm or test bits, and a quiet bus), runs samples whole samples at once and
// returns samples; every step's output is then (1, 1). Returns 0, changing nothing, on
// any other chip or for fewer than two samples.
uint32_t opll_run_silent(OpllChip *chip, uint32_t samples);
// Brings every loaded field that indexes a table or drives a shift back into range.
void opll_fix_after_load(OpllChip *chip);
// The chip's part of the sound block, OPLL_CHIP_SIZE bytes: its fields walked in stored
// order, each where the layout above puts it (gaps and the ROM link as zeros).
struct StateIO;
void opll_state_fields(StateIO &io, OpllChip &chip);

#endif
