// The HQx and xBR scalers' common driver: RGB565 in and out, 32-bit working pixels
// (0x00RRGGBB) for the kernels, and a YUV value for every RGB565 colour.
#pragma once

#include <cstdint>

#include "filter_common.h"

// One run of a kernel; built by hqx_run, only read by the kernel.
struct HqxJob {
    const uint32_t *src;  // source working picture, rows packed
    uint32_t *dst;        // destination working picture the kernel fills
    int32_t width;        // source size in pixels
    int32_t height;
    int32_t src_pitch;          // bytes: width * 4
    int32_t dst_pitch;          // bytes: width * scale * 4
    const uint32_t *yuv_table;  // hqx_yuv_table
};

typedef void (*HqxAdapterFn)(const HqxJob *job);

// Y << 16 | U << 8 | V for each RGB565 colour; null until one of the rows first runs.
extern uint32_t *hqx_yuv_table;
extern FilterBuffer hqx_src_buffer;
extern FilterBuffer hqx_dst_buffer;

// Expands the source, runs the kernel through its adapter and packs the result into the
// destination (width * scale by height * scale pixels, nothing else written).
void hqx_run(HqxAdapterFn adapter, int32_t scale, const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height,
             uint16_t *dst, int32_t dst_pitch);
// Frees the table and both working pictures.
void hqx_free_scratch(void);
void hqx_yuv_fill(uint32_t *table);

// 1 when the two working pixels differ by the hqx thresholds (Y 48, U 7, V 6).
int32_t hqx_yuv_differ(const uint32_t *table, uint32_t a, uint32_t b);

// RGB565 to working pixel: each field widened by repeating its top bits.
static inline uint32_t hqx_expand(uint32_t p)
{
    uint32_t r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    return (r5 << 3 | r5 >> 2) << 16 | (g6 << 2 | g6 >> 4) << 8 | (b5 << 3 | b5 >> 2);
}
// Working pixel to RGB565 (also the table index): the top bits of each channel.
static inline uint32_t hqx_index(uint32_t w) { return ((w >> 8) & 0xF800) | ((w >> 5) & 0x07E0) | ((w >> 3) & 0x001F); }

void xbr_kernel(const HqxJob *job, int32_t scale);

void xbr_adapter_2x(const HqxJob *job);
void xbr_adapter_3x(const HqxJob *job);
void xbr_adapter_4x(const HqxJob *job);
void hq2x_adapter(const HqxJob *job);
// The HQ kernels: working pictures in and out, pitches in bytes (multiples of 4).
void hq2x_kernel(const uint32_t *src, uint32_t src_pitch, uint32_t *dst, uint32_t dst_pitch, int32_t width,
                 int32_t height, const uint32_t *table);
void hq3x_kernel(const uint32_t *src, uint32_t src_pitch, uint32_t *dst, uint32_t dst_pitch, int32_t width,
                 int32_t height, const uint32_t *table);
void hq4x_kernel(const uint32_t *src, uint32_t src_pitch, uint32_t *dst, uint32_t dst_pitch, int32_t width,
                 int32_t height, const uint32_t *table);
void hq3x_adapter(const HqxJob *job);
void hq4x_adapter(const HqxJob *job);
