// Cycle-exact OPN2 (YM2612 and YM3438): one opn2_clock is one internal chip cycle of
// 42 master clocks; 24 cycles, one per operator slot, make one output sample.
#ifndef VANTREL_OPN2_H
#define VANTREL_OPN2_H

#include <cstddef>
#include <cstdint>

// The whole chip (1,252 bytes, natural alignment); its state block keeps this layout.
struct Opn2Chip {
    uint32_t cycles;
    uint32_t channel;
    int16_t mol, mor;
    uint16_t write_data;
    uint8_t write_a, write_d;
    uint8_t write_a_en, write_d_en, write_busy, write_busy_cnt, write_fm_address, write_fm_data;
    uint16_t write_fm_mode_a;
    uint16_t address;
    uint8_t data;
    uint8_t pin_test_in, pin_irq, busy;
    uint8_t lfo_en, lfo_freq, lfo_pm, lfo_am, lfo_cnt, lfo_inc, lfo_quotient;
    uint16_t pg_fnum;
    uint8_t pg_block, pg_kcode;
    uint32_t pg_inc[24];
    uint32_t pg_phase[24];
    uint8_t pg_reset[24];
    uint32_t pg_read;
    uint8_t eg_cycle, eg_cycle_stop, eg_shift, eg_shift_lock, eg_timer_low_lock;
    uint16_t eg_timer;
    uint8_t eg_timer_inc;
    uint16_t eg_quotient;
    uint8_t eg_custom_timer, eg_rate, eg_ksv, eg_inc, eg_ratemax;
    uint8_t eg_sl[2];
    uint8_t eg_lfo_am;
    uint8_t eg_tl[2];
    uint8_t eg_state[24];
    uint16_t eg_level[24];
    uint16_t eg_out[24];
    uint8_t eg_kon[24], eg_kon_csm[24], eg_kon_latch[24], eg_csm_mode[24], eg_ssg_enable[24];
    uint8_t eg_ssg_pgrst_latch[24], eg_ssg_repeat_latch[24], eg_ssg_hold_up_latch[24];
    uint8_t eg_ssg_dir[24], eg_ssg_inv[24];
    uint32_t eg_read[2];
    uint8_t eg_read_inc;
    int16_t fm_op1[6][2];
    int16_t fm_op2[6];
    int16_t fm_out[24];
    uint16_t fm_mod[24];
    int16_t ch_acc[6];
    int16_t ch_out[6];
    int16_t ch_lock;
    uint8_t ch_lock_l, ch_lock_r;
    int16_t ch_read;
    uint16_t timer_a_cnt, timer_a_reg;
    uint8_t timer_a_load_lock, timer_a_load, timer_a_enable, timer_a_reset, timer_a_load_latch;
    uint8_t timer_a_overflow_flag, timer_a_overflow;
    uint16_t timer_b_cnt;
    uint8_t timer_b_subcnt;
    uint16_t timer_b_reg;
    uint8_t timer_b_load_lock, timer_b_load, timer_b_enable, timer_b_reset, timer_b_load_latch;
    uint8_t timer_b_overflow_flag, timer_b_overflow;
    uint8_t mode_test_21[8];
    uint8_t mode_test_2c[8];
    uint8_t mode_ch3, mode_kon_channel;
    uint8_t mode_kon_operator[4];
    uint8_t mode_kon[24];
    uint8_t mode_csm, mode_kon_csm, dacen;
    int16_t dacdata;
    uint8_t ks[24], ar[24], sr[24], dt[24], multi[24], sl[24], rr[24], dr[24], am[24], tl[24], ssg_eg[24];
    uint16_t fnum[6];
    uint8_t block[6], kcode[6];
    uint16_t fnum_3ch[6];
    uint8_t block_3ch[6], kcode_3ch[6];
    uint8_t reg_a4, reg_ac;
    uint8_t connect[6], fb[6], pan_l[6], pan_r[6], ams[6], pms[6];
    uint8_t status;
    uint32_t status_time;
};

enum { OPN2_CHIP_SIZE = 1252 };
static_assert(sizeof(Opn2Chip) == OPN2_CHIP_SIZE, "OPN2 context layout");
static_assert(offsetof(Opn2Chip, pg_inc) == 44 && offsetof(Opn2Chip, eg_timer) == 270 &&
                  offsetof(Opn2Chip, eg_read) == 648 && offsetof(Opn2Chip, fm_op1) == 658 &&
                  offsetof(Opn2Chip, timer_b_cnt) == 832 && offsetof(Opn2Chip, mode_test_21) == 845 &&
                  offsetof(Opn2Chip, dacdata) == 894 && offsetof(Opn2Chip, ks) == 896 &&
                  offsetof(Opn2Chip, fnum) == 1160 && offsetof(Opn2Chip, pms) == 1240 &&
                  offsetof(Opn2Chip, status_time) == 1248,
              "OPN2 context offsets");

// 1 YM2612 (discrete chip), 2 YM3438 (ASIC). A program-wide setting, not saved.
extern int opn2_chip_type;
enum { OPN2_TYPE_YM2612 = 1, OPN2_TYPE_YM3438 = 2 };

// The chip's ROM tables, exposed so they can be checked.
extern const uint16_t opn2_logsin_rom[256];
extern const uint16_t opn2_exp_rom[256];

void opn2_reset(Opn2Chip *chip);
void opn2_cycle_set_chip_type(int type);
// port: bit 0 selects data (1) or address (0), bit 1 the register bank.
void opn2_write(Opn2Chip *chip, uint32_t port, uint8_t data);
uint32_t opn2_read(Opn2Chip *chip, uint32_t port);
// One chip cycle; out receives this cycle's left and right output.
void opn2_clock(Opn2Chip *chip, int16_t out[2]);
// count cycles in a row, each one's output in the next pair of out.
void opn2_run(Opn2Chip *chip, int16_t (*out)[2], uint32_t count);
// A bus access met inside a run, after `at` of its cycles: a write of data to port (bits
// 0-1 as opn2_write takes them), or with OPN2_ACCESS_READ a read of port that gave data.
struct Opn2Access {
    uint32_t at;
    uint8_t port;
    uint8_t data;
};
enum { OPN2_ACCESS_READ = 0x80 };
// count cycles as opn2_run, the n accesses (by rising at, none past count) made between
// them as opn2_write and opn2_read make them.
void opn2_run_accesses(Opn2Chip *chip, int16_t (*out)[2], uint32_t count, const Opn2Access *accesses, uint32_t n);
// count cycles of the bus, the timers, the mode registers and the status hold only, as
// opn2_run moves them; the other fields stay as they are. What opn2_read gives depends
// on nothing else while mode_test_21[6] is clear.
void opn2_run_control(Opn2Chip *chip, uint32_t count);
// Whole samples of a chip that is silent and stays so, from position 0: runs them and
// returns samples, with the 24 cycle outputs of a sample, the same in each, in pattern.
// Returns 0 and runs nothing when the chip is elsewhere, sounding or has a write in its
// pipe.
uint32_t opn2_run_silent(Opn2Chip *chip, int16_t (*pattern)[2], uint32_t samples);
// Brings every field that indexes a table or drives a shift back into range.
void opn2_fix_after_load(Opn2Chip *chip);
// The chip's part of the sound block, OPN2_CHIP_SIZE bytes: its fields walked in stored
// order, each where the layout above puts it (gaps as zeros).
struct StateIO;
void opn2_state_fields(StateIO &io, Opn2Chip &chip);

#endif
