/*
 * Packs and unpacks pad pictures as a size header plus a zlib stream, resizes and blurs pixel
 * buffers, maps binding rows to spots on a picture, and works out animation timing and window
 * sizes. Pixel buffers come from malloc and pass to the caller, who frees them; bad input or lack
 * of memory gives null. The hit test asks the same centre function that callers use, so a click
 * and a spot's position agree. The frame delays are the one piece of changing shared state: they
 * must be set before the frame lookup can give anything but frame 1.
 */
#include "pad_picture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "core/byte_order.h"

// The index is the model number, and the lookups below accept 0 to 2 to match this size.
// spot_count must equal the number of spots listed, since the unused tail of spots is zero-filled
// and would otherwise be searched too.
const PadPictureModel pad_picture_models[3] = {
    {7001,
     560,
     288,
     12,
     {{ROW_UP, 247, 326},
      {ROW_DOWN, 247, 524},
      {ROW_LEFT, 198, 425},
      {ROW_RIGHT, 298, 427},
      {ROW_A, 669, 595},
      {ROW_B, 760, 498},
      {ROW_C, 858, 439},
      {ROW_X, 635, 394},
      {ROW_Y, 712, 318},
      {ROW_Z, 796, 280},
      {ROW_START, 485, 380},
      {ROW_MODE, 754, 73}}},
    {7040,
     900,
     373,
     6,
     {{ROW_UP, 261, 293},
      {ROW_DOWN, 260, 697},
      {ROW_LEFT, 179, 491},
      {ROW_RIGHT, 344, 493},
      {ROW_B, 695, 618},
      {ROW_C, 864, 613}}},
    {7041,
     800,
     470,
     8,
     {{ROW_UP, 235, 373},
      {ROW_DOWN, 235, 566},
      {ROW_LEFT, 185, 467},
      {ROW_RIGHT, 288, 468},
      {ROW_A, 670, 568},
      {ROW_B, 770, 475},
      {ROW_C, 874, 407},
      {ROW_START, 706, 239}}},
};

// Keeps the byte arithmetic small: 4096 x 4096 x 4 is 67,108,864, which fits a 32-bit uLong.
static const int PICTURE_MAX_SIDE = 4096;


uint8_t *pad_picture_inflate(const uint8_t *data, size_t size, int *width, int *height)
{
    if (!data || size < 8) return nullptr;
    uint32_t w = get_le32(data), h = get_le32(data + 4);
    // The size is checked before anything is allocated, so a damaged header cannot ask for a huge
    // buffer.
    if (w == 0 || h == 0 || w > (uint32_t)PICTURE_MAX_SIDE || h > (uint32_t)PICTURE_MAX_SIDE) return nullptr;
    uLongf want = (uLongf)w * h * 4;
    uint8_t *out = (uint8_t *)std::malloc(want);
    if (!out) return nullptr;
    uLongf got = want;
    // A stream that ends early can still return Z_OK with fewer bytes, so the length is compared
    // as well; one that holds too much fails in uncompress.
    if (uncompress(out, &got, data + 8, (uLong)(size - 8)) != Z_OK || got != want) {
        std::free(out);
        return nullptr;
    }
    if (width) *width = (int)w;
    if (height) *height = (int)h;
    return out;
}

