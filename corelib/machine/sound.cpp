// The library's sound module: buffers and levels, the set-up for an output rate (with the
// FM resampler's ratio), the catch-ups of the sources and the frame's render and fold.
#include "sound.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lumo.h"
#include "lumo_systems.h"
#include "mix.h"

// Renders a frame's sound in pieces as the machine runs. Each catch-up takes a Z80 time, moves its
// source's own position in Lumo.snd and renders the samples since its last call: PSG, DAC and PCM
// go straight into LumoIn.sound_out, the YM2612 into LsndBuffer. LsndGetSamples renders what is
// left, folds LsndBuffer into the output, reports it through write_sound and clears for the next
// frame. LsndRerate must run first, since it sets the time scale, the frame length and the two
// function pointers, and LsndStartFrame then picks the length of each frame.
int32_t LsndBuffer[LSND_BUFFER_WORDS];
LsndFMSource LsndFMUpdate = YM2612UpdateONE;
LsndFold LsndMix_32_to_16 = mix_32_to_16_stereo;
// Levels in percent; 100 leaves a source unchanged.
int32_t vtrl_fm_pct = 100, vtrl_psg_pct = 100, vtrl_pwm_pct = 100;
int32_t pwm_tmp[PWM_TMP_WORDS];
uint8_t cdda_out_buffer[CDDA_BUFFER_BYTES];
Resampler *ym2413_resampler;
// What the last set-up used; LsndRerate compares against these to decide whether the YM2612 must
// start again.
int ymclock, ymrate, ymopts;
static Ym2413Unit one;
Ym2413Unit *opll;

// The native FM rate is the clock / 144 (7670453 gives 53267), the FM unit's is the PSG clock /
// 72, and lines counts scanlines per second: 262 x 60 = 15720.
struct RegionRates {
    int ym_clock, ym_native, psg_clock, fm_unit_rate, fps, lines;
};
static const RegionRates rates_ntsc = {7670453, 53267, 3579545, 49716, 60, 15720};
static const RegionRates rates_pal = {7600489, 52781, 3546894, 49262, 50, 15650};

static inline int stereo_out(void) { return (LumoIn.option_word & OPT_STEREO) ? 1 : 0; }

// The sample index of a 12.20 position, never past the output buffer.
static inline int index_of(uint32_t pos)
{
    // Rounds to the nearest sample: 0x180000, or 1.5, gives 2.
    uint32_t i = (pos + 0x80000) >> 20;
    return i > LSND_OUT_SAMPLES ? LSND_OUT_SAMPLES : (int)i;
}

// Set-up -----------------------------------------------------------------------------------
void LsndInit(void)
{
    // Neither number matches a region's fm_unit_rate, so the first LsndRerate builds the unit's
    // resampler.
    one = Ym2413Unit{3579545, 49715};
    opll = &one;
}

void LsndExit(void)
{
    // With opll null LsndRerate skips the FM unit, and the nulled resampler pointers keep later
    // calls off freed memory.
    opll = nullptr;
    resampler_free(ym2612_resampler);
    resampler_free(ym2413_resampler);
    ym2612_resampler = ym2413_resampler = nullptr;
}

Resampler *YMFM_setup_FIR(int inrate, int outrate, int stereo)
{
    int best = 999, mul = 0, div = 0;
    bool found = false;
    // Tries numerators from 11 up and stops at an error of 0.1% or less. From 53267 to 44100 Hz
    // that is 24/29: it stands for 53287 Hz, 20 too many.
    for (int m = 11; m <= 61 && outrate > 0; m++) {
        int d = (m * inrate + outrate / 2) / outrate;
        int diff = outrate * d / m - inrate;
        if (std::abs(diff) < std::abs(best)) {
            mul = m;
            div = d;
            found = true;
            if (std::abs(diff) * 1000 <= inrate) {
                best = diff;
                break;
            }
            best = diff;
        }
    }
    if (found) {
        Lumo.snd.fir_num = mul;
        Lumo.snd.fir_den = div;
    }
    std::printf("FM polyphase FIR ratio=%d/%d error=%.3f%%\n", Lumo.snd.fir_num, Lumo.snd.fir_den,
                inrate ? best * 100.0 / inrate : 0.0);
    std::fflush(stdout);
    // The size is a 25th of a second, twice a PAL frame at the input rate; resampler_update splits
    // anything longer.
    return resampler_new(8, Lumo.snd.fir_num, Lumo.snd.fir_den, 0.85, 2.0, inrate / 25, stereo);
}

