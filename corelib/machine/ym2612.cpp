// The YM2612: tables, initialisation and reset, register decoding, key on/off, the channel
// renderer with its envelope generator, LFO and the eight operator connections, and the
// update entry points.
#include "ym2612.h"

#include <cmath>
#include <cstring>

#include "lumo.h"
#include "mix.h"

// Emulates the YM2612's six FM channels. Port writes enter through YM2612Write_, which latches an
// address and decodes the data into per-slot levels, rates and pitch sources; pitch changes only
// mark the channel by setting its first slot's increment to -1. YM2612UpdateOne_ recomputes the
// marked channels, loads the shared envelope and LFO clocks into crct, runs chan_render for the
// channels with a bit in slot_mask, and stores the advanced clocks back. YM2612Init_ has to run
// first, because it builds the lookup tables and the scales derived from clock and rate, then
// resets the chip.
Ym2612State ym2612;

static constexpr double kPi = 3.14159265358979323846;
uint8_t vtrl_ym_reg[512];
uint8_t vtrl_ym_set[512];
uint8_t vtrl_ym_keyon[8];
uint8_t vtrl_ym_latch[2];

int ym_init_tab;
uint16_t ym_sin_tab[256];
int16_t ym_tl_tab2[13][256];
int16_t ym_tl_tab[416][256];
int32_t lfo_pitch_table[128 * 8 * 32];
Ym2612RenderContext crct;
int ymchans;
Resampler *ym2612_resampler;

// Sustain levels in the units of the slot volume, 32 per step; the last entry leaves the sequence
// and jumps from 448 to 992.
const uint32_t sl_table[16] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 992};
// Right shifts applied to the 0-126 AM triangle: 8 removes it entirely, 3 leaves at most 15, 1
// leaves 63 and 0 the full 126.
const uint8_t lfo_ams_depth_shift[4] = {8, 3, 1, 0};
// Turns the top four bits of an 11-bit F-number into the low two bits of the key code.
static const uint8_t opn_fktable[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};

// Envelope increments per position of the 8-step cycle, as codes: 0 none, n 1 << (n - 1).
#define EG_ROW(a, b, c, d, e, f, g, h) \
    ((a) | (b) << 3 | (c) << 6 | (d) << 9 | (e) << 12 | (f) << 15 | (g) << 18 | (h) << 21)
// Eight 3-bit codes fill bits 0-23, which leaves bits 24-31 free for the shift that rate_word puts
// there. Code 4, for example, means an increment of 1 << 3 = 8.
const uint32_t eg_inc_pack[18] = {
    EG_ROW(0, 1, 0, 1, 0, 1, 0, 1),
    EG_ROW(0, 1, 0, 1, 1, 1, 0, 1),  // rates below 48
    EG_ROW(0, 1, 1, 1, 0, 1, 1, 1),
    EG_ROW(0, 1, 1, 1, 1, 1, 1, 1),
    EG_ROW(1, 1, 1, 1, 1, 1, 1, 1),
    EG_ROW(1, 1, 1, 2, 1, 1, 1, 2),  // 48-51
    EG_ROW(1, 2, 1, 2, 1, 2, 1, 2),
    EG_ROW(1, 2, 2, 2, 1, 2, 2, 2),
    EG_ROW(2, 2, 2, 2, 2, 2, 2, 2),
    EG_ROW(2, 2, 2, 3, 2, 2, 2, 3),  // 52-55
    EG_ROW(2, 3, 2, 3, 2, 3, 2, 3),
    EG_ROW(2, 3, 3, 3, 2, 3, 3, 3),
    EG_ROW(3, 3, 3, 3, 3, 3, 3, 3),
    EG_ROW(3, 3, 3, 4, 3, 3, 3, 4),  // 56-59
    EG_ROW(3, 4, 3, 4, 3, 4, 3, 4),
    EG_ROW(3, 4, 4, 4, 3, 4, 4, 4),
    EG_ROW(4, 4, 4, 4, 4, 4, 4, 4),  // 60-63
    0,                               // rate 0
};
#undef EG_ROW

// Indexed by the stored rate (0, or 32 + 2 x rate) plus the key-scale value.
#define R4(n) n, n, n, n
// The first 32 entries pick the all-zero row, so a stored rate of 0 stays motionless even with the
// largest key-scale value, 31.
const uint8_t eg_rate_select[128] = {
    R4(17), R4(17), R4(17), R4(17), R4(17), R4(17), R4(17), R4(17), 17,     17,     2,      3,      0,      1, 2,  3,
    0,      1,      2,      3,      0,      1,      2,      3,      0,      1,      2,      3,      0,      1, 2,  3,
    0,      1,      2,      3,      0,      1,      2,      3,      0,      1,      2,      3,      0,      1, 2,  3,
    0,      1,      2,      3,      0,      1,      2,      3,      4,      5,      6,      7,      8,      9, 10, 11,
    12,     13,     14,     15,     R4(16), R4(16), R4(16), R4(16), R4(16), R4(16), R4(16), R4(16), R4(16),
};
// How many low bits of the envelope counter must be zero before a rate takes a step: 11 means one
// step opportunity in 2048 ticks, 0 one on each tick.
const uint8_t eg_rate_shift[128] = {
    R4(11), R4(11), R4(11), R4(11), R4(11), R4(11), R4(11), R4(11), R4(11), R4(10), R4(9),
    R4(8),  R4(7),  R4(6),  R4(5),  R4(4),  R4(3),  R4(2),  R4(1),  R4(0),  R4(0),  R4(0),
    R4(0),  R4(0),  R4(0),  R4(0),  R4(0),  R4(0),  R4(0),  R4(0),  R4(0),  R4(0),
};
#undef R4