uint8_t *pad_picture_deflate(const uint8_t *pixels, int width, int height, size_t *size)
{
    if (!pixels || width <= 0 || height <= 0 || width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE) return nullptr;
    uLong raw = (uLong)width * height * 4;
    uLongf bound = compressBound(raw);
    // The 8 extra bytes hold the width and height in front of the stream.
    uint8_t *out = (uint8_t *)std::malloc(bound + 8);
    if (!out) return nullptr;
    // Low byte first, whatever the machine's own order: width 560 (0x230) is stored as 30 02 00
    // 00.
    for (int i = 0; i < 4; i++) {
        out[i] = (uint8_t)((uint32_t)width >> (8 * i));
        out[4 + i] = (uint8_t)((uint32_t)height >> (8 * i));
    }
    // bound goes in as the room available and comes back as the length written, which is why the
    // total size below is taken from it.
    if (compress2(out + 8, &bound, pixels, raw, 9) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    if (size) *size = bound + 8;
    return out;
}

static double sinc(double x)
{
    // The limit at zero is 1; dividing there would give 0/0.
    if (std::fabs(x) < 1e-9) return 1.0;
    double px = 3.14159265358979323846 * x;
    return std::sin(px) / px;
}

static double lanczos3(double x) { return std::fabs(x) >= 3.0 ? 0.0 : sinc(x) * sinc(x / 3.0); }

// Odd, so that a cut window has as many taps on both sides of its middle (19 + 1 + 19). The kernel
// is 6 x scale samples wide, so shrinking by more than about 6.5 times reaches this limit.
static const int MAX_TAPS = 39;

// Weights for the source samples first to first + count - 1. They sum to 1, so flat areas keep
// their value.
struct Taps {
    int first, count;
    double w[MAX_TAPS];
};

// The taps of destination position i when n source samples become d.
static void make_taps(int i, int n, int d, Taps &t)
{
    // When shrinking, the kernel is stretched by the ratio so that it covers the source samples
    // that merge into one; when enlarging it keeps its three lobes. Centres are matched, not
    // corners: with n = 4, d = 2 and i = 0, c is 0.5, halfway between samples 0 and 1.
    double ratio = (double)n / d;
    double scale = ratio > 1.0 ? ratio : 1.0;
    double support = 3.0 * scale;
    double c = (i + 0.5) * ratio - 0.5;
    int lo = (int)std::floor(c - support) + 1, hi = (int)std::floor(c + support);
    if (hi - lo + 1 > MAX_TAPS) {
        int mid = (int)std::floor(c + 0.5);
        lo = mid - MAX_TAPS / 2;
        hi = lo + MAX_TAPS - 1;
    }
    // Taps beyond the picture are dropped; dividing by the sum further down makes up for their
    // weight, so edges do not darken.
    if (lo < 0) lo = 0;
    if (hi > n - 1) hi = n - 1;
    t.first = lo;
    t.count = hi - lo + 1;
    double sum = 0;
    for (int k = 0; k < t.count; k++) sum += t.w[k] = lanczos3((lo + k - c) / scale);
    if (t.count <= 0 || std::fabs(sum) < 1e-12) {
        // Nothing usable: take the nearest sample.
        int nearest = (int)std::floor(c + 0.5);
        t.first = nearest < 0 ? 0 : nearest >= n ? n - 1 : nearest;
        t.count = 1;
        t.w[0] = 1.0;
        return;
    }
    for (int k = 0; k < t.count; k++) t.w[k] /= sum;
}

// Resizes the columns first, into a float picture dw wide and still h high, then the rows.
// make_taps runs once per output column or row, as its weights hold for the whole line.
uint8_t *pad_picture_resample(const uint8_t *src, int w, int h, int dw, int dh)
{
    if (!src || w <= 0 || h <= 0 || dw <= 0 || dh <= 0 || dw > PICTURE_MAX_SIDE || dh > PICTURE_MAX_SIDE)
        return nullptr;
    // Floats keep the fractions and the values below 0 or above 255 that the negative lobes
    // produce, so rounding and clamping happen once, at the end.
    float *mid = (float *)std::malloc((size_t)dw * h * 4 * sizeof(float));
    uint8_t *out = (uint8_t *)std::malloc((size_t)dw * dh * 4);
    if (!mid || !out) {
        std::free(mid);
        std::free(out);
        return nullptr;
    }
    Taps t;
    for (int x = 0; x < dw; x++) {
        make_taps(x, w, dw, t);
        for (int y = 0; y < h; y++) {
            double acc[4] = {0, 0, 0, 0};
            const uint8_t *row = src + (size_t)y * w * 4;
            for (int k = 0; k < t.count; k++) {
                const uint8_t *p = row + (size_t)(t.first + k) * 4;
                for (int c = 0; c < 4; c++) acc[c] += t.w[k] * p[c];
            }
            float *m = mid + ((size_t)y * dw + x) * 4;
            for (int c = 0; c < 4; c++) m[c] = (float)acc[c];
        }
    }
    for (int y = 0; y < dh; y++) {
        make_taps(y, h, dh, t);
        for (int x = 0; x < dw; x++) {
            double acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < t.count; k++) {
                const float *m = mid + ((size_t)(t.first + k) * dw + x) * 4;
                for (int c = 0; c < 4; c++) acc[c] += t.w[k] * m[c];
            }
            uint8_t *o = out + ((size_t)y * dw + x) * 4;
            // Alpha is settled first because it is the upper limit for the colours: in
            // premultiplied pixels no colour may exceed alpha. With alpha 100, a colour that
            // overshoots to 103 is stored as 100.
            long a = std::lround(acc[3]);
            a = a < 0 ? 0 : a > 255 ? 255 : a;
            o[3] = (uint8_t)a;
            for (int c = 0; c < 3; c++) {
                long v = std::lround(acc[c]);
                o[c] = (uint8_t)(v < 0 ? 0 : v > a ? a : v);
            }
        }
    }
    std::free(mid);
    return out;
}