// Clears count words, not pairs, because the FM unit's resampler is built as mono.
static void fm_unit_silence(int32_t *buf, int count, int) { std::memset(buf, 0, sizeof(int32_t) * (size_t)count); }

int YM2413UpdateFIR(int32_t *buffer, int length, int stereo, int is_buf_empty)
{
    // is_buf_empty tells that the caller has already cleared the buffer.
    if (!is_buf_empty && length > 0) std::memset(buffer, 0, sizeof(int32_t) * ((size_t)length << stereo));
    if (length <= 0) return 0;
    if (ym2413_resampler) resampler_update(ym2413_resampler, buffer, length, fm_unit_silence);
    else std::memset(buffer, 0, sizeof(int32_t) * (size_t)length);
    return 0;
}

void YM2413_regWrite(uint32_t) {}
void YM2413_dataWrite(uint32_t) {}
int ym2413_pack_state(uint8_t *, int) { return 0; }
void ym2413_unpack_state(const uint8_t *, int) {}

// The frame of a rate fits the output buffer and the mix buffer, its extra sample included.
static bool rate_fits(int rate, int fps)
{
    if (rate <= 0) return false;
    int len = rate / fps;
    int extra = rate % fps ? 1 : 0;
    return len + extra <= LSND_OUT_SAMPLES;
}

void LsndRerate(int preserve_state)
{
    const RegionRates &k = Lumo.m.pal ? rates_pal : rates_ntsc;
    // The fallback is written back to LumoIn, so the caller sees the rate really in use.
    if (!rate_fits(LumoIn.sound_rate, k.fps)) {
        log_event("sound rate %d Hz does not fit a frame, 44100 Hz used\n", (int)LumoIn.sound_rate);
        LumoIn.sound_rate = 44100;
    }
    const int rate = LumoIn.sound_rate;
    const int opts = (int)(LumoIn.option_word & 0x1800000);
    // A new clock, changed chip options or a full reset needs a fresh YM2612. A new chip rate does
    // too, which the line for changed adds.
    const bool need_init = ymclock != k.ym_clock || ymopts != opts || !preserve_state;
    const bool fir = (LumoIn.option_word & OPT_FM_FIR) != 0;
    int fm_rate = fir ? k.ym_native : rate;
    bool changed = ymrate != fm_rate || need_init;
    ymclock = k.ym_clock;
    ymopts = opts;

    uint8_t *saved = nullptr;
    int saved_len = 0;
    // YM2612Init_ starts the chip afresh, so its state is taken before and put back after. If the
    // buffer can't be had, the chip simply starts from reset.
    if (preserve_state && changed) {
        saved = (uint8_t *)std::malloc(4096);
        if (saved) saved_len = YM2612LumoStateSave3(saved, 4096);
    }

    if (opll && opll->rate != k.fm_unit_rate) {
        opll->rate = k.fm_unit_rate;
        resampler_free(ym2413_resampler);
        ym2413_resampler = YMFM_setup_FIR(k.fm_unit_rate, rate, 0);
        if (!ym2413_resampler) log_event("no FM unit resampler, the FM unit is silent\n");
    }

    const int flags = ((LumoIn.option_word & (1u << 23)) ? 0 : YM_FLAG_SSG) |
                      ((LumoIn.option_word & OPT_YM2612_MODEL) ? YM_FLAG_DISCRETE : 0);
    if (LumoIn.hardware & HW_SMS) {
        LsndFMUpdate = YM2413UpdateFIR;
    } else {
        bool filtered = false;
        // With the filter on, the chip runs at its native rate and the resampler converts; at
        // equal rates there is nothing to convert.
        if (fir && rate != k.ym_native) {
            if (changed) YM2612Init_(k.ym_clock, k.ym_native, flags);
            resampler_free(ym2612_resampler);
            ym2612_resampler = YMFM_setup_FIR(k.ym_native, rate, stereo_out());
            filtered = ym2612_resampler != nullptr;
            if (!filtered) {
                log_event("no FM resampler, the YM2612 runs at %d Hz\n", rate);
                fm_rate = rate;
                // The chip was set up for the native rate, so it must be started again at the
                // output rate.
                changed = true;
            }
        } else {
            resampler_free(ym2612_resampler);
            ym2612_resampler = nullptr;
            fm_rate = rate;
        }
        if (filtered) {
            LsndFMUpdate = YM2612UpdateFIR;
        } else {
            if (changed) YM2612Init_(k.ym_clock, rate, flags);
            LsndFMUpdate = YM2612UpdateONE;
        }
    }
    // Stored after the fallback, so the next call compares with the rate the chip really runs at.
    ymrate = fm_rate;

    if (saved) {
        if (saved_len > 0) YM2612LumoStateLoad3(saved, saved_len);
        std::free(saved);
    }

    // Only a full reset clears the PSG; otherwise its registers and counters go on at the new
    // rate.
    if (!preserve_state) SN76496_init(k.psg_clock, rate);
    else SN76496_set_clockrate(k.psg_clock, rate);

    LumoSoundPos &s = Lumo.snd;
    s.frac_acc = 0;
    s.len = (uint16_t)(rate / k.fps);
    // The remainder of a frame in 1/65,536 sample: 22050 Hz at 60 frames gives 367 samples and
    // 32768.
    s.frac_step = ((rate - s.len * k.fps) << 16) / k.fps;
    const uint32_t per_line = (uint32_t)(((int64_t)rate << 16) / k.lines);
    // Samples per Z80 cycle in 12.20. The 240 / 7 is 16, from 16.16 to 12.20, times 15 / 7, from
    // 68000 to Z80 cycles, with 488.5 68000 cycles to a line. At 44100 Hz NTSC it is 12903.
    s.z80_to_sample = (uint32_t)((double)(per_line * 240u / 7u) / 488.5);
    // 16.16 steps between CD audio and the output, one for each direction: at 22050 Hz they are
    // 0x20000 and 0x8000.
    s.cdda_step = (int32_t)(((int64_t)44100 << 16) / rate);
    s.cdda_step_inv = (int32_t)(((int64_t)rate << 16) / 44100);

    std::memset(LsndBuffer, 0, sizeof LsndBuffer);
    std::memset(cdda_out_buffer, 0, sizeof cdda_out_buffer);
    // Must follow the new len and frac_step, from which LsndClear takes its size.
    if (LumoIn.sound_out) LsndClear();
    LsndMix_32_to_16 = stereo_out() ? mix_32_to_16_stereo : mix_32_to_16_mono;
    mix_reset((LumoIn.option_word & OPT_LOWPASS) ? LumoIn.lowpass_alpha : 0);

    if (LumoIn.hardware & HW_PICO) LumoSystems.pico.pcm_rerate();
}

