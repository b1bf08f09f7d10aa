// Table-driven YM2413.
#include "ym2413.h"

#include <cmath>
#include <cstring>

#include "base/state_io.h"

// Synthesises nine two-operator FM channels, or six plus five drum sounds, from one global
// context. Register writes are decoded at once into per-slot levels, rates and phase steps, so the
// per-sample loop only adds and looks up. For each sample the update moves the LFOs, computes the
// output, then steps envelopes, phases and noise. Lookup tables are built once, outside the
// context; reset and update initialise everything themselves if that has not happened. The same
// context is what a save state stores field by field, and loading repairs its ranges before the
// update uses them.
Ym2413Context ym2413;

namespace {

Ym2413Context &y = ym2413;

// These values are stored in the save state's slot byte, so their order must not change. EG_DAMP
// has to stay last, because the loader turns any larger value into EG_OFF.
enum { EG_OFF, EG_RELEASE, EG_SUSTAIN, EG_DECAY, EG_ATTACK, EG_DAMP };
// The power table has 11 halvings of 256 steps, each with a plus and a minus entry. One envelope
// unit moves 32 entries, so an envelope of 176 gives 176 * 32 = 5632 = POWER_SIZE, already past
// the table and therefore silent.
enum { POWER_SIZE = 11 * 2 * 256, ENV_QUIET = 176 };

// Turns a logarithmic attenuation into a linear sample. The lowest index bit is the sign, the next
// eight the fraction of a halving, the rest the number of halvings.
int32_t power_tab[POWER_SIZE];
// Logarithmic sine in the index units of power_tab, sign in bit 0. The first 1024 entries are the
// full sine, the second 1024 the half sine, so a slot's wavetable value of 0 or 1024 is simply an
// offset.
uint32_t sin_tab[2 * 1024];
// Also stands for "the context was initialised": reset and update call ym2413_init while it is
// false.
bool tables_built;

// Multiples are stored doubled so that register value 0, a multiple of one half, stays an integer.
// update_frequency makes up for it with its shift of 7 - block.
const uint8_t mul_tab[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Key scaling in envelope units, by block and the top four F-number bits. Sixteen units halve the
// amplitude, so one block higher adds 16 wherever the lower row is above 0. This is the steepest
// setting; a slot's ksl shifts it down.
const uint8_t ksl_tab[8][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 6, 8, 10, 12, 14, 16},
    {0, 0, 0, 0, 0, 6, 10, 14, 16, 20, 22, 24, 26, 28, 30, 32},
    {0, 0, 0, 10, 16, 22, 26, 30, 32, 36, 38, 40, 42, 44, 46, 48},
    {0, 0, 16, 26, 32, 38, 42, 46, 48, 52, 54, 56, 58, 60, 62, 64},
    {0, 16, 32, 42, 48, 54, 58, 62, 64, 68, 70, 72, 74, 76, 78, 80},
    {0, 32, 48, 58, 64, 70, 74, 78, 80, 84, 86, 88, 90, 92, 94, 96},
    {0, 48, 64, 74, 80, 86, 90, 94, 96, 100, 102, 104, 106, 108, 110, 112},
};

// Vibrato offsets by the top three F-number bits and the LFO's eighth of a cycle. They are added
// to the doubled F-number, so one unit is half an F-number step and the depth grows with pitch.
const int8_t lfo_pm_tab[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},    {1, 0, 0, 0, -1, 0, 0, 0},   {2, 1, 0, -1, -2, -1, 0, 1}, {3, 1, 0, -1, -3, -1, 0, 1},
    {4, 2, 0, -2, -4, -2, 0, 2}, {5, 2, 0, -2, -5, -2, 0, 2}, {6, 3, 0, -3, -6, -3, 0, 3}, {7, 3, 0, -3, -7, -3, 0, 3},
};

// Each row holds the eight bytes of registers 0 to 7 as apply_inst_byte takes them. Row 0 is the
// user instrument, rows 1 to 15 match the instrument number, and rows 16 to 18 serve channels 6 to
// 8 in rhythm mode.
const uint8_t default_inst[19][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x71, 0x61, 0x1E, 0x17, 0xD0, 0x78, 0x00, 0x17},
    {0x13, 0x41, 0x1A, 0x0D, 0xD8, 0xF7, 0x23, 0x13}, {0x13, 0x01, 0x99, 0x00, 0xF2, 0xC4, 0x11, 0x23},
    {0x31, 0x61, 0x0E, 0x07, 0xA8, 0x64, 0x70, 0x27}, {0x32, 0x21, 0x1E, 0x06, 0xE0, 0x76, 0x00, 0x28},
    {0x31, 0x22, 0x16, 0x05, 0xE0, 0x71, 0x00, 0x18}, {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x10, 0x07},
    {0x23, 0x21, 0x2D, 0x14, 0xA2, 0x72, 0x00, 0x07}, {0x61, 0x61, 0x1B, 0x06, 0x64, 0x65, 0x10, 0x17},
    {0x41, 0x61, 0x0B, 0x18, 0x85, 0xF7, 0x71, 0x07}, {0x13, 0x01, 0x83, 0x11, 0xFA, 0xE4, 0x10, 0x04},
    {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12}, {0x61, 0x50, 0x0C, 0x05, 0xC2, 0xF5, 0x20, 0x42},
    {0x01, 0x01, 0x55, 0x03, 0xC9, 0x95, 0x03, 0x02}, {0x61, 0x41, 0x89, 0x03, 0xF1, 0xE4, 0x40, 0x13},
    {0x01, 0x01, 0x18, 0x0F, 0xDF, 0xF8, 0x6A, 0x6D}, {0x01, 0x01, 0x00, 0x00, 0xC8, 0xD8, 0xA7, 0x48},
    {0x05, 0x01, 0x00, 0x00, 0xF8, 0xAA, 0x59, 0x55},
};

