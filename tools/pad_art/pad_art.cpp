// pad_art: draws the Controls window's art. The three pad pictures (the six-button,
// two-button and three-button pads) with their buttons where the spot table puts them,
// each in the picture resource form; the lit spot, a 157 x 157 PNG with alpha; and the
// spot of the row being learned, a 178 x 200 GIF of four frames over black (black in
// every frame turns clear when the window loads it), with no frame delays.
// Usage: pad_art OUT_6BUTTON OUT_2BUTTON OUT_3BUTTON OUT_SPOT_PNG OUT_LEARN_GIF.
// It runs on the build machine.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pad_picture.h"
#include "png_encode.h"
#include "recorder_formats.h"

namespace {

struct Canvas {
    int w, h;
    std::vector<float> px;  // straight R, G, B, A in 0-1
};

// Coverage of a pixel by a shape given as a signed distance (negative inside).
float cover(float d) { return d <= -0.5f ? 1.0f : d >= 0.5f ? 0.0f : 0.5f - d; }

void blend(Canvas &c, int x, int y, float r, float g, float b, float a)
{
    if (x < 0 || y < 0 || x >= c.w || y >= c.h || a <= 0) return;
    float *p = &c.px[((size_t)y * c.w + x) * 4];
    float out_a = a + p[3] * (1 - a);
    if (out_a <= 0) return;
    p[0] = (r * a + p[0] * p[3] * (1 - a)) / out_a;
    p[1] = (g * a + p[1] * p[3] * (1 - a)) / out_a;
    p[2] = (b * a + p[2] * p[3] * (1 - a)) / out_a;
    p[3] = out_a;
}

// A rounded rectangle (centre, half sizes, corner radius) filled with a colour.
void round_rect(Canvas &c, float cx, float cy, float hw, float hh, float radius, float r, float g, float b)
{
    for (int y = (int)(cy - hh - 2); y <= (int)(cy + hh + 2); y++)
        for (int x = (int)(cx - hw - 2); x <= (int)(cx + hw + 2); x++) {
            float qx = std::fabs(x + 0.5f - cx) - (hw - radius), qy = std::fabs(y + 0.5f - cy) - (hh - radius);
            float ox = qx > 0 ? qx : 0, oy = qy > 0 ? qy : 0;
            float d = std::sqrt(ox * ox + oy * oy) + std::fmin(std::fmax(qx, qy), 0.0f) - radius;
            blend(c, x, y, r, g, b, cover(d));
        }
}

void disc(Canvas &c, float cx, float cy, float radius, float r, float g, float b)
{
    round_rect(c, cx, cy, radius, radius, radius, r, g, b);
}

// The pad's body: two grips joined by a middle bar, with a lighter rim.
void body(Canvas &c, float grip)
{
    float w = (float)c.w, h = (float)c.h;
    float rim = h * 0.02f;
    for (int pass = 0; pass < 2; pass++) {
        float k = pass ? 0 : rim;
        float shade = pass ? 0.17f : 0.42f;
        round_rect(c, w * 0.5f, h * 0.45f, w * 0.40f + k, h * 0.30f + k, h * 0.22f, shade, shade, shade + 0.02f);
        disc(c, w * 0.25f, h * 0.55f, h * grip + k, shade, shade, shade + 0.02f);
        disc(c, w * 0.75f, h * 0.55f, h * grip + k, shade, shade, shade + 0.02f);
    }
}

void cross(Canvas &c, const PadPictureModel &m)
{
    int ux = 0, uy = 0, dx = 0, dy = 0, lx = 0, ly = 0, rx = 0, ry = 0;
    pad_spot_centre((int)(&m - pad_picture_models), ROW_UP, c.w, c.h, &ux, &uy);
    pad_spot_centre((int)(&m - pad_picture_models), ROW_DOWN, c.w, c.h, &dx, &dy);
    pad_spot_centre((int)(&m - pad_picture_models), ROW_LEFT, c.w, c.h, &lx, &ly);
    pad_spot_centre((int)(&m - pad_picture_models), ROW_RIGHT, c.w, c.h, &rx, &ry);
    float cx = (lx + rx) * 0.5f, cy = (uy + dy) * 0.5f;
    float arm = std::fmax((float)(dy - uy), (float)(rx - lx)) * 0.5f + c.h * 0.05f;
    float thick = arm * 0.36f;
    disc(c, cx, cy, arm * 1.25f, 0.25f, 0.25f, 0.27f);
    round_rect(c, cx, cy, thick, arm, thick * 0.3f, 0.08f, 0.08f, 0.09f);
    round_rect(c, cx, cy, arm, thick, thick * 0.3f, 0.08f, 0.08f, 0.09f);
}

void buttons(Canvas &c, const PadPictureModel &m)
{
    int model = (int)(&m - pad_picture_models);
    for (int i = 0; i < m.spot_count; i++) {
        int row = m.spots[i].row, x = 0, y = 0;
        if (row <= ROW_RIGHT) continue;
        pad_spot_centre(model, row, c.w, c.h, &x, &y);
        if (row == ROW_START || row == ROW_MODE) {
            float hw = c.h * 0.06f, hh = c.h * 0.025f;
            round_rect(c, (float)x, (float)y, hw + 2, hh + 2, hh + 2, 0.45f, 0.45f, 0.47f);
            round_rect(c, (float)x, (float)y, hw, hh, hh, 0.10f, 0.10f, 0.11f);
        } else {
            float radius = c.h * (row >= ROW_X ? 0.055f : 0.07f);
            disc(c, (float)x, (float)y, radius + 2, 0.45f, 0.45f, 0.47f);
            disc(c, (float)x, (float)y, radius, 0.12f, 0.12f, 0.14f);
        }
    }
}

int write_file(const char *path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path, "wb");
    int ok = f && std::fwrite(data, 1, size, f) == size;
    if (f && std::fclose(f) != 0) ok = 0;
    if (!ok) std::remove(path);
    return ok;
}