// Detune by DT 0-3 and key code.
static const uint8_t dt_tab[4 * 32] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3,  4,  4,  4,  5,  5,  6,  6,  7,  8,  8,  8,  8,
    1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7,  8,  8,  9,  10, 11, 12, 13, 14, 16, 16, 16, 16,
    2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22,
};

// LFO pitch contribution of F-number bits 0-4 by PM depth and step.
static const uint8_t lfo_pitch_low[5][8][8] = {
    {{0}, {0}, {0}, {0}, {0}, {0}, {0}, {0, 0, 0, 0, 1, 1, 1, 1}},
    {{0}, {0}, {0}, {0}, {0}, {0}, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 2, 2, 2, 3}},
    {{0},
     {0},
     {0},
     {0},
     {0, 0, 0, 0, 0, 0, 0, 1},
     {0, 0, 0, 0, 1, 1, 1, 1},
     {0, 0, 1, 1, 2, 2, 2, 3},
     {0, 0, 2, 3, 4, 4, 5, 6}},
    {{0},
     {0},
     {0, 0, 0, 0, 0, 0, 1, 1},
     {0, 0, 0, 0, 1, 1, 1, 1},
     {0, 0, 0, 1, 1, 1, 1, 2},
     {0, 0, 1, 1, 2, 2, 2, 3},
     {0, 0, 2, 3, 4, 4, 5, 6},
     {0, 0, 4, 6, 8, 8, 10, 12}},
    {{0},
     {0, 0, 0, 0, 1, 1, 1, 1},
     {0, 0, 0, 1, 1, 1, 2, 2},
     {0, 0, 1, 1, 2, 2, 3, 3},
     {0, 0, 1, 2, 2, 2, 3, 4},
     {0, 0, 2, 3, 4, 4, 5, 6},
     {0, 0, 4, 6, 8, 8, 10, 12},
     {0, 0, 8, 12, 16, 16, 20, 24}},
};

static int lfo_pitch_output(int b, int d, int s)
{
    if (b <= 4) return lfo_pitch_low[b][d][s];
    return lfo_pitch_low[4][d][s] << (b - 4);  // bits 5 and 6: twice and four times bit 4's
}

// Order matters here: ym_tl_tab is composed from ym_sin_tab and ym_tl_tab2, so those two are
// filled first.
static void build_tables(void)
{
    // A quarter sine stored as attenuation, 256 units per halving of amplitude and rounded to
    // nearest. Entry 0 is 256 * log2(1 / sin(pi / 1024)), about 2137; the entry at the crest is 0.
    for (int i = 0; i < 256; i++) {
        double m = std::sin((2 * i + 1) * kPi / 1024.0);
        double o = std::log(1.0 / m) * 8.0 / std::log(2.0) * 32.0;
        int n = (int)(2.0 * o);
        ym_sin_tab[i] = (uint16_t)((n >> 1) + (n & 1));
    }
    // The inverse step, attenuation back to amplitude. Row 0 covers one halving, from 8168 at x =
    // 1 down to 4096 at x = 256, and each further row is the previous one halved again.
    for (int x = 1; x <= 256; x++) {
        double r = 65536.0 / std::pow(2.0, x / 256.0);
        int n = (int)r;
        int v = ((n >> 5) + ((n >> 4) & 1)) << 2;
        for (int k = 0; k < 13; k++) ym_tl_tab2[k][x - 1] = (int16_t)(v >> k);
    }
    // Reads the 13 rows as one run of 13 * 256 = 0xD00 entries, so sine and envelope attenuation
    // can simply be added. A sum beyond 0xCFF is past the end of the run and becomes silence.
    const int16_t *run = &ym_tl_tab2[0][0];
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 416; j++) {
            int e = ym_sin_tab[i] + 8 * j;
            ym_tl_tab[j][i] = e <= 0xCFF ? run[e] : 0;
        }
    // Builds one LFO cycle of 32 steps from its first quarter: the second quarter mirrors it
    // through s ^ 7, and the last two repeat both with the sign changed. With all seven bits set,
    // depth 7 and step 7, the sum is 1 + 3 + 6 + 12 + 24 + 48 + 96 = 190, so the mask to eight
    // bits loses nothing.
    for (int d = 0; d < 8; d++)
        for (int f = 0; f < 128; f++)
            for (int s = 0; s < 8; s++) {
                int v = 0;
                for (int b = 0; b < 7; b++)
                    if (f & (1 << b)) v += lfo_pitch_output(b, d, s);
                v &= 0xFF;
                int base = f * 256 + d * 32;
                lfo_pitch_table[base + s] = v;
                lfo_pitch_table[base + (s ^ 7) + 8] = v;
                lfo_pitch_table[base + s + 16] = -v;
                lfo_pitch_table[base + (s ^ 7) + 24] = -v;
            }
}

void vtrl_ym_shadow_clear(void)
{
    std::memset(vtrl_ym_reg, 0, sizeof vtrl_ym_reg);
    std::memset(vtrl_ym_set, 0, sizeof vtrl_ym_set);
    std::memset(vtrl_ym_keyon, 0, sizeof vtrl_ym_keyon);
    std::memset(vtrl_ym_latch, 0, sizeof vtrl_ym_latch);
}