// The largest index in use is 76 (rate 15) plus a key scaling of 15, that is 91, so 96 entries
// cover every sum.
enum { RATE_INDEXES = 96 };
uint8_t rate_shift[RATE_INDEXES];
uint8_t rate_select[RATE_INDEXES];  // table row
uint8_t lfo_am_tab[210];
uint8_t attack_inc[18 * 16];
uint8_t decay_inc[14 * 16];

// Repeats the pattern over the 16 entries step_inc can pick; length must divide 16 for the cycle
// to run on evenly.
void fill_row(uint8_t *row, const uint8_t *pattern, int length)
{
    for (int i = 0; i < 16; i++) row[i] = pattern[i % length];
}

// Fills every lookup table. The results depend on constants alone, so one run lasts for the life
// of the program.
void build_tables(void)
{
    for (int x = 0; x < 256; x++) {
        int m = (int)std::floor(65536.0 / std::pow(2.0, (x + 1) / 256.0));
        // Drops five bits and rounds by the highest bit dropped. For x = 0, m is 65358 and n is
        // 2042, the loudest sample; for x = 255, m is 32768 and n is 1024, where the next halving
        // carries on.
        int n = (m >> 5) + ((m >> 4) & 1);
        for (int i = 0; i < 11; i++) {
            power_tab[x * 2 + i * 512] = n >> i;
            power_tab[x * 2 + 1 + i * 512] = -(n >> i);
        }
    }
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 1024; i++) {
        // Sampling at odd half steps keeps the sine away from zero, where the logarithm below
        // would be infinite.
        double m = std::sin((2 * i + 1) * pi / 1024.0);
        double o = 8.0 * std::log(1.0 / std::fabs(m)) / std::log(2.0) * 32.0;
        int twice = (int)(2.0 * o);
        int n = (twice >> 1) + (twice & 1);
        sin_tab[i] = (uint32_t)(2 * n + (m < 0.0 ? 1 : 0));
        // The silent half of the half sine holds POWER_SIZE, so whatever envelope is added, the
        // index fails the bounds check and the sample is 0.
        sin_tab[1024 + i] = i < 512 ? sin_tab[i] : (uint32_t)POWER_SIZE;
    }
    for (int i = 0; i < RATE_INDEXES; i++) {
        // The shift falls by one every four indexes, doubling the speed, and the row picks one of
        // four speeds in between. Index 32 gives shift 9 and row 1: one table entry per 512
        // envelope counts. Below 20 the row is all zeros, so rate 0 never moves, even with key
        // scaling added.
        rate_shift[i] = (uint8_t)(i < 20 ? 13 : i < 68 ? 12 - (i - 20) / 4 : 0);
        rate_select[i] = (uint8_t)(i < 20 ? 0 : i < 68 ? ((i - 20) % 4) + 1 : i < 76 ? i - 63 : 13);
    }
    // The tremolo triangle: 7 + 25 * 4 + 3 + 25 * 4 = 210 entries, the length at which the update
    // wraps its counter.
    int k = 0;
    for (int i = 0; i < 7; i++) lfo_am_tab[k++] = 0;
    for (int v = 1; v <= 25; v++)
        for (int r = 0; r < 4; r++) lfo_am_tab[k++] = (uint8_t)v;
    for (int r = 0; r < 3; r++) lfo_am_tab[k++] = 26;
    for (int v = 25; v >= 1; v--)
        for (int r = 0; r < 4; r++) lfo_am_tab[k++] = (uint8_t)v;

    // Increment rows shared by both tables' first five rows.
    static const uint8_t r0[] = {0}, r1[] = {0, 1}, r2[] = {0, 1, 1, 1, 0, 1, 0, 1}, r3[] = {0, 1, 1, 1},
                         r4[] = {0, 1, 1, 1, 1, 1, 1, 1};
    // Over eight entries rows 1 to 4 add 4, 5, 6 and 7, which gives even speed steps before the
    // next smaller shift doubles them.
    const uint8_t *low[5] = {r0, r1, r2, r3, r4};
    const int low_len[5] = {1, 2, 8, 4, 8};
    for (int r = 0; r < 5; r++) {
        fill_row(attack_inc + r * 16, low[r], low_len[r]);
        fill_row(decay_inc + r * 16, low[r], low_len[r]);
    }
    // Attack rows 5-17: groups of 1, 2 and 4 per step.
    for (int g = 0; g < 3; g++) {
        // The sums of the four rows are 16a, 20a, 24a and 28a, and the next group starts at twice
        // a, so the speed keeps rising in the same proportion where the shift can no longer
        // shrink.
        uint8_t a = (uint8_t)(1 << g), b = (uint8_t)(2 << g);
        uint8_t *base = attack_inc + (5 + 4 * g) * 16;
        for (int i = 0; i < 16; i++) {
            base[i] = a;                               // all a
            base[16 + i] = (i >= 4 && i < 8) ? b : a;  // a a a a b b b b a x 8
            base[32 + i] = (i & 7) >= 4 ? b : a;       // a a a a b b b b twice
            base[48 + i] = i >= 4 ? b : a;             // a a a a b x 12
        }
    }
    fill_row(attack_inc + 17 * 16, r0, 1);
    // Decay rows 5-13.
    static const uint8_t d6[16] = {0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    static const uint8_t d7[8] = {0, 1, 0, 1, 1, 1, 1, 1};
    fill_row(decay_inc + 5 * 16, r1, 2);
    fill_row(decay_inc + 6 * 16, d6, 16);
    fill_row(decay_inc + 7 * 16, d7, 8);
    // With rows 5 to 7, the sums over 16 entries run 8, 10, 12, 14, 16, 20, 24, 28, 32: the same
    // four steps per doubling, now at shift 0.
    for (int i = 0; i < 16; i++) {
        decay_inc[8 * 16 + i] = i < 4 ? (uint8_t)(i & 1) : 1;
        decay_inc[9 * 16 + i] = 1;
        decay_inc[10 * 16 + i] = (i >= 4 && i < 8) ? 2 : 1;
        decay_inc[11 * 16 + i] = (i & 7) >= 4 ? 2 : 1;
        decay_inc[12 * 16 + i] = i >= 4 ? 2 : 1;
        decay_inc[13 * 16 + i] = 2;
    }
    tables_built = true;
}