int write_picture(int model, const char *path)
{
    const PadPictureModel &m = pad_picture_models[model];
    Canvas c{m.width, m.height, std::vector<float>((size_t)m.width * m.height * 4, 0.0f)};
    body(c, model == 1 ? 0.0f : 0.36f);
    cross(c, m);
    buttons(c, m);
    std::vector<uint8_t> bgra((size_t)m.width * m.height * 4);
    for (size_t i = 0; i < (size_t)m.width * m.height; i++) {
        const float *p = &c.px[i * 4];
        float a = p[3] < 0 ? 0 : p[3] > 1 ? 1 : p[3];
        bgra[i * 4 + 0] = (uint8_t)std::lround(p[2] * a * 255);  // premultiplied B, G, R, A
        bgra[i * 4 + 1] = (uint8_t)std::lround(p[1] * a * 255);
        bgra[i * 4 + 2] = (uint8_t)std::lround(p[0] * a * 255);
        bgra[i * 4 + 3] = (uint8_t)std::lround(a * 255);
    }
    size_t size = 0;
    uint8_t *packed = pad_picture_deflate(bgra.data(), m.width, m.height, &size);
    if (!packed) return 0;
    // It must read back as drawn.
    int w = 0, h = 0;
    uint8_t *back = pad_picture_inflate(packed, size, &w, &h);
    int same = back && w == m.width && h == m.height && std::memcmp(back, bgra.data(), bgra.size()) == 0;
    std::free(back);
    int ok = same && write_file(path, packed, size);
    std::free(packed);
    return ok;
}

float smooth(float edge0, float edge1, float x)
{
    float t = (x - edge0) / (edge1 - edge0);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return t * t * (3 - 2 * t);
}

float mix(float a, float b, float t) { return a + (b - a) * t; }

