// MP3-soundtrack cartridge: the serial receiver, its packet commands, the track player
// and the per-frame rendering into the add-on band-limited buffer.
#include "mp3_cart.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/host.h"
#include "base/machine_globals.h"
#include "base/state_io.h"
#include "cart_machine.h"
#include "mp3_decoder.h"
#include "sound_chips/bandbuf.h"

Mp3CartState mp3_cart_state;

namespace {

enum : uint16_t { MP3_TRACK_LAST = 2999 };
enum : uint8_t { MP3_VOLUME_MAX = 30 };

enum Mp3Command : uint8_t {
    MP3_CMD_NEXT = 1,
    MP3_CMD_PREVIOUS = 2,
    MP3_CMD_PLAY_LOOPED = 3,
    MP3_CMD_VOLUME_UP = 4,
    MP3_CMD_VOLUME_DOWN = 5,
    MP3_CMD_SET_VOLUME = 6,
    MP3_CMD_PLAY_ONCE = 8,
    MP3_CMD_RESET = 12,
    MP3_CMD_RESUME = 13,
    MP3_CMD_PAUSE = 14,
    MP3_CMD_STOP = 22,
    MP3_CMD_LOOP_SWITCH = 25,
    MP3_CMD_OUTPUT_SWITCH = 26,
};

FILE *track_file;
Mp3Stream *decoder;
std::vector<int16_t> frame_samples;

BandLimitedBuffer *addon_buffer(void) { return core_audio_state.buffers[3]; }

void close_track(void)
{
    mp3_stream_close(decoder);
    decoder = nullptr;
    if (track_file) file_close(track_file);
    track_file = nullptr;
}

void stop_track(void)
{
    close_track();
    mp3_cart_state.playing = 0;
    mp3_cart_state.track = 0;
}

bool track_valid(uint32_t t) { return t >= 1 && t <= MP3_TRACK_LAST; }

void execute_packet(void)
{
    Mp3CartState &s = mp3_cart_state;
    const uint8_t c = s.packet[3];
    const uint32_t n = (uint32_t(s.packet[5]) << 8) | s.packet[6];
    const uint8_t f = s.packet[6];
    switch (c) {
    case MP3_CMD_NEXT:
        if (track_valid(s.track)) mp3_cart_open_track(uint16_t(s.track + 1), s.loop);
        break;
    case MP3_CMD_PREVIOUS:
        if (s.track > 1) mp3_cart_open_track(uint16_t(s.track - 1), s.loop);
        break;
    case MP3_CMD_PLAY_LOOPED:
        if (track_valid(n)) mp3_cart_open_track(uint16_t(n), 1);
        break;
    case MP3_CMD_VOLUME_UP:
        if (s.volume < MP3_VOLUME_MAX) ++s.volume;
        break;
    case MP3_CMD_VOLUME_DOWN:
        if (s.volume > 0) --s.volume;
        break;
    case MP3_CMD_SET_VOLUME:
        if (n <= MP3_VOLUME_MAX) s.volume = uint8_t(n);
        break;
    case MP3_CMD_PLAY_ONCE:
        if (track_valid(n)) mp3_cart_open_track(uint16_t(n), 0);
        break;
    case MP3_CMD_RESET: mp3_cart_reset(); break;
    case MP3_CMD_RESUME:
        if (decoder) s.playing = 1;
        break;
    case MP3_CMD_PAUSE: s.playing = 0; break;
    case MP3_CMD_STOP:
        if (decoder) stop_track();
        break;
    case MP3_CMD_LOOP_SWITCH:
        if (s.playing) s.loop = uint8_t(1 - (f & 1));
        break;
    case MP3_CMD_OUTPUT_SWITCH: s.output_on = uint8_t(1 - (f & 1)); break;
    default: break;
    }
}

// The block ends in the open track's stream position.
void mp3_cart_state_fields(StateIO &io, Mp3CartState &s, uint64_t &at)
{
    state_u8(io, s.bit_pos);
    state_u8(io, s.byte_count);
    state_bytes(io, s.packet, sizeof s.packet);
    state_u8(io, s.playing);
    state_u8(io, s.loop);
    state_u8(io, s.volume);
    state_u8(io, s.output_on);
    state_le16(io, s.track);
    state_le16(io, s.last_left);
    state_le16(io, s.last_right);
    state_le64(io, at);
}

}  // namespace

void mp3_cart_time_write(uint32_t address, uint32_t data)
{
    if (address & 1) return;
    mp3_cart_serial_bit(int(data & 1));
}

void mp3_cart_serial_bit(int bit)
{
    Mp3CartState &s = mp3_cart_state;
    if (s.byte_count > 9) s.byte_count = 0;
    if (s.bit_pos == 0) {
        // A 0 is the start bit of a byte; the line idles at 1.
        if (bit == 0) {
            s.bit_pos = 1;
            s.packet[s.byte_count] = 0;
        }
    } else if (s.bit_pos <= 8) {
        if (bit) s.packet[s.byte_count] |= uint8_t(1u << (s.bit_pos - 1));
        ++s.bit_pos;
    } else {
        if (bit && ++s.byte_count == 10) {
            s.byte_count = 0;
            execute_packet();
        }
        s.bit_pos = 0;
    }
}

