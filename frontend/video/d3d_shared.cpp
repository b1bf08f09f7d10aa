/*
 * Holds arithmetic and HLSL source text for Direct3D 9, 11 and 12. The scaling bodies are string
 * macros pasted into complete shader sources, and each source first defines SIZE, SAMPLE and,
 * where used, FP to suit its own registers. d3d_scaling_entry names the function to compile, and
 * d3d_scaling_constants fills the four floats in the order the scaling shaders read them.
 */
#include "d3d_shared.h"

#include <cstring>


// w counts pixels, not bytes; 0 or less converts nothing.
void rgb565_row_to_bgra8(const uint16_t *src, uint32_t *dst, int w)
{
    for (int x = 0; x < w; x++) dst[x] = rgb565_to_bgra8(src[x]);
}

// Maps 0..w to -1..1, so 160 of 640 gives -0.5. A width of 0 or less counts as 1 to avoid dividing
// by zero.
float d3d_ndc_x(int x, int w) { return (float)x / (float)(w > 0 ? w : 1) * 2.0f - 1.0f; }
// Flipped, since clip space points up: row 0 is 1, and 120 of 480 gives 0.5.
float d3d_ndc_y(int y, int h) { return 1.0f - (float)y / (float)(h > 0 ? h : 1) * 2.0f; }

// Writes the source size, then the source texels per output pixel: 320 shown at 1280 gives 0.25.
// Sizes of 0 or less count as 1.
void d3d_scaling_constants(int src_w, int src_h, int dst_w, int dst_h, float out[4])
{
    out[0] = (float)(src_w > 0 ? src_w : 1);
    out[1] = (float)(src_h > 0 ? src_h : 1);
    float fx = out[0] / (float)(dst_w > 0 ? dst_w : 1), fy = out[1] / (float)(dst_h > 0 ? dst_h : 1);
    // Kept above zero because the Sharp Nearest body divides by it.
    out[2] = fx < 0.0001f ? 0.0001f : fx;
    out[3] = fy < 0.0001f ? 0.0001f : fy;
}

// Cuts at 95 bytes to leave room for the terminator; a null name gives an empty string.
void d3d_copy_adapter_name(char dst[96], const char *name)
{
    size_t n = name ? strlen(name) : 0;
    if (n > 95) n = 95;
    if (n) memcpy(dst, name, n);
    dst[n] = 0;
}