// Derives each envelope phase's shift and table row from the rate plus key scaling. It must run
// again after any change of ar, dr, rr, ksr or the channel's sus, since envelope_step reads only
// these derived values.
void set_rates(Ym2413Slot &s, const Ym2413Channel &ch)
{
    uint32_t k = s.ksr;
    uint32_t i = s.ar + k;
    if (i < 64) {
        s.eg_sh_ar = rate_shift[i];
        s.eg_sel_ar = (uint16_t)(rate_select[i] * 16);
    } else if (i < 76) {
        // Fast attacks use the attack table's rows from 5 on.
        s.eg_sh_ar = 0;
        // Indexes 64 to 75 become attack rows 5 to 16. Row 16 starts at 256, which is why
        // eg_sel_ar is 16 bits wide while the decay offsets, at most 13 * 16 = 208, fit in a byte.
        s.eg_sel_ar = (uint16_t)((rate_select[i] + 4) * 16);
    } else {
        // At 76 and above the attack has no ramp: envelope_step sets the volume to 0 as it leaves
        // the damp phase, so the all-zero row is selected here.
        s.eg_sh_ar = 13;
        s.eg_sel_ar = 0;
    }
    auto pick = [](uint32_t idx, uint8_t &sh, uint8_t &sel) {
        if (idx >= RATE_INDEXES) idx = RATE_INDEXES - 1;
        sh = rate_shift[idx];
        sel = (uint8_t)(rate_select[idx] * 16);
    };
    pick(s.dr + k, s.eg_sh_dr, s.eg_sel_dr);
    pick(s.rr + k, s.eg_sh_rr, s.eg_sel_rr);
    // The fixed release rates: 36 is rate 5 with sustain on, 44 is rate 7 without.
    pick((ch.sus ? 36u : 44u) + k, s.eg_sh_rs, s.eg_sel_rs);
    pick(64 + k, s.eg_sh_dp, s.eg_sel_dp);
}

// Key scaling follows the pitch, so the rates are worked out again only when the scaled key code
// really moves.
void update_ksr(Ym2413Slot &s, const Ym2413Channel &ch)
{
    uint8_t ksr = (uint8_t)(ch.kcode >> s.ksr_shift);
    if (ksr != s.ksr) {
        s.ksr = ksr;
        set_rates(s, ch);
    }
}

// ksl_base is at most 112, so the shift of 31 that stands for "no key scaling" yields 0.
void update_tll(Ym2413Slot &s, const Ym2413Channel &ch)
{
    s.tll = (int32_t)(s.tl + (s.ksl >= 32 ? 0 : ch.ksl_base >> s.ksl));
}

