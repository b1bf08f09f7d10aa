// The YM2612 FM chip: its record, tables, register decoding, the channel renderer and the
// update entry points of the sound module.
#pragma once

#include <cstdint>

#include "lumo_host.h"

struct Ym2612Slot {
    uint8_t dt_sel;            // detune selector
    uint8_t ar, d1r, d2r, rr;  // 0, or 32 + 2 x rate (release 34 + 4 x RR)
    uint32_t mul;              // 2 x MUL, or 1 for MUL 0
    uint32_t phase;
    int32_t incr;  // -1: recompute before the next render
    uint8_t ksr_shift;
    uint8_t ksr;  // 0xFF: recompute
    uint8_t key;
    uint8_t state;   // EG_*
    uint16_t tl;     // TL x 8
    int16_t volume;  // 0 loudest .. 0x3FF silent
    uint32_t sl;
    uint32_t eg_pack_rr, eg_pack_d2r, eg_pack_d1r, eg_pack_ar;
    uint8_t ssg;   // SSG-EG mode bits 0-3
    uint8_t ssgn;  // inversion state, 0 or 4
    uint16_t ar_ksr;
    uint16_t vol_out;
};

struct Ym2612Channel {
    Ym2612Slot slot[4];  // register order: operators 1, 3, 2, 4
    uint8_t algo;
    uint8_t fb;         // 0, or FB + 6
    int32_t op1_out;    // the last two outputs of operator 1, 16 bits each
    int32_t mem_value;  // the delayed operator sample
    int32_t pms;        // PM depth x 32
    uint8_t ams;        // AM depth shift, 8 = none
    uint8_t kcode;
    uint8_t eg_update_count;
    uint32_t block_fnum;
    uint8_t am_mask;
};

struct Ym2612State {
    uint8_t regs[512];
    int32_t addr_a1;
    Ym2612Channel ch[6];
    int32_t dacen;
    int32_t dacout;
    int32_t clock;
    int32_t rate;
    double freqbase;
    int32_t freq_scale;
    uint8_t address;
    uint8_t status;  // bit 0 timer A overflow, bit 1 timer B overflow, bit 7 busy
    uint8_t mode;    // register 0x27
    uint8_t flags;   // YM_FLAG_*
    int32_t ta;
    uint8_t tb;
    uint8_t fn_h;
    uint8_t last_status;
    uint8_t sl3_fn_h;
    uint8_t sl3_kcode[3];
    uint32_t sl3_block_fnum[3];
    uint32_t pan;  // bit 2c+1 left, bit 2c right of channel c
    uint32_t eg_cnt;
    uint32_t eg_timer;
    uint32_t eg_timer_add;
    uint32_t lfo_cnt;
    uint32_t lfo_inc;
    uint32_t lfo_ampm;  // AM in bits 8-15, PM step in bits 0-7
    uint32_t lfo_freq[8];
    uint32_t slot_mask;
    uint32_t ssg_mask;
};

enum : uint8_t {
    YM_FLAG_SSG = 0x1,       // SSG-EG envelopes are emulated
    YM_FLAG_DISCRETE = 0x2,  // the discrete YM2612's output steps
};

enum : uint8_t {
    EG_OFF = 0,
    EG_RELEASE = 1,
    EG_SUSTAIN = 2,
    EG_DECAY = 3,
    EG_ATTACK = 4,
};

// Mode register bits.
enum : uint8_t {
    YM_MODE_A_RUN = 0x01,
    YM_MODE_B_RUN = 0x02,
    YM_MODE_A_FLAG = 0x04,
    YM_MODE_B_FLAG = 0x08,
    YM_MODE_A_RESET = 0x10,
    YM_MODE_B_RESET = 0x20,
    YM_MODE_CH3 = 0xC0,
};

// Render flags of chan_render.
enum : int {
    CR_STEREO = 0x01,
    CR_SSG = 0x02,
    CR_DAC = 0x04,
    CR_RIGHT = 0x10,
    CR_LEFT = 0x20,
};

extern Ym2612State ym2612;

// The host's view of the chip's registers.
extern uint8_t vtrl_ym_reg[512];
extern uint8_t vtrl_ym_set[512];
extern uint8_t vtrl_ym_keyon[8];
extern uint8_t vtrl_ym_latch[2];

// Tables built by the first YM2612Init_.
extern int ym_init_tab;
extern uint16_t ym_sin_tab[256];
extern int16_t ym_tl_tab2[13][256];
extern int16_t ym_tl_tab[416][256];
extern int32_t lfo_pitch_table[128 * 8 * 32];
extern const uint32_t eg_inc_pack[18];
extern const uint8_t eg_rate_select[128];
extern const uint8_t eg_rate_shift[128];
extern const uint32_t sl_table[16];
extern const uint8_t lfo_ams_depth_shift[4];

// The renderer's context: the envelope and LFO clocks a block starts from and ends at.
struct Ym2612RenderContext {
    uint32_t eg_cnt, eg_timer, eg_timer_add;
    uint32_t lfo_cnt, lfo_inc;
    uint32_t lfo_ampm;
    int32_t pm;  // LFO pitch step plus the PMS offset of the channel being rendered
};
extern Ym2612RenderContext crct;
extern int ymchans;
struct Resampler;
extern Resampler *ym2612_resampler;

void YM2612Init_(int clock, int rate, int flags);
void YM2612ResetChip_(void);
int YM2612UpdateOne_(int32_t *buffer, int length, int stereo, int is_buf_empty);
int YM2612UpdateONE(int32_t *buffer, int length, int stereo, int is_buf_empty);
int YM2612UpdateFIR(int32_t *buffer, int length, int stereo, int is_buf_empty);
// Chip-level port access: a 0-3 (bit 0 data, bit 1 bank).
void YM2612Write_(uint32_t a, uint32_t v);

void OPNWriteReg(int r, int v);
void refresh_incr_eg_slot(Ym2612Slot *s, int scale, int fnum, int kc);
// The increment of a slot at the LFO pitch offset of crct.pm; the stored one when none.
int32_t update_lfo_phase(const Ym2612Slot *s, int scale, uint32_t fc, int kc);
int chan_render(int32_t *buffer, int length, int c, int flags);

// The shadow cleared as at reset.
void vtrl_ym_shadow_clear(void);
// The shadow rebuilt from the chip's state: every operator, channel and global register
// that gives it, marked as set, and the key-on masks of all six channels.
void vtrl_ym_from_chip(void);
// The sound chips' present state replayed through cb (when 0): the shadow rebuilt, the FM
// registers in an order that recreates it, the key-ons, then the PSG's tones, volumes and
// noise.
void vtrl_sound_dump(VtrlSoundLog cb);