uint8_t *scale_image_to_dib(const uint8_t *rgba, int w, int h, int target_height, int *out_width)
{
    if (!rgba || w <= 0 || h <= 0 || target_height <= 0 || target_height > PICTURE_MAX_SIDE * 4) return nullptr;
    // Rounds w x target_height / h to the nearest pixel in integers: 100 x 30 at height 16 gives
    // 3230 / 60 = 53. A very narrow image still gets one column.
    long long ow = ((long long)w * target_height * 2 + h) / (2LL * h);
    if (ow < 1) ow = 1;
    if (ow > PICTURE_MAX_SIDE * 4) return nullptr;
    int dw = (int)ow, dh = target_height;
    uint8_t *out = (uint8_t *)std::malloc((size_t)dw * dh * 4);
    if (!out) return nullptr;
    double sx = (double)w / dw, sy = (double)h / dh;
    // Each output pixel covers the source box x0..x1 by y0..y1, and a source pixel counts by the
    // share of it inside that box. Halving takes whole 2 x 2 blocks, while other ratios split
    // pixels at the box edges.
    for (int y = 0; y < dh; y++) {
        double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < dw; x++) {
            double x0 = x * sx, x1 = (x + 1) * sx;
            double area = 0, a_sum = 0, c_sum[3] = {0, 0, 0};
            for (int j = (int)y0; j < h && j < y1; j++) {
                double cy = std::fmin(y1, j + 1.0) - std::fmax(y0, (double)j);
                if (cy <= 0) continue;
                for (int i = (int)x0; i < w && i < x1; i++) {
                    double cx = std::fmin(x1, i + 1.0) - std::fmax(x0, (double)i);
                    if (cx <= 0) continue;
                    double cov = cx * cy;
                    const uint8_t *p = rgba + ((size_t)j * w + i) * 4;
                    area += cov;
                    a_sum += cov * p[3];
                    // Colour is weighted by its own alpha, so the hidden colour of clear pixels
                    // does not bleed in. Half opaque red and half clear green gives alpha 128, red
                    // 128 and green 0.
                    for (int c = 0; c < 3; c++) c_sum[c] += cov * p[c] * p[3] / 255.0;
                }
            }
            uint8_t *o = out + ((size_t)y * dw + x) * 4;
            if (area <= 0) area = 1;
            long a = std::lround(a_sum / area);
            o[3] = (uint8_t)(a > 255 ? 255 : a);
            // B, G, R order of a DIB from R, G, B.
            for (int c = 0; c < 3; c++) {
                long v = std::lround(c_sum[c] / area);
                o[2 - c] = (uint8_t)(v > o[3] ? o[3] : v);
            }
        }
    }
    if (out_width) *out_width = dw;
    return out;
}

// One box blur of half-width k along rows (step 1) or columns (step w), zero outside.
static void box_pass(const float *in, float *out, int w, int h, int k, int horizontal)
{
    int n = horizontal ? w : h, lines = horizontal ? h : w;
    // The divisor stays 2k + 1 at the borders too, where fewer samples are added, so the missing
    // ones count as zero and the blur fades out.
    float div = (float)(2 * k + 1);
    for (int l = 0; l < lines; l++) {
        for (int i = 0; i < n; i++) {
            float s = 0;
            for (int j = i - k; j <= i + k; j++) {
                if (j < 0 || j >= n) continue;
                s += horizontal ? in[(size_t)l * w + j] : in[(size_t)j * w + l];
            }
            if (horizontal) out[(size_t)l * w + i] = s / div;
            else out[(size_t)i * w + l] = s / div;
        }
    }
}