// Decodes one instrument byte into channel c's slots: even and odd registers serve modulator and
// carrier, except 2 and 3, which mix both. Whatever depends on the byte is refreshed here too, so
// a write takes effect on a sounding note.
void apply_inst_byte(int c, int r, uint8_t v)
{
    Ym2413Channel &ch = y.ch[c];
    Ym2413Slot &mod = ch.slot[0], &car = ch.slot[1];
    switch (r) {
    case 0:
    case 1: {
        Ym2413Slot &s = ch.slot[r];
        s.am_mask = (v & 0x80) ? ~0u : 0;
        s.vib = (uint8_t)((v >> 6) & 1);
        s.eg_type = (uint8_t)((v >> 5) & 1);
        s.ksr_shift = (v & 0x10) ? 0 : 2;
        s.mul = mul_tab[v & 0x0F];
        s.freq = ch.fc * s.mul;
        s.ksr = (uint8_t)(ch.kcode >> s.ksr_shift);
        set_rates(s, ch);
        break;
    }
    case 2:
        mod.ksl = (v >> 6) ? (uint8_t)(3 - (v >> 6)) : 31;
        mod.tl = (uint32_t)(v & 0x3F) * 2;
        update_tll(mod, ch);
        break;
    case 3:
        // The carrier's tl is left alone, as it holds the channel volume from register 0x30; an
        // instrument change must not disturb it.
        car.ksl = (v >> 6) ? (uint8_t)(3 - (v >> 6)) : 31;
        update_tll(car, ch);
        car.wavetable = (v & 0x10) ? 1024 : 0;
        mod.wavetable = (v & 0x08) ? 1024 : 0;
        mod.fb_shift = (v & 7) ? (uint8_t)((v & 7) + 8) : 0;
        break;
    case 4:
    case 5: {
        Ym2413Slot &s = ch.slot[r - 4];
        s.ar = (v >> 4) ? 16u + ((uint32_t)(v >> 4) << 2) : 0;
        s.dr = (v & 0x0F) ? 16u + ((uint32_t)(v & 0x0F) << 2) : 0;
        set_rates(s, ch);
        break;
    }
    default: {
        Ym2413Slot &s = ch.slot[r - 6];
        s.sl = 8u * (v >> 4);
        s.rr = (v & 0x0F) ? 16u + ((uint32_t)(v & 0x0F) << 2) : 0;
        set_rates(s, ch);
        break;
    }
    }
}

void load_instrument(int c, const uint8_t *inst)
{
    for (int r = 0; r < 8; r++) apply_inst_byte(c, r, inst[r]);
}

// The melodic key (bit 1) and the drum key (2) share one mask. Only the first key to arrive starts
// the note; writing a key that is already held does not retrigger it.
void key_on(Ym2413Slot &s, uint32_t bit)
{
    if (!s.key) s.state = EG_DAMP;  // the slot first damps what it played, then attacks
    s.key |= bit;
}

// The slot is released when the last of its keys goes. A slot already at 124 to 127 is inaudible
// and goes straight to off.
void key_off(Ym2413Slot &s, uint32_t bit)
{
    if (!s.key) return;
    s.key &= ~bit;
    if (!s.key) s.state = (s.volume & ~3) == 124 ? EG_OFF : EG_RELEASE;
}

void update_frequency(int c)
{
    Ym2413Channel &ch = y.ch[c];
    uint32_t block = (ch.block_fnum >> 9) & 7;
    ch.kcode = (uint8_t)((ch.block_fnum >> 8) & 0x0F);
    ch.ksl_base = ksl_tab[block][(ch.block_fnum >> 5) & 0x0F];
    // The 9-bit F-number is the top of the 10-bit table index, as in the vibrato path.
    ch.fc = y.fn_tab[(ch.block_fnum & 0x1FF) * 2] >> (7 - block);
    for (Ym2413Slot &s : ch.slot) {
        update_tll(s, ch);
        s.freq = ch.fc * s.mul;
        update_ksr(s, ch);
    }
}

void write_register(uint8_t r, uint8_t v)
{
    // The rhythm mode before this write; y.rhythm is replaced only at the end of the 0x0E branch,
    // so switching on and off can be told from staying on.
    bool rhythm_on = (y.rhythm & 0x20) != 0;
    if (r < 0x08) {
        y.inst_tab[0][r] = v;
        for (int c = 0; c < 9; c++) {
            // In rhythm mode channels 6 to 8 play the drum rows whatever their instrument number
            // says, so user instrument writes pass them by.
            if (rhythm_on && c >= 6) break;
            if ((y.instvol[c] >> 4) == 0) apply_inst_byte(c, r, v);
        }
        return;
    }
    if (r == 0x0E) {
        if ((v & 0x20) && !rhythm_on) {
            for (int c = 6; c < 9; c++) load_instrument(c, y.inst_tab[16 + c - 6]);
            for (int c = 7; c < 9; c++) {
                // Loading the drum rows has just overwritten the modulator levels. In channels 7
                // and 8 the modulator is a drum of its own, whose volume is the upper half of
                // register 0x30.
                y.ch[c].slot[0].tl = (uint32_t)(y.instvol[c] >> 4) * 8;
                update_tll(y.ch[c].slot[0], y.ch[c]);
            }
        }
        if (v & 0x20) {
            Ym2413Slot *drum[6] = {&y.ch[6].slot[0], &y.ch[6].slot[1], &y.ch[7].slot[0],
                                   &y.ch[7].slot[1], &y.ch[8].slot[0], &y.ch[8].slot[1]};
            const uint8_t bit[6] = {0x10, 0x10, 0x01, 0x08, 0x04, 0x02};  // BD BD HH SD TOM CYM
            for (int i = 0; i < 6; i++) {
                if (v & bit[i]) key_on(*drum[i], 2);
                else key_off(*drum[i], 2);
            }
        } else if (rhythm_on) {
            for (int c = 6; c < 9; c++) {
                // Goes back to the instrument last written to register 0x30, which was remembered
                // even while the drums were playing.
                load_instrument(c, y.inst_tab[y.instvol[c] >> 4]);
                key_off(y.ch[c].slot[0], 2);
                key_off(y.ch[c].slot[1], 2);
            }
        }
        y.rhythm = v & 0x3F;
        return;
    }
    if (r < 0x10) return;
    // Channel numbers 9 to 15 wrap to 0 to 6.
    int c = (r & 0x0F) % 9;
    Ym2413Channel &ch = y.ch[c];
    switch (r & 0xF0) {
    case 0x10:
    case 0x20: {
        uint32_t bf;
        if ((r & 0xF0) == 0x10) {
            bf = (ch.block_fnum & 0xF00) | v;
        } else {
            bf = ((uint32_t)(v & 0x0F) << 8) | (ch.block_fnum & 0xFF);
            if (v & 0x10) {
                key_on(ch.slot[0], 1);
                key_on(ch.slot[1], 1);
            } else {
                key_off(ch.slot[0], 1);
                key_off(ch.slot[1], 1);
            }
            uint8_t sus = (uint8_t)((v >> 5) & 1);
            if (sus != ch.sus) {
                ch.sus = sus;
                set_rates(ch.slot[0], ch);
                set_rates(ch.slot[1], ch);
            }
        }
        if (bf != ch.block_fnum) {
            ch.block_fnum = bf;
            update_frequency(c);
        }
        break;
    }
    case 0x30: {
        ch.slot[1].tl = (uint32_t)(v & 0x0F) * 8;
        update_tll(ch.slot[1], ch);
        if (rhythm_on && c >= 6) {
            // The drum channels keep their sounds; 7 and 8 take a second volume instead.
            if (c >= 7) {
                ch.slot[0].tl = (uint32_t)(v >> 4) * 8;
                update_tll(ch.slot[0], ch);
            }
            y.instvol[c] = v;
        } else {
            // Loading the instrument is skipped when only the volume half of the byte changed.
            bool changed = (y.instvol[c] & 0xF0) != (v & 0xF0);
            y.instvol[c] = v;
            if (changed) load_instrument(c, y.inst_tab[v >> 4]);
        }
        break;
    }
    default: break;
    }
}

