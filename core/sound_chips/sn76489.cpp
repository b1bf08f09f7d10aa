// SN76489 PSG. The chip clock is the master clock / 15 and the tone counters tick every
// 16 chip clocks, so every period is a multiple of 240 master clocks. The chip runs
// lazily to the time of each access; each output change is a step at its exact time.
#include "sn76489.h"

#include <cstring>

#include "base/state_io.h"

// Turns PSG register writes into timed level changes, passed to sn76489_step_out as left and right
// differences instead of samples. Writes, gain changes and the end of a frame first call run,
// which plays the counters up to that time with the old settings. A level changed by a write waits
// in chan_delta until the next run sends it. sn76489_init must come before sn76489_reset, which
// uses the noise width and zero period it sets.
Sn76489State sn76489_state;
Sn76489StepFn sn76489_step_out;

namespace {

Sn76489State &ps = sn76489_state;

// Amplitude by attenuation value: each step is about 2 dB lower, and 15 is silent.
const int32_t kVolume[16] = {2800, 2224, 1766, 1403, 1114, 885, 703, 558, 443, 352, 280, 222, 176, 140, 111, 0};
// Parity of the tapped bits. The tap masks are 6 and 9, so the index never passes 9.
const int32_t kParity[10] = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0};
const int32_t kTick = 240;
const int32_t kDiscreteZero = 1024 * kTick;
// Noise control register: bit 2 white noise (else periodic); rate 3 follows tone 2.
const int32_t kNoiseWhite = 4;
const int32_t kNoiseRate = 3;
const int32_t kNoiseRateTone2 = 3;

inline void step(int32_t time, int32_t left, int32_t right)
{
    if (sn76489_step_out && (left || right)) sn76489_step_out((uint32_t)time, left, right);
}

// Noise is high while bit 0 of its shift register is set; a tone is high at polarity 1.
inline bool channel_high(int c) { return c == 3 ? (ps.noise_shift & 1) != 0 : ps.polarity[c] == 1; }

void flush_delta(int c)
{
    if (ps.chan_delta[c][0] || ps.chan_delta[c][1]) {
        step(ps.clocks, ps.chan_delta[c][0], ps.chan_delta[c][1]);
        ps.chan_delta[c][0] = ps.chan_delta[c][1] = 0;
    }
}

// Channels run one after another, so the times given to sn76489_step_out can go back when the next
// channel starts.
void run(uint32_t t)
{
    if ((uint32_t)ps.clocks >= t) return;
    int32_t end = (int32_t)t;
    for (int i = 0; i < 3; i++) {
        flush_delta(i);
        // A silent tone channel only flips its polarity: all its toggles at once.
        if (!ps.chan_out[i][0] && !ps.chan_out[i][1] && ps.freq_inc[i] > 0 && ps.freq_counter[i] < end) {
            // Rounded up: with the counter at 240, a period of 480 and end 1000, the toggles at
            // 240 and 720 make two, and the counter moves to 1200. An even number leaves the
            // polarity as it was.
            int64_t toggles = ((int64_t)end - ps.freq_counter[i] + ps.freq_inc[i] - 1) / ps.freq_inc[i];
            if (toggles & 1) ps.polarity[i] = -ps.polarity[i];
            ps.freq_counter[i] = (int32_t)(ps.freq_counter[i] + toggles * ps.freq_inc[i]);
        }
        while (ps.freq_counter[i] < end) {
            ps.polarity[i] = -ps.polarity[i];
            step(ps.freq_counter[i], ps.chan_out[i][0] * ps.polarity[i], ps.chan_out[i][1] * ps.polarity[i]);
            ps.freq_counter[i] += ps.freq_inc[i];
        }
    }
    flush_delta(3);
    while (ps.freq_counter[3] < end) {
        int32_t old = ps.polarity[3];
        ps.polarity[3] = -old;
        // The shift register moves on every second toggle only.
        if (old == -1) {
            // Periodic noise feeds bit 0 back in, so the same pattern goes round.
            int32_t fb = (ps.regs[6] & kNoiseWhite) ? kParity[ps.noise_shift & ps.noise_taps] : (ps.noise_shift & 1);
            int32_t old_bit = ps.noise_shift & 1;
            ps.noise_shift = (int32_t)(((uint32_t)ps.noise_shift >> 1) | ((uint32_t)fb << ps.noise_width));
            // -1, 0 or 1: a step goes out only when the output bit changes.
            int32_t diff = (ps.noise_shift & 1) - old_bit;
            step(ps.freq_counter[3], diff * ps.chan_out[3][0], diff * ps.chan_out[3][1]);
        }
        ps.freq_counter[3] += ps.freq_inc[3];
    }
    // Time moves in whole ticks, rounded up: from 0, a run to 1000 leaves clocks at 1200, where a
    // pending level change will come out.
    ps.clocks += (int32_t)(((t - (uint32_t)ps.clocks + kTick - 1) / kTick) * kTick);
}

