// What the Direct3D back ends share and what needs no device: the RGB565 to BGRA conversion,
// the quad's corners, the scaling shaders' constants, their HLSL source and the log lines.
#pragma once

#include <cstddef>
#include <cstdint>

// RGB565 to B8G8R8A8 with bit replication (white 0xFFFF becomes 0xFFFFFFFF).
inline uint32_t rgb565_to_bgra8(uint16_t p)
{
    uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}
void rgb565_row_to_bgra8(const uint16_t *src, uint32_t *dst, int w);

// x / width x 2 - 1 and 1 - y / height x 2 of a surface of w x h pixels.
float d3d_ndc_x(int x, int w);
float d3d_ndc_y(int y, int h);

// Constants of the scaling shaders for a source of src_w x src_h drawn over a rectangle of
// dst_w x dst_h: the source size and the texels per output pixel (at least 0.0001), which
// on an axis-aligned quad equal what the texture's dimensions and the derivatives of the
// texture coordinate give.
void d3d_scaling_constants(int src_w, int src_h, int dst_w, int dst_h, float out[4]);

// Copies an adapter name into 96 bytes (at most 95 and a zero; null means empty).
void d3d_copy_adapter_name(char dst[96], const char *name);

// The RGB of video_border_rgb() as four floats, alpha 1.
void d3d_border_color(uint32_t rgb, float out[4]);

// HLSL of the Direct3D 11 back end (vs_4_0 / ps_4_0) and the Direct3D 12 back end
// (vs_5_0 / ps_5_0). The scaling entry points are "main_catmull", "main_sharpbil" and
// "main_sharpnear"; the other shaders have "main".
extern const char d3d11_vs_source[];
extern const char d3d11_ps_source[];
extern const char d3d11_scaling_source[];
extern const char d3d12_vs_source[];
extern const char d3d12_ps_source[];
extern const char d3d12_scaling_source[];
// Direct3D 9 (ps_2_b, then ps_2_0): constant register c0 = (width, height, 1/width, 1/height).
extern const char d3d9_scaling_source[];

// Filter value to scaling entry point: 1 Sharp Nearest, 3 Sharp Bilinear, 4 Bicubic; null
// for the others.
const char *d3d_scaling_entry(int scaling_filter);
