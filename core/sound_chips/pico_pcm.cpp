// Sega Pico speech chip.
#include "pico_pcm.h"

#include <cmath>
#include <cstring>

#include "base/host.h"
#include "base/machine_globals.h"
#include "base/state_io.h"
#include "cpu_68000/cpu68k.h"

// Decodes ADPCM bytes queued by the 68000 into a mono buffer for the current frame, then adds that
// buffer to both sides of the stereo output. Port writes fill the FIFO and set gain, filter and
// interrupt level; pico_pcm_line, a reset through the control port and pico_pcm_mix each decode as
// far as the frame has come. They share the decoder state, the FIFO and buffer_pos, which mix sets
// back to 0 for the next frame. Lines and mixing do nothing until pico_pcm_install has run on a
// Pico.
PicoPcmState pico_pcm;

namespace {

PicoPcmState &p = pico_pcm;

struct Filter {
    int32_t k1, k2, b0;  // 16.16
};

uint8_t fifo[PICO_PCM_FIFO + 1];  // the last byte catches the second half of a word at 63
// End of the bytes decode may read from fifo.
int32_t write_pos;
// Bytes written since the last refill, counted even when the FIFO has no room, so it can run ahead
// of write_pos until decode next consumes a byte.
int32_t fill_count;
uint32_t control;
bool active;
int16_t buffer[PICO_PCM_BUFFER];
// Samples of buffer already decoded for this frame.
int32_t buffer_pos;
// Output rate that step_samples and filters were built for; 0 makes update_rate rebuild them.
int32_t cached_rate;
// Output samples per 1/320000 second in 16.16: 44100 x 65536 / 320000 = 9031.
int32_t step_samples = 9031;
Filter filters[3];
// The bank's earlier read handlers, still used for addresses outside the chip's ports.
uint32_t (*kept_read8)(uint32_t);
uint32_t (*kept_read16)(uint32_t);

// Indexed by the whole nibble; both halves are equal because bit 3 is only the sign.
const int8_t index_delta[16] = {-1, -1, 0, 0, 1, 2, 2, 3, -1, -1, 0, 0, 1, 2, 2, 3};

const uint8_t step_value[16][8] = {
    {0, 0, 1, 2, 3, 5, 7, 10},          {0, 1, 2, 3, 4, 6, 8, 13},        {0, 1, 2, 4, 5, 7, 10, 15},
    {0, 1, 3, 4, 6, 9, 13, 19},         {0, 2, 3, 5, 8, 11, 15, 23},      {0, 2, 4, 7, 10, 14, 19, 29},
    {0, 3, 5, 8, 12, 16, 22, 33},       {1, 4, 7, 10, 15, 20, 29, 43},    {1, 4, 8, 13, 18, 25, 35, 53},
    {1, 6, 10, 16, 22, 31, 43, 64},     {2, 7, 12, 19, 27, 37, 51, 76},   {2, 9, 16, 24, 34, 46, 64, 96},
    {3, 11, 19, 29, 41, 57, 79, 117},   {4, 13, 24, 36, 50, 69, 96, 143}, {4, 16, 29, 44, 62, 85, 118, 175},
    {6, 20, 36, 54, 76, 104, 144, 214},
};

int32_t clamp32(int64_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : (int32_t)v; }

// Second-order Butterworth low-pass; inactive (all zero) at or above half the rate.
Filter make_filter(double cutoff, double rate)
{
    Filter f = {0, 0, 0};
    // A zero b0 is what active_filter takes as "pass the sample through".
    if (cutoff >= rate / 2) return f;
    double c = 1.0 / std::tan(3.14159265358979323846 * cutoff / rate);
    double e = std::sqrt(2.0) * c;
    double b0 = 1.0 / (e + 1.0 + c * c);
    f.k1 = (int32_t)(2.0 * (c * c - 1.0) * b0 * 65536.0);
    // The feedback signs are already turned here, so filtered adds both feedback terms.
    f.k2 = (int32_t)(-(1.0 - e + c * c) * b0 * 65536.0);
    f.b0 = (int32_t)(b0 * 65536.0);
    return f;
}

void select_filter(int selector)
{
    // Samples kept by one filter would ring through another, so a change starts from an empty
    // history.
    if (selector != p.filter) memset(p.history, 0, sizeof p.history);
    p.filter = (uint8_t)selector;
}

const Filter *active_filter(void)
{
    if (p.filter < 1 || p.filter > 3) return nullptr;
    const Filter *f = &filters[p.filter - 1];
    return f->b0 ? f : nullptr;
}

void update_rate(void)
{
    int32_t rate = core_audio_state.sample_rate > 0 ? core_audio_state.sample_rate : 44100;
    if (rate == cached_rate) return;
    cached_rate = rate;
    int32_t step = (int32_t)((int64_t)rate * 65536 / 320000);
    if (step != step_samples) memset(p.history, 0, sizeof p.history);
    step_samples = step;
    filters[0] = make_filter(3000, rate);
    filters[1] = make_filter(4500, rate);
    filters[2] = make_filter(7500, rate);
    // 255 matches no selector, so select_filter sees a change and clears the history even when the
    // choice is the same.
    p.filter = 255;
    select_filter((int)((control >> 6) & 3));
}

int16_t filtered(int32_t s)
{
    const Filter *f = active_filter();
    if (!f) return (int16_t)s;
    // 64-bit products: a loud sample times the feedback coefficient overflows 32 bits.
    int32_t *h = p.history;
    int64_t x0 = (int64_t)s * f->b0;
    // Inputs are kept already multiplied by b0, so the sum is x[n] + 2x[n-1] + x[n-2] plus the
    // feedback. h[0] and h[3] only receive values shifted out and take no part.
    int64_t y = ((int64_t)h[1] + 2 * (int64_t)h[2] + x0 + (int64_t)h[4] * f->k2 + (int64_t)h[5] * f->k1) >> 16;
    h[0] = h[1];
    h[1] = h[2];
    h[2] = clamp32(x0, INT32_MIN, INT32_MAX);
    h[3] = h[4];
    h[4] = h[5];
    h[5] = clamp32(y, -32768, 32767);
    return (int16_t)h[5];
}

int16_t next_output(void)
{
    // At full gain, 32, a decoded sample beyond about 512 in size reaches the limit.
    int32_t s = clamp32((int64_t)p.gain * p.sample, -16384, 16383);
    return filtered(s);
}

// Decodes n samples into the buffer from the current position.
void decode(int n)
{
    int16_t *out = buffer + buffer_pos;
    int wanted = n;
    // samplepos is a debt that may go below zero, and the remainder carries over, so rates stay
    // exact on average. With steps of 9031 from 0, the first nibble emits a sample and leaves
    // -56505; the next sample comes with the eighth nibble.
    auto emit_owed = [&] {
        while (p.samplepos > 0 && wanted > 0) {
            *out++ = next_output();
            p.samplepos -= 65536;
            wanted--;
        }
    };
    // Pays what the previous call still owed when it ran out of room.
    emit_owed();
    int32_t rd = 0;
    // Silence and the low nibble of a byte already read need no further FIFO byte.
    while (wanted > 0 && (rd < write_pos || p.silence > 0 || (p.nibbles > 0 && !p.high_nibble))) {
        if (p.silence > 0) {
            p.sample = 0;
            p.silence--;
            // One unit of silence lasts 256 periods, about 35 output samples at 44100 Hz.
            p.samplepos += step_samples * 256;
        } else if (p.nibbles > 0) {
            p.nibbles--;
            uint32_t nibble;
            if (p.high_nibble) {
                // The byte is kept in the state because its low nibble may be decoded in a later
                // call.
                p.cache = fifo[rd++];
                nibble = p.cache >> 4;
            } else {
                nibble = p.cache & 15;
            }
            p.high_nibble ^= 1;
            // From step_index 0, nibble 15 subtracts 10 and moves the index to 3; a following
            // nibble 7 then adds 19 and moves it to 6.
            int32_t v = step_value[p.step_index][nibble & 7];
            p.sample += nibble & 8 ? -v : v;
            int idx = p.step_index + index_delta[nibble];
            p.step_index = (int16_t)(idx < 0 ? 0 : idx > 15 ? 15 : idx);
            p.samplepos += p.rate * step_samples;
        } else {
            switch (p.port_state) {
            case 1:
                // A byte other than a skipped zero is left in place, and the next pass reads it as
                // a command.
                if (p.start_pin && fifo[rd] == 0) rd++;
                else p.port_state = 2;
                break;
            case 2: {
                // 0 stops, 1-0x3F is silence, 0x40-0x7F a block of 256 nibbles, and 0x80-0xBF a
                // block whose length follows in the next byte. The sample and step index carry
                // over from block to block.
                uint8_t b = fifo[rd++];
                p.silence = p.rate = p.nibbles = 0;
                p.high_nibble = 1;
                if (b == 0) {
                    p.port_state = 1;
                    // Data arrives in words, so a stop in the high half leaves one byte behind.
                    // Dropping it keeps it from being read as a command and lets decoder_idle turn
                    // true.
                    if (rd + 1 == write_pos) rd++;
                } else if (b < 0x40) {
                    p.silence = (int16_t)(b + 1);
                } else if (b < 0x80) {
                    p.rate = (int16_t)((b & 0x3F) + 1);
                    p.nibbles = 256;
                } else if (b < 0xC0) {
                    p.rate = (int16_t)((b & 0x3F) + 1);
                    p.port_state = 3;
                }
                break;
            }
            case 3:
                // Gives 1 to 256 nibbles. With an odd count the last low nibble is dropped, since
                // the next command sets high_nibble again.
                p.nibbles = (int16_t)(fifo[rd++] + 1);
                p.port_state = 2;
                break;
            default:
                p.sample = 0;
                p.samplepos += wanted * 65536;
                break;
            }
        }
        emit_owed();
    }
    if (rd > 0) {
        int32_t left = write_pos - rd;
        if (left > 0) memmove(fifo, fifo + rd, (size_t)left);
        write_pos = left;
        fill_count = left;
        // Asks for more data once 15 bytes or fewer remain, without lowering a higher interrupt
        // level already set.
        if (left <= 15 && p.irq_level) {
            int level = (int)((cpu68k_main_state.int_level >> 8) & 7);
            if (level < p.irq_level) cpu68k_main_set_irq_level(p.irq_level);
        }
    }
    // With no more data, the last sample is held to the end of the request.
    while (wanted > 0) {
        *out++ = next_output();
        wanted--;
    }
}

bool decoder_idle(void) { return p.port_state < 2 && fill_count == 0; }

void catch_up_to_line(int line, int lines)
{
    update_rate();
    double fps = runloop_frame_rate();
    if (fps < 1.0 || lines <= 0) return;
    double t = (double)cached_rate / fps * (line + 1) / lines;
    int target = t >= PICO_PCM_BUFFER ? PICO_PCM_BUFFER : t <= 0 ? 0 : (int)t;
    if (target > buffer_pos) {
        decode(target - buffer_pos);
        buffer_pos = target;
    }
}

bool is_port(uint32_t address) { return (address & 0x1C) == 0x10; }

}  // namespace

