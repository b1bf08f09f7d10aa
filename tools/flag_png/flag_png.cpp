// flag_png: draws the game list's thirteen region flags, 32 x 22 pixels with alpha, and
// writes them as PNG files (USA, Europe, Japan, World, Korea, Brazil, unknown region,
// Australia, Canada, China, Hong Kong, Russia, Taiwan, in that order). Usage:
// flag_png OUT0.png ... OUT12.png. It runs on the build machine.
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

// The paint functions below place shapes by fixed pixel coordinates around the centre (16, 11).
// Changing W or H alone therefore crops or pads the drawings and does not scale them.
constexpr int W = 32, H = 22, S = 4;  // 4 x 4 samples a pixel
constexpr float PI = 3.14159265f;

// Channels run from 0 to 1 and the colour is not premultiplied by alpha; render does that
// multiplication while it sums the samples.
struct Colour {
    float r, g, b, a;
};

// Each flag is a function of a point (in pixels) to a colour.
using Paint = std::function<Colour(float x, float y)>;

Colour rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1}; }
// With alpha 0 this adds nothing to a pixel's sums, so an outline fades out without darkening.
const Colour none = {0, 0, 0, 0};

// Compares squared distances, which needs no square root; a point exactly on the rim counts as
// inside.
bool in_circle(float x, float y, float cx, float cy, float r)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// A five-pointed star of outer radius r, one point up (rotated by turn).
bool in_star(float x, float y, float cx, float cy, float r, float turn = 0)
{
    float dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
    // Nothing of the star lies beyond its outer radius, so most samples end here before the
    // costlier angle work.
    if (d > r) return false;
    float a = std::atan2(dx, -dy) - turn;
    float sector = 2 * PI / 5;
    // std::fmod keeps the sign of its first operand, so one sector is added and the remainder
    // taken again to bring negative angles into 0 to 72 degrees too. Subtracting half a sector
    // centres the range on 0, ready for the mirroring by fabs below.
    a = std::fmod(std::fmod(a, sector) + sector, sector) - sector / 2;
    // 0.382 is the ratio of inner to outer radius in a regular pentagram, where the edges of
    // opposite arms lie on one line. A star of radius 6 has its inner corners at about 2.29.
    float inner = r * 0.382f;
    // The edge from a point (angle 0, radius r) to an inner corner (angle sector/2).
    float px = 0, py = r, qx = inner * std::sin(sector / 2), qy = inner * std::cos(sector / 2);
    // The sample goes into the same local frame as p and q. Taking the absolute angle mirrors it,
    // so one edge test serves both halves of an arm.
    float sx = d * std::sin(std::fabs(a)), sy = d * std::cos(a);
    // The sign of the cross product tells on which side of the edge the sample lies. The star's
    // centre (0, 0) gives -qx * r, which is negative, so zero or less means inside.
    return (qx - px) * (sy - py) - (qy - py) * (sx - px) <= 0;
}

// True within half of the segment, measured to its nearest point. The shape is a stroke 2 * half
// wide with round ends.
bool near_segment(float x, float y, float ax, float ay, float bx, float by, float half)
{
    float dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
    // u is the projection on the segment as a fraction of its length; len holds the squared
    // length, so no root is needed. A segment of length zero takes u = 0 and becomes a disc around
    // its first end.
    float u = len > 0 ? ((x - ax) * dx + (y - ay) * dy) / len : 0;
    // Clamping keeps the nearest point between the two ends; without it the stroke would run on as
    // an endless line.
    u = u < 0 ? 0 : u > 1 ? 1 : u;
    float nx = ax + u * dx - x, ny = ay + u * dy - y;
    return nx * nx + ny * ny <= half * half;
}

Colour usa(float x, float y)
{
    if (x < 14 && y < 12) {
        // Round dots stand for the stars at this size. The last one is centred at (11.9, 9.2),
        // still inside the 14 x 12 field.
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 3; j++)
                if (in_circle(x, y, 2 + i * 3.3f, 2 + j * 3.6f, 0.8f)) return rgb(255, 255, 255);
        return rgb(40, 50, 120);
    }
    // Thirteen stripes of 22 / 13 = 1.69 pixels each. Even indexes are red, so the first stripe
    // (0) and the last (12) both are.
    return (int)(y / (H / 13.0f)) % 2 ? rgb(255, 255, 255) : rgb(190, 20, 50);
}