// Attenuations add as logarithms: envelope and log sine are summed and converted once. The index
// wraps at 1024, so modulation may push it negative or past the end.
inline int32_t op_value(int32_t env, uint32_t wave, int32_t index)
{
    uint32_t p = (uint32_t)env * 32u + sin_tab[(wave & 1024) + ((uint32_t)index & 1023)];
    return p < POWER_SIZE ? power_tab[p] : 0;
}

inline int32_t envelope(const Ym2413Slot &s, uint32_t am) { return s.tll + s.volume + (int32_t)(am & s.am_mask); }

// A two-operator channel: the modulator (with feedback) phase-modulates the carrier.
// Unheard (the output switched off), only the modulator runs: its feedback is state.
int32_t channel_output(Ym2413Channel &ch, uint32_t am, bool heard)
{
    Ym2413Slot &mod = ch.slot[0], &car = ch.slot[1];
    int32_t e = envelope(mod, am);
    int32_t out = mod.op1_out[0] + mod.op1_out[1];
    // The history moves before the new output is computed, so the carrier below is modulated by
    // the modulator's previous sample, not the current one.
    mod.op1_out[0] = mod.op1_out[1];
    int32_t m = mod.op1_out[0];
    mod.op1_out[1] = 0;
    if ((uint32_t)e < ENV_QUIET) {
        // Feedback scales the sum of the last two outputs. At the peak sum of 4084, setting 7
        // (shift 15) gives 2042 table entries and setting 1 (shift 9) gives 31.
        int32_t fb = mod.fb_shift ? (out * (1 << (mod.fb_shift & 15))) >> 16 : 0;
        mod.op1_out[1] = op_value(e, mod.wavetable, (int32_t)(mod.phase >> 16) + fb);
    }
    if (!heard) return 0;
    e = envelope(car, am);
    if ((uint32_t)e < ENV_QUIET) return op_value(e, car.wavetable, (int32_t)(car.phase >> 16) + 2 * m);
    return 0;
}

// Like op_value, but with a ready-made phase and always the full sine.
inline int32_t drum_value(int32_t env, uint32_t phase)
{
    if ((uint32_t)env >= ENV_QUIET) return 0;
    uint32_t p = (uint32_t)env * 32u + sin_tab[phase & 1023];
    return p < POWER_SIZE ? power_tab[p] : 0;
}

// Channel 6 plays the bass drum as an ordinary FM pair. Hi-hat, snare and cymbal don't run through
// the sine: bits of the hi-hat and cymbal phases and the noise pick a few fixed points of it. The
// tom is a plain unmodulated operator.
int32_t rhythm_output(uint32_t am)
{
    int32_t sum = channel_output(y.ch[6], am, true);
    Ym2413Slot &hh = y.ch[7].slot[0], &sd = y.ch[7].slot[1];
    Ym2413Slot &tom = y.ch[8].slot[0], &cym = y.ch[8].slot[1];
    uint32_t hp = hh.phase >> 16, cp = cym.phase >> 16;
    uint32_t noise = y.noise_rng & 1;
    uint32_t r = (((hp >> 2) ^ (hp >> 7)) | (hp >> 3) | (cp >> 3) | (cp >> 5)) & 1;
    uint32_t hh_phase = r ? (noise ? 0x2D0 : 0x234) : (noise ? 0x34 : 0xD0);
    // Yields 0x100 or 0 while hi-hat phase bit 8 is clear and 0x200 or 0x300 while it is set: a
    // positive peak, two points near zero and a negative peak, with noise choosing within each
    // pair.
    uint32_t sd_phase = ((hp & 0x100) ? 0x200 : 0x100) ^ (noise << 8);
    uint32_t cym_phase = r ? 0x300 : 0x100;
    sum += drum_value(envelope(hh, am), hh_phase);
    sum += drum_value(envelope(sd, am), sd_phase);
    int32_t e = envelope(tom, am);
    if ((uint32_t)e < ENV_QUIET) sum += op_value(e, tom.wavetable, (int32_t)(tom.phase >> 16));
    sum += drum_value(envelope(cym, am), cym_phase);
    return sum;
}

