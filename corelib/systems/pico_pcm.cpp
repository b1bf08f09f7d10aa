// The Pico's ADPCM speech chip: a command stream of silences and nibble blocks from its
// 64-byte FIFO, a 16-level adaptive decoder, gain, a second-order low-pass filter and the
// interrupt that asks for more data.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fm68k.h"
#include "lumo.h"
#include "pico.h"

PicoPcmState xpcm;
PicoPcmRates pico_pcm_rates;
static int pico_fifo_pos;  // bytes stored in the FIFO; PICO_FIFO_SIZE + 1 after an overflow

enum : int32_t {
    PICO_FIFO_SIZE = (int32_t)sizeof LumoPicohw.xpcm_buffer,
    PICO_FIFO_COUNT_MAX = 0x40000000,  // the byte count stops here; it reads as full long before
    PCM_SILENCE_TICKS = 256,           // chip ticks of a silence unit
    PCM_CLOCK_HELD = 1 << 30,          // a loaded output clock is held to +/- this
};

static const uint8_t step_deltas[16][8] = {
    {0, 0, 1, 2, 3, 5, 7, 10},          {0, 1, 2, 3, 4, 6, 8, 13},        {0, 1, 2, 4, 5, 7, 10, 15},
    {0, 1, 3, 4, 6, 9, 13, 19},         {0, 2, 3, 5, 8, 11, 15, 23},      {0, 2, 4, 7, 10, 14, 19, 29},
    {0, 3, 5, 8, 12, 16, 22, 33},       {1, 4, 7, 10, 15, 20, 29, 43},    {1, 4, 8, 13, 18, 25, 35, 53},
    {1, 6, 10, 16, 22, 31, 43, 64},     {2, 7, 12, 19, 27, 37, 51, 76},   {2, 9, 16, 24, 34, 46, 64, 96},
    {3, 11, 19, 29, 41, 57, 79, 117},   {4, 13, 24, 36, 50, 69, 96, 143}, {4, 16, 29, 44, 62, 85, 118, 175},
    {6, 20, 36, 54, 76, 104, 144, 214},
};
static const int8_t state_deltas[8] = {-1, -1, 0, 0, 1, 2, 2, 3};

static inline const int32_t *selected_filter(void)
{
    const int32_t *c = pico_pcm_rates.coef[xpcm.filter & 3];
    return c[0] ? c : nullptr;
}

static void clear_filter_history(void)
{
    std::memset(xpcm.x, 0, sizeof xpcm.x);
    std::memset(xpcm.y, 0, sizeof xpcm.y);
}

// The accumulator is not limited by the chip's rules; it only stops at the ends of its 32
// bits instead of wrapping round.
static int32_t accumulate(int32_t value, int32_t delta)
{
    int64_t sum = (int64_t)value + delta;
    return sum < INT32_MIN ? INT32_MIN : sum > INT32_MAX ? INT32_MAX : (int32_t)sum;
}

static void output(int16_t *&buf, int stereo)
{
    int64_t product = (int64_t)xpcm.gain * xpcm.value;
    int32_t v = product < -16384 ? -16384 : product > 16383 ? 16383 : (int32_t)product;
    if (!buf) return;
    if (const int32_t *c = selected_filter()) {
        int32_t x = v * c[2];
        int64_t acc =
            (int64_t)xpcm.x[1] + 2 * (int64_t)xpcm.x[2] + x + (int64_t)c[1] * xpcm.y[1] + (int64_t)c[0] * xpcm.y[2];
        int32_t y = (int32_t)(acc >> 16);
        xpcm.x[0] = xpcm.x[1], xpcm.x[1] = xpcm.x[2], xpcm.x[2] = x;
        xpcm.y[0] = xpcm.y[1], xpcm.y[1] = xpcm.y[2], xpcm.y[2] = y;
        v = y;
    }
    // Added with wrap-around, as the chip's output sums into the mix.
    buf[0] = (int16_t)(uint16_t)((uint16_t)buf[0] + (uint16_t)v);
    if (stereo) buf[1] = (int16_t)(uint16_t)((uint16_t)buf[1] + (uint16_t)v);
    buf += stereo ? 2 : 1;
}

static void produce_due(int16_t *&buf, int &n, int stereo)
{
    while (xpcm.clock > 0 && n > 0) {
        xpcm.clock -= 0x10000;
        output(buf, stereo);
        n--;
    }
}

