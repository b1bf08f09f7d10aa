// logo_png: draws the program's logo, 900 x 199 pixels with alpha (a round emblem and the
// name in stroked capitals), and writes it as a PNG. Usage: logo_png OUT.png. It runs on
// the build machine.
#include <cmath>
#include <cstdio>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

constexpr int W = 900, H = 199;

struct Point {
    float x, y;
};

// Straight R, G, B, A in 0-1.
std::vector<float> canvas(W *H * 4, 0.0f);

float coverage(float distance) { return distance <= -0.5f ? 1.0f : distance >= 0.5f ? 0.0f : 0.5f - distance; }

void blend(int x, int y, const float rgb[3], float a)
{
    if (x < 0 || y < 0 || x >= W || y >= H || a <= 0) return;
    float *p = &canvas[((size_t)y * W + x) * 4];
    float out = a + p[3] * (1 - a);
    for (int c = 0; c < 3; c++) p[c] = (rgb[c] * a + p[c] * p[3] * (1 - a)) / out;
    p[3] = out;
}

float segment_distance(Point p, Point a, Point b)
{
    float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    float u = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    u = u < 0 ? 0 : u > 1 ? 1 : u;
    float nx = a.x + u * dx - p.x, ny = a.y + u * dy - p.y;
    return std::sqrt(nx * nx + ny * ny);
}

// A colour down the height of the logo: light blue at the top to deep blue below.
void shade(float y, float out[3])
{
    float t = y / H;
    out[0] = 0.25f - 0.13f * t;
    out[1] = 0.68f - 0.31f * t;
    out[2] = 0.96f - 0.14f * t;
}

// A stroked polyline of half width r.
void stroke(const std::vector<Point> &line, float r)
{
    float x0 = W, y0 = H, x1 = 0, y1 = 0;
    for (const Point &p : line) {
        x0 = std::fmin(x0, p.x), y0 = std::fmin(y0, p.y), x1 = std::fmax(x1, p.x), y1 = std::fmax(y1, p.y);
    }
    for (int y = (int)(y0 - r - 2); y <= (int)(y1 + r + 2); y++)
        for (int x = (int)(x0 - r - 2); x <= (int)(x1 + r + 2); x++) {
            Point p = {x + 0.5f, y + 0.5f};
            float d = 1e9f;
            for (size_t i = 0; i + 1 < line.size(); i++) d = std::fmin(d, segment_distance(p, line[i], line[i + 1]));
            float rgb[3];
            shade(p.y, rgb);
            blend(x, y, rgb, coverage(d - r));
        }
}

// An arc of the circle (cx, cy, radius) from angle a to b (degrees, y down) as points.
std::vector<Point> arc(float cx, float cy, float radius, float a, float b)
{
    std::vector<Point> out;
    for (int i = 0; i <= 24; i++) {
        float t = (a + (b - a) * i / 24) * 3.14159265f / 180;
        out.push_back({cx + radius * std::cos(t), cy + radius * std::sin(t)});
    }
    return out;
}

// The emblem: a ring with a play triangle inside, filled.
void emblem(float cx, float cy, float radius)
{
    for (int y = (int)(cy - radius - 2); y <= (int)(cy + radius + 2); y++)
        for (int x = (int)(cx - radius - 2); x <= (int)(cx + radius + 2); x++) {
            float px = x + 0.5f - cx, py = y + 0.5f - cy, d = std::sqrt(px * px + py * py);
            float rgb[3];
            shade(y + 0.5f, rgb);
            blend(x, y, rgb, coverage(std::fabs(d - radius * 0.86f) - radius * 0.12f));
            // The triangle: the distance inside its nearest edge (the edges run so that
            // the inside lies to their right).
            Point t[3] = {{-0.30f * radius, -0.42f * radius}, {-0.30f * radius, 0.42f * radius}, {0.46f * radius, 0}};
            float inside = 1e9f;
            for (int k = 0; k < 3; k++) {
                Point a = t[k], b = t[(k + 1) % 3];
                float ex = b.x - a.x, ey = b.y - a.y, len = std::sqrt(ex * ex + ey * ey);
                inside = std::fmin(inside, ((px - a.x) * ey - (py - a.y) * ex) / len);
            }
            blend(x, y, rgb, coverage(-inside));
        }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: logo_png OUT.png\n");
        return 2;
    }
    emblem(100, 99.5f, 82);
    const float top = 42, bottom = 157, r = 11, mid = (top + bottom) / 2;
    float x = 215;
    auto advance = [&](float width) { x += width + 30; };
    stroke({{x, top}, {x + 40, bottom}, {x + 80, top}}, r);  // V
    advance(80);
    stroke({{x, bottom}, {x + 40, top}, {x + 80, bottom}}, r);  // A
    stroke({{x + 19, mid + 18}, {x + 61, mid + 18}}, r);
    advance(80);
    stroke({{x, bottom}, {x, top}, {x + 64, bottom}, {x + 64, top}}, r);  // N
    advance(64);
    stroke({{x, top}, {x + 70, top}}, r);  // T
    stroke({{x + 35, top}, {x + 35, bottom}}, r);
    advance(70);
    std::vector<Point> bowl = arc(x + 34, top + 28, 28, -90, 90);  // R
    bowl.insert(bowl.begin(), {x, top});
    bowl.push_back({x, top + 56});
    stroke(bowl, r);
    stroke({{x, top}, {x, bottom}}, r);
    stroke({{x + 26, top + 56}, {x + 62, bottom}}, r);
    advance(62);
    stroke({{x + 60, top}, {x, top}, {x, bottom}, {x + 60, bottom}}, r);  // E
    stroke({{x, mid}, {x + 48, mid}}, r);
    advance(60);
    stroke({{x, top}, {x, bottom}, {x + 58, bottom}}, r);  // L

    std::vector<unsigned char> png(W * H * 4);
    for (size_t i = 0; i < (size_t)W * H; i++)
        for (int ch = 0; ch < 4; ch++) {
            float v = canvas[i * 4 + ch];
            png[i * 4 + ch] = (unsigned char)std::lround((v < 0 ? 0 : v > 1 ? 1 : v) * 255);
        }
    if (!stbi_write_png(argv[1], W, H, 4, png.data(), W * 4)) {
        std::fprintf(stderr, "logo_png: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