// Clears the whole chip record, so clock, rate and flags are stored after the memset. The tables
// live outside the record and are built only on the first call.
void YM2612Init_(int clock, int rate, int flags)
{
    std::memset(&ym2612, 0, sizeof ym2612);
    if (!ym_init_tab) {
        build_tables();
        ym_init_tab = 1;
    }
    ym2612.clock = clock;
    ym2612.rate = rate;
    ym2612.flags = (uint8_t)flags;
    // freqbase is the number of chip samples, of 144 clocks each, per output sample. At exactly
    // one, freq_scale is 512 and eg_timer_add is 65536. A rate of 0 skips the division and leaves
    // the scales at zero, so phases and envelopes stand still.
    if (rate != 0) {
        ym2612.freqbase = (double)clock / rate / 144.0;
        ym2612.freq_scale = (int32_t)std::lround(512.0 * ym2612.freqbase);
        ym2612.eg_timer_add = (uint32_t)(65536.0 * ym2612.freqbase);
    }
    // Chip samples per LFO step for the eight speed settings. A step is one unit at bit 24 of the
    // LFO count, hence the 1 << 24 divided by the length.
    static const int lfo_samples[8] = {108, 77, 71, 67, 62, 44, 8, 5};
    for (int i = 0; i < 8; i++)
        ym2612.lfo_freq[i] = (uint32_t)(int64_t)((double)(1 << 24) / lfo_samples[i] * ym2612.freqbase);
    YM2612ResetChip_();
}

static void slot_rest(Ym2612Slot *s)
{
    s->volume = 0x3FF;
    s->vol_out = 0x3FF;
    s->incr = -1;
}

// Returns the chip to silence while keeping the clock, rate, flags and scales set by YM2612Init_.
// The channels are zeroed before the register writes, since those writes fill in derived fields
// that zero would not represent, such as a multiplier of 1 for MUL 0.
void YM2612ResetChip_(void)
{
    vtrl_ym_shadow_clear();
    std::memset(ym2612.regs, 0, sizeof ym2612.regs);
    if (ym2612.mode & YM_MODE_CH3) ym2612.ch[2].slot[0].incr = -1;
    ym2612.regs[0x27] = 0x30;
    ym2612.status = 0;
    ym2612.mode = 0;
    ym2612.eg_cnt = ym2612.eg_timer = 0;
    ym2612.lfo_cnt = ym2612.lfo_inc = 0;
    // The LFO output at count 0, as lfo_ampm_of gives it: AM 126 in the high byte and pitch step
    // 0.
    ym2612.lfo_ampm = 0x7E00;
    ym2612.ta = 0;
    ym2612.tb = 0;
    for (Ym2612Channel &ch : ym2612.ch) {
        std::memset(&ch, 0, sizeof ch);
        for (Ym2612Slot &s : ch.slot) slot_rest(&s);
    }
    ym2612.sl3_fn_h = 0;
    std::memset(ym2612.sl3_kcode, 0, sizeof ym2612.sl3_kcode);
    std::memset(ym2612.sl3_block_fnum, 0, sizeof ym2612.sl3_block_fnum);
    ym2612.slot_mask = ym2612.ssg_mask = 0;
    for (int r = 0xB6; r >= 0xB4; r--) {
        OPNWriteReg(r, 0xC0);
        OPNWriteReg(r + 0x100, 0xC0);
        ym2612.regs[r] = ym2612.regs[r + 0x100] = 0xC0;
    }
    // Going downwards writes 0xA4-0xA6 before 0xA0-0xA2, so a block and F-number latch left from
    // before the reset is zero by the time the low bytes pick it up.
    for (int r = 0xB2; r >= 0x30; r--) {
        OPNWriteReg(r, 0);
        OPNWriteReg(r + 0x100, 0);
    }
    ym2612.dacen = ym2612.dacout = 0;
    ym2612.addr_a1 = 0;
}

// Register decoding -------------------------------------------------------------------------
static inline bool ssg_inverted(const Ym2612Slot *s) { return (s->ssg & 0x0C) == 0x0C; }

// Inverted SSG-EG output mirrors the volume around 0x100: a volume of 0x50 is heard as 0x1B0.
// Total level is added afterwards, so it is not inverted. The sum may exceed 0x3FF; op_out treats
// large values as silence.
static inline void set_vol_out(Ym2612Slot *s)
{
    int v = ssg_inverted(s) ? ((0x200 - s->volume) & 0x3FF) : s->volume;
    s->vol_out = (uint16_t)(v + s->tl);
}

// Packs the step shift and the eight increment codes into one word, so eg_step needs no table
// lookups. It has to be rebuilt whenever the rate or the key-scale value changes.
static inline uint32_t rate_word(int r)
{
    if (r > 127) r = 127;
    return (uint32_t)eg_rate_shift[r] << 24 | eg_inc_pack[eg_rate_select[r]];
}

// Rate 0 maps to 0 instead of 32, which keeps it in the table entries that do not move after key
// scaling is added.
static inline uint8_t rate_of(int v) { return (uint8_t)(v ? 32 + 2 * v : 0); }

// From a sum of 94 upwards the attack is instantaneous: key_on and ssg_step test ar_ksr and set
// the volume to 0 themselves, so no step word is prepared.
static void attack_word(Ym2612Slot *s)
{
    int r = s->ar + s->ksr;
    s->ar_ksr = (uint16_t)r;
    s->eg_pack_ar = r <= 93 ? rate_word(r) : 0;
}

// Block in bits 2-4, F-number class in bits 0-1. Block 4 with F-number 0x400 gives 4 << 2 |
// opn_fktable[8] = 18.
static inline uint8_t key_code(uint32_t block_fnum)
{
    return (uint8_t)((block_fnum >> 11) << 2 | opn_fktable[(block_fnum & 0x7FF) >> 7]);
}