void LumoPicoPCMUpdate(int16_t *buf, int n, int stereo)
{
    produce_due(buf, n, stereo);
    const uint8_t *fifo = LumoPicohw.xpcm_buffer;
    // The write position stands one past the end after an overflow.
    int end = pico_fifo_pos < PICO_FIFO_SIZE ? pico_fifo_pos : PICO_FIFO_SIZE, i = 0;
    const int32_t step = pico_pcm_rates.step;
    while (i < end && n > 0) {
        if (xpcm.silence) {
            xpcm.silence--;
            xpcm.value = 0;
            xpcm.clock += step * PCM_SILENCE_TICKS;
        } else if (xpcm.nibbles) {
            xpcm.nibbles--;
            if (xpcm.phase) xpcm.cur_byte = fifo[i++];
            else xpcm.cur_byte = (uint8_t)(xpcm.cur_byte << 4);
            xpcm.phase ^= 1;
            int nib = xpcm.cur_byte >> 4, q = xpcm.step_index & 15;
            int delta = step_deltas[q][nib & 7];
            xpcm.value = accumulate(xpcm.value, (nib & 8) ? -delta : delta);
            int idx = q + state_deltas[nib & 7];
            xpcm.step_index = (int16_t)(idx < 0 ? 0 : idx > 15 ? 15 : idx);
            xpcm.clock += xpcm.period * step;
        } else {
            switch (xpcm.status) {
            case PCM_IDLE:
                if (xpcm.start) {
                    if (fifo[i] == 0) i++;
                    else xpcm.status = PCM_COMMAND;
                    break;
                }
                [[fallthrough]];
            case PCM_STOPPED:
            default:
                xpcm.value = 0;
                xpcm.clock += n * 0x10000;
                break;
            case PCM_COUNT:
                xpcm.nibbles = (int16_t)(fifo[i++] + 1);
                xpcm.status = PCM_COMMAND;
                break;
            case PCM_COMMAND: {
                uint8_t b = fifo[i++];
                xpcm.phase = 1;
                xpcm.silence = 0;
                xpcm.period = 0;
                xpcm.nibbles = 0;
                if (b == 0) {
                    xpcm.status = PCM_IDLE;
                    if (end - i == 1) i++;
                } else if (b < 0x40) {
                    xpcm.silence = (uint16_t)(b + 1);
                } else if (b < 0x80) {
                    xpcm.nibbles = 256;
                    xpcm.period = (int16_t)((b & 0x3F) + 1);
                } else if (b < 0xC0) {
                    xpcm.period = (int16_t)((b & 0x3F) + 1);
                    xpcm.status = PCM_COUNT;
                }
                break;
            }
            }
        }
        produce_due(buf, n, stereo);
    }

    if (i > 0) {
        if (i >= end) {
            pico_fifo_pos = 0;
        } else {
            std::memmove(LumoPicohw.xpcm_buffer, fifo + i, (size_t)(end - i));
            pico_fifo_pos = end - i;
        }
        LumoPicohw.fifo_bytes = pico_fifo_pos;
        if (LumoPicohw.fifo_bytes <= 15 && xpcm.irq_level && LumoCpuFM68k.pending_irq < (uint8_t)xpcm.irq_level)
            LumoCpuFM68k.pending_irq = (uint8_t)xpcm.irq_level;
    }
    while (n-- > 0) output(buf, stereo);
}

void LumoPicoPCMRerate(void)
{
    int32_t rate = LumoIn.sound_rate > 0 ? LumoIn.sound_rate : 0;
    int32_t step = (int32_t)((int64_t)rate * 65536 / 320000);
    if (step != pico_pcm_rates.step) clear_filter_history();
    pico_pcm_rates.step = step;
    // Butterworth low-passes at 1500, 2250 and 3750 Hz, each while the rate carries it.
    static const double K[4] = {0, 9424.77796076938, 14137.16694115407, 23561.94490192345};
    static const int32_t least[4] = {0, 6002, 9002, 15002};
    std::memset(pico_pcm_rates.coef, 0, sizeof pico_pcm_rates.coef);
    for (int f = 1; f < 4; f++) {
        if (rate < least[f]) continue;
        double C = 1.0 / std::tan(K[f] / rate);
        double a = 1.0 / (1.0 + std::sqrt(2.0) * C + C * C);
        pico_pcm_rates.coef[f][2] = (int32_t)(a * 65536);
        pico_pcm_rates.coef[f][0] = (int32_t)(2 * (C * C - 1) * a * 65536);
        pico_pcm_rates.coef[f][1] = (int32_t)(-(1 - std::sqrt(2.0) * C + C * C) * a * 65536);
    }
}

void pico_fifo_pos_from_count(void)
{
    int32_t n = LumoPicohw.fifo_bytes;
    // A count from a state is held to what writes can make of it.
    LumoPicohw.fifo_bytes = n < 0 ? 0 : n > PICO_FIFO_COUNT_MAX ? PICO_FIFO_COUNT_MAX : n;
    pico_fifo_pos = n < 0 ? 0 : n > PICO_FIFO_SIZE ? PICO_FIFO_SIZE : n;
}