// Sets a channel's output from its amplitude register and gains, keeping the step pending.
void set_output(int c)
{
    for (int side = 0; side < 2; side++) {
        int32_t v = (int32_t)((int64_t)ps.regs[2 * c + 1] * ps.chan_amp[c][side] / 100);
        // Only a high channel is heard now; a low one uses the new level at its next rise. Adding
        // keeps several writes before one run correct.
        if (channel_high(c)) ps.chan_delta[c][side] += v - ps.chan_out[c][side];
        ps.chan_out[c][side] = v;
    }
}

int32_t output_sum(int side)
{
    int32_t sum = 0;
    for (int c = 0; c < 4; c++)
        if (channel_high(c)) sum += ps.chan_out[c][side];
    return sum;
}

inline int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void sn76489_init(int kind)
{
    for (int c = 0; c < 4; c++) ps.chan_amp[c][0] = ps.chan_amp[c][1] = 100;
    if (kind == 0) {
        // A zero period counts as 1024 on this kind and as 1 on the other.
        ps.zero_freq_inc = kDiscreteZero;
        ps.noise_width = 14;
        ps.noise_taps = 0x06;
    } else {
        ps.zero_freq_inc = kTick;
        ps.noise_width = 15;
        ps.noise_taps = 0x09;
    }
}

void sn76489_reset(void)
{
    // Amplitude registers hold kVolume values, not attenuations, so zero means silence here.
    memset(ps.regs, 0, sizeof ps.regs);
    memset(ps.freq_counter, 0, sizeof ps.freq_counter);
    memset(ps.chan_delta, 0, sizeof ps.chan_delta);
    memset(ps.chan_out, 0, sizeof ps.chan_out);
    for (int i = 0; i < 3; i++) ps.freq_inc[i] = ps.zero_freq_inc;
    ps.freq_inc[3] = 16 * kTick;
    for (int i = 0; i < 4; i++) ps.polarity[i] = -1;
    ps.latch = 3;
    // Only the top bit is set, so noise starts low.
    ps.noise_shift = 1 << ps.noise_width;
    ps.clocks = 0;
}

void sn76489_write(uint32_t time, uint8_t data)
{
    run(time);
    // A byte without bit 7 goes to the register latched last.
    if (data & 0x80) ps.latch = (data >> 4) & 7;
    int r = ps.latch;
    switch (r) {
    case 0:
    case 2:
    case 4: {
        int32_t old = ps.regs[r];
        // A latch byte gives the low four bits of the period, a data byte the upper six: 0x8E then
        // 0x0F makes 0xFE, or 254 ticks.
        int32_t v = (data & 0x80) ? ((data & 0x0F) | (old & 0x3F0)) : (((data << 4) & 0x3F0) | (old & 0x0F));
        ps.regs[r] = v;
        int c = r / 2;
        // The running counter is kept, so the new period starts after the next toggle.
        ps.freq_inc[c] = v ? v * kTick : ps.zero_freq_inc;
        if (c == 2 && (ps.regs[6] & kNoiseRate) == kNoiseRateTone2) ps.freq_inc[3] = ps.freq_inc[2];
        break;
    }
    case 1:
    case 3:
    case 5:
    case 7:
        ps.regs[r] = kVolume[data & 0x0F];
        set_output(r / 2);
        break;
    case 6:
        if ((data & kNoiseRate) == kNoiseRateTone2) {
            ps.freq_inc[3] = ps.freq_inc[2];
            // Taking tone 2's counter as well makes the noise toggle together with it.
            ps.freq_counter[3] = ps.freq_counter[2];
        } else {
            ps.freq_inc[3] = (16 << (data & 3)) * kTick;
        }
        // The new register value has bit 0 clear, so a high noise output must have its level taken
        // back.
        if (ps.noise_shift & 1) {
            ps.chan_delta[3][0] -= ps.chan_out[3][0];
            ps.chan_delta[3][1] -= ps.chan_out[3][1];
        }
        ps.noise_shift = 1 << ps.noise_width;
        ps.regs[6] = data;
        break;
    }
}