// True once every 2^shift envelope counts; step_inc then takes the next of its 16 entries for each
// such period.
inline bool on_step(uint32_t shift) { return (y.eg_cnt & ((1u << shift) - 1)) == 0; }

inline uint32_t step_inc(const uint8_t *table, uint32_t select, uint32_t shift)
{
    return table[select + ((y.eg_cnt >> shift) & 15)];
}

// Advances all 18 envelopes by one count. Volume is an attenuation, so attack lowers it towards 0
// and the other phases raise it towards 127.
void envelope_step(void)
{
    bool rhythm_on = (y.rhythm & 0x20) != 0;
    for (int c = 0; c < 9; c++) {
        Ym2413Channel &ch = y.ch[c];
        for (int k = 0; k < 2; k++) {
            Ym2413Slot &s = ch.slot[k];
            bool drum = rhythm_on && c >= 6;
            switch (s.state) {
            case EG_DAMP:
                if ((s.volume & ~3) == 124) {
                    s.state = EG_ATTACK;
                    if (s.ar + s.ksr > 75) s.volume = 0;
                    // The carrier's restart resets both phases, so every note starts at the same
                    // point of the wave; the modulator's own restart leaves them running.
                    if (k == 1) {
                        ch.slot[0].phase = 0;
                        ch.slot[1].phase = 0;
                    }
                } else if (on_step(s.eg_sh_dp)) {
                    s.volume += (int32_t)step_inc(decay_inc, s.eg_sel_dp, s.eg_sh_dp);
                    if (s.volume > 127) s.volume = 127;
                }
                break;
            case EG_ATTACK:
                if (s.volume <= 0) {
                    s.volume = 0;
                    s.state = EG_DECAY;
                } else if ((y.eg_cnt & ((1u << s.eg_sh_ar) - 1)) <= 3) {
                    int32_t inc = (int32_t)step_inc(attack_inc, s.eg_sel_ar, s.eg_sh_ar);
                    // ~volume is -(volume + 1), so the attack slows as it nears 0: from 127 an
                    // increment of 1 gives -128 >> 4 = -8, hence 119. The shift rounds down, so
                    // even volume 1 still loses 1 and the attack finishes.
                    s.volume += (inc * ~s.volume) >> 4;
                    if (s.volume < 0) s.volume = 0;
                }
                break;
            case EG_DECAY:
                // The sustain level is a band of 8 units. Decay increments are at most 2, so a
                // volume rising from 0 cannot jump over it.
                if ((uint32_t)(s.volume & ~7) == s.sl) {
                    s.state = EG_SUSTAIN;
                } else if (on_step(s.eg_sh_dr)) {
                    s.volume += (int32_t)step_inc(decay_inc, s.eg_sel_dr, s.eg_sh_dr);
                    if (s.volume >= 124) s.state = EG_OFF;
                }
                break;
            case EG_SUSTAIN:
                // A sustained tone holds here until key off; a percussive one goes on fading at
                // its release rate.
                if (!s.eg_type && on_step(s.eg_sh_rr)) {
                    s.volume += (int32_t)step_inc(decay_inc, s.eg_sel_rr, s.eg_sh_rr);
                    if (s.volume >= 124) s.state = EG_OFF;
                }
                break;
            case EG_RELEASE:
                // A melodic modulator keeps its level after key off and only the carrier fades, so
                // the timbre holds. In rhythm mode each slot of channels 6 to 8 fades by itself.
                if (k == 1 || drum) {
                    bool by_rr = s.eg_type && !ch.sus;
                    uint32_t sh = by_rr ? s.eg_sh_rr : s.eg_sh_rs;
                    uint32_t sel = by_rr ? s.eg_sel_rr : s.eg_sel_rs;
                    if (on_step(sh)) {
                        s.volume += (int32_t)step_inc(decay_inc, sel, sh);
                        if (s.volume >= 124) s.state = EG_OFF;
                    }
                }
                break;
            default: s.volume = 127; break;
            }
            if (s.volume > 127) s.volume = 127;
        }
    }
}

void advance_phases(void)
{
    uint32_t vib_step = (y.lfo_vib_cnt >> 24) & 7;
    for (Ym2413Channel &ch : y.ch) {
        for (Ym2413Slot &s : ch.slot) {
            int32_t offset = s.vib ? lfo_pm_tab[(ch.block_fnum >> 6) & 7][vib_step] : 0;
            if (offset) {
                // Doubling block_fnum makes room for half steps: bits 0 to 9 index fn_tab and bits
                // 10 to 12 hold the block. The offset is added before the split, so it can carry
                // into the block.
                uint32_t bf = (2 * ch.block_fnum + (uint32_t)offset);
                s.phase += (y.fn_tab[bf & 0x3FF] >> (7 - ((bf >> 10) & 7))) * s.mul;
            } else {
                s.phase += s.freq;
            }
        }
    }
}

}  // namespace

