// Table-driven YM2612 / YM3438.
#include "ym2612.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/state_io.h"

// Emulates an FM sound chip of six channels with four operators each and writes signed left/right
// sample pairs. Register writes store parameters in the shared context ym; those that affect pitch
// mark their channel by setting incr of S1 to -1, and ym2612_update recomputes marked channels
// before it makes samples. For each sample the operators combine phase, envelope and modulation
// through logarithmic tables, then the LFO, envelopes and timer A move on. A silent chip takes a
// shorter path that keeps the same clocks running. ym2612_init has to come first, because it
// builds the tables; saving and loading share one field list.
static const double kPi = 3.14159265358979323846;

Ym2612Context ym2612_context;
// Turns a logarithmic attenuation into a signed amplitude. Bit 0 of the index is the sign, the
// next eight bits are a fraction of a halving, and the bits above count whole halvings, of which
// there are 13.
int32_t ym2612_power_table[13 * 2 * 256];
// Holds twice the logarithmic attenuation of the sine plus its sign bit, so an entry can be added
// to a scaled envelope and used directly as a power table index.
uint32_t ym2612_sine_table[1024];
// Indexed by F-number bits 4-10 times 256, plus depth times 32, plus the LFO step (0-31).
int32_t ym2612_pm_table[128 * 8 * 32];