uint32_t pico_pcm_read16(uint32_t address)
{
    if (!is_port(address)) return kept_read16 ? kept_read16(address) : 0;
    // Free space in the FIFO, down to 0 once 63 or more bytes are counted.
    if (!(address & 2)) return fill_count < 64 ? (uint32_t)(63 - fill_count) : 0;
    return (decoder_idle() ? 0x8000u : 0) | (control & 0x7FFF);
}

uint32_t pico_pcm_read8(uint32_t address)
{
    if (!is_port(address)) return kept_read8 ? kept_read8(address) : 0;
    uint32_t w = pico_pcm_read16(address & ~1u);
    return address & 1 ? w & 0xFF : w >> 8;
}

void pico_pcm_write8(uint32_t, uint32_t) {}

void pico_pcm_write16(uint32_t address, uint32_t value)
{
    uint32_t a = address & 0xFFFF;
    if (a == 0x0010) {
        fill_count += 2;
        if (write_pos < PICO_PCM_FIFO) {
            fifo[write_pos] = (uint8_t)(value >> 8);
            fifo[write_pos + 1] = (uint8_t)value;
            write_pos += 2;
        } else if (write_pos == PICO_PCM_FIFO) {
            write_pos = PICO_PCM_FIFO + 1;
        }
    } else if (a == 0x0012) {
        control = value & 0xFFFF;
        // Control bits 0-2 attenuate: 0 gives gain 32, 7 gives 4.
        p.gain = (int16_t)((8 - (value & 7)) * 4);
        select_filter((int)((value >> 6) & 3));
        p.irq_level = (value & 0x4000) ? 3 : 0;
        if (value & 0x8000) {
            // Decodes the lines already shown before the FIFO is emptied, or their queued speech
            // would be lost.
            catch_up_to_line(pico_pcm_hooks.beam_line(), pico_pcm_hooks.frame_lines());
            p.port_state = 1;
            p.step_index = 0;
            p.samplepos = p.sample = 0;
            p.silence = 0;
            p.nibbles = 0;
            write_pos = 0;
            fill_count = 0;
        }
    }
}

