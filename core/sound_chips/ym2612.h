// Table-driven YM2612 / YM3438 FM chip: one stereo sample per 144 chip clocks (1008
// master clocks) from logarithmic sine and power tables.
#ifndef VANTREL_YM2612_H
#define VANTREL_YM2612_H

#include <cstddef>
#include <cstdint>

// Links (the detune row and the operator output targets) are held as small indices,
// so the context holds no host pointer and two equal chips have equal bytes.
struct Ym2612Slot {
    uint32_t dt;  // detune row in use, 0-7 of dt_tab
    uint32_t dt_pad;
    uint8_t ksr_shift;  // 3 - KS
    uint8_t pad9[3];
    uint32_t ar;  // 0 or 32 + 2 x AR
    uint32_t d1r;
    uint32_t d2r;
    uint32_t rr;  // 34 + 4 x RR
    uint8_t ksr;  // key code >> ksr_shift, last used for the rates
    uint8_t pad29[3];
    uint32_t mul;  // multiple x 2 (1 for MUL 0)
    uint32_t phase;
    int32_t incr;   // phase step; -1: recompute before the next sample
    uint8_t state;  // 0 off, 1 release, 2 sustain, 3 decay, 4 attack
    uint8_t pad45[3];
    uint32_t tl;     // total level x 8
    int32_t volume;  // attenuation 0 (loud) to 1023
    uint32_t sl;
    uint32_t vol_out;  // volume (or its SSG-EG inversion) + tl
    uint8_t eg_sh_ar, eg_sel_ar, eg_sh_d1r, eg_sel_d1r, eg_sh_d2r, eg_sel_d2r, eg_sh_rr, eg_sel_rr;
    uint8_t ssg;
    uint8_t ssgn;  // SSG-EG inversion flag, 0 or 4
    uint8_t key;
    uint8_t pad75;
    uint32_t am_mask;
};

// Output targets of an operator.
enum Ym2612Target : uint32_t {
    YM_TARGET_NONE = 0,  // connect1 of algorithm 5: S1 feeds c1, c2 and mem
    YM_TARGET_M2,
    YM_TARGET_C1,
    YM_TARGET_C2,
    YM_TARGET_MEM,
    YM_TARGET_OUT,
};

struct Ym2612Link {
    uint32_t target;
    uint32_t pad;
};

struct Ym2612Channel {
    Ym2612Slot slot[4];  // memory order S1, S3, S2, S4
    uint8_t algo;
    uint8_t fb;  // feedback shift, 10 - FB
    uint8_t pad322[2];
    int32_t op1_out[2];
    uint8_t pad332[4];
    Ym2612Link connect1, connect3, connect2, connect4, mem_connect;
    int32_t mem_value;
    int32_t pms;  // PMS x 32
    uint8_t ams;  // AM shift
    uint8_t pad385[3];
    uint32_t fc;
    uint8_t kcode;
    uint8_t pad393[3];
    uint32_t block_fnum;  // block << 11 | F-number
};

struct Ym2612Context {
    Ym2612Channel ch[6];
    uint8_t dac_enable;
    uint8_t pad2401[3];
    int32_t dac_out;
    uint16_t address;
    uint8_t status;
    uint8_t pad2411;
    uint32_t mode;
    uint8_t fn_h;
    uint8_t pad2417[3];
    int32_t ta, tal, tac, tb, tbl, tbc;
    int32_t dt_tab[8][32];
    uint32_t sl3_fc[3];
    uint8_t sl3_fn_h;
    uint8_t sl3_kcode[3];
    uint32_t sl3_block_fnum[3];
    uint8_t key_csm;
    uint8_t pad3497[3];
    uint32_t pan[12];
    uint32_t eg_cnt;
    uint32_t eg_timer;
    uint8_t lfo_cnt;
    uint8_t pad3557[3];
    uint32_t lfo_timer;
    uint32_t lfo_timer_overflow;
    uint32_t lfo_am;
    uint32_t lfo_pm;
};

static_assert(sizeof(Ym2612Slot) == 80, "slot layout");
static_assert(sizeof(Ym2612Channel) == 400, "channel layout");
static_assert(offsetof(Ym2612Channel, connect1) == 336 && offsetof(Ym2612Channel, block_fnum) == 396, "channel layout");
static_assert(offsetof(Ym2612Context, address) == 2408 && offsetof(Ym2612Context, dt_tab) == 2444 &&
                  offsetof(Ym2612Context, sl3_fc) == 3468 && offsetof(Ym2612Context, pan) == 3500 &&
                  offsetof(Ym2612Context, lfo_pm) == 3572,
              "context layout");
static_assert(sizeof(Ym2612Context) == 3576, "context layout");

enum { YM2612_STATE_SIZE = 3624 };

extern Ym2612Context ym2612_context;

// Built tables, visible for inspection.
extern int32_t ym2612_power_table[13 * 2 * 256];
extern uint32_t ym2612_sine_table[1024];
extern int32_t ym2612_pm_table[128 * 8 * 32];

void ym2612_init(void);
void ym2612_set_type(int type);  // 0 discrete YM2612, 1 YM3438 ASIC, 2 enhanced
void ym2612_reset(void);
void ym2612_write(unsigned address, uint8_t data);
uint8_t ym2612_status(void);
void ym2612_update(int32_t *out, int count);  // count stereo pairs of i32
// The save-state block, YM2612_STATE_SIZE bytes: the context's fields, each where the
// layout above puts it (gaps as zeros), then each slot's detune in two bytes. The loader
// brings every table index back into range, and returns 0 changing nothing when length
// is short of the block.
uint32_t ym2612_state_size(void);
uint32_t ym2612_save_state(uint8_t *out);
uint32_t ym2612_load_state(const uint8_t *in, uint32_t length);
// The block's fields walked over a context, for readers of a saved block.
struct StateIO;
void ym2612_state_fields(StateIO &io, Ym2612Context &context);

#endif