namespace {

Ym2612Context &ym = ym2612_context;

// The numeric order matters: tests of the form state > EG_REL pick out attack, decay and sustain
// together.
enum { EG_OFF = 0, EG_REL = 1, EG_SUS = 2, EG_DEC = 3, EG_ATT = 4 };
// Bits 2-3 of a register address select a slot in this order, so S3 comes before S2.
// compute_channel evaluates the operators in the same order.
enum { S1 = 0, S3 = 1, S2 = 2, S4 = 3 };  // memory slot of each operator
const int kPowerEntries = 13 * 2 * 256;
// op_calc shifts the envelope left by 3, and 832 << 3 = 6656 is exactly kPowerEntries, so from
// this value on even the peak of the sine falls outside the table.
const uint32_t kEnvelopeQuiet = 832;  // envelope values from here on are inaudible
const uint32_t kAll = 0xFFFFFFFFu;

int chip_type;
// compute_channel ANDs these with the operator outputs. The second index follows S1, S2, S3, S4
// and so differs from the slot order in memory.
uint32_t op_mask[8][4];  // [algorithm][S1, S2, S3, S4]
// Carries one sample's channel outputs from compute_channel to mix_sample. Entry 5 takes the DAC
// value instead when the DAC is enabled.
int32_t out_fm[6];

const uint8_t kDetune[4][32] = {
    {0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// Rows of eight envelope increments, picked by a rate's select value and then by three bits of the
// envelope counter. Row 18, at offset 144, is all zeros and stands for a rate that does not move.
const uint8_t kEgInc[19 * 8] = {
    0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1,  1,  0,  1,  0,  1,  1,  1,  0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2,  1,  1,  1,  2,  1,  2,  1,  2, 1, 2, 1, 2, 1, 2, 2, 2, 1, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  4,  2,  2,  2,  4,  2,  4,  2, 4, 2, 4, 2, 4, 2, 4, 4, 4, 2,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,  4,  8,  4,  4,  4,  8,  4,  8, 4, 8, 4, 8, 4, 8, 4, 8, 8, 8,
    4, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 0, 0, 0, 0, 0, 0, 0, 0,
};

const uint8_t kKeyCode[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};
// Right shift applied to the LFO's amplitude value. That value is at most 126, so a shift of 8
// leaves no tremolo.
const uint8_t kAmShift[4] = {8, 3, 1, 0};
// Samples per LFO step. A cycle has 128 steps, so the first setting takes 108 * 128 = 13824
// samples.
const uint32_t kLfoSamples[8] = {108, 77, 71, 67, 62, 44, 8, 5};

// PM output of F-number bits 4-10, per depth, per step.
const uint8_t kPmOut[7][8][8] = {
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

// Indexed by a rate plus its key scaling. An envelope steps when the low rate_shift bits of the
// counter are zero, so a larger shift means a slower envelope.
uint8_t rate_shift[128];
uint8_t rate_select[128];
uint32_t sustain_level[16];

// Fills the tables that depend on no register. Attenuation is kept as a logarithm so that
// multiplying a sine by an envelope becomes one addition, followed by a power table lookup.
void build_tables(void)
{
    for (int x = 0; x < 256; x++) {
        // For x = 0 this gives 65358; the shift by 4 makes it 4084, the rounding halving 2042 and
        // the final shift 8168. Each further i halves that again, so entry 512 is 4084.
        double m = floor(65536.0 / pow(2.0, (x + 1) / 256.0));
        int n = (int)m >> 4;
        n = (n >> 1) + (n & 1);
        n <<= 2;
        for (int i = 0; i < 13; i++) {
            ym2612_power_table[2 * x + 512 * i] = n >> i;
            ym2612_power_table[2 * x + 1 + 512 * i] = -(n >> i);
        }
    }
    for (int i = 0; i < 1024; i++) {
        // The half-step offset keeps the angle away from multiples of pi, so m is not zero and the
        // logarithm stays finite. Entry 0 has about 8.35 halvings, 2137 in units of 1/256, and is
        // stored as 4274; entry 512 is its negative twin, 4275.
        double m = sin((2 * i + 1) * kPi / 1024.0);
        double o = 8.0 * log2(1.0 / fabs(m)) * 32.0;
        int n = (int)(2.0 * o);
        n = (n >> 1) + (n & 1);
        ym2612_sine_table[i] = (uint32_t)(2 * n + (m < 0 ? 1 : 0));
    }
    for (int f = 0; f < 128; f++)
        for (int d = 0; d < 8; d++) {
            int32_t *row = &ym2612_pm_table[f * 256 + d * 32];
            for (int s = 0; s < 8; s++) {
                int32_t v = 0;
                for (int b = 0; b < 7; b++) {
                    if (!(f & (1 << b))) continue;
                    // Bits 5 and 6 reuse the row of bit 4, doubled and quadrupled. With only bit 6
                    // set, depth 7 and step 7, the value is 24 * 4 = 96.
                    int scale = b == 5 ? 2 : b == 6 ? 4 : 1;
                    int base = b >= 5 ? 4 : b;
                    v += kPmOut[base][d][s] * scale;
                }
                // One quarter of the LFO wave is computed and the rest mirrored: steps 8-15 run
                // backwards, and 16-31 repeat the first half negated.
                row[s] = v;
                row[(s ^ 7) + 8] = v;
                row[s + 16] = -v;
                row[(s ^ 7) + 24] = -v;
            }
        }
    for (int i = 0; i < 128; i++) {
        // A register rate of 0 is stored as 0, and key scaling adds at most 31, so the sum stays
        // below 32 and the envelope stands still.
        if (i < 32) {
            rate_shift[i] = 11;
            rate_select[i] = 18 * 8;
            continue;
        }
        int r = i - 32;
        // Four neighbouring rates share a shift and differ in their row. Rate 52 gives r = 20, so
        // shift 6 and row 0: a step every 64 counts that adds 0 and 1 in turn. From r = 48 the
        // shift is 0 and the speed comes from larger increments.
        rate_shift[i] = (uint8_t)(r < 48 ? 11 - r / 4 : 0);
        int row = r < 2 ? 18 : r < 48 ? r % 4 : r < 60 ? r - 44 : 16;
        rate_select[i] = (uint8_t)(row * 8);
    }
    // A sustain setting of 15 jumps to 992, where the linear rule would give 480.
    for (int i = 0; i < 16; i++) sustain_level[i] = i == 15 ? 992 : 32u * i;
}

// Rows 4-7 are rows 0-3 negated, so bit 2 of a slot's dt acts as the sign. The table lives in the
// context, so it has to be rebuilt whenever the context is cleared or loaded.
void build_detune(void)
{
    for (int k = 0; k < 32; k++)
        for (int r = 0; r < 4; r++) {
            ym.dt_tab[r][k] = kDetune[r][k];
            ym.dt_tab[r + 4][k] = -kDetune[r][k];
        }
}

// Envelope output with the SSG-EG inversion.
inline uint32_t vol_out_of(const Ym2612Slot &s)
{
    // Bit 2 of ssg and ssgn both invert the envelope and cancel when both are set. A volume of 100
    // is then heard as 412. Release is excluded because release_envelope has already converted the
    // volume to its audible value.
    if ((s.ssg & 8) && ((s.ssgn ^ (s.ssg & 4)) != 0) && s.state > EG_REL)
        return (uint32_t)((512 - s.volume) & 1023) + s.tl;
    return (uint32_t)s.volume + s.tl;
}

inline void set_attack_rate(Ym2612Slot &s)
{
    uint32_t r = s.ar + s.ksr;
    // Rates from 94 on attack instantly: start_envelope and ssg_check set the volume to 0
    // themselves, so the stepping row selected here is the one of zeros. Setting 31 reaches 94
    // without any key scaling.
    if (r >= 94) {
        s.eg_sh_ar = 0;
        s.eg_sel_ar = 18 * 8;
    } else {
        s.eg_sh_ar = rate_shift[r];
        s.eg_sel_ar = rate_select[r];
    }
}

inline void set_rate(uint32_t rate, uint8_t ksr, uint8_t &shift, uint8_t &select)
{
    uint32_t r = rate + ksr;
    if (r > 127) r = 127;
    shift = rate_shift[r];
    select = rate_select[r];
}

// Needed whenever ksr changes, because the cached shifts and rows were derived from the old value.
void set_all_rates(Ym2612Slot &s)
{
    set_attack_rate(s);
    set_rate(s.d1r, s.ksr, s.eg_sh_d1r, s.eg_sel_d1r);
    set_rate(s.d2r, s.ksr, s.eg_sh_d2r, s.eg_sel_d2r);
    set_rate(s.rr, s.ksr, s.eg_sh_rr, s.eg_sel_rr);
}

// Routes each operator's output to a bus that compute_channel sums. connect1 to connect3 belong to
// S1, S2 and S3, while S4 goes to the output under every algorithm. mem_connect says which bus
// receives the value delayed from the previous sample.
void setup_connection(Ym2612Channel &c)
{
    static const uint32_t kTargets[8][4] = {
        // connect1, connect2, connect3, mem_connect
        {YM_TARGET_C1, YM_TARGET_MEM, YM_TARGET_C2, YM_TARGET_M2},
        {YM_TARGET_MEM, YM_TARGET_MEM, YM_TARGET_C2, YM_TARGET_M2},
        {YM_TARGET_C2, YM_TARGET_MEM, YM_TARGET_C2, YM_TARGET_M2},
        {YM_TARGET_C1, YM_TARGET_MEM, YM_TARGET_C2, YM_TARGET_C2},
        {YM_TARGET_C1, YM_TARGET_OUT, YM_TARGET_C2, YM_TARGET_MEM},
        {YM_TARGET_NONE, YM_TARGET_OUT, YM_TARGET_OUT, YM_TARGET_M2},
        {YM_TARGET_C1, YM_TARGET_OUT, YM_TARGET_OUT, YM_TARGET_MEM},
        {YM_TARGET_OUT, YM_TARGET_OUT, YM_TARGET_OUT, YM_TARGET_MEM},
    };
    const uint32_t *t = kTargets[c.algo & 7];
    c.connect1.target = t[0];
    c.connect2.target = t[1];
    c.connect3.target = t[2];
    c.connect4.target = YM_TARGET_OUT;
    c.mem_connect.target = t[3];
}

inline bool csm_mode(void) { return ((ym.mode >> 6) & 3) == 2; }

// Restarts the phase but not the level: a slow attack climbs from the current volume, so
// retriggering a sounding note does not jump to silence first. An attack with nothing left to
// climb goes straight to decay, or to sustain when the sustain level is 0.
void start_envelope(Ym2612Slot &s)
{
    s.phase = 0;
    s.ssgn = 0;
    if (s.ar + s.ksr < 94) {
        if (s.volume <= 0) s.state = s.sl == 0 ? EG_SUS : EG_DEC;
        else s.state = EG_ATT;
    } else {
        s.volume = 0;
        s.state = s.sl == 0 ? EG_SUS : EG_DEC;
    }
    s.vol_out = vol_out_of(s);
}

void release_envelope(Ym2612Slot &s)
{
    if (s.state > EG_REL) {
        s.state = EG_REL;
        if (s.ssg & 8) {
            // Release ignores the inversion, so an inverted level is first turned into its real
            // one; otherwise the loudness would jump at key off.
            if (s.ssgn ^ (s.ssg & 4)) s.volume = 512 - s.volume;
            if (s.volume >= 512) {
                s.volume = 1023;
                s.state = EG_OFF;
            }
        }
        s.vol_out = (uint32_t)s.volume + s.tl;
    }
}

void key_on(Ym2612Slot &s)
{
    // Only a change from off to on starts the envelope, so writing key on again has no effect.
    // While a CSM key on is active the slot is already running, and just the key flag is recorded.
    if (!s.key && !ym.key_csm) start_envelope(s);
    s.key = 1;
}

void key_off(Ym2612Slot &s)
{
    if (s.key && !ym.key_csm) release_envelope(s);
    s.key = 0;
}

void csm_key_on(void)
{
    // run_timer_a has shifted the flag by now, so it is nonzero if the previous sample also keyed
    // on. Timer overflows on consecutive samples therefore hold the note rather than restart it.
    if (ym.key_csm) return;
    for (Ym2612Slot &s : ym.ch[2].slot)
        if (!s.key) start_envelope(s);
}

void csm_key_off(void)
{
    // Slots held by the key register keep sounding; the CSM pulse releases those it started
    // itself.
    for (Ym2612Slot &s : ym.ch[2].slot)
        if (!s.key) release_envelope(s);
}

// Maps a 5-bit setting to 34-94 in steps of 2, leaving 0 as it is so that it lands in the part of
// the rate tables that stands still.
inline uint32_t rate_of(uint8_t v) { return (v & 31) ? 32u + 2u * (v & 31) : 0u; }

void write_mode(uint8_t v)
{
    // The top two bits decide whether channel 3 uses separate operator frequencies, so its phase
    // steps have to be recomputed. Leaving CSM mode also ends a key on still pending, which
    // run_timer_a would otherwise hold until its next call.
    if ((v ^ ym.mode) & 0xC0) {
        ym.ch[2].slot[S1].incr = -1;
        if (((v >> 6) & 3) != 2 && ym.key_csm) {
            csm_key_off();
            ym.key_csm = 0;
        }
    }
    // A timer reloads only when its run bit goes from 0 to 1; rewriting the register while it runs
    // does not disturb the count.
    if ((v & 1) && !(ym.mode & 1)) ym.tac = ym.tal;
    if ((v & 2) && !(ym.mode & 2)) ym.tbc = ym.tbl;
    // Bits 4 and 5 of the value clear status flags 0 and 1. Writing 0x30 gives the mask 0xFC,
    // which clears both.
    ym.status &= (uint8_t)(~v >> 4);
    ym.mode = v;
}

void set_frequency(uint32_t fnum, uint32_t block, uint32_t &fc, uint8_t &kcode, uint32_t &block_fnum)
{
    // fnum has 11 bits, so the shift by 7 stays within the 16 entries. For fnum 1024 and block 4,
    // kcode is 16 | 2 = 18, fc is 8192 and block_fnum is 9216.
    kcode = (uint8_t)((block << 2) | kKeyCode[fnum >> 7]);
    fc = (fnum << block) >> 1;
    block_fnum = (block << 11) | fnum;
}

// Decodes registers 0x30 and up. Low address bits 0-1 pick the channel, with 3 ignored, and bit 8
// selects the upper three channels. Pitch changes only mark the channel, and refresh_channel does
// the arithmetic once before the next samples.
void write_channel_reg(int r, uint8_t v)
{
    int c = r & 3;
    if (c == 3) return;
    if (r & 0x100) c += 3;
    Ym2612Channel &ch = ym.ch[c];
    Ym2612Slot &s = ch.slot[(r >> 2) & 3];
    switch (r & 0xF0) {
    case 0x30:
        // Stored doubled so that setting 0 can mean one half; refresh_slot shifts the product
        // right by 1 to compensate.
        s.mul = (v & 15) ? (v & 15) * 2u : 1u;
        s.dt = (v >> 4) & 7;
        ch.slot[S1].incr = -1;
        break;
    case 0x40:
        // Scales the 7-bit level to the envelope's 10-bit range. vol_out includes it, so it is
        // refreshed at once instead of at the next envelope step.
        s.tl = (v & 0x7Fu) << 3;
        s.vol_out = vol_out_of(s);
        break;
    case 0x50: {
        s.ar = rate_of(v);
        uint8_t old = s.ksr_shift;
        s.ksr_shift = (uint8_t)(3 - (v >> 6));
        // The key scaling itself is recomputed in refresh_slot, which needs the key code, so the
        // channel is marked. The attack rate set below uses the current ksr until then.
        if (s.ksr_shift != old) ch.slot[S1].incr = -1;
        set_attack_rate(s);
        break;
    }
    case 0x60:
        s.d1r = rate_of(v);
        set_rate(s.d1r, s.ksr, s.eg_sh_d1r, s.eg_sel_d1r);
        s.am_mask = (v & 0x80) ? kAll : 0;
        break;
    case 0x70:
        s.d2r = rate_of(v);
        set_rate(s.d2r, s.ksr, s.eg_sh_d2r, s.eg_sel_d2r);
        break;
    case 0x80:
        s.sl = sustain_level[v >> 4];
        // If the volume has already passed a newly written sustain level, decay ends here.
        if (s.state == EG_DEC && (uint32_t)s.volume >= s.sl) s.state = EG_SUS;
        s.rr = 34u + 4u * (v & 15);
        set_rate(s.rr, s.ksr, s.eg_sh_rr, s.eg_sel_rr);
        break;
    case 0x90:
        s.ssg = v & 15;
        if (s.state > EG_REL) s.vol_out = vol_out_of(s);
        break;
    case 0xA0:
        switch (r & 0x0C) {
        case 0x00: {
            // The upper bits come from the latch filled by 0xA4-0xA6, and the pitch takes effect
            // on this low-byte write. A program therefore writes the high part first. One latch
            // serves all six channels.
            uint32_t fnum = ((ym.fn_h & 7u) << 8) + v;
            set_frequency(fnum, ym.fn_h >> 3, ch.fc, ch.kcode, ch.block_fnum);
            ch.slot[S1].incr = -1;
            break;
        }
        case 0x04: ym.fn_h = v & 0x3F; break;
        case 0x08:
            if (r < 0x100) {
                int i = r & 3;
                uint32_t fnum = ((ym.sl3_fn_h & 7u) << 8) + v;
                set_frequency(fnum, ym.sl3_fn_h >> 3, ym.sl3_fc[i], ym.sl3_kcode[i], ym.sl3_block_fnum[i]);
                ym.ch[2].slot[S1].incr = -1;
            }
            break;
        case 0x0C:
            if (r < 0x100) ym.sl3_fn_h = v & 0x3F;
            break;
        }
        break;
    case 0xB0:
        switch (r & 0x0C) {
        case 0x00:
            ch.algo = v & 7;
            // Keeps the feedback as a right shift: setting 7 gives 3, the strongest, and setting 0
            // gives 10, which compute_channel treats as no feedback.
            ch.fb = (uint8_t)(10 - ((v >> 3) & 7));
            setup_connection(ch);
            break;
        case 0x04:
            // Stored as the depth's row offset in the PM table, 32 entries per depth.
            ch.pms = (v & 7) * 32;
            ch.ams = kAmShift[(v >> 4) & 3];
            ym.pan[2 * c] = (v & 0x80) ? kAll : 0;
            ym.pan[2 * c + 1] = (v & 0x40) ? kAll : 0;
            break;
        }
        break;
    }
}

void write_reg(int r, uint8_t v)
{
    if (r >= 0x30 && (r & 0xFF) >= 0x30) {
        write_channel_reg(r, v);
        return;
    }
    if (r >= 0x100) return;  // the chip-wide registers exist on port 0 only
    switch (r) {
    case 0x22:
        if (v & 8) {
            ym.lfo_timer_overflow = kLfoSamples[v & 7];
        } else {
            // Stopping the LFO also rewinds it; the amplitude value 126 is the one that belongs to
            // step 0.
            ym.lfo_timer_overflow = ym.lfo_timer = ym.lfo_cnt = 0;
            ym.lfo_pm = 0;
            ym.lfo_am = 126;
        }
        break;
    case 0x24:
        ym.ta = (ym.ta & 3) | (v << 2);
        // Counts samples to overflow: ta = 1023 gives 1 and ta = 0 gives 1024. Each half of the
        // value recomputes it, and a running count picks it up at its next reload.
        ym.tal = 1024 - ym.ta;
        break;
    case 0x25:
        ym.ta = (ym.ta & 0x3FC) | (v & 3);
        ym.tal = 1024 - ym.ta;
        break;
    case 0x26:
        ym.tb = v;
        // One unit of timer B lasts 16 samples, so the period ranges from 16 to 4096 samples.
        ym.tbl = (256 - v) << 4;
        break;
    case 0x27: write_mode(v); break;
    case 0x28: {
        // One write sets all four operators of a channel: a set bit keys its operator on and a
        // clear bit keys it off.
        int c = v & 3;
        if (c == 3) break;
        if (v & 4) c += 3;
        Ym2612Channel &ch = ym.ch[c];
        static const int kKeyBits[4][2] = {{0x10, S1}, {0x20, S2}, {0x40, S3}, {0x80, S4}};
        for (const auto &k : kKeyBits) {
            if (v & k[0]) key_on(ch.slot[k[1]]);
            else key_off(ch.slot[k[1]]);
        }
        break;
    }
    // Centres the byte on zero and scales it to the range of a channel output, from -8192 to 8128.
    case 0x2A: ym.dac_out = ((int32_t)v - 128) * 64; break;
    case 0x2B: ym.dac_enable = v & 0x80; break;
    }
}

// Phase steps and key-scaled rates of one operator.
void refresh_slot(Ym2612Slot &s, uint32_t fc, uint8_t kcode)
{
    int32_t d = ym.dt_tab[s.dt & 7][kcode & 31];
    // The masking wraps a negative detune below zero to a very high step: fc 0 with detune -1
    // becomes 0x1FFFF. With fc 8192, no detune and mul 2, incr is 8192, and since a cycle spans
    // 2^20 it takes 128 samples.
    s.incr = (int32_t)((((fc + (uint32_t)d) & 0x1FFFF) * s.mul) >> 1);
    uint8_t ksr = (uint8_t)(kcode >> (s.ksr_shift & 3));
    if (s.ksr != ksr) {
        s.ksr = ksr;
        set_all_rates(s);
    }
}

void refresh_channel(int c)
{
    Ym2612Channel &ch = ym.ch[c];
    // Only S1 carries the mark, so code that changes the pitch of any operator has to set it
    // there. The steps computed below are not negative, which clears it.
    if (ch.slot[S1].incr != -1) return;
    if (c == 2 && (ym.mode & 0xC0)) {
        refresh_slot(ch.slot[S1], ym.sl3_fc[1], ym.sl3_kcode[1]);
        refresh_slot(ch.slot[S2], ym.sl3_fc[2], ym.sl3_kcode[2]);
        refresh_slot(ch.slot[S3], ym.sl3_fc[0], ym.sl3_kcode[0]);
        refresh_slot(ch.slot[S4], ch.fc, ch.kcode);
    } else {
        for (Ym2612Slot &s : ch.slot) refresh_slot(s, ch.fc, ch.kcode);
    }
}

inline int32_t op_calc(const Ym2612Slot &s, uint32_t env, int32_t pm)
{
    // The upper bits of the phase index the sine and wrap at 1024 entries, so negative modulation
    // works too. The shift by 3 makes 64 envelope units one halving of the amplitude.
    uint32_t index = (env << 3) + ym2612_sine_table[((s.phase >> 10) + (uint32_t)pm) & 1023];
    return index < (uint32_t)kPowerEntries ? ym2612_power_table[index] : 0;
}

// Handles the end of an SSG-EG ramp, when the volume reaches 512. With bit 0 set the envelope
// holds, either silent or at its inverted level; otherwise it repeats, flipping direction if bit 1
// is set or restarting the phase if not.
void ssg_check(Ym2612Slot &s)
{
    if (!(s.ssg & 8) || s.volume < 512 || s.state <= EG_REL) return;
    if (s.ssg & 1) {
        if (s.ssg & 2) s.ssgn = 4;
        if (s.state != EG_ATT && !(s.ssgn ^ (s.ssg & 4))) s.volume = 1023;
    } else {
        if (s.ssg & 2) s.ssgn ^= 4;
        else s.phase = 0;
        if (s.state != EG_ATT) {
            if (s.ar + s.ksr >= 94) {
                s.volume = 0;
                s.state = s.sl == 0 ? EG_SUS : EG_DEC;
            } else {
                s.state = EG_ATT;
            }
        }
    }
    s.vol_out = vol_out_of(s);
}

void advance_phase(Ym2612Slot &s, uint32_t block_fnum, int32_t offset, uint8_t kcode)
{
    if (!offset) {
        s.phase += (uint32_t)s.incr;
        return;
    }
    // The F-number is doubled to 12 bits so that the PM offset can act in half steps, and the
    // extra shift at the end undoes the doubling. For block_fnum 9216 and offset 8 this gives
    // (2056 << 4) >> 2 = 8224, against 8192 unmodulated.
    uint32_t fc = ((((block_fnum * 2) + (uint32_t)offset) & 0xFFF) << ((block_fnum >> 11) & 7)) >> 2;
    int32_t d = ym.dt_tab[s.dt & 7][kcode & 31];
    s.phase += (((fc + (uint32_t)d) & 0x1FFFF) * s.mul) >> 1;
}

// The phases of channel c, which has PM depth, one sample on at the LFO's position.
void advance_modulated_phases(int c)
{
    Ym2612Channel &ch = ym.ch[c];
    uint32_t pm_index = ((ch.block_fnum >> 4) & 0x7F) * 256 + ((uint32_t)ch.pms & 0xE0) + (ym.lfo_pm & 31);
    if (c == 2 && (ym.mode & 0xC0)) {
        const int kSpecial[3][2] = {{S1, 1}, {S2, 2}, {S3, 0}};
        for (int i = 0; i < 3; i++) {
            // With separate frequencies each operator looks up its own offset, because the PM
            // table depends on the F-number. S4 keeps the channel's.
            uint32_t bf = ym.sl3_block_fnum[kSpecial[i][1]];
            int32_t off = ym2612_pm_table[((bf >> 4) & 0x7F) * 256 + ((uint32_t)ch.pms & 0xE0) + (ym.lfo_pm & 31)];
            advance_phase(ch.slot[kSpecial[i][0]], bf, off, ch.kcode);
        }
        advance_phase(ch.slot[S4], ch.block_fnum, ym2612_pm_table[pm_index], ch.kcode);
        return;
    }
    int32_t off = ym2612_pm_table[pm_index];
    for (Ym2612Slot &s : ch.slot) advance_phase(s, ch.block_fnum, off, ch.kcode);
}

// Computes one sample of a channel and then advances its phases. The order S1, S3, S2, S4 matters:
// each operator reads its modulation bus after the operators that feed it directly. Signals that
// would run against that order, such as S2 into S3, pass through mem_value and arrive one sample
// later.
void compute_channel(int c)
{
    Ym2612Channel &ch = ym.ch[c];
    int32_t acc[6] = {0, 0, 0, 0, 0, 0};  // none, m2, c1, c2, mem, out
    acc[ch.mem_connect.target % 6] = ch.mem_value;
    acc[YM_TARGET_NONE] = 0;
    uint32_t am = ym.lfo_am >> (ch.ams > 8 ? 8 : ch.ams);
    const uint32_t *mask = op_mask[ch.algo & 7];

    Ym2612Slot &s1 = ch.slot[S1];
    uint32_t env = s1.vol_out + (am & s1.am_mask);
    int32_t out1 = 0;
    if (env < kEnvelopeQuiet) {
        // Feedback is the sum of the last two S1 outputs, shifted right by 3 to 9.
        int32_t fbv = ch.fb > 9 ? 0 : (int32_t)(((int64_t)ch.op1_out[0] + ch.op1_out[1]) >> ch.fb);
        out1 = op_calc(s1, env, fbv) & (int32_t)mask[0];
    }
    // The history moves on even when S1 is too quiet to compute, so feedback dies out within two
    // samples. chip_silent relies on this.
    ch.op1_out[0] = ch.op1_out[1];
    ch.op1_out[1] = out1;
    // In algorithm 5 S1 modulates the other three operators, so its output goes to three buses;
    // the share for S3 takes the delayed one.
    if (ch.connect1.target == YM_TARGET_NONE) {
        acc[YM_TARGET_C1] += out1;
        acc[YM_TARGET_C2] += out1;
        acc[YM_TARGET_MEM] += out1;
    } else {
        acc[ch.connect1.target % 6] += out1;
    }
    acc[YM_TARGET_NONE] = 0;

    Ym2612Slot &s3 = ch.slot[S3];
    env = s3.vol_out + (am & s3.am_mask);
    if (env < kEnvelopeQuiet)
        acc[ch.connect3.target % 6] += op_calc(s3, env, acc[YM_TARGET_M2] >> 1) & (int32_t)mask[2];
    Ym2612Slot &s2 = ch.slot[S2];
    env = s2.vol_out + (am & s2.am_mask);
    if (env < kEnvelopeQuiet)
        acc[ch.connect2.target % 6] += op_calc(s2, env, acc[YM_TARGET_C1] >> 1) & (int32_t)mask[1];
    Ym2612Slot &s4 = ch.slot[S4];
    env = s4.vol_out + (am & s4.am_mask);
    if (env < kEnvelopeQuiet) acc[YM_TARGET_OUT] += op_calc(s4, env, acc[YM_TARGET_C2] >> 1) & (int32_t)mask[3];
    ch.mem_value = acc[YM_TARGET_MEM];
    out_fm[c] = acc[YM_TARGET_OUT];

    if (!ch.pms) {
        for (Ym2612Slot &s : ch.slot) s.phase += (uint32_t)s.incr;
        return;
    }
    advance_modulated_phases(c);
}

void advance_lfo(void)
{
    if (!ym.lfo_timer_overflow) return;
    if (++ym.lfo_timer >= ym.lfo_timer_overflow) {
        ym.lfo_timer = 0;
        ym.lfo_cnt = (ym.lfo_cnt + 1) & 127;
        // Gives a triangle from 126 at step 0 to 0 at steps 63 and 64, then back to 126 at step
        // 127.
        ym.lfo_am = ym.lfo_cnt < 64 ? (ym.lfo_cnt ^ 63u) * 2 : (ym.lfo_cnt & 63u) * 2;
        ym.lfo_pm = ym.lfo_cnt >> 2;
    }
}

void envelope_step(Ym2612Slot &s)
{
    uint8_t shift, select;
    switch (s.state) {
    case EG_ATT:
        shift = s.eg_sh_ar;
        select = s.eg_sel_ar;
        break;
    case EG_DEC:
        shift = s.eg_sh_d1r;
        select = s.eg_sel_d1r;
        break;
    case EG_SUS:
        shift = s.eg_sh_d2r;
        select = s.eg_sel_d2r;
        break;
    case EG_REL:
        shift = s.eg_sh_rr;
        select = s.eg_sel_rr;
        break;
    default: return;
    }
    // Steps only every 2^shift counts; the three counter bits above those pick the entry in the
    // row.
    if (ym.eg_cnt & ((1u << shift) - 1)) return;
    int32_t inc = kEgInc[select + ((ym.eg_cnt >> shift) & 7)];
    bool ssg = (s.ssg & 8) != 0;
    switch (s.state) {
    case EG_ATT:
        // The fall is proportional to the volume, which makes the attack exponential. From 512
        // with increment 8, ~512 * 8 is -4104, and >> 4 rounds down to -257, leaving 255. Rounding
        // down also lets volume 1 reach 0.
        s.volume += (~s.volume * inc) >> 4;
        if (s.volume <= 0) {
            s.volume = 0;
            s.state = s.sl == 0 ? EG_SUS : EG_DEC;
        }
        break;
    case EG_DEC:
        if (ssg) {
            // SSG-EG ramps run four times as fast and stop once they reach 512, where ssg_check
            // decides how they continue.
            if (s.volume < 512) s.volume += 4 * inc;
        } else {
            s.volume += inc;
        }
        if ((uint32_t)s.volume >= s.sl) s.state = EG_SUS;
        break;
    case EG_SUS:
        if (ssg) {
            if (s.volume < 512) s.volume += 4 * inc;
        } else {
            s.volume += inc;
        }
        if (s.volume > 1023) s.volume = 1023;
        break;
    case EG_REL:
        if (ssg) {
            if (s.volume < 512) s.volume += 4 * inc;
            if (s.volume >= 512) {
                s.volume = 1023;
                s.state = EG_OFF;
            }
        } else {
            s.volume += inc;
            if (s.volume >= 1023) {
                s.volume = 1023;
                s.state = EG_OFF;
            }
        }
        break;
    }
    s.vol_out = vol_out_of(s);
}

// The envelope counter; true on the samples where the envelopes step.
bool advance_envelope_counter(void)
{
    if (++ym.eg_timer < 3) return false;
    ym.eg_timer = 0;
    // After 4095 the counter goes to 1, skipping 0, a count at which every rate would step at
    // once.
    if (++ym.eg_cnt >= 4096) ym.eg_cnt = 1;
    return true;
}

void advance_envelopes(void)
{
    if (!advance_envelope_counter()) return;
    for (Ym2612Channel &ch : ym.ch)
        for (Ym2612Slot &s : ch.slot) envelope_step(s);
}

void run_timer_a(void)
{
    // Ages the CSM flag: 1 means keyed in this sample and 2 means keyed in the one before. Unless
    // timer A keys on again now, a 2 triggers the release below.
    ym.key_csm <<= 1;
    bool keyed = false;
    if (ym.mode & 1) {
        if (--ym.tac <= 0) {
            if (ym.mode & 4) ym.status |= 1;
            ym.tac = ym.tal;
            if (csm_mode()) {
                csm_key_on();
                ym.key_csm = 1;
                keyed = true;
            }
        }
    }
    // A CSM key on lasts one sample.
    if (!keyed && (ym.key_csm & 2)) {
        csm_key_off();
        ym.key_csm = 0;
    }
}

// The channels' outputs, clipped, panned and summed into one (left, right) pair.
void mix_sample(int32_t *pair)
{
    int32_t left = 0, right = 0;
    for (int c = 0; c < 6; c++) {
        int32_t v = out_fm[c];
        // Limits each channel to 14 signed bits before panning. The pan masks are all ones or
        // zero, so the AND passes or mutes a side.
        v = v < -8192 ? -8192 : v > 8191 ? 8191 : v;
        out_fm[c] = v;
        left += v & (int32_t)ym.pan[2 * c];
        right += v & (int32_t)ym.pan[2 * c + 1];
    }
    // The offset applies to muted and idle channels too, so a chip with six zero outputs yields 6
    // * 128 = 768 on both sides.
    if (chip_type == 0) {
        // The discrete chip's DAC offset: a negative output lands 96 lower on an
        // enabled side (128 on a muted one), anything else 128 higher.
        for (int c = 0; c < 6; c++) {
            if (out_fm[c] < 0) {
                left -= ym.pan[2 * c] ? 96 : 128;
                right -= ym.pan[2 * c + 1] ? 96 : 128;
            } else {
                left += 128;
                right += 128;
            }
        }
    }
    pair[0] = left;
    pair[1] = right;
}

// Every operator off and below hearing, with no feedback left in the computed channels:
// the channels then give 0 and only the phases, the LFO, the envelope counter and
// timer A move.
bool chip_silent(int channels)
{
    for (int c = 0; c < 6; c++) {
        const Ym2612Channel &ch = ym.ch[c];
        if (c < channels && (ch.op1_out[0] | ch.op1_out[1])) return false;
        for (const Ym2612Slot &s : ch.slot)
            if (s.state != EG_OFF || s.vol_out < kEnvelopeQuiet) return false;
    }
    return true;
}

// The phases of the channels without phase modulation, n samples on.
void advance_plain_phases(int channels, int n)
{
    for (int c = 0; c < channels; c++) {
        Ym2612Channel &ch = ym.ch[c];
        if (ch.pms) continue;
        // Unsigned multiplication wraps just as n separate additions would, so the batch gives the
        // same phase.
        for (Ym2612Slot &s : ch.slot) s.phase += (uint32_t)s.incr * (uint32_t)n;
    }
}

// Samples of a silent chip, each (left, right); returns how many ran, fewer than count
// when a CSM key-on of timer A ends the silence.
int silent_samples(int32_t *out, int count, int channels, int32_t left, int32_t right)
{
    bool pm = false;
    for (int c = 0; c < channels; c++) {
        Ym2612Channel &ch = ym.ch[c];
        // Matches what compute_channel would leave behind: the delayed value becomes 0, except
        // where it is routed back to its own bus and so persists.
        if (ch.mem_connect.target % 6 != YM_TARGET_MEM) ch.mem_value = 0;
        pm |= ch.pms != 0;
    }
    const bool csm = csm_mode() && (ym.mode & 1);
    int n = 0, advanced = 0;
    while (n < count) {
        // Phase modulation follows the LFO sample by sample.
        for (int c = 0; pm && c < channels; c++)
            if (ym.ch[c].pms) advance_modulated_phases(c);
        advance_lfo();
        advance_envelope_counter();  // an envelope that is off does not step
        out[2 * n] = left;
        out[2 * n + 1] = right;
        n++;
        // A CSM key-on restarts channel 3's phases: they are brought up to date first.
        if (csm) {
            advance_plain_phases(channels, n - advanced);
            advanced = n;
        }
        run_timer_a();
        // The key on has started envelopes, so the remaining samples go back to ym2612_update,
        // which continues at the returned index.
        if (ym.key_csm) break;
    }
    advance_plain_phases(channels, n - advanced);
    return n;
}

}  // namespace

void ym2612_init(void)
{
    // The chip's constant tables are built by the first machine and kept.
    static bool tables_built;
    if (!tables_built) {
        build_tables();
        tables_built = true;
    }
    // Clears the detune table and channel links as well, so both are set up again right after.
    memset(&ym, 0, sizeof ym);
    build_detune();
    for (auto &row : op_mask)
        for (uint32_t &m : row) m = kAll;
    for (Ym2612Channel &ch : ym.ch) setup_connection(ch);
}

// Restores every mask to all ones first, so nothing remains from a previously chosen type. Other
// types than 0 and 1 keep them that way.
void ym2612_set_type(int type)
{
    chip_type = type;
    for (auto &row : op_mask)
        for (uint32_t &m : row) m = kAll;
    if (type != 0 && type != 1) return;
    // The 9-bit DAC drops the low 5 bits of every carrier.
    static const uint8_t kCarriers[8] = {0x8, 0x8, 0x8, 0x8, 0xA, 0xE, 0xE, 0xF};  // bits S1, S2, S3, S4
    for (int a = 0; a < 8; a++)
        for (int op = 0; op < 4; op++)
            if (kCarriers[a] & (1 << (3 - op))) op_mask[a][op] = ~0x1Fu;
}

// Returns the registers to their power-up values through the normal write path, so derived fields
// such as rates, links and pan masks follow. The constant tables and the chip type are kept.
void ym2612_reset(void)
{
    ym.eg_timer = ym.eg_cnt = 0;
    ym.lfo_timer_overflow = ym.lfo_timer = ym.lfo_cnt = 0;
    ym.lfo_pm = 0;
    ym.lfo_am = 126;
    ym.tac = ym.tbc = 0;
    ym.key_csm = 0;
    ym.dac_enable = 0;
    ym.dac_out = 0;
    write_mode(0x30);
    ym.tb = 0;
    ym.tbl = 4096;
    ym.ta = 0;
    ym.tal = 1024;
    for (Ym2612Channel &ch : ym.ch) {
        ch.op1_out[0] = ch.op1_out[1] = 0;
        ch.mem_value = 0;
        for (Ym2612Slot &s : ch.slot) {
            s.incr = -1;
            s.key = 0;
            s.phase = 0;
            s.ssgn = 0;
            s.state = EG_OFF;
            s.volume = 1023;
            s.vol_out = 1023;
        }
    }
    // Enables both sides of all channels with no LFO depth.
    for (int r = 0xB6; r >= 0xB4; r--) {
        write_reg(r, 0xC0);
        write_reg(r | 0x100, 0xC0);
    }
    // Runs downwards so that the frequency latches are written before the low bytes that use them.
    for (int r = 0xB2; r >= 0x30; r--) {
        write_reg(r, 0);
        write_reg(r | 0x100, 0);
    }
}

// Even addresses latch a register number, with bit 8 marking the second port; odd ones write data
// to the latched register. The port therefore comes from the last address write, not the data
// write.
void ym2612_write(unsigned address, uint8_t data)
{
    switch (address & 3) {
    case 0: ym.address = data; break;
    case 2: ym.address = (uint16_t)(data | 0x100); break;
    default: write_reg(ym.address & 0x1FF, data); break;
    }
}

uint8_t ym2612_status(void) { return ym.status; }

void ym2612_update(int32_t *out, int count)
{
    for (int c = 0; c < 6; c++) refresh_channel(c);
    int n = 0;
    // Tested once per call, since registers cannot change during it. With the DAC enabled channel
    // 6 is not computed, but its envelopes still count because they would keep stepping.
    if (count > 0 && chip_silent(ym.dac_enable ? 5 : 6)) {
        for (int32_t &o : out_fm) o = 0;
        if (ym.dac_enable) out_fm[5] = ym.dac_out;
        int32_t pair[2];
        mix_sample(pair);
        n = silent_samples(out, count, ym.dac_enable ? 5 : 6, pair[0], pair[1]);
    }
    for (; n < count; n++) {
        for (int32_t &o : out_fm) o = 0;
        for (Ym2612Channel &ch : ym.ch)
            for (Ym2612Slot &s : ch.slot) ssg_check(s);
        int channels = 6;
        if (ym.dac_enable) {
            out_fm[5] = ym.dac_out;
            channels = 5;
        }
        for (int c = 0; c < channels; c++) compute_channel(c);
        advance_lfo();
        advance_envelopes();
        mix_sample(out + 2 * n);
        run_timer_a();
    }
    if (ym.mode & 2) {
        // Timer B is settled once per call, so its flag appears at the end of a block, and several
        // overflows in one block set it once. With a period of 896, a count of 896 and 1000
        // samples, it goes to -104 and reloads to 792.
        ym.tbc -= count;
        if (ym.tbc <= 0) {
            if (ym.mode & 8) ym.status |= 2;
            int32_t period = ym.tbl > 0 ? ym.tbl : 16;
            while (ym.tbc <= 0) ym.tbc += period;
        }
    }
}

uint32_t ym2612_state_size(void) { return YM2612_STATE_SIZE; }

namespace {

// A slot, a channel and the context in stored order, each field at the place it has in
// memory on every build: the gaps between fields are stored as zeros.
void slot_fields(StateIO &io, Ym2612Slot &s)
{
    state_le32(io, s.dt);
    state_zeros(io, 4);
    state_u8(io, s.ksr_shift);
    state_zeros(io, 3);
    state_le32(io, s.ar);
    state_le32(io, s.d1r);
    state_le32(io, s.d2r);
    state_le32(io, s.rr);
    state_u8(io, s.ksr);
    state_zeros(io, 3);
    state_le32(io, s.mul);
    state_le32(io, s.phase);
    state_le32(io, s.incr);
    state_u8(io, s.state);
    state_zeros(io, 3);
    state_le32(io, s.tl);
    state_le32(io, s.volume);
    state_le32(io, s.sl);
    state_le32(io, s.vol_out);
    state_u8(io, s.eg_sh_ar);
    state_u8(io, s.eg_sel_ar);
    state_u8(io, s.eg_sh_d1r);
    state_u8(io, s.eg_sel_d1r);
    state_u8(io, s.eg_sh_d2r);
    state_u8(io, s.eg_sel_d2r);
    state_u8(io, s.eg_sh_rr);
    state_u8(io, s.eg_sel_rr);
    state_u8(io, s.ssg);
    state_u8(io, s.ssgn);
    state_u8(io, s.key);
    state_zeros(io, 1);
    state_le32(io, s.am_mask);
}

void channel_fields(StateIO &io, Ym2612Channel &ch)
{
    for (Ym2612Slot &s : ch.slot) slot_fields(io, s);
    state_u8(io, ch.algo);
    state_u8(io, ch.fb);
    state_zeros(io, 2);
    state_le32(io, ch.op1_out[0]);
    state_le32(io, ch.op1_out[1]);
    state_zeros(io, 4);
    for (Ym2612Link *link : {&ch.connect1, &ch.connect3, &ch.connect2, &ch.connect4, &ch.mem_connect}) {
        state_le32(io, link->target);
        state_zeros(io, 4);
    }
    state_le32(io, ch.mem_value);
    state_le32(io, ch.pms);
    state_u8(io, ch.ams);
    state_zeros(io, 3);
    state_le32(io, ch.fc);
    state_u8(io, ch.kcode);
    state_zeros(io, 3);
    state_le32(io, ch.block_fnum);
}

}  // namespace

// Used both to save and to load, depending on how io was made. Reordering or resizing a field
// changes the stored layout and makes existing states unreadable.
void ym2612_state_fields(StateIO &io, Ym2612Context &c)
{
    for (Ym2612Channel &ch : c.ch) channel_fields(io, ch);
    state_u8(io, c.dac_enable);
    state_zeros(io, 3);
    state_le32(io, c.dac_out);
    state_le16(io, c.address);
    state_u8(io, c.status);
    state_zeros(io, 1);
    state_le32(io, c.mode);
    state_u8(io, c.fn_h);
    state_zeros(io, 3);
    for (int32_t *timer : {&c.ta, &c.tal, &c.tac, &c.tb, &c.tbl, &c.tbc}) state_le32(io, *timer);
    for (int32_t(&row)[32] : c.dt_tab)
        for (int32_t &v : row) state_le32(io, v);
    for (uint32_t &fc : c.sl3_fc) state_le32(io, fc);
    state_u8(io, c.sl3_fn_h);
    for (uint8_t &kcode : c.sl3_kcode) state_u8(io, kcode);
    for (uint32_t &block_fnum : c.sl3_block_fnum) state_le32(io, block_fnum);
    state_u8(io, c.key_csm);
    state_zeros(io, 3);
    for (uint32_t &mask : c.pan) state_le32(io, mask);
    state_le32(io, c.eg_cnt);
    state_le32(io, c.eg_timer);
    state_u8(io, c.lfo_cnt);
    state_zeros(io, 3);
    state_le32(io, c.lfo_timer);
    state_le32(io, c.lfo_timer_overflow);
    state_le32(io, c.lfo_am);
    state_le32(io, c.lfo_pm);
    // Each slot's detune row again, in two bytes: a load takes the row from here.
    for (Ym2612Channel &ch : c.ch) {
        for (Ym2612Slot &s : ch.slot) {
            state_u8(io, s.dt);
            state_zeros(io, 1);
        }
    }
}

uint32_t ym2612_save_state(uint8_t *out)
{
    StateIO io = state_writer(out);
    ym2612_state_fields(io, ym);
    return io.pos;
}

namespace {

inline uint8_t at_most(uint8_t v, uint8_t limit) { return v > limit ? limit : v; }

inline uint32_t at_most32(uint32_t v, uint32_t limit) { return v > limit ? limit : v; }

inline int32_t clamp32(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// Returns 0 and leaves the chip untouched when the input is null or too short; otherwise returns
// the number of bytes used.
uint32_t ym2612_load_state(const uint8_t *in, uint32_t length)
{
    if (!in || length < YM2612_STATE_SIZE) return 0;
    StateIO io = state_reader(in);
    ym2612_state_fields(io, ym);
    // Every value that indexes a table, sizes a shift or bounds a loop is brought back
    // into range, so a damaged state cannot read outside the tables.
    ym.lfo_pm &= 31;
    ym.lfo_cnt &= 127;
    ym.fn_h &= 63;
    ym.sl3_fn_h &= 63;
    ym.address &= 0x1FF;
    ym.ta &= 1023;
    // The periods are derived from the register values again instead of being taken from the
    // state, and the running counts are then limited to them.
    ym.tal = 1024 - ym.ta;
    ym.tb &= 255;
    ym.tbl = (256 - ym.tb) << 4;
    ym.tac = clamp32(ym.tac, 0, ym.tal);
    ym.tbc = clamp32(ym.tbc, 0, ym.tbl);
    ym.eg_cnt &= 4095;
    ym.lfo_am = at_most32(ym.lfo_am, 126);
    for (uint32_t &m : ym.pan) m = m ? kAll : 0;
    ym.dac_out = clamp32(ym.dac_out, -8192, 8191);
    // Replaces the detune table that was just read, so phase steps do not depend on stored
    // contents.
    build_detune();
    for (int i = 0; i < 3; i++) {
        ym.sl3_kcode[i] &= 31;
        ym.sl3_block_fnum[i] &= 0x3FFF;
    }
    for (Ym2612Channel &ch : ym.ch) {
        ch.algo &= 7;
        // Rebuilds the links from the algorithm, overriding the stored targets.
        setup_connection(ch);
        ch.pms &= 0xE0;
        ch.kcode &= 31;
        ch.ams = at_most(ch.ams, 8);
        ch.block_fnum &= 0x3FFF;
        ch.op1_out[0] = clamp32(ch.op1_out[0], -8192, 8191);
        ch.op1_out[1] = clamp32(ch.op1_out[1], -8192, 8191);
        ch.mem_value = clamp32(ch.mem_value, -65536, 65535);
        for (Ym2612Slot &s : ch.slot) {
            s.dt &= 7;
            s.ksr_shift &= 3;
            s.ar = at_most32(s.ar, 94);
            s.d1r = at_most32(s.d1r, 94);
            s.d2r = at_most32(s.d2r, 94);
            s.rr = at_most32(s.rr, 94);
            s.ksr &= 31;
            // Allows negative values because release_envelope can produce them: 512 - 1023 is
            // -511.
            s.volume = clamp32(s.volume, -512, 1023);
            s.eg_sh_ar = at_most(s.eg_sh_ar, 11);
            s.eg_sh_d1r = at_most(s.eg_sh_d1r, 11);
            s.eg_sh_d2r = at_most(s.eg_sh_d2r, 11);
            s.eg_sh_rr = at_most(s.eg_sh_rr, 11);
            // 144 is the start of the last increment row, so adding the three counter bits reaches
            // at most 151, the final entry.
            s.eg_sel_ar = at_most(s.eg_sel_ar, 144);
            s.eg_sel_d1r = at_most(s.eg_sel_d1r, 144);
            s.eg_sel_d2r = at_most(s.eg_sel_d2r, 144);
            s.eg_sel_rr = at_most(s.eg_sel_rr, 144);
            s.ssg &= 15;
            s.ssgn &= 4;
            s.am_mask = s.am_mask ? kAll : 0;
        }
    }
    return YM2612_STATE_SIZE;
}
