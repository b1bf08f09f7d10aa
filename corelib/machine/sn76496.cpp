// The SN76496 PSG.
#include "sn76496.h"

#include <cstring>

#include "lumo_bytes.h"
#include "mix.h"
#include "sound.h"

// Emulates the PSG from register writes to samples. SN76496Write turns register values into a
// volume and a period per channel, and SN76496Update runs the counters one sample at a time,
// measures how long each output was high and adds the weighted sum to the caller's buffer. Both
// work on this one state, so sound up to a write must be rendered before the write. SN76496_init
// must come first, because it fills the volume table and the step that periods are built from.
Sn76496State ono_sn;
int32_t *sn76496_regs = ono_sn.registers;

// One output sample in the unit of count and period.
enum : int32_t { STEP = 0x10000 };

// Each attenuation step is about 2 dB down, and 15 is silent.
static const int32_t vol_levels[16] = {4608, 3660, 2907, 2309, 1834, 1457, 1157, 919,
                                       730,  580,  460,  366,  290,  230,  183,  0};

// The chip's tone step is 16 clocks. A clock of 3579545 at 44100 Hz gives 12918, about 0.197 of a
// sample.
static int32_t step_of(int clock, int rate) { return clock > 0 ? (int32_t)((double)rate * STEP * 16 / clock) : 0; }

int SN76496_init(int clock, int rate)
{
    Sn76496State &s = ono_sn;
    s.last_register = 0;
    s.rng = 0x8000;
    s.panning = 0xFF;
    s.sample_rate = rate;
    s.update_step = step_of(clock, rate);
    // Odd registers are attenuations and start at 15, silent, in line with the zero volumes below.
    for (int i = 0; i < 8; i++) s.registers[i] = (i & 1) ? 0xF : 0;
    for (int i = 0; i < 4; i++) {
        s.volume[i] = s.count[i] = s.output[i] = 0;
        s.period[i] = s.update_step;
    }
    std::memcpy(s.vol_table, vol_levels, sizeof vol_levels);
    return 0;
}

void SN76496_set_clockrate(int clock, int rate)
{
    ono_sn.sample_rate = rate;
    // Registers and counters stay, so the sound goes on; a tone period takes the new step when its
    // register is next written.
    ono_sn.update_step = step_of(clock, rate);
}

void SN76496Config(int panning) { ono_sn.panning = panning & 0xFF; }

void SN76496Write(uint32_t data)
{
    Sn76496State &s = ono_sn;
    int r;
    // Bit 7 selects a register and sets its low four bits; a byte without it goes to the register
    // selected last. For a tone it supplies the upper six bits: 0x8E then 0x0F make 0xFE, or 254.
    if (data & 0x80) {
        r = (int)(data >> 4) & 7;
        s.last_register = r;
        s.registers[r] = (s.registers[r] & 0x3F0) | (int32_t)(data & 0xF);
    } else {
        r = s.last_register;
        if (r == 0 || r == 2 || r == 4) s.registers[r] = (s.registers[r] & 0xF) | (int32_t)((data << 4) & 0x3F0);
        else s.registers[r] = (s.registers[r] & 0x3F0) | (int32_t)(data & 0xF);
    }
    switch (r) {
    case 1:
    case 3:
    case 5:
    case 7: s.volume[r / 2] = s.vol_table[s.registers[r] & 0xF]; break;
    case 0:
    case 2:
    case 4: {
        int c = r / 2;
        // The period is half a wave. At the step of 12918, value 254 lasts about 50 samples, which
        // is 440 Hz.
        s.period[c] = s.update_step * s.registers[r];
        // A tone value of 0 acts as 1. The noise can take its period from tone 2, and its loop in
        // SN76496Update would not end with a period of 0.
        if (s.period[c] == 0) s.period[c] = s.update_step;
        // Without this a shorter period would wait for the old, longer half wave to run out.
        if (s.count[c] > s.period[c]) s.count[c] = s.period[c];
        // Noise rate 3 follows tone 2, so its period must change here too.
        if (r == 4 && (s.registers[6] & 3) == 3) s.period[3] = 2 * s.period[2];
        break;
    }
    case 6:
        // 0x9000 gives white noise. With 0x8000 the single set bit just goes round, high once in
        // 16 shifts.
        s.noise_fb = (s.registers[6] & 4) ? 0x9000 : 0x8000;
        // Rates 0, 1 and 2 last 32, 64 and 128 tone steps.
        s.period[3] = (s.registers[6] & 3) == 3 ? 2 * s.period[2] : s.update_step << (5 + (s.registers[6] & 3));
        s.rng = 0x8000;
        s.output[3] = 0;
        break;
    }
}

static inline void noise_shift(Sn76496State &s, int32_t &a)
{
    int bit = s.rng & 1;
    s.rng = (int32_t)((uint32_t)s.rng >> 1);
    if (bit) {
        s.rng ^= s.noise_fb;
        // Credits the whole period as high time; the caller takes off what is left of it at the
        // end of the sample.
        a += s.period[3];
    }
    s.output[3] = bit;
}

static inline int32_t level(uint32_t total)
{
    // The cap is four channels at 4608, high for the whole sample: 18432 << 16.
    if (total > 0x48000000u) total = 0x48000000u;
    return (int32_t)(((total >> 16) * (uint32_t)vtrl_psg_pct) / 100u);
}