void pico_pcm_hw_reset(void)
{
    memset(&p, 0, sizeof p);
    p.start_pin = 1;
    p.gain = 32;
    p.port_state = 1;
    memset(fifo, 0, sizeof fifo);
    write_pos = fill_count = 0;
    control = 0;
    buffer_pos = 0;
    memset(buffer, 0, sizeof buffer);
    // Forces update_rate to rebuild; control must be cleared first, as the filter choice is read
    // from it.
    cached_rate = 0;
    update_rate();
}

void pico_pcm_install(void)
{
    active = false;
    if (console_model != MODEL_PICO) return;
    Cpu68kMapEntry &bank = cpu68k_main_state.memory_map[0x80];
    // On a second install the bank already holds this chip's handlers; keeping those would make
    // the fallback read call itself without end.
    if (bank.read8 != pico_pcm_read8) {
        kept_read8 = bank.read8;
        kept_read16 = bank.read16;
    }
    bank.read8 = pico_pcm_read8;
    bank.read16 = pico_pcm_read16;
    bank.write8 = pico_pcm_write8;
    bank.write16 = pico_pcm_write16;
    pico_pcm_hw_reset();
    active = true;
}

void pico_pcm_reset(void)
{
    if (active) pico_pcm_hw_reset();
}

void pico_pcm_line(int line)
{
    if (!active || (line & 7) != 7) return;
    const int lines = pico_pcm_hooks.frame_lines();
    if (lines < 100) return;
    // Nothing to decode while waiting on an empty FIFO; mix fills the gap later.
    if (p.port_state < 2 && write_pos == 0) return;
    catch_up_to_line(line, lines);
}