// Copies the picture's alpha into the middle of a plane with r pixels of margin, blurs it there
// and turns it into a boosted, capped alpha.
uint8_t *pad_glow_plane(const uint8_t *pixels, int w, int h, int r)
{
    if (!pixels || w <= 0 || h <= 0 || r < 0 || w > PICTURE_MAX_SIDE || h > PICTURE_MAX_SIDE || r > 256) return nullptr;
    int gw = w + 2 * r, gh = h + 2 * r;
    size_t n = (size_t)gw * gh;
    float *a = (float *)std::calloc(n, sizeof(float));
    float *b = (float *)std::calloc(n, sizeof(float));
    uint8_t *out = (uint8_t *)std::malloc(n);
    if (!a || !b || !out) {
        std::free(a);
        std::free(b);
        std::free(out);
        return nullptr;
    }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) a[(size_t)(y + r) * gw + x + r] = pixels[((size_t)y * w + x) * 4 + 3] / 255.0f;
    // Three passes spread 3k pixels, so for r above 8 the glow stays within its margin: r = 20
    // gives k = 6 and a reach of 18.
    int k = r <= 8 ? 2 : r / 3;
    // Three box blurs in a row come close to a Gaussian. The rows go from a to b and the columns
    // back from b to a, so the result is in a after each round.
    for (int pass = 0; pass < 3; pass++) {
        box_pass(a, b, gw, gh, k, 1);
        box_pass(b, a, gw, gh, k, 0);
    }
    for (size_t i = 0; i < n; i++) {
        double v = a[i];
        // Strengthens the blur 2.4 times and caps it at 55 percent opacity: 0.55 x 255 floors to
        // 140, and v = 0.25 gives 84.
        out[i] = 2.4 * v > 1.0 ? 140 : (uint8_t)std::floor(2.4 * v * 0.55 * 255.0);
    }
    std::free(a);
    std::free(b);
    return out;
}

int pad_spot_centre(int model, int row, int box_w, int box_h, int *x, int *y)
{
    if (model < 0 || model > 2) return 0;
    const PadPictureModel &m = pad_picture_models[model];
    for (int i = 0; i < m.spot_count; i++)
        if (m.spots[i].row == row) {
            // Per mille to pixels, rounded: 247 in a box 360 wide lands on 89. When no spot
            // matches, x and y are left as they were.
            if (x) *x = (int)std::lround(m.spots[i].x * (double)box_w / 1000.0);
            if (y) *y = (int)std::lround(m.spots[i].y * (double)box_h / 1000.0);
            return 1;
        }
    return 0;
}

int pad_spot_hit(int model, int box_w, int box_h, int x, int y, int radius)
{
    if (model < 0 || model > 2) return -1;
    const PadPictureModel &m = pad_picture_models[model];
    // Squared distances are compared, which saves the root. A click exactly at the radius still
    // hits, and on a tie the later spot in the table wins.
    long long best = (long long)radius * radius;
    int hit = -1;
    for (int i = 0; i < m.spot_count; i++) {
        int cx = 0, cy = 0;
        pad_spot_centre(model, m.spots[i].row, box_w, box_h, &cx, &cy);
        long long dx = x - cx, dy = y - cy, d = dx * dx + dy * dy;
        if (d <= best) {
            best = d;
            hit = m.spots[i].row;
        }
    }
    return hit;
}

static int anim_count;
static int anim_ms[16];

void learn_anim_set_delays(const int *delays, int count)
{
    anim_count = count < 0 ? 0 : count > 16 ? 16 : count;
    // Without a list, or for a value below 2, the frame gets 120 ms; a value of 5 gives 50 ms.
    for (int i = 0; i < anim_count; i++) anim_ms[i] = delays && delays[i] >= 2 ? delays[i] * 10 : 120;
}

int learn_anim_frame(uint32_t tick)
{
    // With no frames the total below would be zero and the modulo would fail, so this must come
    // first.
    if (anim_count <= 0) return 1;
    uint32_t total = 0;
    for (int i = 0; i < anim_count; i++) total += (uint32_t)anim_ms[i];
    // The animation repeats after total ms. With delays of 50 and 120, tick 400 leaves 60; taking
    // off the first 50 leaves 10, so frame 2 is shown.
    uint32_t t = tick % total;
    for (int i = 0; i < anim_count; i++) {
        if (t < (uint32_t)anim_ms[i]) return i + 1;
        t -= (uint32_t)anim_ms[i];
    }
    return anim_count;
}

