// The recorder's file formats and picture work, free of threads and of the system: the WAV
// header, the linear resampler, the animated GIF coder (palette and LZW), the MP4 picture
// size and rates, the NV12 conversion and the sample times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// WAV: the 44-byte header of 16-bit stereo PCM at rate with data_bytes of samples.
enum { WAV_HEADER_SIZE = 44 };
void wav_header(uint8_t out[WAV_HEADER_SIZE], uint32_t rate, uint32_t data_bytes);

// Linear resampling of 16-bit stereo across calls: the input position's fraction and the
// previous call's last frame are carried.
struct RecorderResampler {
    double position;
    int16_t last[2];
};
void resampler_reset(RecorderResampler *r);
// Room the output of n input frames needs.
int resampler_capacity(int n, int in_rate, int out_rate);
// Returns the output frames written (at most capacity).
int resampler_run(RecorderResampler *r, const int16_t *in, int n, int in_rate, int out_rate, int16_t *out,
                  int capacity);

// 0x00RRGGBB of every RGB565 value (5-bit channels x 8 + top 3 bits, green x 4 + top 2).
const uint32_t *recorder_rgb_table(void);

// Animated GIF.
enum { GIF_DICTIONARY_SLOTS = 8209 };
struct GifCoder {
    uint32_t counts[65536];   // of each RGB565 value in this frame
    uint16_t seen[65536];     // distinct colours in order of first appearance
    uint8_t index_of[65536];  // colour -> palette index
    uint32_t seen_count;
    uint8_t *indices;  // the index picture, width x height
    int width, height;
    uint32_t keys[GIF_DICTIONARY_SLOTS];
    uint16_t codes[GIF_DICTIONARY_SLOTS];
    uint8_t block[255];
    uint32_t block_length;
    uint32_t bits, bit_count;
    FILE *file;
    size_t (*write)(const void *data, size_t size, size_t count, FILE *file);  // fwrite when none
    int failed;                                                                // a write failed
};
// The frame delay in hundredths of a second for a frame rate.
int gif_frame_delay(double fps);
// 1 when the coder's index picture could be had and the header, logical screen and loop
// extension were written.
int gif_begin(GifCoder *g, FILE *file, int width, int height);
// One picture (w x h RGB565, pitch in pixels) sampled to the GIF's size; 0 on a write error.
int gif_write_frame(GifCoder *g, const uint16_t *pixels, int pitch, int w, int h, int delay);
// Writes the trailer and frees the index picture (the file stays open). 0 on a write error.
int gif_end(GifCoder *g);
int gif_color_compare(const void *a, const void *b);

// MP4 picture size from the picture at the start: factor 1-4, shape 0 console, 1 4:3, 2 16:9.
struct Mp4Geometry {
    int width, height;
    int bt709;
    int bit_rate;
};
Mp4Geometry mp4_geometry(int w, int h, int factor, int shape, int quality_mbit, double fps);

// NV12 of W x H from RGB565 pictures; the layout is kept between pictures of one size.
struct Nv12Layout {
    int known;
    int source_w, source_h;
    int scaled_w, scaled_h, x, y;
};
struct Nv12Target {
    uint8_t *planes;    // W x H of Y, then W x H / 2 of interleaved U, V
    uint16_t *columns;  // W entries
    int width, height;
    int start_w, start_h;  // the picture at the start fills the frame (the shape stretches it)
    int bt709;
    Nv12Layout layout;
};
void nv12_convert(Nv12Target *t, const uint16_t *pixels, int w, int h);

// What the MP4 writer is opened with.
struct Mp4Settings {
    const char *path;
    int width, height;
    int32_t fps1000;
    int bit_rate;
    int bt709;
    int sample_rate;
};

// The four media types of the MP4 writer: what each stream is written as and what it is
// handed. A value is a format (major type or subtype), a pair (high, low) or a number (low).
enum Mp4Key {
    MP4_MAJOR_TYPE,
    MP4_SUBTYPE,
    MP4_AVG_BITRATE,
    MP4_INTERLACE_MODE,
    MP4_FRAME_SIZE,
    MP4_FRAME_RATE,
    MP4_PIXEL_ASPECT_RATIO,
    MP4_MPEG2_PROFILE,
    MP4_YUV_MATRIX,
    MP4_VIDEO_NOMINAL_RANGE,
    MP4_AUDIO_BITS_PER_SAMPLE,
    MP4_AUDIO_SAMPLES_PER_SECOND,
    MP4_AUDIO_NUM_CHANNELS,
    MP4_AUDIO_AVG_BYTES_PER_SECOND,
    MP4_AAC_PAYLOAD_TYPE,
    MP4_AAC_AUDIO_PROFILE_LEVEL_INDICATION,
    MP4_AUDIO_BLOCK_ALIGNMENT,
    MP4_ALL_SAMPLES_INDEPENDENT
};
enum Mp4Format { MP4_VIDEO, MP4_AUDIO, MP4_H264, MP4_NV12, MP4_AAC, MP4_PCM };
enum Mp4TypeIndex { MP4_VIDEO_OUTPUT, MP4_VIDEO_INPUT, MP4_AUDIO_OUTPUT, MP4_AUDIO_INPUT, MP4_TYPES };
struct Mp4Value {
    int key;
    uint32_t high, low;
};
struct Mp4MediaType {
    Mp4Value values[12];
    int count;
};
void mp4_media_types(const Mp4Settings *s, Mp4MediaType out[MP4_TYPES]);
// 1 when the key's value is a pair, 2 when a format, else 0.
int mp4_key_kind(int key);

// Sample times in 100-nanosecond units.
int64_t mp4_video_time(int64_t frame, int32_t fps1000);
int64_t mp4_audio_time(int64_t frames, int32_t rate);