int mp3_cart_open_track(uint16_t track, int loop)
{
    if (decoder || track_file) stop_track();
    // The game's folder, kept by the loader without its last separator.
    char folder[300];
    const char *kept = cart_machine_hooks.game_folder();
    const size_t len = std::strlen(kept);
    const char sep = std::strchr(kept, '\\') ? '\\' : '/';
    if (len && kept[len - 1] != '/' && kept[len - 1] != '\\') std::snprintf(folder, sizeof folder, "%s%c", kept, sep);
    else std::snprintf(folder, sizeof folder, "%s", kept);
    static const char *const formats[] = {"%s%01d.mp3", "%s%02d.mp3", "%s%03d.mp3", "%s%04d.mp3"};
    for (const char *format : formats) {
        char path[320];
        std::snprintf(path, sizeof path, format, folder, int(track));
        if ((track_file = file_open(path, "rb")) != nullptr) break;
    }
    if (!track_file) return 0;
    decoder = mp3_stream_open(track_file);
    if (!decoder) {
        close_track();
        return 0;
    }
    Mp3CartState &s = mp3_cart_state;
    s.track = track;
    s.loop = uint8_t(loop ? 1 : 0);
    s.playing = 1;
    mp3_cart_set_rate(core_audio_state.sample_rate);
    return 1;
}

void mp3_cart_set_rate(int rate)
{
    BandLimitedBuffer *b = addon_buffer();
    if (!b || rate <= 0) return;
    bandbuf_set_rates(b, decoder ? mp3_stream_rate(decoder) : 48000, rate);
}

void mp3_cart_reset(void)
{
    close_track();
    Mp3CartState &s = mp3_cart_state;
    std::memset(&s, 0, sizeof s);
    s.volume = MP3_VOLUME_MAX;
    s.output_on = 1;
}

void mp3_cart_update(int samples)
{
    BandLimitedBuffer *b = addon_buffer();
    if (!b || samples <= 0) return;
    Mp3CartState &s = mp3_cart_state;
    const uint32_t k = bandbuf_clocks_for(b, samples);
    size_t frames = 0;
    int channels = 1;
    if (s.playing && decoder && k > 0) {
        channels = mp3_stream_channels(decoder);
        const size_t want = size_t(k) * channels;
        if (frame_samples.size() < want + 2) frame_samples.resize(want + 2);
        int16_t *out = frame_samples.data();
        size_t got = 0;
        int error = 0;
        bool ended = false, rewound = false;
        while (got < want) {
            const size_t n = mp3_stream_read(decoder, out + got, want - got, &error);
            got += n;
            if (got >= want) break;
            // Short: a looping track starts over at once, without a gap (a track that
            // gives nothing even from its start ends).
            if (!s.loop || error || (rewound && n == 0) || !mp3_stream_seek(decoder, 0)) {
                ended = true;
                break;
            }
            rewound = true;
        }
        frames = got / channels;
        if (ended) {
            stop_track();
            // The output falls to silence after the last frame that arrived.
            out[frames * channels] = 0;
            if (channels == 2) out[frames * channels + 1] = 0;
            ++frames;
        }
        if (s.volume != 0 && s.output_on) {
            int32_t prev_l = s.last_left, prev_r = s.last_right;
            for (size_t i = 0; i < frames && i < k; ++i) {
                const int32_t l = s.volume * out[i * channels] / MP3_VOLUME_MAX;
                const int32_t r = s.volume * out[i * channels + channels - 1] / MP3_VOLUME_MAX;
                if (l != prev_l || r != prev_r) runahead_add_delta_linear(b, uint32_t(i), l - prev_l, r - prev_r);
                prev_l = l;
                prev_r = r;
            }
            s.last_left = int16_t(prev_l);
            s.last_right = int16_t(prev_r);
        }
    }
    if (!s.playing || s.volume == 0 || !s.output_on) {
        if (s.last_left || s.last_right) runahead_add_delta_linear(b, 0, -s.last_left, -s.last_right);
        s.last_left = s.last_right = 0;
    }
    bandbuf_advance(b, k);
}

uint32_t mp3_cart_save_state(uint8_t *out)
{
    uint64_t at = decoder ? mp3_stream_tell(decoder) : 0;
    StateIO io = state_writer(out);
    mp3_cart_state_fields(io, mp3_cart_state, at);
    return io.pos;
}

uint32_t mp3_cart_load_state(const uint8_t *in, uint32_t length)
{
    if (!in || length < MP3_CART_STATE_BYTES) return 0;
    close_track();
    Mp3CartState &s = mp3_cart_state;
    uint64_t at = 0;
    StateIO io = state_reader(in);
    mp3_cart_state_fields(io, s, at);
    if (s.bit_pos > 9) s.bit_pos = 0;
    if (s.byte_count > 9) s.byte_count = 0;
    const uint16_t t = s.track;
    s.track = 0;
    const uint8_t playing = s.playing;
    s.playing = 0;
    if (track_valid(t) && mp3_cart_open_track(t, s.loop)) {
        mp3_stream_seek(decoder, at);
        // A paused track stays paused.
        s.playing = playing ? 1 : 0;
    }
    return io.pos;
}

bool mp3_cart_create_buffer(void)
{
    CoreAudioState &a = core_audio_state;
    if (!a.buffers[3]) {
        if (a.sample_rate <= 0) return false;
        a.buffers[3] = bandbuf_create(a.sample_rate / 10);
        if (!a.buffers[3]) return false;
    }
    bandbuf_clear(a.buffers[3]);
    return true;
}
