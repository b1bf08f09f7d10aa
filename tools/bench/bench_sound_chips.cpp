// Sound chips: the PSG and the table-driven YM2612 rendering one emulated second with
// notes playing, their steps placed into a band-limited buffer frame by frame.
#include <cstdint>
#include <vector>

#include "bandbuf.h"
#include "bench.h"
#include "sn76489.h"
#include "ym2612.h"

namespace {

// Both chips play into one band-limited buffer, with times in master clocks from the start of the
// frame. The PSG hands over its level steps through a callback, while the FM chip renders whole
// samples that the frame loop turns into steps. Each frame ends the PSG's frame, advances the
// buffer by the same length and reads the samples out, so the buffer must exist before the notes
// start.
BandLimitedBuffer *bench_buffer;

void bench_psg_step(uint32_t time, int32_t left, int32_t right) { bandbuf_add_delta(bench_buffer, time, left, right); }

void fm_reg(int reg, int value)
{
    // Bit 8 of reg picks the port pair and the cast drops it: 0x1B4 sends 0xB4 to address 2 and
    // the value to 3.
    ym2612_write(reg & 0x100 ? 2 : 0, (uint8_t)reg);
    ym2612_write(reg & 0x100 ? 3 : 1, (uint8_t)value);
}

void start_notes(void)
{
    ym2612_init();
    ym2612_set_type(0);
    ym2612_reset();
    fm_reg(0x22, 0x0A);
    for (int c = 0; c < 6; c++) {
        int port = c >= 3 ? 0x100 : 0;
        int ch = c % 3;
        fm_reg(port | (0xB0 + ch), (c % 8) | 0x28);
        fm_reg(port | (0xB4 + ch), 0xC0 | 0x11);
        for (int op = 0; op < 4; op++) {
            int off = ch + op * 4;
            fm_reg(port | (0x30 + off), 0x01 + op);
            fm_reg(port | (0x40 + off), op == 3 ? 0x08 : 0x20);
            fm_reg(port | (0x50 + off), 0x1C);
            fm_reg(port | (0x60 + off), 0x85);
            fm_reg(port | (0x70 + off), 0x02);
            fm_reg(port | (0x80 + off), 0x47);
        }
        // The YM2612 holds this high part of the pitch until the low byte is written, so 0xA4 goes
        // before 0xA0.
        fm_reg(port | (0xA4 + ch), 0x20 | (c & 3));
        fm_reg(port | (0xA0 + ch), 0x40 + 17 * c);
        fm_reg(0x28, 0xF0 | (c >= 3 ? 4 + ch : ch));
    }
    sn76489_step_out = bench_psg_step;
    sn76489_init(1);
    sn76489_reset();
    sn76489_configure(0, 100, 0xFF);
    const int tones[3] = {254, 190, 127};
    for (int c = 0; c < 3; c++) {
        // A tone period goes out as its low four bits, then the rest: 254 on channel 0 gives 0x8E,
        // then 0x0F.
        sn76489_write(0, (uint8_t)(0x80 | c << 5 | (tones[c] & 15)));
        sn76489_write(0, (uint8_t)(tones[c] >> 4));
        sn76489_write(0, (uint8_t)(0x90 | c << 5 | 2));
    }
    sn76489_write(0, 0xE4);
    sn76489_write(0, 0xF4);
}

}  // namespace

double bench_sound_chips(void)
{
    const uint32_t frame = 896040;  // NTSC frame in master clocks
    const int frames = 60;          // one emulated second
    bench_buffer = bandbuf_create(4800);
    if (!bench_buffer) return 0.0;
    bandbuf_set_rates(bench_buffer, 53693175.0, 48000.0);
    bandbuf_clear(bench_buffer);
    start_notes();
    std::vector<int32_t> fm(2 * 1024);
    std::vector<int16_t> pcm(2 * 4800);
    int32_t last_l = 0, last_r = 0;
    int64_t carry = 0;  // time of the next FM sample within the frame
    double t0 = bench_now();
    for (int f = 0; f < frames; f++) {
        // A register write every few lines, as a sound driver would.
        for (int w = 0; w < 16; w++) {
            uint32_t t = (uint32_t)(w * frame / 16);
            sn76489_write(t, (uint8_t)(0x80 | ((w & 3) == 3 ? 0x60 : (w & 3) << 5) | (f + w) % 16));
        }
        // Rounds up to cover the frame: from carry 0, 896040 clocks need 889 samples of 1008,
        // which end at 896112 and leave a carry of 72.
        int n = (int)((frame - carry + 1007) / 1008);
        ym2612_update(fm.data(), n);
        int64_t t = carry;
        for (int i = 0; i < n; i++, t += 1008) {
            // The buffer takes changes in level, so the last sample is kept across frames to avoid
            // a false jump at each boundary.
            bandbuf_add_delta(bench_buffer, (uint32_t)t, fm[2 * i] - last_l, fm[2 * i + 1] - last_r);
            last_l = fm[2 * i];
            last_r = fm[2 * i + 1];
        }
        carry = t - frame;
        sn76489_end_frame(frame);
        bandbuf_advance(bench_buffer, frame);
        bandbuf_read_stereo(bench_buffer, pcm.data(), bandbuf_samples_avail(bench_buffer));
    }
    double elapsed = bench_now() - t0;
    // The callback uses bench_buffer, so it is unhooked before the buffer goes.
    sn76489_step_out = nullptr;
    bandbuf_destroy(bench_buffer);
    bench_buffer = nullptr;
    return elapsed > 0 ? 1.0 / elapsed : 0.0;
}