void OPNWriteReg(int r, int v)
{
    // The low two bits select a channel within the bank and 3 selects none. Bank 1 addresses carry
    // 0x100 and reach channels 3-5.
    int c = r & 3;
    if (c == 3) return;
    if (r >= 0x100) c += 3;
    Ym2612Channel *ch = &ym2612.ch[c];
    const int k = (r >> 2) & 3;
    Ym2612Slot *s = &ch->slot[k];

    switch (r & 0xF0) {
    case 0x30:
        s->mul = (v & 0xF) ? 2u * (v & 0xF) : 1u;
        s->dt_sel = (uint8_t)((v >> 4) & 7);
        // The mark on slot 0 stands for the whole channel, whichever slot was written, because
        // refresh_channel recomputes all four.
        ch->slot[0].incr = -1;
        break;
    case 0x40:
        s->tl = (uint16_t)((v & 0x7F) << 3);
        // A slot in release takes the new level at its next envelope step, and one that is off
        // keeps its resting output.
        if (s->state > EG_RELEASE) set_vol_out(s);
        break;
    case 0x50: {
        s->ar = rate_of(v & 0x1F);
        uint8_t shift = (uint8_t)(3 - (v >> 6));
        if (shift != s->ksr_shift) {
            s->ksr_shift = shift;
            ch->slot[0].incr = -1;
        }
        attack_word(s);
        break;
    }
    case 0x60:
        s->d1r = rate_of(v & 0x1F);
        s->eg_pack_d1r = rate_word(s->d1r + s->ksr);
        ch->am_mask = (uint8_t)((ch->am_mask & ~(1 << k)) | ((v >> 7) & 1) << k);
        break;
    case 0x70:
        s->d2r = rate_of(v & 0x1F);
        s->eg_pack_d2r = rate_word(s->d2r + s->ksr);
        break;
    case 0x80:
        s->sl = sl_table[v >> 4];
        // Lowering the sustain level below the current volume ends the decay at once.
        if (s->state == EG_DECAY && (uint32_t)s->volume >= s->sl) s->state = EG_SUSTAIN;
        s->rr = (uint8_t)(34 + 4 * (v & 0xF));
        s->eg_pack_rr = rate_word(s->rr + s->ksr);
        break;
    case 0x90: {
        // The stored mode carries the current alternation in bit 2, so the new value is combined
        // with ssgn to keep the running inversion. key_on removes it again.
        s->ssg = (uint8_t)((v & 0xF) ^ s->ssgn);
        uint32_t bit = 1u << (c * 4 + k);
        if (v & 8) ym2612.ssg_mask |= bit;
        else ym2612.ssg_mask &= ~bit;
        if (s->state > EG_RELEASE) set_vol_out(s);
        break;
    }
    case 0xA0:
        switch (k) {
        case 0: {
            // The low byte completes the pitch using the latched high bits, so 0xA4 has to be
            // written before 0xA0. 0x22 followed by 0x69 gives block 4 and F-number 0x269, stored
            // as 0x2269.
            uint32_t fn = (uint32_t)(v & 0xFF) | (uint32_t)(ym2612.fn_h & 7) << 8;
            uint32_t blk = (ym2612.fn_h >> 3) & 7;
            ch->block_fnum = blk << 11 | fn;
            ch->kcode = key_code(ch->block_fnum);
            ch->slot[0].incr = -1;
            break;
        }
        // One latch serves all six channels; a later high-byte write for another channel replaces
        // it.
        case 1: ym2612.fn_h = (uint8_t)(v & 0x3F); break;
        case 2:
            if (r < 0x100) {
                int e = c;  // 0xA8 operator 3, 0xA9 operator 1, 0xAA operator 2
                uint32_t fn = (uint32_t)(v & 0xFF) | (uint32_t)(ym2612.sl3_fn_h & 7) << 8;
                ym2612.sl3_block_fnum[e] = (uint32_t)((ym2612.sl3_fn_h >> 3) & 7) << 11 | fn;
                ym2612.sl3_kcode[e] = key_code(ym2612.sl3_block_fnum[e]);
                ym2612.ch[2].slot[0].incr = -1;
            }
            break;
        case 3:
            if (r < 0x100) ym2612.sl3_fn_h = (uint8_t)(v & 0x3F);
            break;
        }
        break;
    case 0xB0:
        if (k == 0) {
            ch->algo = (uint8_t)(v & 7);
            int fb = (v >> 3) & 7;
            // The stored value is a left shift in 16.16 phase units. FB 7 becomes 13, so the sum
            // of the last two outputs moves the phase by an eighth of its value in sine steps.
            ch->fb = (uint8_t)(fb ? fb + 6 : 0);
        } else if (k == 1) {
            // Depth times 32 is already the row offset into lfo_pitch_table, to which the LFO step
            // is added.
            ch->pms = (v & 7) << 5;
            ch->ams = lfo_ams_depth_shift[(v >> 4) & 3];
            ym2612.pan = (ym2612.pan & ~(3u << 2 * c)) | (uint32_t)((v >> 6) & 3) << 2 * c;
        }
        break;
    default: break;
    }
}

static inline int detune_of(const Ym2612Slot *s, int kc)
{
    int d = dt_tab[(s->dt_sel & 3) * 32 + kc];
    return (s->dt_sel & 4) ? -d : d;
}

