// xBRZ pixel-art scaler, factors 2 to 6, on RGB565 pictures.
//
// Every source pixel becomes a factor x factor block of its own colour; the block
// corners are then blended with a neighbouring colour wherever the analysis of each
// 2 x 2 group of source pixels finds an edge between two colour areas running through
// that corner. Colour likeness is a lookup in a 64 MiB single-precision table of YCbCr
// distances indexed by the halved channel differences.
//
// Everything here runs on one thread: the tables and scratch pictures are shared
// globals without locks.
#ifndef VANTREL_FILTERS_XBRZ_H
#define VANTREL_FILTERS_XBRZ_H

#include <cstddef>
#include <cstdint>

// Builds the channel conversion tables (once per process) and the colour distance
// table when it is missing. Returns 1 when the distance table exists afterwards, 0 when
// its memory is not available (nothing else changes then).
int xbrz_prepare(void);

// Frees both scratch pictures (capacities back to 0) and the colour distance table.
// Safe to call when nothing is allocated. The conversion tables stay.
void xbrz_free(void);

// Scales an RGB565 picture (pitches in bytes) by factor into dst, which receives
// factor x height rows of factor x width pixels. Returns 0 with dst untouched when the
// factor is outside 2 to 6, the width or height is not positive, or the distance table
// or a scratch picture cannot be allocated; otherwise 1.
int xbrz_scale_rgb565(int factor, const uint16_t *src, int src_pitch, int width, int height, uint16_t *dst,
                      int dst_pitch);

// ---- The scaler proper, on working pixels -------------------------------------------
// A working pixel is a 32-bit word: red in bits 0-7, green in bits 8-15, blue in bits
// 16-23, bits 24-31 zero.

struct XbrzConfig {
    double equal_color_tolerance;  // similar when the distance is below this
    double dominant_direction_threshold;
    double steep_direction_threshold;
};

enum XbrzBlendType { XBRZ_BLEND_NONE = 0, XBRZ_BLEND_NORMAL = 1, XBRZ_BLEND_DOMINANT = 2 };

// Scales width x height packed working pixels into width*height*factor^2 packed pixels.
// Builds the distance table when missing; does nothing when the factor is outside 2 to 6
// or the table cannot be allocated. The last width bytes of dst serve as the row of
// blend bytes while it runs.
void xbrz_scale(int factor, const uint32_t *src, uint32_t *dst, int width, int height, const XbrzConfig *config);


// Channel conversions: 5/6-bit to 8-bit by bit replication, 8-bit back to the nearest
// 5/6-bit value.
extern uint8_t xbrz_expand5[32];
extern uint8_t xbrz_expand6[64];
extern uint8_t xbrz_reduce5[256];
extern uint8_t xbrz_reduce6[256];
void xbrz_build_conversion_tables(void);

// The colour distance table: 2^24 floats, or null when not built.
extern float *xbrz_distance_table;
// Builds the distance table when missing; 1 when it exists afterwards.
int xbrz_build_distance_table(void);

// Distance of two working pixels, read from the table (which must exist). Order matters:
// halving drops the lowest bit of each channel difference, so dist(p, q) and dist(q, p)
// can differ.
inline double xbrz_color_distance(uint32_t p, uint32_t q)
{
    const int dr = (int)(p & 255) - (int)(q & 255) + 255;
    const int dg = (int)((p >> 8) & 255) - (int)((q >> 8) & 255) + 255;
    const int db = (int)((p >> 16) & 255) - (int)((q >> 16) & 255) + 255;
    return xbrz_distance_table[((dr >> 1) << 16) | ((dg >> 1) << 8) | (db >> 1)];
}

// Allocator of the table and the scratch pictures (malloc; tests replace it to see
// allocation failures).
extern void *(*xbrz_allocate)(size_t bytes);

#endif