void ym2413_init(void)
{
    if (!tables_built) build_tables();
    memset(&y, 0, sizeof y);
    // Linear in the F-number; each entry leaves 12 fraction bits, and block 7 uses it unshifted.
    for (uint32_t i = 0; i < 1024; i++) y.fn_tab[i] = i * 4096;
    // The LFO counters have 24 fraction bits: tremolo moves one table entry every 64 samples,
    // vibrato one of its eight steps every 1024.
    y.lfo_am_inc = 0x40000;
    y.lfo_vib_inc = 0x4000;
    y.noise_f = 0x10000;
    y.eg_timer_add = y.eg_timer_overflow = 0x10000;
}

void ym2413_reset(void)
{
    if (!tables_built) ym2413_init();
    y.eg_timer = 0;
    y.eg_cnt = 0;
    // The generator must not start at zero, since its shift and exclusive-or would keep it there.
    y.noise_rng = 1;
    memcpy(y.inst_tab, default_inst, sizeof y.inst_tab);
    // Zero writes go through the normal decoding, which releases the melodic keys and refreshes
    // the derived values. The slots are forced silent afterwards, so no release tail is heard.
    for (int r = 0x3F; r >= 0x10; r--) write_register((uint8_t)r, 0);
    // Every channel now plays the user instrument; load it even where the instrument
    // number was already 0, so no slot keeps rates or multiples of a zeroed record.
    for (int c = 0; c < 9; c++)
        if (!(y.rhythm & 0x20) || c < 6) load_instrument(c, y.inst_tab[y.instvol[c] >> 4]);
    for (Ym2413Channel &ch : y.ch) {
        for (Ym2413Slot &s : ch.slot) {
            s.wavetable = 0;
            s.state = EG_OFF;
            s.volume = 127;
        }
    }
}

void ym2413_write(uint32_t address, uint8_t data)
{
    if (address & 2) y.status = data & 1;
    else if (!(address & 1)) y.address = data;
    else write_register(y.address, data);
}

uint32_t ym2413_status(void) { return 0xF8u | y.status; }

void ym2413_update(int32_t *out, int count)
{
    // Without this a zeroed context would hang the envelope loop below, whose timer and limit
    // would both be 0.
    if (!tables_built) ym2413_init();
    // With the output switched off the level is 0 whatever the channels give.
    const bool heard = y.status != 0;
    for (int i = 0; i < count; i++) {
        y.lfo_am_cnt += y.lfo_am_inc;
        // One subtraction is enough, and 210 << 24 plus one increment still fits in 32 bits.
        if (y.lfo_am_cnt >= (210u << 24)) y.lfo_am_cnt -= 210u << 24;
        uint32_t am = lfo_am_tab[y.lfo_am_cnt >> 24] >> 1;
        y.lfo_vib_cnt += y.lfo_vib_inc;

        bool rhythm_on = (y.rhythm & 0x20) != 0;
        int32_t melody = 0, rhythm = 0;
        for (int c = 0; c < (rhythm_on ? 6 : 9); c++) melody += channel_output(y.ch[c], am, heard);
        if (rhythm_on && heard) rhythm = rhythm_output(am);
        else if (rhythm_on) channel_output(y.ch[6], am, false);
        int32_t level = (int32_t)y.status * (melody + 2 * rhythm) * 2;
        out[2 * i] = level;
        out[2 * i + 1] = level;

        y.eg_timer += y.eg_timer_add;
        while (y.eg_timer >= y.eg_timer_overflow) {
            y.eg_timer -= y.eg_timer_overflow;
            y.eg_cnt++;
            envelope_step();
        }
        advance_phases();

        y.noise_p += y.noise_f;
        for (uint32_t n = y.noise_p >> 16; n; n--) {
            // The constant's top bit is 23 and lands on bit 22 after the shift, so a register
            // seeded with 1 stays within 23 bits.
            if (y.noise_rng & 1) y.noise_rng ^= 0x800302;
            y.noise_rng >>= 1;
        }
        y.noise_p &= 0xFFFF;
    }
}

