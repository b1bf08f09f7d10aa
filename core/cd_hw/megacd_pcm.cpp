// The PCM chip: registers, the wave-RAM window, and rendering into the PCM buffer.
#include "megacd_pcm.h"

#include <algorithm>
#include <cstring>

#include "bandbuf.h"
#include "base/config.h"
#include "base/host.h"
#include "base/machine_globals.h"
#include "base/state_io.h"

// Plays eight channels of wave RAM and renders only when needed. Register reads and writes first
// run the chip up to their own time, so a change is heard from the right sample on. Changes of
// output level go into a band-limited buffer as deltas. The update call renders the rest and sets
// the clock to zero, so later times count from there.
PcmState megacd_pcm;

namespace {

// May be null; the chip then still runs, but nothing is written out.
BandLimitedBuffer *pcm_buffer(void) { return core_audio_state.buffers[1]; }

// Sign and magnitude with bit 7 set for positive: 0x85 is 5, 0x05 is -5, and 0x80 and 0x00 are
// both 0.
int32_t sample_value(uint8_t v) { return (v & 0x80) ? (int32_t)(v & 0x7F) : -(int32_t)(v & 0x7F); }

void pcm_render(uint32_t n)
{
    PcmState &s = megacd_pcm;
    BandLimitedBuffer *b = pcm_buffer();
    if (!(s.enabled & PCM_ON)) {
        if (s.out[0] || s.out[1]) {
            // Brings the level to zero with one delta; later calls find it at zero and add
            // nothing.
            if (b) runahead_add_delta_linear(b, 0, -s.out[0], -s.out[1]);
            s.out[0] = s.out[1] = 0;
        }
    } else {
        const int32_t percent = core_config.pcm_volume;
        for (uint32_t i = 0; i < n; i++) {
            int32_t left = 0, right = 0;
            for (uint32_t c = 0; c < 8; c++) {
                if (!(s.status & (1u << c))) continue;
                PcmChannel &ch = s.channels[c];
                // The address has 11 fraction bits, so a step of 0x800 moves one byte per sample.
                uint8_t v = s.wave[(ch.addr >> 11) & 0xFFFF];
                if (v == PCM_LOOP_SIGN) {
                    ch.addr = (uint32_t)ch.loop << 11;
                    v = s.wave[ch.loop];
                    // A loop start that is itself a loop mark silences the channel for this sample
                    // instead of looping forever.
                    if (v == PCM_LOOP_SIGN) continue;
                } else {
                    ch.addr += ch.step;
                }
                const int32_t sv = sample_value(v) * ch.env;
                // One channel reaches at most 127 x 255 x 15 >> 5 = 15180, so several together can
                // pass 16 bits and the sum needs its clamp.
                left += (sv * (ch.pan & 0xF)) >> 5;
                right += (sv * (ch.pan >> 4)) >> 5;
            }
            // Above 100 % the setting could leave the 16-bit range.
            left = std::clamp(std::clamp(left, -32768, 32767) * percent / 100, -32768, 32767);
            // The mix is clamped before the volume applies: at 50 % a mix of 40000 gives 16383,
            // not 20000.
            right = std::clamp(std::clamp(right, -32768, 32767) * percent / 100, -32768, 32767);
            if (b && (left != s.out[0] || right != s.out[1]))
                runahead_add_delta_linear(b, i, left - s.out[0], right - s.out[1]);
            s.out[0] = (int16_t)left;
            s.out[1] = (int16_t)right;
        }
    }
    if (b) bandbuf_advance(b, n);
    // Time moves on even with the chip off, or later accesses would render the same span again.
    s.cycles += (int32_t)(n * PCM_SAMPLE_UNITS);
}

void run_to(int32_t time)
{
    const int32_t d = time - megacd_pcm.cycles;
    // Rounds up to whole samples, so the clock may pass the asked time; a following call inside
    // that sample then renders nothing.
    if (d > 0) pcm_render(((uint32_t)d + PCM_SAMPLE_UNITS - 1) / PCM_SAMPLE_UNITS);
}

}  // namespace

void megacd_pcm_init(double clock, int rate)
{
    if (BandLimitedBuffer *b = pcm_buffer()) bandbuf_set_rates(b, clock / PCM_SAMPLE_UNITS, rate);
}

void megacd_pcm_reset(void)
{
    PcmState &s = megacd_pcm;
    std::memset(&s, 0, sizeof s);
    for (PcmChannel &ch : s.channels) ch.pan = 0xFF;
    if (BandLimitedBuffer *b = pcm_buffer()) bandbuf_clear(b);
}