// Red sits in bits 16 to 23: 0xFF8000 gives 1.0, about 0.502 and 0.0, with alpha fixed at 1.
void d3d_border_color(uint32_t rgb, float out[4])
{
    out[0] = (float)((rgb >> 16) & 0xFF) / 255.0f;
    out[1] = (float)((rgb >> 8) & 0xFF) / 255.0f;
    out[2] = (float)(rgb & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

// Other numbers give null, meaning no scaling entry, so test the result before compiling. The
// names must match the functions in the sources below; d3d9_scaling_source has no main_sharpnear.
const char *d3d_scaling_entry(int f)
{
    return f == 1 ? "main_sharpnear" : f == 3 ? "main_sharpbil" : f == 4 ? "main_catmull" : nullptr;
}

// The scaling mathematics, per axis with s = texture coordinate x source size, written
// inside each entry point (the compilers of some systems take no user functions):
// Catmull-Rom (tension 0.5) in nine linear taps, the smoothstep seam of Sharp Bilinear and
// the one-pixel seam of Sharp Nearest. SIZE is the source size, FP the texels per output
// pixel; SAMPLE(uv) reads the texture with linear filtering.
#define CATMULL_BODY                                               \
    "    float2 s = uv * SIZE;\n"                                  \
    "    float2 t1 = floor(s - 0.5) + 0.5;\n"                      \
    "    float2 f = s - t1;\n"                                     \
    "    float2 f2 = f * f;\n"                                     \
    "    float2 f3 = f2 * f;\n"                                    \
    "    float2 w0 = -0.5 * f + f2 - 0.5 * f3;\n"                  \
    "    float2 w1 = 1.0 - 2.5 * f2 + 1.5 * f3;\n"                 \
    "    float2 w2 = 0.5 * f + 2.0 * f2 - 1.5 * f3;\n"             \
    "    float2 w3 = -0.5 * f2 + 0.5 * f3;\n"                      \
    "    float2 w12 = w1 + w2;\n"                                  \
    "    float2 c0 = (t1 - 1.0) / SIZE;\n"                         \
    "    float2 c1 = (t1 + w2 / w12) / SIZE;\n"                    \
    "    float2 c2 = (t1 + 2.0) / SIZE;\n"                         \
    "    float4 r = SAMPLE(float2(c0.x, c0.y)) * (w0.x * w0.y);\n" \
    "    r += SAMPLE(float2(c1.x, c0.y)) * (w12.x * w0.y);\n"      \
    "    r += SAMPLE(float2(c2.x, c0.y)) * (w3.x * w0.y);\n"       \
    "    r += SAMPLE(float2(c0.x, c1.y)) * (w0.x * w12.y);\n"      \
    "    r += SAMPLE(float2(c1.x, c1.y)) * (w12.x * w12.y);\n"     \
    "    r += SAMPLE(float2(c2.x, c1.y)) * (w3.x * w12.y);\n"      \
    "    r += SAMPLE(float2(c0.x, c2.y)) * (w0.x * w3.y);\n"       \
    "    r += SAMPLE(float2(c1.x, c2.y)) * (w12.x * w3.y);\n"      \
    "    r += SAMPLE(float2(c2.x, c2.y)) * (w3.x * w3.y);\n"       \
    "    return r;\n"

// The half-texel shift makes f run from one texel centre to the next. The curve then pulls it
// towards the nearer centre, 0.25 becoming about 0.10 while 0.5 stays, so linear filtering blends
// over a narrower seam.
#define SHARPBIL_BODY                                      \
    "    float2 p = uv * SIZE + 0.5;\n"                    \
    "    float2 fl = floor(p);\n"                          \
    "    float2 f = p - fl;\n"                             \
    "    f = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);\n" \
    "    return SAMPLE((fl + f - 0.5) / SIZE);\n"

// k is the output pixels per texel, at least 1. At FP 0.25, k is 4 and r is 0.375: a d within that
// range samples the texel centre, and the remaining 0.25 texel around the border blends across one
// output pixel. When shrinking, k is 1 and r is 0, which leaves plain linear filtering.
#define SHARPNEAR_BODY                                  \
    "    float2 fp = max(FP, 0.0001);\n"                \
    "    float2 k = max(1.0 / fp, 1.0);\n"              \
    "    float2 p = uv * SIZE;\n"                       \
    "    float2 fl = floor(p);\n"                       \
    "    float2 d = p - fl - 0.5;\n"                    \
    "    float2 r = 0.5 - 0.5 / k;\n"                   \
    "    float2 f = (d - clamp(d, -r, r)) * k + 0.5;\n" \
    "    return SAMPLE((fl + f) / SIZE);\n"

// The bodies expect a local called uv, so each entry copies it out of the input structure. SIZE,
// FP, SAMPLE and PsIn must be defined earlier in the same source.
#define SCALING_ENTRIES                                                                        \
    "float4 main_catmull(PsIn i) : SV_Target\n{\n    float2 uv = i.uv;\n" CATMULL_BODY "}\n"   \
    "float4 main_sharpbil(PsIn i) : SV_Target\n{\n    float2 uv = i.uv;\n" SHARPBIL_BODY "}\n" \
    "float4 main_sharpnear(PsIn i) : SV_Target\n{\n    float2 uv = i.uv;\n" SHARPNEAR_BODY "}\n"

#define PS_IO "struct PsIn { float4 pos : SV_Position; float2 uv : TEXCOORD0; };\n"

// Passes positions through unchanged, so the vertices must already be in clip space, as d3d_ndc_x
// and d3d_ndc_y give them.
const char d3d11_vs_source[] = "struct VsIn { float2 pos : POSITION; float2 uv : TEXCOORD0; };\n"
                               "struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };\n"
                               "VsOut main(VsIn i)\n"
                               "{\n"
                               "    VsOut o;\n"
                               "    o.pos = float4(i.pos, 0.0, 1.0);\n"
                               "    o.uv = i.uv;\n"
                               "    return o;\n"
                               "}\n";

const char d3d11_ps_source[] =
    "Texture2D tex : register(t0);\n"
    "SamplerState smp : register(s0);\n" PS_IO "float4 main(PsIn i) : SV_Target { return tex.Sample(smp, i.uv); }\n";

// scale takes the four floats of d3d_scaling_constants in their order.
const char d3d11_scaling_source[] = "Texture2D tex : register(t0);\n"
                                    "SamplerState smp : register(s0);\n"
                                    "cbuffer Scale : register(b0) { float4 scale; };\n"
                                    "#define SIZE scale.xy\n"
                                    "#define FP scale.zw\n"
                                    "#define SAMPLE(c) tex.Sample(smp, c)\n" PS_IO SCALING_ENTRIES;

// Root constants b0: rect (NDC left, top, right, bottom), lin, three spare floats, then
// the source size and the texels per output pixel.
#define D3D12_CONSTANTS "cbuffer Root : register(b0) { float4 rect; float lin; float3 spare; float4 scale; };\n"

// Needs no vertex buffer: the corner comes from the vertex number, 0 left top, 1 right top, 2 left
// bottom, 3 right bottom, which is the order of a four-vertex triangle strip.
const char d3d12_vs_source[] =
    D3D12_CONSTANTS "struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };\n"
                    "VsOut main(uint n : SV_VertexID)\n"
                    "{\n"
                    "    VsOut o;\n"
                    "    float u = (float)(n & 1);\n"
                    "    float v = (float)(n >> 1);\n"
                    "    o.pos = float4(lerp(rect.x, rect.z, u), lerp(rect.y, rect.w, v), 0.0, 1.0);\n"
                    "    o.uv = float2(u, v);\n"
                    "    return o;\n"
                    "}\n";

// Chooses the filter without a branch: the huge factor turns a lin of 0 into weight 0, the point
// sample, and a lin of 1 into weight 1, the linear one.
const char d3d12_ps_source[] =
    D3D12_CONSTANTS "Texture2D tex : register(t0);\n"
                    "SamplerState point_smp : register(s0);\n"
                    "SamplerState linear_smp : register(s1);\n" PS_IO "float4 main(PsIn i) : SV_Target\n"
                    "{\n"
                    "    float4 p = tex.Sample(point_smp, i.uv);\n"
                    "    float4 l = tex.Sample(linear_smp, i.uv);\n"
                    "    return lerp(p, l, saturate((lin - 0.5) * 1.0e9));\n"
                    "}\n";

// The linear sampler keeps register s1 as in d3d12_ps_source, so the same bindings fit both.
const char d3d12_scaling_source[] =
    D3D12_CONSTANTS "Texture2D tex : register(t0);\n"
                    "SamplerState linear_smp : register(s1);\n"
                    "#define SIZE scale.xy\n"
                    "#define FP scale.zw\n"
                    "#define SAMPLE(c) tex.Sample(linear_smp, c)\n" PS_IO SCALING_ENTRIES;

// FP is left undefined because neither of these two bodies uses it.
const char d3d9_scaling_source[] = "sampler2D tex : register(s0);\n"
                                   "float4 size : register(c0);\n"
                                   "#define SIZE size.xy\n"
                                   "#define SAMPLE(c) tex2D(tex, c)\n"
                                   "float4 main_catmull(float2 uv : TEXCOORD0) : COLOR\n{\n" CATMULL_BODY "}\n"
                                   "float4 main_sharpbil(float2 uv : TEXCOORD0) : COLOR\n{\n" SHARPBIL_BODY "}\n";
