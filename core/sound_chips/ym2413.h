// Table-driven YM2413: nine two-operator channels, fifteen built-in instruments, one
// user instrument and five rhythm sounds; one stereo sample per 72 chip clocks
// (1080 master clocks).
#ifndef VANTREL_YM2413_H
#define VANTREL_YM2413_H

#include <cstddef>
#include <cstdint>

struct Ym2413Slot {
    uint32_t ar, dr, rr;  // rate indexes: 0 or 16 + 4 x rate
    uint8_t ksr_shift;    // 0 or 2
    uint8_t ksl;          // 3 - KSL, or 31 for KSL 0
    uint8_t ksr;          // key code >> ksr_shift
    uint8_t mul;          // multiple x 2
    uint32_t phase;
    uint32_t freq;
    uint8_t fb_shift;  // 0, or feedback + 8
    int32_t op1_out[2];
    uint8_t eg_type;  // non-zero: sustained tone
    uint8_t state;    // 0 off, 1 release, 2 sustain, 3 decay, 4 attack, 5 damp
    uint32_t tl;
    int32_t tll;     // tl + key scaling
    int32_t volume;  // 0 loud to 127
    uint32_t sl;
    uint8_t eg_sh_dp, eg_sel_dp, eg_sh_ar;
    uint16_t eg_sel_ar;
    uint8_t eg_sh_dr, eg_sel_dr, eg_sh_rr, eg_sel_rr, eg_sh_rs, eg_sel_rs;
    uint32_t key;  // bit 0 melodic key, bit 1 rhythm key
    uint32_t am_mask;
    uint8_t vib;
    uint32_t wavetable;  // 0 full sine, 1024 half sine
};
static_assert(sizeof(Ym2413Slot) == 84 && offsetof(Ym2413Slot, eg_sel_ar) == 60 &&
                  offsetof(Ym2413Slot, wavetable) == 80,
              "YM2413 slot layout");

struct Ym2413Channel {
    Ym2413Slot slot[2];   // modulator, carrier
    uint32_t block_fnum;  // block << 9 | F-number
    uint32_t fc;
    uint32_t ksl_base;
    uint8_t kcode;
    uint8_t sus;
};
static_assert(sizeof(Ym2413Channel) == 184, "YM2413 channel layout");

struct Ym2413Context {
    Ym2413Channel ch[9];
    uint8_t instvol[9];
    uint32_t eg_cnt;
    uint32_t eg_timer, eg_timer_add, eg_timer_overflow;
    uint8_t rhythm;
    uint32_t lfo_am_cnt, lfo_am_inc, lfo_vib_cnt, lfo_vib_inc;
    uint32_t noise_rng, noise_p, noise_f;
    uint8_t inst_tab[19][8];
    uint32_t fn_tab[1024];
    uint8_t address;
    uint8_t status;  // FM output enable
    uint8_t unused[18];
};
enum { YM2413_CONTEXT_SIZE = 5984 };
static_assert(sizeof(Ym2413Context) == YM2413_CONTEXT_SIZE && offsetof(Ym2413Context, eg_cnt) == 1668 &&
                  offsetof(Ym2413Context, rhythm) == 1684 && offsetof(Ym2413Context, noise_rng) == 1704 &&
                  offsetof(Ym2413Context, inst_tab) == 1716 && offsetof(Ym2413Context, fn_tab) == 1868 &&
                  offsetof(Ym2413Context, address) == 5964,
              "YM2413 context layout");

void ym2413_init(void);
void ym2413_reset(void);
// address bit 1: control port (output enable); else bit 0 selects data over address.
void ym2413_write(uint32_t address, uint8_t data);
uint32_t ym2413_status(void);
void ym2413_update(int32_t *out, int count);
// The save-state block is the context's fields, each where the layout above puts it
// (YM2413_CONTEXT_SIZE bytes, gaps as zeros); the loader brings it back into the ranges
// the update indexes its tables with, and returns 0 changing nothing when length is
// short of the block.
uint32_t ym2413_state_size(void);
uint32_t ym2413_save_state(uint8_t *out);
uint32_t ym2413_load_state(const uint8_t *in, uint32_t length);

extern Ym2413Context ym2413;

#endif