void learn_anim_clear_black(uint8_t *frames, int count, int w, int h)
{
    if (!frames || count <= 0 || w <= 0 || h <= 0) return;
    size_t n = (size_t)w * h, frame = n * 4;
    for (size_t i = 0; i < n; i++) {
        // The pixel must be black in the whole series to count as background; one that is black in
        // some frames only is part of the drawing and stays opaque.
        int black = 1;
        for (int f = 0; f < count && black; f++) {
            const uint8_t *p = frames + f * frame + i * 4;
            black = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255;
        }
        if (black)
            for (int f = 0; f < count; f++) frames[f * frame + i * 4 + 3] = 0;
    }
}

// Rounds to nearest in 64 bits: 14 at 120 dpi is 17.5 and becomes 18.
static int mul_div(int n, int num, int den) { return (int)(((long long)n * num + den / 2) / den); }

int controls_size(int normal, int large, int large_ui, int dpi)
{
    if (dpi <= 0) dpi = 96;
    // The dpi scaling is rounded first and the 121 percent is then cut down, so the order matters:
    // 16 at 96 dpi gives 19.
    if (large_ui) return mul_div(large, dpi, 96) * 121 / 100;
    return mul_div(normal, dpi, 96);
}

ControlsLayout controls_layout(int large_ui, int dpi, int work_width, int frame, int tr_percent)
{
    ControlsLayout l;
    l.margin = controls_size(14, 16, large_ui, dpi);
    // The tab strip's own height (24 / 28 DPI-scaled), the Large one times 121/100 again.
    l.tab_height = large_ui ? mul_div(28, dpi > 0 ? dpi : 96, 96) * 121 / 100 : controls_size(24, 24, 0, dpi);
    l.left = controls_size(264, 310, large_ui, dpi);
    l.gap = controls_size(10, 12, large_ui, dpi);
    l.middle = controls_size(360, 423, large_ui, dpi);
    l.right = controls_size(330, 388, large_ui, dpi);
    l.band = controls_size(282, 331, large_ui, dpi);
    l.button_height = controls_size(28, 33, large_ui, dpi);
    l.bottom_height = controls_size(24, 28, large_ui, dpi);
    l.stretch = tr_percent > 100 ? (tr_percent > 180 ? 180 : tr_percent) : 100;
    // At 96 dpi in the Normal size the fixed parts take 642 and the middle 360. With a frame of 3
    // and a work area of 960, the middle shrinks to 960 - 14 - 642 = 304.
    int others = 2 * l.margin + l.left + 2 * l.gap + l.right;
    int extra = 2 * frame + (large_ui ? 9 : 8);
    int width = others + l.middle;
    if (work_width > 0 && width + extra > work_width) {
        // Only the middle column gives way, and not below 70 percent of its size, so on a very
        // narrow screen the window can stay wider than the work area.
        int floor_middle = l.middle * 70 / 100;
        int middle = work_width - extra - others;
        l.middle = middle < floor_middle ? floor_middle : middle;
    }
    // The stretch widens the client area alone; the picture box keeps the unstretched middle
    // width.
    l.client_width = (others + l.middle) * l.stretch / 100;
    l.box_width = l.middle;
    l.box_height = l.middle * 206 / 400;
    return l;
}

int controls_model_keys(PadBinding *b, int old_model, int new_model)
{
    if (!b) return 0;
    const int n1 = 0x61, n2 = 0x62, n3 = 0x63;  // VK_NUMPAD1-3
    // Any second key on A, B or C marks a layout of the user's own, which is left alone. So is a
    // first-key set other than the exact one tested below.
    if (b->keys2[ROW_A] || b->keys2[ROW_B] || b->keys2[ROW_C]) return 0;
    // The picture of model 1 has spots for B and C but not A, so Numpad 1 and 2 move to B and C
    // and A takes 3. Leaving model 1 turns this back.
    if (new_model == 1 && old_model != 1 && b->keys[ROW_A] == n1 && b->keys[ROW_B] == n2 && b->keys[ROW_C] == n3) {
        b->keys[ROW_A] = n3;
        b->keys[ROW_B] = n1;
        b->keys[ROW_C] = n2;
        return 1;
    }
    if (old_model == 1 && new_model != 1 && b->keys[ROW_A] == n3 && b->keys[ROW_B] == n1 && b->keys[ROW_C] == n2) {
        b->keys[ROW_A] = n1;
        b->keys[ROW_B] = n2;
        b->keys[ROW_C] = n3;
        return 1;
    }
    return 0;
}