void LsndReset(void)
{
    // With 0 both chips start from reset, so the timers are reset after it.
    LsndRerate(0);
    lumo_ym2612_timers_reset();
}

void LsndClear(void)
{
    LumoSoundPos &s = Lumo.snd;
    // Includes the extra sample that some frames have.
    const int n = s.len + (s.frac_step ? 1 : 0);
    // Positions count from the start of a frame, so they return to 0 even without an output
    // buffer.
    s.pcm_pos = s.dac_pos = s.fm_pos = s.psg_pos = s.fmu_pos = 0;
    if (!LumoIn.sound_out) return;
    const int st = stereo_out();
    std::memset(LumoIn.sound_out, 0, sizeof(int16_t) * ((size_t)n << st));
    // With FM off LsndDoFM leaves LsndBuffer alone, and the last frame's mix would be folded in
    // again.
    if (!(LumoIn.option_word & OPT_FM)) std::memset(LsndBuffer, 0, sizeof(int32_t) * ((size_t)n << st));
}

void LsndStartFrame(void)
{
    LumoSoundPos &s = Lumo.snd;
    s.len_use = s.len;
    s.frac_acc += s.frac_step;
    // Spreads the remainder over the frames: with a step of 32768, lengths alternate between 367
    // and 368.
    if (s.frac_acc > 0xFFFF) {
        s.frac_acc -= 0x10000;
        s.len_use++;
    }
}

// Catch-ups ---------------------------------------------------------------------------------
// Moves a source to the time's position; the span of samples it has to render.
static int advance(uint32_t &pos, uint32_t z80_cycles, int *start)
{
    // Computed from the whole time, not added up, so rounding does not build up over a frame.
    const uint32_t p = z80_cycles * Lumo.snd.z80_to_sample;
    *start = index_of(pos);
    pos = p;
    return index_of(p) - *start;
}

void LsndDoPSG(uint32_t z80_cycles)
{
    if (!LumoIn.sound_out) return;
    int start;
    const int count = advance(Lumo.snd.psg_pos, z80_cycles, &start);
    // The position has already moved, so a PSG switched on in mid-frame does not render the time
    // it was off.
    if (count <= 0 || !(LumoIn.option_word & OPT_PSG)) return;
    const int st = stereo_out();
    SN76496Update(LumoIn.sound_out + (start << st), count, st);
}