void megacd_pcm_update(int samples)
{
    if (BandLimitedBuffer *b = pcm_buffer())
        if (samples > 0) pcm_render(bandbuf_clocks_for(b, samples));
    megacd_pcm.cycles = 0;
}

void megacd_pcm_write(uint32_t index, uint32_t data, int32_t time)
{
    run_to(time);
    PcmState &s = megacd_pcm;
    data &= 0xFF;
    index &= 0x1FFF;
    if (index >= 0x1000) {
        s.wave[s.bank + (index & 0xFFF)] = (uint8_t)data;
        return;
    }
    PcmChannel &ch = s.channels[s.channel & 7];
    switch (index) {
    case 0: ch.env = (uint8_t)data; break;
    case 1: ch.pan = (uint8_t)data; break;
    case 2: ch.step = (uint16_t)((ch.step & 0xFF00) | data); break;
    case 3: ch.step = (uint16_t)((ch.step & 0x00FF) | data << 8); break;
    case 4: ch.loop = (uint16_t)((ch.loop & 0xFF00) | data); break;
    case 5: ch.loop = (uint16_t)((ch.loop & 0x00FF) | data << 8); break;
    case 6:
        // The value is the high byte of the wave address: 0x12 starts at 0x1200. A sounding
        // channel keeps its place until it is restarted.
        ch.start = data << 19;
        if (!(s.status & (1u << (s.channel & 7)))) ch.addr = ch.start;
        break;
    case 7:
        // One bit decides whether the write selects a channel or a wave bank; the on bit is taken
        // either way.
        if (data & PCM_CTRL_CHANNEL) s.channel = (uint8_t)(data & 7);
        else s.bank = (data & 0xF) * 0x1000;
        s.enabled = (uint8_t)(data & PCM_ON);
        break;
    case 8:
        // A set bit stops its channel and rewinds it: 0xFE leaves only channel 0 on and returns
        // channels 1-7 to their starts.
        s.status = (uint8_t)~data;
        for (uint32_t c = 0; c < 8; c++)
            if (data & (1u << c)) s.channels[c].addr = s.channels[c].start;
        break;
    default: break;
    }
}

uint32_t megacd_pcm_read(uint32_t index, int32_t time)
{
    run_to(time);
    const PcmState &s = megacd_pcm;
    index &= 0x1FFF;
    if (index >= 0x1000) return s.wave[s.bank + (index & 0xFFF)];
    if (index >= 16 && index < 32) {
        // Index 19 gives the high byte of channel 1's wave address, index 18 the low byte.
        const uint32_t a = s.channels[(index >> 1) & 7].addr;
        return (index & 1) ? (a >> 19) & 0xFF : (a >> 11) & 0xFF;
    }
    return 0xFF;
}

// Does not run the chip forward, and the pointer goes stale when the bank changes.
uint8_t *megacd_pcm_wave_window(void) { return megacd_pcm.wave + megacd_pcm.bank; }

// The bank is stored as its 4 KB page.
static void pcm_state_fields(StateIO &io, PcmState &s, uint8_t &bank_page)
{
    // Saving and loading share this list, so its order is the state's layout. The clock is not in
    // it.
    for (PcmChannel &ch : s.channels) {
        state_le32(io, ch.addr);
        state_le32(io, ch.start);
        state_le16(io, ch.loop);
        state_le16(io, ch.step);
        state_u8(io, ch.env);
        state_u8(io, ch.pan);
        state_zeros(io, 2);
    }
    state_le16(io, s.out[0]);
    state_le16(io, s.out[1]);
    state_u8(io, bank_page);
    state_u8(io, s.enabled);
    state_u8(io, s.status);
    state_u8(io, s.channel);
    state_bytes(io, s.wave, sizeof s.wave);
}

uint32_t megacd_pcm_save_state(uint8_t *b)
{
    uint8_t bank_page = (uint8_t)(megacd_pcm.bank >> 12);
    StateIO io = state_writer(b);
    pcm_state_fields(io, megacd_pcm, bank_page);
    return io.pos;
}

uint32_t megacd_pcm_load_state(const uint8_t *b, uint32_t length)
{
    if (!b || length < PCM_STATE_SIZE) return 0;
    PcmState &s = megacd_pcm;
    uint8_t bank_page = 0;
    StateIO io = state_reader(b);
    pcm_state_fields(io, s, bank_page);
    // Masking keeps the window inside wave RAM: a stored page of 0x13 becomes bank 0x3000.
    s.bank = ((uint32_t)bank_page * 0x1000) & 0xF000;
    s.channel &= 7;
    return io.pos;
}
