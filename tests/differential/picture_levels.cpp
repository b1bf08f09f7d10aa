// The two cores' colour ramps, each as its palette code builds its RGB565 colours, and
// their inverses.
#include "picture_levels.h"

#include <algorithm>

namespace {

struct RampValue {
    int level;
    uint16_t rgb565;
};

uint16_t rgb565(uint32_t r5, uint32_t g6, uint32_t b5) { return (uint16_t)(r5 << 11 | g6 << 5 | b5); }

// The machine core: each 3-bit level widened to 5 (6) bits by repeating its top bits;
// shadow is the level at half brightness, highlight half brightness plus half.
std::vector<RampValue> machine_md_values(void)
{
    std::vector<RampValue> v;
    for (uint32_t x = 0; x < 8; x++) {
        const uint32_t w = x + 7;
        v.push_back({(int)(2 * x), rgb565(x << 2 | x >> 2, x << 3 | x >> 1, x << 2 | x >> 2)});
        v.push_back({(int)x, rgb565(x << 1, x << 2 | x >> 2, x << 1)});
        v.push_back({(int)w, rgb565(w << 1 | w >> 3, w << 2 | w >> 2, w << 1 | w >> 3)});
    }
    return v;
}

// The library: the CRAM word's bits moved into place and filled below; shadow halves each
// channel and fills its low bit, highlight adds half of full brightness to the half.
uint16_t library_md_normal(uint32_t cram)
{
    uint32_t v = ((cram << 12) & 0xE000) | ((cram << 3) & 0x0700) | ((cram >> 7) & 0x001C);
    v |= (v >> 4) & 0x0841;
    v |= ((((v >> 3) | (v >> 2)) & (v ^ 0x0841)) << 1) & 0x1082;
    return (uint16_t)v;
}

std::vector<RampValue> library_md_values(void)
{
    std::vector<RampValue> v;
    for (uint32_t x = 0; x < 8; x++) {
        const uint16_t normal = library_md_normal(x << 1 | x << 5 | x << 9);
        const uint32_t half = (normal >> 1) & 0x738E;
        v.push_back({(int)(2 * x), normal});
        v.push_back({(int)x, (uint16_t)(half + ((half | half >> 1 | half >> 2) & 0x1082))});
        v.push_back({(int)(x + 7), (uint16_t)(half + 0x7BCF)});
    }
    return v;
}

// The 8-bit consoles: 4-bit levels (a Master System's 2-bit level times 5).
std::vector<RampValue> machine_8bit_values(void)
{
    std::vector<RampValue> v;
    for (uint32_t l = 0; l < 16; l++) v.push_back({(int)l, rgb565(l << 1 | l >> 3, l << 2 | l >> 2, l << 1 | l >> 3)});
    return v;
}

std::vector<RampValue> library_8bit_values(void)
{
    std::vector<RampValue> v;
    for (uint32_t l = 0; l < 16; l++) {
        const uint32_t c = l | l << 4 | l << 8;
        uint32_t x = ((c & 0xF) << 12) | ((c << 3) & 0x780) | ((c >> 7) & 0x1E);
        x |= (x >> 4) & 0x0861;
        v.push_back({(int)l, (uint16_t)x});
    }
    return v;
}

// One channel's inverse: the levels of each value, then for values no level gives, the
// levels of the nearest values that one does.
int invert_channel(const std::vector<RampValue> &values, int shift, uint32_t mask, uint16_t *out, int size)
{
    for (int i = 0; i < size; i++) out[i] = 0;
    for (const RampValue &r : values) out[(r.rgb565 >> shift) & mask] |= (uint16_t)(1u << r.level);
    int shared = 0;
    for (int i = 0; i < size; i++)
        if (out[i] & (out[i] - 1)) shared++;
    uint16_t given[64];
    for (int i = 0; i < size; i++) given[i] = out[i];
    for (int i = 0; i < size; i++) {
        if (given[i]) continue;
        for (int d = 1; d < size; d++) {
            const uint16_t below = i - d >= 0 ? given[i - d] : 0;
            const uint16_t above = i + d < size ? given[i + d] : 0;
            if (below | above) {
                out[i] = (uint16_t)(below | above);
                break;
            }
        }
    }
    return shared;
}

RampLevels build(const std::vector<RampValue> &values, int levels)
{
    RampLevels r{};
    r.levels = levels;
    r.shared_values = invert_channel(values, 11, 31, r.red, 32) + invert_channel(values, 5, 63, r.green, 64) +
                      invert_channel(values, 0, 31, r.blue, 32);
    return r;
}

}  // namespace

const RampLevels &ramp_levels(LevelRamp ramp)
{
    static const RampLevels ramps[RAMP_COUNT] = {
        build(machine_md_values(), 15),
        build(library_md_values(), 15),
        build(machine_8bit_values(), 16),
        build(library_8bit_values(), 16),
    };
    return ramps[ramp >= 0 && ramp < RAMP_COUNT ? ramp : 0];
}

LevelPixel pixel_levels(uint16_t c, const RampLevels &ramp)
{
    return (LevelPixel)ramp.red[c >> 11] | (LevelPixel)ramp.green[(c >> 5) & 63] << 16 |
           (LevelPixel)ramp.blue[c & 31] << 32;
}

void picture_levels(const HeadlessPicture &picture, LevelRamp ramp, LevelPicture *out, int32_t left, int32_t width)
{
    const RampLevels &r = ramp_levels(ramp);
    if (left < 0) left = 0;
    if (left > picture.width) left = picture.width;
    if (width <= 0 || left + width > picture.width) width = picture.width - left;
    out->width = width;
    out->height = picture.pixels ? picture.height : 0;
    out->pixels.resize((size_t)out->width * (size_t)out->height);
    for (int32_t y = 0; y < out->height; y++) {
        const uint16_t *row = reinterpret_cast<const uint16_t *>(reinterpret_cast<const uint8_t *>(picture.pixels) +
                                                                 (size_t)y * (size_t)picture.pitch) +
                              left;
        LevelPixel *to = &out->pixels[(size_t)y * (size_t)width];
        for (int32_t x = 0; x < width; x++) to[x] = pixel_levels(row[x], r);
    }
}

// The one colour of a picture, or 0 when it has more.
static LevelPixel uniform_colour(const LevelPicture &p)
{
    if (p.pixels.empty()) return 0;
    LevelPixel common = p.pixels[0];
    for (LevelPixel x : p.pixels) {
        common &= x;
        if (!pixels_agree(common, common)) return 0;
    }
    return common;
}

long picture_difference(const LevelPicture &a, const LevelPicture &b, PictureBox *box)
{
    if (box) *box = PictureBox{0, 0, -1, -1};
    if (a.width != b.width || a.height != b.height) {
        const LevelPixel ua = uniform_colour(a), ub = uniform_colour(b);
        return ua && ub && pixels_agree(ua, ub) ? 0 : -1;
    }
    long differ = 0;
    for (int32_t y = 0; y < a.height; y++) {
        const LevelPixel *pa = &a.pixels[(size_t)y * (size_t)a.width];
        const LevelPixel *pb = &b.pixels[(size_t)y * (size_t)a.width];
        for (int32_t x = 0; x < a.width; x++) {
            if (pixels_agree(pa[x], pb[x])) continue;
            if (box && !differ) *box = PictureBox{x, y, x, y};
            else if (box) *box = PictureBox{std::min(box->left, x), box->top, std::max(box->right, x), y};
            differ++;
        }
    }
    return differ;
}