// A DAC level at the FM level, held at full scale.
static inline int32_t dac_level(int32_t v)
{
    const int64_t p = (int64_t)v * vtrl_fm_pct;
    // From 3,276,800 up the division by 100 would give 32768 or more.
    if (p > 0x31FFFF) return 32767;
    const int64_t r = p / 100;
    return (int32_t)(r < -32768 ? -32768 : r);
}

static void dac_write(int start, int count, int32_t first, int32_t rest)
{
    int16_t *out = LumoIn.sound_out;
    // first goes to the opening sample of the span and rest to the others.
    const int32_t a = dac_level(first), b = dac_level(rest);
    if (!stereo_out()) {
        for (int i = 0; i < count; i++) out[start + i] = add_sat16(out[start + i], i ? b : a);
        return;
    }
    // Channel 6's panning register: bit 7 enables left and bit 6 right. Mono ignores it.
    const uint8_t en = ym2612.regs[0x1B6];
    for (int i = 0; i < count; i++) {
        int16_t *p = out + 2 * (start + i);
        if (en & 0x80) p[0] = add_sat16(p[0], i ? b : a);
        if (en & 0x40) p[1] = add_sat16(p[1], i ? b : a);
    }
}

void LsndDoDAC(uint32_t z80_cycles)
{
    if (!LumoIn.sound_out) return;
    LumoSoundPos &s = Lumo.snd;
    // The span is filled with the level held until now; the chip's new dacout is taken up
    // afterwards, for the next span.
    const uint32_t p = z80_cycles * s.z80_to_sample;
    const int start = index_of(s.dac_pos);
    s.dac_pos = p;
    const int end = index_of(p);
    if (end == 0) {
        // Still in the first sample: one sample is written anyway, and the extra half sample makes
        // the next span start at sample 1.
        s.dac_pos = p + 0x80000;
        dac_write(start, 1, s.dac_val2, s.dac_val);
    } else if (end - start <= 0) {
        // Less than a sample has passed, so the held levels stay and the next full span picks up
        // the newest dacout.
        return;
    } else {
        dac_write(start, end - start, s.dac_val2, s.dac_val);
    }
    // The next span opens halfway to the new level, which softens the step: from 0 to 1000 it
    // starts with 500.
    s.dac_val2 = (int16_t)((s.dac_val + ym2612.dacout) >> 1);
    s.dac_val = (int16_t)ym2612.dacout;
}

static void fm_level(int32_t *w, int words)
{
    const int32_t l = vtrl_fm_pct;
    if (l == 100) return;
    // The product needs 64 bits; a loud 32-bit word times the percentage would overflow.
    for (int i = 0; i < words; i++) w[i] = (int32_t)((int64_t)w[i] * l / 100);
}

void LsndDoFM(uint32_t z80_cycles)
{
    if (!LumoIn.sound_out) return;
    int start;
    const int count = advance(Lumo.snd.fm_pos, z80_cycles, &start);
    if (count <= 0 || !(LumoIn.option_word & OPT_FM)) return;
    const int st = stereo_out();
    LsndFMUpdate(LsndBuffer + (start << st), count, st, 1);
    // Scales just the words rendered now; earlier ones already have their level.
    fm_level(LsndBuffer + (start << st), count << st);
}

void LsndDoPCM(uint32_t z80_cycles)
{
    if (!LumoIn.sound_out) return;
    int start;
    const int count = advance(Lumo.snd.pcm_pos, z80_cycles, &start);
    if (count > 0) LumoSystems.pico.pcm_update(LumoIn.sound_out + (start << stereo_out()), count, stereo_out());
}

// The FM unit's count words (mono) added to the output from sample start.
static void fm_unit_add(int start, int count)
{
    // The unit's words start at LsndBuffer[0] whatever the start sample is; the offset applies to
    // the output alone.
    int16_t *out = LumoIn.sound_out;
    if (stereo_out()) {
        for (int i = 0; i < count; i++) {
            out[2 * (start + i)] = add_sat16(out[2 * (start + i)], (int16_t)LsndBuffer[i]);
            out[2 * (start + i) + 1] = add_sat16(out[2 * (start + i) + 1], (int16_t)LsndBuffer[i]);
        }
    } else {
        for (int i = 0; i < count; i++) out[start + i] = add_sat16(out[start + i], (int16_t)LsndBuffer[i]);
    }
}