Colour europe(float x, float y)
{
    for (int i = 0; i < 12; i++) {
        // Steps of 30 degrees clockwise from the top, as y grows downward: i = 0 is centred at
        // (16, 4) and i = 3 at (23, 11).
        float a = i * PI / 6;
        if (in_star(x, y, 16 + 7 * std::sin(a), 11 - 7 * std::cos(a), 1.5f)) return rgb(255, 205, 0);
    }
    return rgb(0, 50, 150);
}

Colour japan(float x, float y) { return in_circle(x, y, 16, 11, 6.5f) ? rgb(190, 0, 40) : rgb(255, 255, 255); }

Colour world(float x, float y)
{
    // The globe cuts its own outline with transparent samples, which is why main renders it
    // without the card shape.
    if (!in_circle(x, y, 16, 11, 10.5f)) return none;
    // The rim is the ring between radius 9.8 and 10.5. It is decided before the grid, so no grid
    // line crosses it.
    if (in_circle(x, y, 16, 11, 10.5f) && !in_circle(x, y, 16, 11, 9.8f)) return rgb(20, 70, 140);
    float dx = (x - 16) / 10, dy = (y - 11) / 10;
    // Meridians and parallels.
    for (float k : {-0.55f, 0.0f, 0.55f}) {
        // The meridian's offset shrinks with the width of the globe at this height: k = 0.55 lies
        // 5.5 pixels from the centre at the equator and closes in towards the poles, which makes
        // the line look curved.
        float lx = k * std::sqrt(std::fmax(0, 1 - dy * dy));
        if (std::fabs(dx - lx) < 0.05f || std::fabs(dy - k * 0.8f) < 0.05f) return rgb(210, 235, 255);
    }
    // Land is tested after the grid, so the lines run across land and sea alike.
    bool land = in_circle(x, y, 11, 8, 4) || in_circle(x, y, 20, 14, 3.5f) || in_circle(x, y, 21, 6, 2.5f);
    return land ? rgb(60, 160, 70) : rgb(40, 120, 210);
}

Colour korea(float x, float y)
{
    if (in_circle(x, y, 16, 11, 5)) {
        // Starts from a straight split at the middle. The two circles of half the radius, which
        // touch at the centre, then give the left one to red and the right one to blue and bend
        // the split into an S.
        bool upper = y < 11 + 0.0f;
        if (in_circle(x, y, 13.5f, 11, 2.5f)) upper = true;
        if (in_circle(x, y, 18.5f, 11, 2.5f)) upper = false;
        return upper ? rgb(200, 20, 50) : rgb(0, 60, 150);
    }
    const float bars[4][2] = {{6, 5}, {26, 5}, {6, 17}, {26, 17}};
    // Each corner gets three bars 6 pixels wide and 1.1 high, spaced 1.6 apart around the listed
    // centre.
    for (const auto &b : bars)
        for (int k = -1; k <= 1; k++)
            if (std::fabs(x - b[0]) < 3 && std::fabs(y - b[1] - k * 1.6f) < 0.55f) return rgb(0, 0, 0);
    return rgb(255, 255, 255);
}

Colour brazil(float x, float y)
{
    // The layers are tested from front to back: band, disc, rhombus, field. The first match wins,
    // so the order of these tests is the drawing order.
    if (in_circle(x, y, 16, 11, 4.6f))
        return near_segment(x, y, 11.5f, 10, 20.5f, 12.5f, 0.5f) ? rgb(255, 255, 255) : rgb(0, 40, 120);
    // The weighted sum of distances describes a rhombus with corners 13 pixels to the sides and
    // 8.5 above and below the centre.
    if (std::fabs(x - 16) / 13 + std::fabs(y - 11) / 8.5f <= 1) return rgb(255, 210, 0);
    return rgb(0, 150, 60);
}