// All four channels silent: every sample adds 0 to the buffer, the tone channels rest at
// count 0 with their output low, and only the noise generator moves on.
static void sn76496_run_silent(Sn76496State &s, int length)
{
    for (int c = 0; c < 3; c++) s.output[c] = 0, s.count[c] = 0;
    for (int n = 0; n < length; n++) {
        int32_t a = 0;
        // The same step as the muted-noise branch in SN76496Update, so the noise sequence does not
        // depend on which path ran. The high time in a is dropped.
        if (s.count[3] <= STEP) {
            noise_shift(s, a);
            s.count[3] = s.period[3];
        } else {
            s.count[3] -= STEP;
        }
    }
}

void SN76496Update(int16_t *buffer, int length, int stereo)
{
    Sn76496State &s = ono_sn;
    if (length > 0 && !(s.volume[0] | s.volume[1] | s.volume[2] | s.volume[3])) {
        sn76496_run_silent(s, length);
        return;
    }
    for (int n = 0; n < length; n++) {
        int32_t a[4];
        for (int c = 0; c < 3; c++) {
            // a[c] collects the high time within the sample. High with 0x6000 left of a period of
            // 0x20000, the tone flips low after 0x6000, so it counts 37.5%.
            a[c] = s.output[c] ? s.count[c] : 0;
            s.count[c] -= STEP;
            // More than a whole wave fits into the sample, so the tone becomes a steady half
            // level. A muted tone rests here too.
            if (s.count[c] < -2 * s.period[c] || s.volume[c] == 0) {
                a[c] += 0x8000;
                s.output[c] = 0;
                s.count[c] = 0;
            } else if (s.count[c] >= 0) {
                // No flip in this sample: taking off the new count leaves exactly one STEP.
                if (s.output[c]) a[c] -= s.count[c];
            } else {
                for (;;) {
                    if (s.count[c] + s.period[c] >= 0) {
                        s.count[c] += s.period[c];
                        s.output[c] ^= 1;
                        if (s.output[c]) a[c] += s.period[c] - s.count[c];
                        break;
                    }
                    // Two flips: one half wave was high, whichever state it began in. The count is
                    // at least -2 periods here, so this pass ends the loop.
                    a[c] += s.period[c];
                    s.count[c] += 2 * s.period[c];
                    if (s.count[c] >= 0) {
                        if (s.output[c]) a[c] -= s.count[c];
                        break;
                    }
                }
            }
        }
        a[3] = s.output[3] ? s.count[3] : 0;
        if (s.volume[3] != 0) {
            // Several shifts can fall into one sample, so it is used up piece by piece.
            int32_t left = STEP;
            do {
                int32_t step = s.count[3] < left ? s.count[3] : left;
                s.count[3] -= step;
                if (s.count[3] <= 0) {
                    noise_shift(s, a[3]);
                    s.count[3] += s.period[3];
                }
                left -= step;
            } while (left > 0);
        } else if (s.count[3] <= STEP) {
            noise_shift(s, a[3]);
            s.count[3] = s.period[3];
        } else {
            s.count[3] -= STEP;
        }
        if (s.output[3]) a[3] -= s.count[3];

        uint32_t v[4];
        for (int c = 0; c < 4; c++) v[c] = (uint32_t)(s.volume[c] * a[c]);
        // Mono output ignores the panning.
        if (!stereo || s.panning == 0xFF) {
            int32_t m = level(v[0] + v[1] + v[2] + v[3]);
            if (stereo) {
                buffer[2 * n] = add_sat16(buffer[2 * n], m);
                buffer[2 * n + 1] = add_sat16(buffer[2 * n + 1], m);
            } else {
                buffer[n] = add_sat16(buffer[n], m);
            }
        } else {
            uint32_t l = 0, r = 0;
            for (int c = 0; c < 4; c++) {
                if (s.panning & (0x10 << c)) l += v[c];
                if (s.panning & (1 << c)) r += v[c];
            }
            buffer[2 * n] = add_sat16(buffer[2 * n], level(l));
            buffer[2 * n + 1] = add_sat16(buffer[2 * n + 1], level(r));
        }
    }
}

uint32_t sn76496_save_state(uint8_t *buf)
{
    const int32_t *f = ono_sn.registers;
    // Reads the fields from registers to panning as one run of 28 words, so their order in the
    // struct is the saved format.
    for (int i = 0; i < SN76496_STATE_SIZE / 4; i++) put32(buf + 4 * i, (uint32_t)f[i]);
    return SN76496_STATE_SIZE;
}

uint32_t sn76496_load_state(const uint8_t *buf, uint32_t len)
{
    if (len < SN76496_STATE_SIZE) return 0;
    // Loads into a copy, so a refused block leaves the chip as it was.
    Sn76496State s = ono_sn;
    int32_t *f = s.registers;
    for (int i = 0; i < SN76496_STATE_SIZE / 4; i++) f[i] = (int32_t)get32(buf + 4 * i);
    // Counters out of these bounds would keep the renderer looping.
    const int32_t big = 1 << 28;
    bool ok = s.last_register >= 0 && s.last_register < 8 && s.count[3] >= 0;
    for (int c = 0; c < 4; c++)
        ok = ok && s.period[c] >= 1 && s.period[c] <= big && s.count[c] >= -big && s.count[c] <= big;
    if (!ok) return 0;
    // The renderer flips outputs with ^ 1, so they must be 0 or 1.
    for (int c = 0; c < 4; c++) s.output[c] &= 1;
    s.panning &= 0xFF;
    ono_sn = s;
    return SN76496_STATE_SIZE;
}