// Computes the 16.16 phase step in sine-table positions, 1024 to a cycle. F-number 0x400 in block
// 4 without detune gives 8192; with MUL 1 (stored as 2) and scale 512 the result is 524288, or 8
// positions per sample. The four rate words are rebuilt only when the key-scale value has changed.
void refresh_incr_eg_slot(Ym2612Slot *s, int scale, int fnum, int kc)
{
    int f = (((fnum * 2) << (kc >> 2)) >> 2) + detune_of(s, kc);
    uint32_t m = ((((uint32_t)f & 0x1FFFF) * s->mul) >> 1) & 0xFFFFF;
    s->incr = f < 0 ? (int32_t)(m << 6) : (int32_t)(((uint64_t)(uint32_t)scale * m) >> 3);
    int k = kc >> s->ksr_shift;
    if (k != s->ksr) {
        s->ksr = (uint8_t)k;
        attack_word(s);
        s->eg_pack_d1r = rate_word(s->d1r + k);
        s->eg_pack_d2r = rate_word(s->d2r + k);
        s->eg_pack_rr = rate_word(s->rr + k);
    }
}

int32_t update_lfo_phase(const Ym2612Slot *s, int scale, uint32_t fc, int kc)
{
    // F-number bits 4-10 select the 256-entry block of the table and crct.pm the depth and step
    // inside it, so crct.pm must be set for this channel beforehand.
    int o = lfo_pitch_table[(crct.pm + (int)((fc << 4) & 0x7F00)) & (128 * 8 * 32 - 1)];
    if (o == 0) return s->incr;
    // The offset is added to the doubled F-number with the block still above it, so a carry out of
    // the 12 bits moves the note into the next block.
    int f2 = o + (int)fc * 2;
    int block = (f2 >> 12) & 7;
    int inc = (((f2 & 0xFFF) << block) >> 2) + detune_of(s, kc);
    uint32_t m = ((((uint32_t)inc & 0x1FFFF) * s->mul) >> 1) & 0xFFFFF;
    return (int32_t)(((uint64_t)m * (uint32_t)scale) >> 3);
}

// Key on/off --------------------------------------------------------------------------------
static void key_on(int c, int k)
{
    Ym2612Slot *s = &ym2612.ch[c].slot[k];
    // A repeated key-on changes nothing; the slot has to be released before it can restart.
    if (s->key) return;
    s->key = 1;
    s->phase = 0;
    s->ssg ^= s->ssgn;
    s->ssgn = 0;
    s->state = s->sl == 0 ? EG_SUSTAIN : EG_DECAY;
    // The attack starts from the present volume, not from silence. If the volume is already 0, or
    // the rate is instantaneous, the slot goes straight to decay, or to sustain when the sustain
    // level is 0.
    if (s->ar_ksr > 93) s->volume = 0;
    else if (s->volume > 0) s->state = EG_ATTACK;
    set_vol_out(s);
    // This bit is what makes YM2612UpdateOne_ render the channel.
    ym2612.slot_mask |= 1u << (c * 4 + k);
}

static void key_off(int c, int k)
{
    Ym2612Slot *s = &ym2612.ch[c].slot[k];
    if (!s->key) return;
    s->key = 0;
    if (s->state > EG_RELEASE) {
        s->state = EG_RELEASE;
        if (s->ssg & 8) {
            // Turns an inverted volume into the level being heard, so the release continues from
            // there: 0x180 becomes 0x80. Anything above 0x1FF then counts as finished.
            if (s->ssg & 4) s->volume = (int16_t)(0x200 - s->volume);
            if (s->volume > 0x1FF) {
                s->volume = 0x3FF;
                s->state = EG_OFF;
            }
        }
    }
    s->vol_out = (uint16_t)(s->volume + s->tl);
}

void YM2612Write_(uint32_t a, uint32_t v)
{
    v &= 0xFF;
    if (!(a & 1)) {
        ym2612.address = (uint8_t)v;
        ym2612.addr_a1 = (int32_t)((a >> 1) & 1);
        return;
    }
    // The bank comes from the address write, not from the port the data arrives on.
    int r = ym2612.addr_a1 << 8 | ym2612.address;
    if (r < 0x20 || r > 0x2F) {
        OPNWriteReg(r, (int)v);
        return;
    }
    switch (r) {
    case 0x22:
        if (v & 8) {
            ym2612.lfo_inc = ym2612.lfo_freq[v & 7];
        } else {
            // Stopping the LFO also returns it to the start of its cycle, so the next start begins
            // at step 0.
            ym2612.lfo_cnt = ym2612.lfo_inc = 0;
            ym2612.lfo_ampm = 0x7E00;
        }
        break;
    case 0x27:
        // Entering or leaving the channel 3 mode changes where three of its slots take their
        // pitch, so that channel is marked for recomputation.
        if ((v ^ ym2612.mode) & YM_MODE_CH3) ym2612.ch[2].slot[0].incr = -1;
        ym2612.mode = (uint8_t)v;
        if (v & YM_MODE_B_RESET) ym2612.status &= (uint8_t)~2u;
        if (v & YM_MODE_A_RESET) ym2612.status &= (uint8_t)~1u;
        break;
    case 0x28: {
        // Channels are numbered 0-2 and 4-6 here, with 3 unused: 0xF5 keys all four operators of
        // channel index 4. A clear operator bit is a key-off.
        int c = v & 3;
        if (c == 3) break;
        if (v & 4) c += 3;
        static const int slot_of_bit[4] = {0, 2, 1, 3};  // operators 1-4
        for (int b = 0; b < 4; b++) {
            if (v & (0x10u << b)) key_on(c, slot_of_bit[b]);
            else key_off(c, slot_of_bit[b]);
        }
        break;
    }
    // Centres the unsigned sample on 0x80 and scales it to -8192..8128.
    case 0x2A: ym2612.dacout = ((int)v - 0x80) * 64; break;
    case 0x2B: ym2612.dacen = (int32_t)(v & 0x80); break;
    default: break;
    }
}