Colour unknown(float x, float y)
{
    if (x < 1 || x > 31 || y < 1 || y > 21) return none;
    float r = 3;
    // Clamps the sample to the box from (4, 4) to (28, 18) and then asks for a distance of at most
    // r. Near a corner (2, 2) is 2.83 from (4, 4) and stays, while (1.2, 1.2) is 3.96 away and is
    // cut off.
    float cx = x < 1 + r ? 1 + r : x > 31 - r ? 31 - r : x, cy = y < 1 + r ? 1 + r : y > 21 - r ? 21 - r : y;
    if (!in_circle(x, y, cx, cy, r)) return none;
    // The question mark: an arc, a stem and a dot.
    float dx = x - 16, dy = y - 8.5f, d = std::sqrt(dx * dx + dy * dy);
    float a = std::atan2(dy, dx);
    // The ring spans radius 2.7 to 4.9. Since y grows downward, the angles from 0.6 to 2.4 radians
    // point down, and leaving them out opens the hook at the bottom.
    bool arc = std::fabs(d - 3.8f) < 1.1f && !(a > 0.6f && a < 2.4f);
    bool stem = near_segment(x, y, 18.4f, 11.2f, 16, 13.2f, 1.1f) || near_segment(x, y, 16, 13.2f, 16, 15, 1.1f);
    bool dot = in_circle(x, y, 16, 18, 1.3f);
    return arc || stem || dot ? rgb(255, 255, 255) : rgb(120, 120, 130);
}

Colour australia(float x, float y)
{
    if (x < 16 && y < 11) {
        // Red comes before the wider white cross, so the white shows only as a one-pixel border on
        // each side. The diagonals come last and pass behind both.
        if (std::fabs(x - 8) < 1.2f || std::fabs(y - 5.5f) < 1.2f) return rgb(200, 16, 46);
        if (std::fabs(x - 8) < 2.2f || std::fabs(y - 5.5f) < 2.2f) return rgb(255, 255, 255);
        if (near_segment(x, y, 0, 0, 16, 11, 0.9f) || near_segment(x, y, 16, 0, 0, 11, 0.9f)) return rgb(255, 255, 255);
        return rgb(0, 36, 125);
    }
    if (in_star(x, y, 8, 16.5f, 2.6f)) return rgb(255, 255, 255);
    const float stars[5][2] = {{24, 5}, {20, 10}, {28, 9}, {24, 18}, {26, 13}};
    for (const auto &s : stars)
        if (in_star(x, y, s[0], s[1], 1.6f)) return rgb(255, 255, 255);
    return rgb(0, 36, 125);
}

Colour canada(float x, float y)
{
    // The two bars and the field between them are 8, 16 and 8 pixels wide.
    if (x < 8 || x >= 24) return rgb(215, 30, 40);
    // A leaf: a star over a short stem.
    if (in_star(x, y, 16, 10.5f, 6) || near_segment(x, y, 16, 14, 16, 18, 0.6f)) return rgb(215, 30, 40);
    return rgb(255, 255, 255);
}

Colour china(float x, float y)
{
    if (in_star(x, y, 6, 6, 3.6f)) return rgb(255, 222, 0);
    const float small[4][2] = {{11, 2.5f}, {13, 5}, {13, 8.5f}, {11, 11}};
    for (const auto &s : small)
        if (in_star(x, y, s[0], s[1], 1.2f, std::atan2(s[1] - 6, s[0] - 6))) return rgb(255, 222, 0);
    return rgb(222, 41, 16);
}

Colour hong_kong(float x, float y)
{
    for (int i = 0; i < 5; i++) {
        // Five petals 72 degrees apart, the first one straight up at (16, 7.4).
        float a = i * 2 * PI / 5;
        float px = 16 + 3.6f * std::sin(a), py = 11 - 3.6f * std::cos(a);
        // A petal is a disc with a smaller disc cut out of it, shifted sideways at a right angle
        // to the petal's direction. For i = 0 the cut is centred at (17.4, 7.4). A sample in one
        // petal's cut can still be white through another petal, so the loop goes on.
        if (in_circle(x, y, px, py, 2.6f) && !in_circle(x, y, px + 1.4f * std::cos(a), py + 1.4f * std::sin(a), 1.6f))
            return rgb(255, 255, 255);
    }
    return rgb(222, 41, 16);
}

Colour russia(float, float y)
{
    // The float divisor keeps the border at 7.33 instead of 7. In pixel row 7 the sample row at
    // 7.125 is white and the one at 7.375 is blue, so the edge is blended.
    if (y < H / 3.0f) return rgb(255, 255, 255);
    if (y < 2 * H / 3.0f) return rgb(0, 57, 166);
    return rgb(213, 43, 30);
}

