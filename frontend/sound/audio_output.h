// Sound output: takes each frame's stereo samples, runs the output effects and
// queues them in blocks on the chosen Windows sound interface. The block and queue
// accounting lives here; the devices themselves sit behind two small tables of
// operations (a waveOut-style device with 16 headers, and the streaming back ends
// XAudio2 and WASAPI) so the accounting runs the same against a fake device.
#pragma once
#include <cstdint>

constexpr int AUDIO_BLOCK_COUNT = 16;
constexpr int AUDIO_BLOCK_BYTES = 8192;  // 2048 frames of 16-bit stereo
constexpr int AUDIO_DEVICE_NAME_SIZE = 96;
constexpr uint32_t AUDIO_STALL_MS = 1500;
constexpr int AUDIO_LOST_AFTER_FAILURES = 4;

// The backend setting.
enum AudioBackendSetting {
    AUDIO_BACKEND_WAVEOUT = 0,
    AUDIO_BACKEND_XAUDIO2 = 1,
    AUDIO_BACKEND_WASAPI_SHARED = 2,
    AUDIO_BACKEND_WASAPI_EXCLUSIVE = 3,
};

// Kind of the open streaming back end.
enum AudioBackendKind { AUDIO_KIND_NONE = 0, AUDIO_KIND_XAUDIO2 = 1, AUDIO_KIND_WASAPI = 2 };

// The [audio] settings the output reads when it opens.
struct AudioOutputSettings {
    int backend;
    char device[AUDIO_DEVICE_NAME_SIZE];  // empty: the Windows default
    int buffered_frames;
};
extern AudioOutputSettings audio_output_settings;

// A waveOut-style device: 16 block headers that the device marks done when played.
struct AudioWaveOps {
    int (*device_count)(void);
    // Capability name of device i into name (size bytes); 0 when it cannot be read.
    int (*device_name)(int index, char *name, int size);
    // Open device index (-1 the wave mapper) at the rate; 1 on success.
    int (*open)(int device, int rate);
    void (*close)(void);
    void (*reset)(void);
    int (*header_done)(int slot);
    int (*header_prepared)(int slot);
    void (*header_set_done)(int slot);
    // Prepare the slot's header for bytes of data; 1 on success.
    int (*prepare)(int slot, int16_t *data, int bytes);
    void (*unprepare)(int slot);
    int (*write)(int slot);
};

// The streaming back ends (XAudio2, WASAPI shared or exclusive).
struct AudioBackendOps {
    // One attempt (an AudioBackendSetting 1-3: XAudio2, WASAPI shared or
    // exclusive); wanted_ms is the buffer length asked for. 1 when open.
    int (*open)(int attempt, int rate, const char *device, int wanted_ms);
    void (*close)(void);
    int (*kind)(void);
    int (*rate)(void);
    int (*queued)(void);
    // 1 written or dropped for lack of room, 0 error.
    int (*submit)(const int16_t *block, int frames);
    void (*flush)(void);
    // Endpoint names into 96-byte slots; the number of names filled.
    int (*list_endpoints)(char (*slots)[AUDIO_DEVICE_NAME_SIZE], int count);
};

struct AudioOutput {
    int wave_open;  // a waveOut device is in use
    int16_t *blocks[AUDIO_BLOCK_COUNT];
    int next_block;
    int volume;
    int rate;
    int open;
    int failed_writes;
    uint32_t progress_tick;
};
extern AudioOutput audio_output;

// Installed by the platform at start-up; null tables mean no such device.
void audio_set_devices(const AudioWaveOps *wave, const AudioBackendOps *backend);
// The millisecond tick the output measures progress with.
void audio_set_clock(uint32_t (*now_ms)(void));

int audio_open(int rate);
void audio_close(void);
void audio_write(const int16_t *src, int frames);
void audio_flush(void);
int audio_queued_buffers(void);
int audio_stalled(void);
int audio_device_lost(void);
int audio_sample_rate(void);
int audio_list_devices(char (*slots)[AUDIO_DEVICE_NAME_SIZE], int count);
void audio_set_volume(int percent);

// The streaming back ends tried, in order, for a backend setting; waveOut is
// always the last resort. Returns the number of attempts written (at most 2).
int audio_backend_attempts(int backend, int attempts[2]);

// Buffer length asked of a streaming back end for the buffered_frames setting.
int audio_wanted_buffer_ms(int buffered_frames);

// waveOut: the device name (cut to 31 characters) is a prefix of the setting.
int audio_waveout_name_matches(const char *device_name, const char *setting);
// WASAPI: the endpoint's friendly name begins with the whole setting.
int audio_endpoint_name_matches(const char *endpoint_name, const char *setting);

// WASAPI's record of the most recent blocks in the endpoint buffer.
struct WasapiBlockRing {
    uint32_t sizes[64];
    int start;
    int count;
};
// Remember a block of frames; 0 when the ring is full.
int wasapi_ring_push(WasapiBlockRing *ring, uint32_t frames);
// Blocks that may still have frames among the padding; retires the older ones.
int wasapi_ring_queued(WasapiBlockRing *ring, uint32_t padding);
void wasapi_ring_clear(WasapiBlockRing *ring);

// Exclusive-mode buffer duration in 100 ns units for the wanted length.
int64_t wasapi_exclusive_duration(int wanted_ms);
// Duration for a retry with the device's aligned buffer size; 0 when it gave none.
int64_t wasapi_aligned_duration(uint32_t frames, int rate);
// The granted buffer is long enough for the wanted length.
int wasapi_buffer_long_enough(uint32_t frames, int rate, int wanted_ms);