void pico_pcm_mix(int16_t *out, int count)
{
    if (!active) return;
    if (!out || count <= 0) {
        memset(buffer, 0, sizeof buffer);
        buffer_pos = 0;
        return;
    }
    update_rate();
    int n = count < PICO_PCM_BUFFER ? count : PICO_PCM_BUFFER;
    // An idle chip at level zero adds nothing, so out is left as it is.
    if (decoder_idle() && buffer_pos == 0 && p.sample == 0) return;
    if (n > buffer_pos) {
        decode(n - buffer_pos);
        buffer_pos = n;
    }
    // Done after decoding, so this frame keeps its held level and the next one can take the early
    // return.
    if (decoder_idle()) p.sample = 0;
    for (int i = 0; i < n; i++) {
        for (int side = 0; side < 2; side++) {
            int32_t v = out[2 * i + side] + buffer[i];
            out[2 * i + side] = (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
        }
    }
    // Decoding may have passed count; those samples are cleared too and do not enter the next
    // frame.
    int clear = count > buffer_pos ? count : buffer_pos;
    if (clear > PICO_PCM_BUFFER) clear = PICO_PCM_BUFFER;
    memset(buffer, 0, sizeof(int16_t) * (size_t)clear);
    buffer_pos = 0;
}

uint32_t pico_pcm_state_size(void) { return active ? PICO_PCM_BLOCK_SIZE : 0; }

// The decoder's fields, each where its record's layout puts it (gaps as zeros), the FIFO,
// its counters and the control word, then the block's length and tag, which a load
// checks before the walk.
static void pico_pcm_state_fields(StateIO &io)
{
    static const uint8_t kTail[8] = {132, 0, 0, 0, 'P', 'P', 'C', 'M'};
    state_le32(io, p.samplepos);
    state_le32(io, p.sample);
    state_le16(io, p.step_index);
    state_le16(io, p.gain);
    state_u8(io, p.start_pin);
    state_u8(io, p.irq_level);
    state_u8(io, p.port_state);
    state_zeros(io, 1);
    state_le16(io, p.silence);
    state_le16(io, p.rate);
    state_le16(io, p.nibbles);
    state_u8(io, p.high_nibble);
    state_u8(io, p.cache);
    state_u8(io, p.filter);
    state_zeros(io, 3);
    for (int32_t &h : p.history) state_le32(io, h);
    state_bytes(io, fifo, sizeof fifo);
    // The 52-byte decoder and 65 FIFO bytes end at 117; fill_count goes to 120, where the load
    // looks for it.
    state_zeros(io, 3);
    state_le32(io, fill_count);
    state_le32(io, write_pos);
    state_le32(io, control);
    state_saved_only(io, kTail, sizeof kTail);
}

uint32_t pico_pcm_save_state(uint8_t *out)
{
    if (!active) return 0;
    StateIO io = state_writer(out);
    pico_pcm_state_fields(io);
    return io.pos;
}

uint32_t pico_pcm_load_state(const uint8_t *b, uint32_t length)
{
    if (!active || !b || length < PICO_PCM_BLOCK_SIZE) return 0;
    if (memcmp(b + 136, "PPCM", 4) != 0 || get_le32(b + 132) != 132) return 0;
    int32_t fill = (int32_t)get_le32(b + 120);
    int32_t pos = (int32_t)get_le32(b + 124);
    // A FIFO position past its end cannot be brought into range: the chip restarts.
    if (fill < 0 || pos < 0 || pos > PICO_PCM_FIFO + 1) {
        pico_pcm_hw_reset();
        return PICO_PCM_BLOCK_SIZE;
    }
    StateIO io = state_reader(b);
    pico_pcm_state_fields(io);
    control &= 0xFFFF;
    // Values that index tables or drive the decoder are brought back into range.
    p.step_index = (int16_t)(p.step_index < 0 ? 0 : p.step_index > 15 ? 15 : p.step_index);
    if (p.port_state > 3) p.port_state = 1;
    if (p.rate < 0 || p.rate > 64) p.rate = 1;
    p.gain = (int16_t)((8 - (control & 7)) * 4);
    p.irq_level = p.irq_level ? 3 : 0;
    p.high_nibble &= 1;
    // Decoded speech is not in the block, so the frame starts again empty.
    memset(buffer, 0, sizeof buffer);
    buffer_pos = 0;
    cached_rate = 0;
    // Taken first because update_rate replaces p.filter with the choice in control.
    uint8_t saved_filter = p.filter;
    update_rate();
    if (saved_filter <= 3) {
        p.filter = 255;
        select_filter(saved_filter);
    }
    return PICO_PCM_BLOCK_SIZE;
}

int pico_pcm_fill_count(void) { return fill_count; }

int pico_pcm_buffer_position(void) { return buffer_pos; }

const int16_t *pico_pcm_buffer(void) { return buffer; }
