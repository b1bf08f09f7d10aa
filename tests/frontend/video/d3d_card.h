// The test card the Direct3D tests draw, and CPU models of the scaling the back ends do.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "d3d_shared.h"

constexpr int CARD_W = 320, CARD_H = 224;

// Eight colour bars over the top half; below, a red ramp across, a green ramp down and a
// blue checker of 4-pixel squares.
inline std::vector<uint16_t> test_card()
{
    static const uint16_t bars[8] = {0xFFFF, 0xFFE0, 0x07FF, 0x07E0, 0xF81F, 0xF800, 0x001F, 0x0000};
    std::vector<uint16_t> px(CARD_W * CARD_H);
    for (int y = 0; y < CARD_H; y++)
        for (int x = 0; x < CARD_W; x++) {
            uint16_t p;
            if (y < CARD_H / 2) {
                p = bars[x / 40];
            } else {
                int r = x * 31 / (CARD_W - 1), g = (y - CARD_H / 2) * 63 / (CARD_H / 2 - 1);
                int b = ((x / 4 + y / 4) & 1) ? 31 : 0;
                p = (uint16_t)(r << 11 | g << 5 | b);
            }
            px[y * CARD_W + x] = p;
        }
    return px;
}

struct Rgbf {
    float c[3];
};

// Texel (clamped) as 0..1 floats.
inline Rgbf texel(const std::vector<uint16_t> &px, int w, int h, int x, int y)
{
    x = x < 0 ? 0 : x >= w ? w - 1 : x;
    y = y < 0 ? 0 : y >= h ? h - 1 : y;
    uint32_t c = rgb565_to_bgra8(px[y * w + x]);
    return Rgbf{{((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f}};
}

// One linear sample at texture coordinate (u, v), clamp addressing.
inline Rgbf sample_linear(const std::vector<uint16_t> &px, int w, int h, double u, double v)
{
    double x = u * w - 0.5, y = v * h - 0.5;
    int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    double fx = x - x0, fy = y - y0;
    Rgbf a = texel(px, w, h, x0, y0), b = texel(px, w, h, x0 + 1, y0), c = texel(px, w, h, x0, y0 + 1),
         d = texel(px, w, h, x0 + 1, y0 + 1);
    Rgbf o;
    for (int i = 0; i < 3; i++)
        o.c[i] = (float)((a.c[i] * (1 - fx) + b.c[i] * fx) * (1 - fy) + (c.c[i] * (1 - fx) + d.c[i] * fx) * fy);
    return o;
}

struct Axis {
    double t[3], w[3];  // tap coordinates (texture space) and weights
    int n;
};

// The per-axis taps of each scaling formula; s = texture coordinate x size, fp = texels per
// output pixel.
inline Axis axis_taps(int filter, double s, double size, double fp)
{
    Axis a{};
    if (filter == 4) {
        double t1 = std::floor(s - 0.5) + 0.5, f = s - t1, f2 = f * f, f3 = f2 * f;
        double w0 = -0.5 * f + f2 - 0.5 * f3, w1 = 1 - 2.5 * f2 + 1.5 * f3, w2 = 0.5 * f + 2 * f2 - 1.5 * f3,
               w3 = -0.5 * f2 + 0.5 * f3;
        a = Axis{{(t1 - 1) / size, (t1 + w2 / (w1 + w2)) / size, (t1 + 2) / size}, {w0, w1 + w2, w3}, 3};
    } else if (filter == 3) {
        double p = s + 0.5, fl = std::floor(p), f = p - fl;
        f = 6 * std::pow(f, 5) - 15 * std::pow(f, 4) + 10 * std::pow(f, 3);
        a = Axis{{(fl + f - 0.5) / size}, {1}, 1};
    } else if (filter == 1) {
        double k = std::fmax(1 / std::fmax(fp, 0.0001), 1.0), fl = std::floor(s), d = s - fl - 0.5, r = 0.5 - 0.5 / k;
        double c = d < -r ? -r : d > r ? r : d;
        a = Axis{{(fl + (d - c) * k + 0.5) / size}, {1}, 1};
    } else {
        a = Axis{{s / size}, {1}, 1};
    }
    return a;
}

// The expected back buffer (0x00RRGGBB) of a card drawn over rect in a surface filled with
// border; filter 0 point, 2 linear, 1/3/4 the scaling formulas.
inline std::vector<uint32_t> model_frame(const std::vector<uint16_t> &px, int w, int h, int sw, int sh, int l, int t,
                                         int r, int b, int filter, uint32_t border)
{
    std::vector<uint32_t> out((size_t)sw * sh, border);
    for (int y = t; y < b; y++)
        for (int x = l; x < r; x++) {
            double u = (x + 0.5 - l) / (r - l), v = (y + 0.5 - t) / (b - t);
            Rgbf c{};
            if (filter == 0) {
                c = texel(px, w, h, (int)std::floor(u * w), (int)std::floor(v * h));
            } else {
                Axis ax = axis_taps(filter, u * w, w, (double)w / (r - l));
                Axis ay = axis_taps(filter, v * h, h, (double)h / (b - t));
                for (int j = 0; j < ay.n; j++)
                    for (int i = 0; i < ax.n; i++) {
                        Rgbf s = sample_linear(px, w, h, ax.t[i], ay.t[j]);
                        for (int k = 0; k < 3; k++) c.c[k] += (float)(s.c[k] * ax.w[i] * ay.w[j]);
                    }
            }
            uint32_t o = 0;
            for (int k = 0; k < 3; k++) {
                double f = c.c[k] < 0 ? 0 : c.c[k] > 1 ? 1 : c.c[k];
                o = o << 8 | (uint32_t)std::lround(f * 255);
            }
            out[(size_t)y * sw + x] = o;
        }
    return out;
}

// The largest difference of one channel between two frames (alpha ignored).
inline int max_channel_difference(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        for (int sh = 0; sh <= 16; sh += 8) {
            int d = (int)((a[i] >> sh) & 255) - (int)((b[i] >> sh) & 255);
            if (d < 0) d = -d;
            if (d > worst) worst = d;
        }
    return worst;
}
