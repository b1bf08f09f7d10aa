/*
 * Carries sound blocks from the caller through the effects to one of two device tables.
 * audio_set_devices installs the tables, and audio_open then tries the streaming back ends for the
 * setting before falling back to waveOut. From then on the streaming table's own kind decides
 * which path a write, flush or queue count takes. Successful writes clear failed_writes and
 * refresh progress_tick, the two values behind audio_device_lost and audio_stalled. The remaining
 * helpers are plain arithmetic for device names, WASAPI buffer lengths and its record of queued
 * blocks.
 */
#include "audio_output.h"
#include "audio_effects.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

AudioOutputSettings audio_output_settings = {0, "", 3};
AudioOutput audio_output = {0, {}, 0, 100, 0, 0, 0, 0};

// Borrowed pointers: the tables are not copied, so they must stay valid for as long as the output
// uses them.
static const AudioWaveOps *audio_wave = nullptr;
static const AudioBackendOps *audio_stream = nullptr;

static uint32_t audio_default_clock(void)
{
    using namespace std::chrono;
    return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
static uint32_t (*audio_now)(void) = audio_default_clock;

// Work blocks: one for the waveOut path, two for the streaming path. No block
// write allocates.
static int16_t audio_wave_work[AUDIO_BLOCK_FRAMES * 2];
static int16_t audio_stream_work[AUDIO_BLOCK_FRAMES * 2];
static int16_t audio_stream_out[AUDIO_BLOCK_FRAMES * 2];

void audio_set_devices(const AudioWaveOps *wave, const AudioBackendOps *backend)
{
    audio_wave = wave;
    audio_stream = backend;
}

void audio_set_clock(uint32_t (*now_ms)(void)) { audio_now = now_ms ? now_ms : audio_default_clock; }

static int audio_stream_kind(void)
{
    // A missing table or a missing kind operation counts as no open stream, which sends callers to
    // the waveOut path.
    return audio_stream && audio_stream->kind ? audio_stream->kind() : AUDIO_KIND_NONE;
}

int audio_backend_attempts(int backend, int attempts[2])
{
    switch (backend) {
    case AUDIO_BACKEND_XAUDIO2: attempts[0] = AUDIO_BACKEND_XAUDIO2; return 1;
    case AUDIO_BACKEND_WASAPI_SHARED: attempts[0] = AUDIO_BACKEND_WASAPI_SHARED; return 1;
    case AUDIO_BACKEND_WASAPI_EXCLUSIVE:
        attempts[0] = AUDIO_BACKEND_WASAPI_EXCLUSIVE;
        attempts[1] = AUDIO_BACKEND_WASAPI_SHARED;
        return 2;
    // The waveOut setting and unknown values give no streaming attempts, so audio_open goes
    // straight to waveOut. The array is left unwritten in that case.
    default: return 0;
    }
}

// The default setting of 3 gives 3 * 20 + 40 = 100 ms.
int audio_wanted_buffer_ms(int buffered_frames) { return buffered_frames * 20 + 40; }

int audio_waveout_name_matches(const char *device_name, const char *setting)
{
    if (!device_name || !setting) return 0;
    // waveOut reports at most 31 characters of a name, so the setting may hold the longer full
    // name and still match. An empty device name is refused below because a zero-length compare
    // would match any setting.
    size_t len = strnlen(device_name, 31);
    if (len == 0) return 0;
    return strncmp(setting, device_name, len) == 0;
}

int audio_endpoint_name_matches(const char *endpoint_name, const char *setting)
{
    // An empty setting would be a prefix of every endpoint name, so it is refused. The match runs
    // the other way round from waveOut: a setting of "Speakers" accepts "Speakers (USB)".
    if (!endpoint_name || !setting || !setting[0]) return 0;
    return strncmp(endpoint_name, setting, strlen(setting)) == 0;
}

static void audio_wave_release_headers(void)
{
    if (!audio_wave) return;
    // The reset comes first because waveOut refuses to unprepare a header that is still queued.
    // Marking the slots done afterwards makes them free for the next write.
    audio_wave->reset();
    for (int i = 0; i < AUDIO_BLOCK_COUNT; i++) {
        if (audio_wave->header_prepared(i)) audio_wave->unprepare(i);
        audio_wave->header_set_done(i);
    }
}

void audio_close(void)
{
    if (audio_stream_kind() != AUDIO_KIND_NONE) audio_stream->close();
    if (audio_output.wave_open && audio_wave) {
        audio_wave_release_headers();
        audio_wave->close();
    }
    audio_output.wave_open = 0;
    // The sample memory goes last, once the headers are released and the device is closed, since
    // the driver may read it until then.
    for (int i = 0; i < AUDIO_BLOCK_COUNT; i++) {
        std::free(audio_output.blocks[i]);
        audio_output.blocks[i] = nullptr;
    }
    audio_output.open = 0;
}

static int audio_pick_wave_device(const char *setting)
{
    // -1 selects the wave mapper, both for an empty setting and when no device name matches.
    if (!setting[0]) return -1;
    int count = audio_wave->device_count();
    for (int i = 0; i < count; i++) {
        char name[AUDIO_DEVICE_NAME_SIZE];
        std::memset(name, 0, sizeof name);
        if (!audio_wave->device_name(i, name, (int)sizeof name)) continue;
        name[sizeof name - 1] = 0;
        if (audio_waveout_name_matches(name, setting)) return i;
    }
    return -1;
}

int audio_open(int rate)
{
    if (audio_output.open) audio_close();
    // The assignment below overwrites the block pointers, so anything they still hold is freed
    // first. After audio_close they are null and this does nothing.
    for (int i = 0; i < AUDIO_BLOCK_COUNT; i++) std::free(audio_output.blocks[i]);
    audio_output = AudioOutput{};
    // The cleared structure would be silent at volume 0. A volume set before opening is lost, so
    // callers set it again afterwards.
    audio_output.volume = 100;

    AudioOutputSettings &s = audio_output_settings;
    s.device[AUDIO_DEVICE_NAME_SIZE - 1] = 0;
    int ok = 0;
    int attempts[2];
    int tries = audio_stream ? audio_backend_attempts(s.backend, attempts) : 0;
    for (int i = 0; i < tries && !ok; i++)
        ok = audio_stream->open(attempts[i], rate, s.device, audio_wanted_buffer_ms(s.buffered_frames));

    if (!ok) {
        if (!audio_wave) return 0;
        if (!audio_wave->open(audio_pick_wave_device(s.device), rate)) return 0;
        // Set before the allocations, so that audio_close also shuts the device if one of them
        // fails.
        audio_output.wave_open = 1;
        for (int i = 0; i < AUDIO_BLOCK_COUNT; i++) {
            audio_output.blocks[i] = (int16_t *)std::calloc(1, AUDIO_BLOCK_BYTES);
            if (!audio_output.blocks[i]) {
                audio_close();
                return 0;
            }
            // A slot counts as free once it is done, so fresh blocks start out that way.
            audio_wave->header_set_done(i);
        }
    }
    audio_output.rate = rate;
    audio_output.open = 1;
    audio_output.progress_tick = audio_now();
    return 1;
}

static void audio_write_wave(const int16_t *src, int n)
{
    int slot = -1;
    for (int i = 0; i < AUDIO_BLOCK_COUNT; i++) {
        // The search starts after the last slot used and wraps: from 15 it goes on to 0, then 1.
        int s = (audio_output.next_block + i) % AUDIO_BLOCK_COUNT;
        if (audio_wave->header_done(s)) {
            slot = s;
            break;
        }
    }
    if (slot < 0) return;  // every block in flight: dropped, not a failure

    // The tone stage works in place, so it gets a copy and the caller's samples stay untouched.
    // Dropped blocks return before this point and leave the filter state alone.
    std::memcpy(audio_wave_work, src, (size_t)n * 4);
    audio_effects_apply_tone(audio_wave_work, n);
    // A slot that has played may still be prepared; it is released before its samples are
    // overwritten and prepared again.
    if (audio_wave->header_prepared(slot)) audio_wave->unprepare(slot);
    audio_effects_apply_stereo(audio_wave_work, audio_output.blocks[slot], n);
    if (!audio_wave->prepare(slot, audio_output.blocks[slot], n * 4)) {
        // Without this the failed slot could look in flight and be lost to later writes.
        audio_wave->header_set_done(slot);
        audio_output.failed_writes++;
        return;
    }
    if (!audio_wave->write(slot)) {
        audio_wave->unprepare(slot);
        audio_wave->header_set_done(slot);
        audio_output.failed_writes++;
        return;
    }
    audio_output.failed_writes = 0;
    audio_output.progress_tick = audio_now();
    audio_output.next_block = (slot + 1) % AUDIO_BLOCK_COUNT;
}

void audio_write(const int16_t *src, int frames)
{
    if (!audio_output.open || !src || frames <= 0) return;
    // Frames past 2048 are cut off, so a caller with more has to split them.
    int n = frames < AUDIO_BLOCK_FRAMES ? frames : AUDIO_BLOCK_FRAMES;
    if (audio_stream_kind() != AUDIO_KIND_NONE) {
        std::memcpy(audio_stream_work, src, (size_t)n * 4);
        audio_effects_apply_tone(audio_stream_work, n);
        audio_effects_apply_stereo(audio_stream_work, audio_stream_out, n);
        // submit also returns 1 for a block dropped for lack of room, so a full buffer does not
        // count towards device loss.
        if (audio_stream->submit(audio_stream_out, n)) {
            audio_output.failed_writes = 0;
            audio_output.progress_tick = audio_now();
        } else {
            audio_output.failed_writes++;
        }
        return;
    }
    if (audio_output.wave_open && audio_wave) audio_write_wave(src, n);
}

void audio_flush(void)
{
    if (!audio_output.open) return;
    if (audio_stream_kind() != AUDIO_KIND_NONE) {
        audio_stream->flush();
    } else if (audio_output.wave_open && audio_wave) {
        audio_wave_release_headers();
        audio_output.next_block = 0;
    }
    audio_output.progress_tick = audio_now();
}

int audio_queued_buffers(void)
{
    if (!audio_output.open) return 0;
    if (audio_stream_kind() != AUDIO_KIND_NONE) return audio_stream->queued();
    if (!audio_output.wave_open || !audio_wave) return 0;
    int queued = 0;
    for (int i = 0; i < AUDIO_BLOCK_COUNT; i++)
        if (!audio_wave->header_done(i)) queued++;
    return queued;
}

int audio_stalled(void)
{
    uint32_t now = audio_now();
    if (!audio_output.open || audio_queued_buffers() == 0) {
        // An empty queue is idle, not stalled, so the timer restarts and measures from the moment
        // sound is waiting.
        audio_output.progress_tick = now;
        return 0;
    }
    // Unsigned subtraction survives the tick wrapping: from 0xFFFFFF00 to 0x600 is 1792 ms, a
    // stall. Restarting the timer spaces repeated reports by more than 1500 ms.
    if ((uint32_t)(now - audio_output.progress_tick) > AUDIO_STALL_MS) {
        audio_output.progress_tick = now;
        return 1;
    }
    return 0;
}

// With a limit of 4, the fifth failure in a row reports the loss.
int audio_device_lost(void) { return !audio_output.open || audio_output.failed_writes > AUDIO_LOST_AFTER_FAILURES; }

int audio_sample_rate(void)
{
    if (audio_stream_kind() != AUDIO_KIND_NONE) return audio_stream->rate();
    return audio_output.open ? audio_output.rate : 0;
}

void audio_set_volume(int percent) { audio_output.volume = percent < 0 ? 0 : (percent > 100 ? 100 : percent); }

int audio_list_devices(char (*slots)[AUDIO_DEVICE_NAME_SIZE], int count)
{
    if (!slots || count <= 0) return 0;
    int filled = 0;
    if (audio_stream && audio_stream->list_endpoints) filled = audio_stream->list_endpoints(slots, count);
    if (filled < 0) filled = 0;
    if (filled > count) filled = count;
    int wave_count = audio_wave ? audio_wave->device_count() : 0;
    // waveOut names are a fallback for when no endpoint was listed; the two kinds are not mixed.
    if (filled > 0 || wave_count <= 0 || filled >= count) return filled;
    for (int i = 0; i < wave_count && filled < count; i++) {
        char name[AUDIO_DEVICE_NAME_SIZE];
        std::memset(name, 0, sizeof name);
        if (!audio_wave->device_name(i, name, (int)sizeof name)) continue;
        name[AUDIO_DEVICE_NAME_SIZE - 1] = 0;
        std::memcpy(slots[filled], name, AUDIO_DEVICE_NAME_SIZE);
        filled++;
    }
    return filled;
}

int wasapi_ring_push(WasapiBlockRing *ring, uint32_t frames)
{
    if (ring->count >= 64) return 0;
    ring->sizes[(ring->start + ring->count) % 64] = frames;
    ring->count++;
    return 1;
}

int wasapi_ring_queued(WasapiBlockRing *ring, uint32_t padding)
{
    int k = 0;
    uint32_t sum = 0;
    // Blocks play in order, so the unplayed padding belongs to the newest ones, and the walk runs
    // backwards from there. With three blocks of 800 and a padding of 1000, two cover it and the
    // oldest is retired. A padding of 0 empties the ring.
    while (padding != 0 && k < ring->count && sum < padding) {
        sum += ring->sizes[(ring->start + ring->count - 1 - k) % 64];
        k++;
    }
    ring->start = (ring->start + ring->count - k) % 64;
    ring->count = k;
    return k;
}

void wasapi_ring_clear(WasapiBlockRing *ring)
{
    ring->start = 0;
    ring->count = 0;
}

// At least 60 ms is requested; 100 ms becomes 1,000,000 units.
int64_t wasapi_exclusive_duration(int wanted_ms) { return (int64_t)(wanted_ms > 60 ? wanted_ms : 60) * 10000; }

int64_t wasapi_aligned_duration(uint32_t frames, int rate)
{
    if (frames == 0 || rate <= 0) return 0;
    // Adding 0.5 rounds to the nearest unit: 1024 frames at 48000 Hz give 213333.
    return (int64_t)((double)frames * 10000000.0 / rate + 0.5);
}

int wasapi_buffer_long_enough(uint32_t frames, int rate, int wanted_ms)
{
    if (rate <= 0) return 0;
    // Widened to 64 bits so the product cannot overflow. The division rounds down: at 48000 Hz,
    // 4799 frames count as 99 ms and fail a wish for 100.
    return (int64_t)frames * 1000 / rate >= wanted_ms;
}