// The lit spot: a warm glow, nearly opaque at its core and fading out at its rim.
int write_spot(const char *path)
{
    const int n = 157;
    std::vector<uint8_t> rgba((size_t)n * n * 4);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float dx = x + 0.5f - n * 0.5f, dy = y + 0.5f - n * 0.5f;
            float d = std::sqrt(dx * dx + dy * dy) / (n * 0.5f);  // 0 centre, 1 rim
            float t = smooth(0.0f, 0.55f, d);
            float a = d >= 1 ? 0 : 0.92f * (1 - smooth(0.45f, 1.0f, d));
            uint8_t *p = &rgba[((size_t)y * n + x) * 4];
            p[0] = 255;
            p[1] = (uint8_t)std::lround(mix(246, 168, t));
            p[2] = (uint8_t)std::lround(mix(214, 36, t));
            p[3] = (uint8_t)std::lround(a * 255);
        }
    size_t size = 0;
    uint8_t *png = png_encode_rgba(rgba.data(), n, n, &size);
    int ok = png && write_file(path, png, size);
    std::free(png);
    return ok;
}

uint16_t rgb565(float r, float g, float b)
{
    auto q = [](float v, int bits) {
        long m = (1 << bits) - 1, c = std::lround(v / 255.0f * m);
        return (uint16_t)(c < 0 ? 0 : c > m ? m : c);
    };
    return (uint16_t)(q(r, 5) << 11 | q(g, 6) << 5 | q(b, 5));
}

// The spot of the row being learned: one disc whose bright ring runs outwards over four
// frames around a steady core. Outside the disc every frame is black.
int write_learn_animation(const char *path)
{
    const int w = 178, h = 200, frames = 4;
    const float cx = w * 0.5f, cy = h * 0.5f, radius = 84.0f;
    std::vector<uint16_t> px((size_t)w * h);
    GifCoder *g = (GifCoder *)std::calloc(1, sizeof(GifCoder));
    FILE *f = g ? std::fopen(path, "wb") : nullptr;
    int ok = f && gif_begin(g, f, w, h);
    for (int k = 0; ok && k < frames; k++) {
        float ring = 20.0f + k * 19.0f;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                float dx = x + 0.5f - cx, dy = y + 0.5f - cy, d = std::sqrt(dx * dx + dy * dy);
                uint16_t c = 0;
                if (d <= radius) {
                    float rim = smooth(radius - 5, radius - 1, d);
                    float glow = 1 - smooth(0, 7, std::fabs(d - ring));
                    float core = 1 - smooth(10, 16, d);
                    float r = mix(150, 255, glow), gr = mix(66, 196, glow), b = mix(8, 70, glow);
                    r = mix(r, 255, core), gr = mix(gr, 238, core), b = mix(b, 170, core);
                    c = rgb565(mix(r, 200, rim), mix(gr, 120, rim), mix(b, 24, rim));
                }
                px[(size_t)y * w + x] = c;
            }
        ok = gif_write_frame(g, px.data(), w, w, h, 0);
    }
    if (g && g->indices && !gif_end(g)) ok = 0;
    if (f && std::fclose(f) != 0) ok = 0;
    if (!ok && f) std::remove(path);
    std::free(g);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: pad_art OUT_6BUTTON OUT_2BUTTON OUT_3BUTTON OUT_SPOT_PNG OUT_LEARN_GIF\n");
        return 2;
    }
    for (int model = 0; model < 3; model++)
        if (!write_picture(model, argv[1 + model])) {
            std::fprintf(stderr, "pad_art: cannot write %s\n", argv[1 + model]);
            return 1;
        }
    if (!write_spot(argv[4])) {
        std::fprintf(stderr, "pad_art: cannot write %s\n", argv[4]);
        return 1;
    }
    if (!write_learn_animation(argv[5])) {
        std::fprintf(stderr, "pad_art: cannot write %s\n", argv[5]);
        return 1;
    }
    return 0;
}