namespace {

// Brings a raw-loaded context back into the ranges the update indexes its tables with.
void fix_after_load(void)
{
    if (!tables_built) build_tables();
    // Fixed rates and tables are constants of the chip, not state.
    for (uint32_t i = 0; i < 1024; i++) y.fn_tab[i] = i * 4096;
    y.lfo_am_inc = 0x40000;
    y.lfo_vib_inc = 0x4000;
    y.noise_f = 0x10000;
    y.eg_timer_add = y.eg_timer_overflow = 0x10000;
    y.eg_timer &= 0xFFFF;
    y.noise_p &= 0xFFFF;
    // The update indexes lfo_am_tab with the top byte, so the counter has to stay below 210 << 24.
    y.lfo_am_cnt %= 210u << 24;
    y.status &= 1;
    y.rhythm &= 0x3F;
    for (Ym2413Channel &ch : y.ch) {
        ch.block_fnum &= 0xFFF;
        ch.kcode = (uint8_t)((ch.block_fnum >> 8) & 0x0F);
        ch.sus &= 1;
        for (Ym2413Slot &s : ch.slot) {
            if (s.state > EG_DAMP) s.state = EG_OFF;
            s.wavetable &= 1024;
            s.ksr_shift = s.ksr_shift ? 2 : 0;
            if (s.ksl > 3) s.ksl = 31;
            s.ksr &= 0x0F;
            if (s.mul > 30) s.mul = 30;
            s.fb_shift = s.fb_shift ? (uint8_t)(8 + (s.fb_shift & 7)) : 0;
            // 76 is the index of rate 15. Together with ksr at most 15 it keeps the sums inside
            // the rate tables.
            s.ar = s.ar > 76 ? 76 : s.ar;
            s.dr = s.dr > 76 ? 76 : s.dr;
            s.rr = s.rr > 76 ? 76 : s.rr;
            if (s.volume < 0 || s.volume > 127) s.volume = 127;
            // Register values reach at most 126 + 112 = 238, so the limit of 255 leaves every
            // proper level as it was.
            if (s.tll < 0 || s.tll > 255) s.tll = 255;
            // Output history and table selections are rebuilt from the registers' ranges.
            for (int32_t &o : s.op1_out)
                if (o < -4096 || o > 4096) o = 0;
            set_rates(s, ch);
        }
    }
}

}  // namespace

uint32_t ym2413_state_size(void) { return YM2413_CONTEXT_SIZE; }

namespace {

// A slot, a channel and the context in stored order, each field at the place it has in
// memory on every build: the gaps between fields are stored as zeros.
void slot_fields(StateIO &io, Ym2413Slot &s)
{
    state_le32(io, s.ar);
    state_le32(io, s.dr);
    state_le32(io, s.rr);
    state_u8(io, s.ksr_shift);
    state_u8(io, s.ksl);
    state_u8(io, s.ksr);
    state_u8(io, s.mul);
    state_le32(io, s.phase);
    state_le32(io, s.freq);
    state_u8(io, s.fb_shift);
    state_zeros(io, 3);
    state_le32(io, s.op1_out[0]);
    state_le32(io, s.op1_out[1]);
    state_u8(io, s.eg_type);
    state_u8(io, s.state);
    state_zeros(io, 2);
    state_le32(io, s.tl);
    state_le32(io, s.tll);
    state_le32(io, s.volume);
    state_le32(io, s.sl);
    state_u8(io, s.eg_sh_dp);
    state_u8(io, s.eg_sel_dp);
    state_u8(io, s.eg_sh_ar);
    // One gap byte brings eg_sel_ar to offset 60, where the layout assertion has it.
    state_zeros(io, 1);
    state_le16(io, s.eg_sel_ar);
    state_u8(io, s.eg_sh_dr);
    state_u8(io, s.eg_sel_dr);
    state_u8(io, s.eg_sh_rr);
    state_u8(io, s.eg_sel_rr);
    state_u8(io, s.eg_sh_rs);
    state_u8(io, s.eg_sel_rs);
    state_le32(io, s.key);
    state_le32(io, s.am_mask);
    state_u8(io, s.vib);
    state_zeros(io, 3);
    state_le32(io, s.wavetable);
}

void context_fields(StateIO &io)
{
    for (Ym2413Channel &ch : y.ch) {
        for (Ym2413Slot &s : ch.slot) slot_fields(io, s);
        state_le32(io, ch.block_fnum);
        state_le32(io, ch.fc);
        state_le32(io, ch.ksl_base);
        state_u8(io, ch.kcode);
        state_u8(io, ch.sus);
        state_zeros(io, 2);
    }
    state_bytes(io, y.instvol, sizeof y.instvol);
    // Nine bytes and three gap bytes take the block from 1656 to 1668, the place of eg_cnt.
    state_zeros(io, 3);
    state_le32(io, y.eg_cnt);
    state_le32(io, y.eg_timer);
    state_le32(io, y.eg_timer_add);
    state_le32(io, y.eg_timer_overflow);
    state_u8(io, y.rhythm);
    state_zeros(io, 3);
    state_le32(io, y.lfo_am_cnt);
    state_le32(io, y.lfo_am_inc);
    state_le32(io, y.lfo_vib_cnt);
    state_le32(io, y.lfo_vib_inc);
    state_le32(io, y.noise_rng);
    state_le32(io, y.noise_p);
    state_le32(io, y.noise_f);
    state_bytes(io, y.inst_tab, sizeof y.inst_tab);
    for (uint32_t &f : y.fn_tab) state_le32(io, f);
    state_u8(io, y.address);
    state_u8(io, y.status);
    state_zeros(io, sizeof y.unused);
}

}  // namespace

uint32_t ym2413_save_state(uint8_t *out)
{
    StateIO io = state_writer(out);
    context_fields(io);
    return io.pos;
}

uint32_t ym2413_load_state(const uint8_t *in, uint32_t length)
{
    // The length is checked before the first field is read, as reading writes straight into the
    // live context.
    if (!in || length < YM2413_CONTEXT_SIZE) return 0;
    StateIO io = state_reader(in);
    context_fields(io);
    fix_after_load();
    return YM2413_CONTEXT_SIZE;
}