// The renderer ------------------------------------------------------------------------------
// The LFO output of a phase count: AM (a triangle 126..0..126) in bits 8-15, the pitch step
// 0-31 in bits 0-7.
static inline uint32_t lfo_ampm_of(uint32_t cnt)
{
    uint32_t step = (cnt >> 24) & 0x7F;
    uint32_t am = step < 64 ? (63 - step) * 2 : (step - 64) * 2;
    return am << 8 | step >> 2;
}

// Bits 0-7 of the index run along a quarter sine, bit 8 mirrors it and bit 9 flips the sign;
// higher bits are ignored, so wrapped phase sums are valid. An attenuation above 831 would index
// past the 416 rows, where the output has reached zero anyway.
static inline int op_out(uint32_t idx, int att)
{
    if (att > 831) return 0;
    uint32_t q = idx & 0xFF;
    if (idx & 0x100) q ^= 0xFF;
    int v = ym_tl_tab[att >> 1][q];
    return (idx & 0x200) ? -v : v;
}

// One processed envelope tick of a slot at counter value cnt.
static void eg_step(Ym2612Slot *s, uint32_t cnt, bool ssg_on)
{
    uint32_t pack;
    switch (s->state) {
    case EG_ATTACK: pack = s->eg_pack_ar; break;
    case EG_DECAY: pack = s->eg_pack_d1r; break;
    case EG_SUSTAIN: pack = s->eg_pack_d2r; break;
    case EG_RELEASE: pack = s->eg_pack_rr; break;
    default: return;
    }
    uint32_t shift = pack >> 24;
    // The slot moves only when the counter's low shift bits are all zero; the three bits above
    // them select the position in the eight-step pattern.
    if (cnt & ((1u << shift) - 1)) return;
    uint32_t code = (pack >> (((cnt >> shift) & 7) * 3)) & 7;
    if (code == 0) return;
    int inc = 1 << (code - 1);
    int vol = s->volume;
    const bool ssg = ssg_on && (s->ssg & 8);
    switch (s->state) {
    case EG_ATTACK:
        // An exponential approach to 0: ~vol is -(vol + 1), so at increment 1 a volume of 1023
        // drops by 64 to 959. The shift rounds downwards, so even a volume of 1 still falls to 0.
        vol += (~vol * inc) >> 4;
        if (vol <= 0) {
            vol = 0;
            s->state = s->sl == 0 ? EG_SUSTAIN : EG_DECAY;
        }
        break;
    case EG_DECAY:
        // SSG-EG runs four times as fast and stops rising once 0x200 is reached, which is the
        // point where ssg_step takes over.
        if (ssg) {
            if (vol < 0x200) vol += 4 * inc;
        } else {
            vol += inc;
        }
        if ((uint32_t)vol >= s->sl) s->state = EG_SUSTAIN;
        break;
    case EG_SUSTAIN:
        if (ssg) {
            if (vol < 0x200) vol += 4 * inc;
        } else {
            vol += inc;
            if (vol > 0x3FF) vol = 0x3FF;
        }
        break;
    case EG_RELEASE:
        vol += ssg ? 4 * inc : inc;
        if (ssg ? vol > 0x1FF : vol >= 0x3FF) {
            vol = 0x3FF;
            s->state = EG_OFF;
        }
        break;
    }
    s->volume = (int16_t)vol;
    set_vol_out(s);
}

// The SSG-EG end of cycle: repeat, alternate or hold.
static void ssg_step(Ym2612Slot *s)
{
    if (!(s->ssg & 8) || s->state < EG_SUSTAIN || s->volume <= 0x1FF) return;
    if (s->ssg & 1) {
        // With hold and alternate both set, the inversion flips a single time; a nonzero ssgn
        // blocks a repeat on later passes.
        if ((s->ssg & 2) && s->ssgn == 0) {
            s->ssg ^= 4;
            s->ssgn = 4;
        }
        s->volume = 0x3FF;
    } else {
        if (s->ssg & 2) {
            s->ssg ^= 4;
            s->ssgn ^= 4;
        } else {
            // A plain repeat restarts the waveform, whereas an alternating one lets the phase run
            // on.
            s->phase = 0;
        }
        if (s->state != EG_ATTACK) {
            if (s->ar_ksr <= 93) {
                s->state = EG_ATTACK;
            } else {
                s->state = s->sl == 0 ? EG_SUSTAIN : EG_DECAY;
                s->volume = 0;
            }
        }
    }
    set_vol_out(s);
}