// The output due by the 68000's present, rendered into the frame's sound from the chip's
// rendered position, which the frame's end carries on from.
static void render_due(void)
{
    if (!LumoIn.sound_out) return;
    uint64_t due = (uint64_t)lumo_z80_time_of(lumo_m68k_now()) * Lumo.snd.z80_to_sample;
    uint32_t from = (Lumo.snd.pcm_pos + 0x80000) >> 20;
    uint64_t to = (due + 0x80000) >> 20;
    if (to > Lumo.snd.len) to = Lumo.snd.len;  // never past the frame's buffer
    if (to > from) {
        int stereo = (LumoIn.option_word & OPT_STEREO) ? 1 : 0;
        LumoPicoPCMUpdate(LumoIn.sound_out + (from << stereo), (int)(to - from), stereo);
        Lumo.snd.pcm_pos = (uint32_t)due;
    }
}

void LumoPicoPCMControl(uint32_t v)
{
    xpcm.gain = (int16_t)((8 - (v & 7)) * 4);
    int8_t filter = (int8_t)((v >> 6) & 3);
    if (filter != xpcm.filter) clear_filter_history();
    xpcm.filter = filter;
    xpcm.irq_level = (v & 0x4000) ? 3 : 0;
    if (v & 0x8000) {
        render_due();
        xpcm.clock = xpcm.value = 0;
        xpcm.step_index = 0;
        xpcm.silence = 0;
        xpcm.nibbles = 0;
        LumoPicohw.fifo_bytes = 0;
        pico_fifo_pos = 0;
        xpcm.status = PCM_IDLE;
    }
}

void LumoLinePico(void)
{
    bool busy = xpcm.status >= PCM_COMMAND || LumoPicohw.fifo_bytes > 0;
    if (busy && (Lumo.m.scanline & 7) == 7) render_due();
}

// The FIFO's data port: two bytes a word while there is room; the first word past the end
// is logged once. The decoder consumes single bytes, so one byte may be all the room left:
// the word's high byte takes it and the low byte is the overflow.
void pico_fifo_write(uint32_t d)
{
    if (LumoPicohw.fifo_bytes < PICO_FIFO_COUNT_MAX) LumoPicohw.fifo_bytes += 2;
    if (pico_fifo_pos <= PICO_FIFO_SIZE - 2) {
        LumoPicohw.xpcm_buffer[pico_fifo_pos] = (uint8_t)(d >> 8);
        LumoPicohw.xpcm_buffer[pico_fifo_pos + 1] = (uint8_t)d;
        pico_fifo_pos += 2;
        return;
    }
    if (pico_fifo_pos == PICO_FIFO_SIZE - 1) LumoPicohw.xpcm_buffer[pico_fifo_pos++] = (uint8_t)(d >> 8);
    if (pico_fifo_pos == PICO_FIFO_SIZE) {
        log_access("xpcm_buffer overflow!\n");
        pico_fifo_pos = PICO_FIFO_SIZE + 1;
    }
}

void LumoPicoPCMReset(void)
{
    if (xpcm.status == PCM_STOPPED) xpcm.status = PCM_IDLE;
    xpcm.start = 1;
    xpcm.irq_level = 0;
    LumoPicohw.fifo_bytes = 0;
    pico_fifo_pos = 0;
    if (selected_filter()) {
        clear_filter_history();
        xpcm.filter = 0;
    }
    xpcm.gain = 32;
}

bool pico_pcm_idle(void) { return xpcm.status <= PCM_IDLE && LumoPicohw.fifo_bytes == 0; }

uint32_t LumoPicoPCMSave(uint8_t *out)
{
    std::memcpy(out, &xpcm, sizeof xpcm);
    return sizeof xpcm;
}

static inline int16_t held(int v, int lo, int hi) { return (int16_t)(v < lo ? lo : v > hi ? hi : v); }

int LumoPicoPCMLoad(const uint8_t *data, uint32_t len)
{
    if (len < sizeof xpcm) return 0;
    std::memcpy(&xpcm, data, sizeof xpcm);
    // The fields index tables: held to their ranges.
    xpcm.step_index = held(xpcm.step_index, 0, 15);
    xpcm.filter = (int8_t)held(xpcm.filter, 0, 3);
    xpcm.status = (int8_t)held(xpcm.status, 0, 3);
    xpcm.gain = held(xpcm.gain, 4, 32);
    // What the commands can set, and an output clock far beyond any frame's samples, so
    // that its sums stay inside 32 bits.
    xpcm.period = held(xpcm.period, 0, 64);
    xpcm.nibbles = held(xpcm.nibbles, 0, 256);
    xpcm.silence = (uint16_t)held(xpcm.silence, 0, 64);
    xpcm.clock = xpcm.clock < -PCM_CLOCK_HELD  ? -PCM_CLOCK_HELD
                 : xpcm.clock > PCM_CLOCK_HELD ? PCM_CLOCK_HELD
                                               : xpcm.clock;
    return 1;
}

int pico_pcm_irq_level(void) { return xpcm.irq_level; }

int pico_pcm_queue_count(void) { return LumoPicohw.fifo_bytes; }

int LumoPicoIrqAck(int level)
{
    if (LumoPicohw.fifo_bytes < 16 && xpcm.irq_level != level) return xpcm.irq_level;
    return 0;
}