Colour taiwan(float x, float y)
{
    if (x < 16 && y < 11) {
        // The blue ring from radius 1.9 to 2.4 separates the white disc from the rays.
        if (in_circle(x, y, 8, 5.5f, 2.4f)) return in_circle(x, y, 8, 5.5f, 1.9f) ? rgb(255, 255, 255) : rgb(0, 0, 149);
        float a = std::atan2(y - 5.5f, x - 8), d = std::sqrt((x - 8) * (x - 8) + (y - 5.5f) * (y - 5.5f));
        // Folds the angle into sectors of 30 degrees and measures how far it is from the middle of
        // its sector: 0 on a ray's axis, 15 degrees midway between two rays.
        float ray = std::fabs(std::fmod(std::fmod(a, PI / 6) + PI / 6, PI / 6) - PI / 12);
        // ray * d approximates the sideways distance from the axis in pixels. The limit narrows
        // outward, from about 0.49 at d = 2.4 to 0.1 at the tip, which makes the rays pointed.
        if (d < 4.2f && ray * d < 0.9f * (4.2f - d) / 4.2f + 0.1f) return rgb(255, 255, 255);
        return rgb(0, 0, 149);
    }
    return rgb(254, 0, 0);
}

// The rectangular flags get softened corners and a faint shade, so they read as cards.
bool in_card(float x, float y)
{
    float r = 1.5f;
    // Away from the corners at least one coordinate clamps to itself and the distance stays within
    // r, so only the four corner squares can lose samples.
    float cx = x < r ? r : x > W - r ? W - r : x, cy = y < r ? r : y > H - r ? H - r : y;
    return in_circle(x, y, cx, cy, r);
}

// Returns W * H pixels of four bytes, RGBA, rows from the top. With card set, the sample is masked
// by in_card and shaded before it is summed.
std::vector<unsigned char> render(const Paint &paint, bool card)
{
    std::vector<unsigned char> out(W * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            float sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < S; sy++)
                for (int sx = 0; sx < S; sx++) {
                    // Samples sit at the centres of a 4 x 4 grid inside the pixel, at 0.125,
                    // 0.375, 0.625 and 0.875.
                    float px = x + (sx + 0.5f) / S, py = y + (sy + 0.5f) / S;
                    Colour c = card && !in_card(px, py) ? none : paint(px, py);
                    if (card && c.a > 0) {
                        // Brightness falls from nearly 1 at the top to about 0.88 at the bottom.
                        float shade = 1.0f - 0.12f * py / H;
                        c.r *= shade, c.g *= shade, c.b *= shade;
                    }
                    // Weighting each colour by its alpha keeps the black of transparent samples
                    // out of the average.
                    sum[0] += c.r * c.a, sum[1] += c.g * c.a, sum[2] += c.b * c.a, sum[3] += c.a;
                }
            unsigned char *p = &out[((size_t)y * W + x) * 4];
            float a = sum[3] / (S * S);
            // Divides by the summed alpha, not by 16, as PNG stores colour without
            // premultiplication. With 4 of 16 samples white and the rest transparent, the colour
            // stays 255 and alpha becomes 64. A pixel without any coverage takes 0 and avoids the
            // division.
            for (int k = 0; k < 3; k++) p[k] = (unsigned char)std::lround(sum[3] > 0 ? 255 * sum[k] / sum[3] : 0);
            p[3] = (unsigned char)std::lround(255 * a);
        }
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    // The order here decides which output argument gets which flag. card is false for the two
    // pictures that cut their own outline.
    struct Flag {
        Colour (*paint)(float, float);
        bool card;
    } flags[13] = {{usa, true},       {europe, true},   {japan, true},     {world, false}, {korea, true},
                   {brazil, true},    {unknown, false}, {australia, true}, {canada, true}, {china, true},
                   {hong_kong, true}, {russia, true},   {taiwan, true}};
    if (argc != 14) {
        std::fprintf(stderr, "usage: flag_png OUT0.png ... OUT12.png\n");
        return 2;
    }
    for (int i = 0; i < 13; i++) {
        std::vector<unsigned char> png = render(flags[i].paint, flags[i].card);
        // The last argument is the row stride in bytes, 128 here. The first failure ends the run,
        // and files written before it stay.
        if (!stbi_write_png(argv[i + 1], W, H, 4, png.data(), W * 4)) {
            std::fprintf(stderr, "flag_png: cannot write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