// Adds one channel to the buffer and returns 1 if it contributed any nonzero output. It reads the
// clocks from crct but starts the envelope clock from ym2612, so channels of the same block share
// one starting point. Phases, envelopes and feedback history persist in the channel between calls.
int chan_render(int32_t *buffer, int length, int c, int flags)
{
    Ym2612Channel *ch = &ym2612.ch[c];
    Ym2612Slot *sl = ch->slot;
    int32_t incr[4];
    if (ch->pms) {
        // Vibrato is fixed for the whole block, since the increments are computed before the loop;
        // AM is updated per sample.
        crct.pm = (int32_t)(crct.lfo_ampm & 0xFF) + ch->pms;
        const int scale = ym2612.freq_scale;
        if (c == 2 && (ym2612.mode & YM_MODE_CH3)) {
            // Matches the order of the 0xA8-0xAA registers to the slot order, as refresh_channel
            // does; the fourth slot keeps the channel's own pitch.
            static const int entry_of_slot[3] = {1, 0, 2};
            for (int k = 0; k < 3; k++)
                incr[k] = update_lfo_phase(&sl[k], scale, ym2612.sl3_block_fnum[entry_of_slot[k]],
                                           ym2612.sl3_kcode[entry_of_slot[k]]);
        } else {
            for (int k = 0; k < 3; k++) incr[k] = update_lfo_phase(&sl[k], scale, ch->block_fnum, ch->kcode);
        }
        incr[3] = update_lfo_phase(&sl[3], scale, ch->block_fnum, ch->kcode);
    } else {
        for (int k = 0; k < 4; k++) incr[k] = sl[k].incr;
    }
    const bool discrete = (ym2612.flags & YM_FLAG_DISCRETE) != 0;
    const bool ssg = (flags & CR_SSG) != 0;
    const bool dac = (flags & CR_DAC) != 0;
    const bool stereo = (flags & CR_STEREO) != 0;
    uint32_t eg_cnt = ym2612.eg_cnt, eg_timer = ym2612.eg_timer;
    uint32_t lfo_cnt = crct.lfo_cnt;
    const uint32_t lfo_inc = crct.lfo_inc;
    const uint32_t eg_add = crct.eg_timer_add;
    uint32_t am = crct.lfo_ampm >> 8;
    int o1a = (int16_t)ch->op1_out, o1b = (int16_t)(ch->op1_out >> 16);
    int mem = ch->mem_value;
    int divider = ch->eg_update_count & 3;
    int produced = 0;

    for (int i = 0; i < length; i++) {
        eg_timer += eg_add;
        // One pass per chip sample, so the envelope speed does not depend on the output rate: an
        // addend of 0x18000 gives one and two passes in turn. The SSG check runs on each pass, the
        // envelope itself on every third.
        while (eg_timer >= 0x10000) {
            eg_timer -= 0x10000;
            if (ssg)
                for (int k = 0; k < 4; k++) ssg_step(&sl[k]);
            if (++divider < 3) continue;
            divider = 0;
            // The counter wraps to 1, not 0, because a 0 would satisfy the shift test of all rates
            // at once.
            eg_cnt = eg_cnt >= 4095 ? 1 : eg_cnt + 1;
            for (int k = 0; k < 4; k++) eg_step(&sl[k], eg_cnt, ssg);
        }
        if (lfo_inc) {
            lfo_cnt += lfo_inc;
            am = lfo_ampm_of(lfo_cnt) >> 8;
        }
        int att[4];
        for (int k = 0; k < 4; k++) {
            sl[k].phase += (uint32_t)incr[k];
            att[k] = sl[k].vol_out;
            if (ch->am_mask & (1 << k)) att[k] += (int)(am >> ch->ams);
        }
        // With the DAC in use the phases and envelopes have still advanced, but no FM output is
        // added.
        if (dac) continue;

        // Operator 1 with its feedback, then operators 3, 2 and 4 in the chip's order.
        uint32_t idx1 = ch->fb ? (sl[0].phase + (uint32_t)((o1a + o1b) * (1 << ch->fb))) >> 16 : sl[0].phase >> 16;
        const int o1 = op_out(idx1, att[0]);
        o1b = o1a;
        o1a = o1;
        const uint32_t p3 = sl[1].phase >> 16, p2 = sl[2].phase >> 16, p4 = sl[3].phase >> 16;
        int o2, o3, o4, out;
        // Operator 3 is computed before operator 2, so where 2 feeds 3 it uses mem, the value from
        // the previous sample. In each case mem has to be read before it is overwritten. Halved
        // outputs serve as phase offsets in sine steps.
        switch (ch->algo) {
        case 0:
            o3 = op_out(p3 + (uint32_t)(mem >> 1), att[1]);
            mem = o2 = op_out(p2 + (uint32_t)(o1 >> 1), att[2]);
            out = op_out(p4 + (uint32_t)(o3 >> 1), att[3]);
            break;
        case 1:
            o3 = op_out(p3 + (uint32_t)(mem >> 1), att[1]);
            o2 = op_out(p2, att[2]);
            mem = o1 + o2;
            out = op_out(p4 + (uint32_t)(o3 >> 1), att[3]);
            break;
        case 2:
            o3 = op_out(p3 + (uint32_t)(mem >> 1), att[1]);
            mem = o2 = op_out(p2, att[2]);
            out = op_out(p4 + (uint32_t)((o1 + o3) >> 1), att[3]);
            break;
        case 3:
            o3 = op_out(p3, att[1]);
            o2 = op_out(p2 + (uint32_t)(o1 >> 1), att[2]);
            out = op_out(p4 + (uint32_t)((mem + o3) >> 1), att[3]);
            mem = o2;
            break;
        case 4:
            o3 = op_out(p3, att[1]);
            o2 = op_out(p2 + (uint32_t)(o1 >> 1), att[2]);
            out = o2 + op_out(p4 + (uint32_t)(o3 >> 1), att[3]);
            break;
        case 5:
            o3 = op_out(p3 + (uint32_t)(mem >> 1), att[1]);
            o2 = op_out(p2 + (uint32_t)(o1 >> 1), att[2]);
            o4 = op_out(p4 + (uint32_t)(o1 >> 1), att[3]);
            mem = o1;
            out = o2 + o3 + o4;
            break;
        case 6:
            o3 = op_out(p3, att[1]);
            o2 = op_out(p2 + (uint32_t)(o1 >> 1), att[2]);
            out = o2 + o3 + op_out(p4, att[3]);
            break;
        default: out = o1 + op_out(p3, att[1]) + op_out(p2, att[2]) + op_out(p4, att[3]); break;
        }
        if (out == 0) continue;
        // Limits the sum to 14 bits, since four carriers of up to 8168 can reach 32672.
        out = out > 8191 ? 8191 : out < -8192 ? -8192 : out;
        // Rounds down to a multiple of 32 and pushes negative values a further 224 down: 40
        // becomes 32, while -5 becomes -32 and then -256.
        if (discrete) {
            out &= ~31;
            if (out < 0) out -= 224;
        }
        // Panning applies to interleaved stereo only; the mono path adds the channel whatever its
        // pan bits say.
        if (stereo) {
            if (flags & CR_LEFT) buffer[2 * i] += out;
            if (flags & CR_RIGHT) buffer[2 * i + 1] += out;
        } else {
            buffer[i] += out;
        }
        produced = 1;
    }

    ch->op1_out = (int32_t)((uint32_t)(o1b & 0xFFFF) << 16 | (uint32_t)(o1a & 0xFFFF));
    ch->mem_value = mem;
    ch->eg_update_count = (uint8_t)divider;
    crct.eg_cnt = eg_cnt;
    crct.eg_timer = eg_timer;
    // A channel whose four slots are off is skipped in later blocks until key_on sets a bit again.
    if (sl[0].state == EG_OFF && sl[1].state == EG_OFF && sl[2].state == EG_OFF && sl[3].state == EG_OFF)
        ym2612.slot_mask &= ~(0xFu << (c * 4));
    return dac ? 0 : produced;
}