void sn76489_configure(uint32_t time, int preamp, uint8_t mask)
{
    run(time);
    for (int c = 0; c < 4; c++) {
        // The high four bits of mask enable the channels on the left, the low four on the right;
        // preamp is a percentage.
        ps.chan_amp[c][0] = (mask & (0x10 << c)) ? preamp : 0;
        ps.chan_amp[c][1] = (mask & (0x01 << c)) ? preamp : 0;
        set_output(c);
    }
}

void sn76489_end_frame(uint32_t time)
{
    run(time);
    // Times restart at 0 for the next frame. Clocks and counters move by the same amount, so the
    // part of a tick past the end is kept.
    ps.clocks -= (int32_t)time;
    for (int c = 0; c < 4; c++) ps.freq_counter[c] -= (int32_t)time;
}

namespace {

// The block is a run of 32-bit fields.
void sn76489_state_fields(StateIO &io)
{
    state_le32(io, ps.clocks);
    state_le32(io, ps.latch);
    state_le32(io, ps.noise_shift);
    for (int i = 0; i < 8; i++) state_le32(io, ps.regs[i]);
    for (int i = 0; i < 4; i++) state_le32(io, ps.freq_inc[i]);
    for (int i = 0; i < 4; i++) state_le32(io, ps.freq_counter[i]);
    for (int i = 0; i < 4; i++) state_le32(io, ps.polarity[i]);
    for (int c = 0; c < 4; c++) {
        state_le32(io, ps.chan_out[c][0]);
        state_le32(io, ps.chan_out[c][1]);
    }
}

}  // namespace

uint32_t sn76489_state_size(void) { return SN76489_STATE_SIZE; }

uint32_t sn76489_save_state(uint8_t *out)
{
    StateIO io = state_writer(out);
    sn76489_state_fields(io);
    return io.pos;
}

uint32_t sn76489_load_state(const uint8_t *in, uint32_t length)
{
    if (!in || length < SN76489_STATE_SIZE) return 0;
    // Must be read before the walk overwrites the levels.
    int32_t old_left = output_sum(0);
    int32_t old_right = output_sum(1);
    StateIO io = state_reader(in);
    sn76489_state_fields(io);
    // A damaged state is brought back into the ranges the chip can reach, so no run
    // loops without end and no product overflows.
    const int32_t kMaxPeriod = kDiscreteZero;
    const int32_t kMaxLevel = 2800 * 4;
    ps.clocks = clamp(ps.clocks, 0, 1 << 24);
    ps.latch &= 7;
    ps.noise_shift &= 0xFFFF;
    for (int i = 0; i < 8; i++) {
        int32_t v = ps.regs[i];
        ps.regs[i] = (i == 6) ? (v & 0xFF) : (i & 1) ? clamp(v, 0, 2800) : (v & 0x3FF);
    }
    for (int i = 0; i < 4; i++) ps.freq_inc[i] = clamp(ps.freq_inc[i], kTick, kMaxPeriod);
    // Depends on clocks and freq_inc, so both are brought into range first.
    for (int i = 0; i < 4; i++)
        ps.freq_counter[i] = clamp(ps.freq_counter[i], ps.clocks - kTick, ps.clocks + ps.freq_inc[i]);
    // Polarity is used as a factor and is toggled by negation, so it must be exactly 1 or -1.
    for (int i = 0; i < 4; i++) ps.polarity[i] = ps.polarity[i] > 0 ? 1 : -1;
    for (int c = 0; c < 4; c++) {
        ps.chan_out[c][0] = clamp(ps.chan_out[c][0], -kMaxLevel, kMaxLevel);
        ps.chan_out[c][1] = clamp(ps.chan_out[c][1], -kMaxLevel, kMaxLevel);
    }
    // Moves the listener from the old level to the loaded one. A change still waiting in
    // chan_delta is already counted in the old sum and goes out with the next run.
    step(ps.clocks, output_sum(0) - old_left, output_sum(1) - old_right);
    return io.pos;
}