void LsndDoSMSFM(uint32_t z80_cycles)
{
    if (!LumoIn.sound_out) return;
    int start;
    const int count = advance(Lumo.snd.fmu_pos, z80_cycles, &start);
    if (count <= 0 || !(LumoIn.option_word & OPT_SMS_FM) || !Lumo.snd.fm_unit_on) return;
    // LsndBuffer serves as scratch here: the result goes straight to the output, not through the
    // fold.
    std::memset(LsndBuffer, 0, sizeof(int32_t) * (size_t)count);
    YM2413UpdateFIR(LsndBuffer, count, 0, 1);
    fm_unit_add(start, count);
}

// The frame ---------------------------------------------------------------------------------
int LsndRender(int to)
{
    if (to > LSND_OUT_SAMPLES) to = LSND_OUT_SAMPLES;
    LumoSoundPos &s = Lumo.snd;
    int16_t *out = LumoIn.sound_out;
    const int st = stereo_out();
    const uint32_t opt = LumoIn.option_word;
    if (!out && (LumoIn.hardware & HW_PICO)) {
        // Without an output buffer the speech chip still has to advance, so that its state keeps
        // time.
        LumoSystems.pico.pcm_update(nullptr, to - index_of(s.pcm_pos), st);
        return to;
    }
    if (out) {
        int p = index_of(s.psg_pos);
        if (to > p) {
            // Adds whole samples and keeps the fraction, so the position now rounds to the sample
            // to.
            s.psg_pos += (uint32_t)(to - p) << 20;
            if (opt & OPT_PSG) SN76496Update(out + (p << st), to - p, st);
        }
        if (LumoIn.hardware & HW_PICO) {
            int i = index_of(s.pcm_pos);
            LumoSystems.pico.pcm_update(out + (i << st), to - i, st);
            // The Pico's sound is complete here: it uses neither FM nor the fold.
            return to;
        }
        int d = index_of(s.dac_pos);
        if (to > d) {
            s.dac_pos += (uint32_t)(to - d) << 20;
            dac_write(d, to - d, s.dac_val2, s.dac_val);
            // The halfway level has been played, so the next frame opens at the settled one.
            s.dac_val2 = s.dac_val;
        }
        int f = index_of(s.fm_pos);
        if (to > f) {
            s.fm_pos += (uint32_t)(to - f) << 20;
            if (opt & OPT_FM) {
                LsndFMUpdate(LsndBuffer + (f << st), to - f, st, 1);
                fm_level(LsndBuffer + (f << st), (to - f) << st);
            }
        }
    }
    // The Mega-CD and 32X mix over the whole frame, so they come after the last FM samples and
    // before the fold.
    if (LumoIn.hardware & HW_MCD) LumoSystems.mcd.sound(LsndBuffer, to, st);
    if (LumoIn.hardware & HW_32X) LumoSystems.p32x.sound(LsndBuffer, to, st);
    if (out) LsndMix_32_to_16(out, LsndBuffer, to);
    return to;
}

void LsndGetSamples(void)
{
    const int n = LsndRender(Lumo.snd.len_use);
    // Size in bytes: 4 for a stereo sample, 2 for mono.
    if (LumoIn.write_sound && LumoIn.sound_out) LumoIn.write_sound(n * (stereo_out() ? 4 : 2));
    // Comes after write_sound and reads LumoIn.sound_out afresh, so it clears the buffer set at
    // that moment.
    LsndClear();
}

void LsndGetSamplesMS(void)
{
    LumoSoundPos &s = Lumo.snd;
    int n = s.len_use;
    if (n > LSND_OUT_SAMPLES) n = LSND_OUT_SAMPLES;
    int16_t *out = LumoIn.sound_out;
    if (!out) {
        // Positions must return to 0 even when there is nothing to render into.
        LsndClear();
        return;
    }
    const int st = stereo_out();
    int p = index_of(s.psg_pos);
    if (n > p) {
        s.psg_pos += (uint32_t)(n - p) << 20;
        if (LumoIn.option_word & OPT_PSG) SN76496Update(out + (p << st), n - p, st);
    }
    int u = index_of(s.fmu_pos);
    if (n > u) {
        s.fmu_pos += (uint32_t)(n - u) << 20;
        if (s.fm_unit_on) {
            // Mono, from the start of LsndBuffer; the last 0 says that the buffer holds old words
            // and must be cleared first.
            LsndFMUpdate(LsndBuffer, n - u, 0, 0);
            fm_unit_add(u, n - u);
        }
    }
    // There is no fold here: both sources have been added straight to the 16-bit output.
    if (LumoIn.write_sound) LumoIn.write_sound(n * (st ? 4 : 2));
    LsndClear();
}