// Update entry points -----------------------------------------------------------------------
static void refresh_channel(int c)
{
    Ym2612Channel *ch = &ym2612.ch[c];
    const int scale = ym2612.freq_scale;
    const int fn = (int)(ch->block_fnum & 0x7FF);
    if (c == 2 && ym2612.mode > 0x3F) {
        refresh_incr_eg_slot(&ch->slot[0], scale, (int)(ym2612.sl3_block_fnum[1] & 0x7FF), ym2612.sl3_kcode[1]);
        refresh_incr_eg_slot(&ch->slot[2], scale, (int)(ym2612.sl3_block_fnum[2] & 0x7FF), ym2612.sl3_kcode[2]);
        refresh_incr_eg_slot(&ch->slot[1], scale, (int)(ym2612.sl3_block_fnum[0] & 0x7FF), ym2612.sl3_kcode[0]);
    } else {
        refresh_incr_eg_slot(&ch->slot[0], scale, fn, ch->kcode);
        refresh_incr_eg_slot(&ch->slot[2], scale, fn, ch->kcode);
        refresh_incr_eg_slot(&ch->slot[1], scale, fn, ch->kcode);
    }
    refresh_incr_eg_slot(&ch->slot[3], scale, fn, ch->kcode);
}

// length counts frames, and stereo must be 0 or 1 because it is also used as a shift for the
// buffer size. Unless is_buf_empty is set, the channels are added to what the buffer already
// holds. Bit c of the result tells whether channel c produced output.
int YM2612UpdateOne_(int32_t *buffer, int length, int stereo, int is_buf_empty)
{
    if (length <= 0) return 0;
    if (is_buf_empty) std::memset(buffer, 0, sizeof(int32_t) * ((size_t)length << stereo));
    // Pending pitch changes are resolved before rendering, because chan_render would otherwise use
    // -1 as a real increment.
    for (int c = 0; c < 6; c++)
        if (ym2612.ch[c].slot[0].incr == -1) refresh_channel(c);
    crct.eg_timer_add = ym2612.eg_timer_add;
    crct.lfo_ampm = ym2612.lfo_ampm;
    crct.lfo_cnt = ym2612.lfo_cnt;
    crct.lfo_inc = ym2612.lfo_inc;
    crct.eg_cnt = ym2612.eg_cnt;
    crct.eg_timer = ym2612.eg_timer;
    int mask = 0;
    for (int c = 0; c < 6; c++) {
        if (!(ym2612.slot_mask & (0xFu << (c * 4)))) continue;
        int flags = stereo ? CR_STEREO : 0;
        if ((ym2612.flags & YM_FLAG_SSG) && (ym2612.ssg_mask & (0xFu << (c * 4)))) flags |= CR_SSG;
        if (c == 5 && ym2612.dacen) flags |= CR_DAC;
        flags |= (int)((ym2612.pan >> (2 * c)) & 3) << 4;
        if (chan_render(buffer, length, c, flags)) mask |= 1 << c;
    }
    // Advanced once for the block, as chan_render works on a local copy of the LFO count. Overflow
    // is harmless because only bits 24-30 are used.
    ym2612.lfo_cnt += (uint32_t)length * ym2612.lfo_inc;
    if (ym2612.lfo_inc) ym2612.lfo_ampm = lfo_ampm_of(ym2612.lfo_cnt);
    ym2612.eg_cnt = crct.eg_cnt;
    ym2612.eg_timer = crct.eg_timer;
    return mask;
}

int YM2612UpdateONE(int32_t *buffer, int length, int stereo, int is_buf_empty)
{
    return YM2612UpdateOne_(buffer, length, stereo, is_buf_empty);
}

// Passes the channel mask out through ymchans, so YM2612UpdateFIR can return it after resampling.
static void fir_source(int32_t *buf, int count, int stereo) { ymchans = YM2612UpdateOne_(buf, count, stereo, 1); }

int YM2612UpdateFIR(int32_t *buffer, int length, int, int)
{
    // Without a resampler or with no length, the buffer stays untouched and the mask of the
    // previous run is returned.
    if (length <= 0 || !ym2612_resampler) return ymchans;
    resampler_update(ym2612_resampler, buffer, length, fir_source);
    return ymchans;
}
