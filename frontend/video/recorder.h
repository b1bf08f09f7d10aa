// The recorder: WAV (sound only), MP4 (H.264 and AAC through the system's encoders) or a
// short silent animated GIF. The run loop hands it each frame's sound (the picture comes
// from video_raw_frame); an encoder thread of its own converts and writes, fed through a
// queue of 32 jobs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "recorder_formats.h"

enum RecorderType { RECORDER_WAV = 1, RECORDER_MP4 = 2, RECORDER_GIF = 3 };

// Size factor 1-4, quality in Mbit/s (0 or less automatic), shape 0 console's own pixels,
// 1 4:3, 2 16:9. Kept for the next start.
void recorder_set_video_options(int factor, int quality, int shape);
// 1 when recording; 0 with the reason in recorder_last_error (no new text when a
// recording already runs).
int recorder_start(int type, const char *path, int sample_rate, double fps);
void recorder_feed_frame(const int16_t *samples, int frames);
// Stops and waits up to 30 s for the file; 1 when the thread ended.
int recorder_stop_wait(void);
void recorder_stop_async(void);
int recorder_active_type(void);
int recorder_failed(void);
int recorder_gif_limit_reached(void);
const char *recorder_last_error(void);
const char *recorder_output_path(void);
int recorder_seconds(void);

// How the recorder reaches its files (the standard streams unless a test puts others here).
struct RecorderIo {
    FILE *(*open)(const char *path, const char *mode);
    size_t (*write)(const void *data, size_t size, size_t count, FILE *file);
    int (*flush)(FILE *file);
    int (*seek)(FILE *file, long offset, int whence);
    int (*close)(FILE *file);
    int (*remove)(const char *path);
};
extern RecorderIo recorder_io;

// The waits of the recorder in milliseconds (tests shorten them).
struct RecorderWaits {
    uint32_t previous;  // a start for the previous recording's thread
    uint32_t ready;     // a start for the thread's open
    uint32_t failed;    // a failed start for its thread
    uint32_t push;      // a job for a free slot
    uint32_t stop;      // a stop for the file to be finished
};
extern RecorderWaits recorder_waits;

// The MP4 writer on the encoder thread (Media Foundation on Windows; natively and until
// bound: not available).
struct Mp4Sink {
    // 1 when writing can begin; else 0 with the reason in error.
    int (*open)(const Mp4Settings *settings, char *error, size_t size);
    int (*write_video)(const uint8_t *nv12, uint32_t bytes, int64_t time, int64_t duration);
    int (*write_audio)(const int16_t *samples, uint32_t bytes, int64_t time, int64_t duration);
    void (*close)(void);  // finishes the file; also after a failure
};
extern Mp4Sink mp4_sink;
extern const char *const mp4_unavailable_text;
void mp4_sink_reset(void);
