/*
 * Turns a cover file into a square bitmap: the picture comes decoded from a small set of slots or
 * from the file, source and target rectangles are chosen for the current shape, and one resampling
 * pass and the corner rounding finish it. Large pictures are shrunk before they are kept, so
 * thumbnails of different sizes share one modest copy. The slots and their use counter are changed
 * without a lock here, so the maker and decoded_slots_free must not run on two threads at once.
 */
#include "cover_thumbnail.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cover_files.h"
#include "cover_system.h"
#include "game_list.h"
#include "base/text_nocase.h"

// A slot is in use when its pixels are not null, and it owns them.
DecodedImageSlot decoded_slots[DECODED_SLOTS];

namespace {

uint32_t use_counter;

}  // namespace

// Shrinking weights each source pixel by how much of it the output pixel covers; enlarging blends
// the two nearest pixels. Spreading 5 pixels over 2 gives scale 2.5, so output 0 covers pixels 0,
// 1 and 2 by 1, 1 and 0.5, normalised to 0.4, 0.4 and 0.2.
void resample_weights(int i, double start, double length, int out, int size, ResampleTaps *taps)
{
    double scale = length / out;
    taps->step = 1;
    if (scale >= 1) {
        double left = start + i * scale, right = left + scale;
        int first = (int)std::floor(left);
        if (first < 0) first = 0;
        // A span ending on a whole number excludes the pixel that starts there: right 4 gives last
        // 3.
        int last = (int)std::ceil(right) - 1;
        if (last > size - 1) last = size - 1;
        if (last < first) last = first;
        // Skips pixels so that the taps fit the array. With last - first at 600 the step is 3,
        // which gives 201 taps.
        if (last - first > 255) taps->step = (last - first) / 255 + 1;
        taps->first = first;
        taps->count = 0;
        float sum = 0;
        for (int t = first; t <= last && taps->count < RESAMPLE_TAPS_MAX; t += taps->step) {
            double lo = t > left ? t : left, hi = t + 1 < right ? t + 1 : right;
            float w = hi - lo > 0 ? (float)(hi - lo) : 0.0f;
            taps->weight[taps->count++] = w;
            sum += w;
        }
        // A span that covers nothing of the line sums to 0, and dividing by it would spoil the
        // weights.
        if (sum <= 0) {
            taps->count = 1;
            taps->weight[0] = 1;
            return;
        }
        for (int k = 0; k < taps->count; k++) taps->weight[k] /= sum;
        return;
    }
    // Maps pixel centres, hence the halves. From 2 to 4 pixels, output 1 lies at 0.5 * 1.5 - 0.5 =
    // 0.25, so pixels 0 and 1 weigh 0.75 and 0.25.
    double pos = scale * (i + 0.5) + start - 0.5;
    int f = (int)std::floor(pos);
    taps->count = 1;
    taps->weight[0] = 1;
    if (f < 0) {
        taps->first = 0;
    } else if (f >= size - 1) {
        taps->first = size - 1;
    } else {
        taps->first = f;
        double frac = pos - f;
        if (frac > 0) {
            taps->count = 2;
            taps->weight[0] = (float)(1 - frac);
            taps->weight[1] = (float)frac;
        }
    }
}

// Works in two passes: the needed source rows are first resampled across into floats, then those
// rows are combined downwards. The target rectangle is not checked against dst, so the caller must
// keep it inside.
int resample_area(const uint8_t *src, int src_width, int src_height, int sx, int sy, int sw, int sh, uint8_t *dst,
                  int dst_stride, int dx, int dy, int dw, int dh, int straight)
{
    if (src_width <= 0 || src_height <= 0 || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 0;
    int row0 = sy > 0 ? sy : 0, row1 = sy + sh - 1 < src_height - 1 ? sy + sh - 1 : src_height - 1;
    if (row1 < row0) return 0;
    int rows = row1 - row0 + 1;
    float *line = new (std::nothrow) float[(size_t)rows * dw * 4];
    ResampleTaps *taps = new (std::nothrow) ResampleTaps;
    if (!line || !taps) {
        delete[] line;
        delete taps;
        return 0;
    }
    for (int ox = 0; ox < dw; ox++) {
        resample_weights(ox, sx, sw, dw, src_width, taps);
        for (int r = 0; r < rows; r++) {
            float acc[4] = {0, 0, 0, 0};
            const uint8_t *row = src + (size_t)(row0 + r) * src_width * 4;
            for (int k = 0; k < taps->count; k++) {
                const uint8_t *p = row + (size_t)(taps->first + k * taps->step) * 4;
                float w = taps->weight[k];
                // Colours are multiplied by alpha before averaging, otherwise the hidden colour of
                // transparent pixels would bleed into the edges. Colours stay in 0 to 255, while
                // alpha becomes 0 to 1.
                acc[0] += w * (p[0] * p[3] / 255.0f);
                acc[1] += w * (p[1] * p[3] / 255.0f);
                acc[2] += w * (p[2] * p[3] / 255.0f);
                acc[3] += w * (p[3] / 255.0f);
            }
            std::memcpy(line + ((size_t)r * dw + ox) * 4, acc, sizeof acc);
        }
    }
    for (int oy = 0; oy < dh; oy++) {
        resample_weights(oy, sy, sh, dh, src_height, taps);
        uint8_t *out = dst + ((size_t)(dy + oy) * dst_stride + dx) * 4;
        for (int ox = 0; ox < dw; ox++, out += 4) {
            float s[4] = {0, 0, 0, 0};
            for (int k = 0; k < taps->count; k++) {
                int r = taps->first + k * taps->step;
                // The vertical taps are limited to the whole picture, but line holds only row0 to
                // row1. Enlarging from sy 10 can ask for row 9, which is moved to row 10.
                r = r < row0 ? row0 : r > row1 ? row1 : r;
                const float *v = line + ((size_t)(r - row0) * dw + ox) * 4;
                for (int c = 0; c < 4; c++) s[c] += taps->weight[k] * v[c];
            }
            int alpha = (int)(s[3] * 255 + 0.5f);
            if (alpha > 255) alpha = 255;
            int colour[3];
            for (int c = 0; c < 3; c++) {
                if (straight) {
                    // The floor avoids dividing by zero where the pixel is fully transparent.
                    float a = s[3] <= 0.0001f ? 0.0001f : s[3];
                    int v = (int)(s[c] / a + 0.5f);
                    colour[c] = v > 255 ? 255 : v;
                } else {
                    int v = (int)(s[c] + 0.5f);
                    // A premultiplied colour may not exceed its alpha, and separate rounding could
                    // push it over.
                    colour[c] = v > alpha ? alpha : v;
                }
            }
            out[0] = (uint8_t)(straight ? colour[0] : colour[2]);
            out[1] = (uint8_t)colour[1];
            out[2] = (uint8_t)(straight ? colour[2] : colour[0]);
            out[3] = (uint8_t)alpha;
        }
    }
    delete[] line;
    delete taps;
    return 1;
}

void decoded_slots_free(void)
{
    for (DecodedImageSlot &s : decoded_slots) {
        std::free(s.pixels);
        s = DecodedImageSlot{};
    }
    use_counter = 0;
}

namespace {

// The decoded picture of a cover file, from the slots or from the file.
const DecodedImageSlot *decoded(const char *path)
{
    uint64_t size = 0, time = 0;
    // The write time is read before the file is opened and is part of the slot's key, so a cover
    // with a new time is decoded again. A file that cannot be stamped gives null even if a slot
    // still holds its picture.
    if (!cover_system.stamp(path, &size, &time)) return nullptr;
    for (DecodedImageSlot &s : decoded_slots)
        if (s.pixels && s.write_time == time && same_nocase(s.path, path)) {
            s.stamp = ++use_counter;
            return &s;
        }
    FILE *f = cover_system.open_read(path);
    if (!f) return nullptr;
    int w = 0, h = 0;
    uint8_t *pixels = cover_decode(f, &w, &h);
    cover_system.close_read(f);
    if (!pixels) return nullptr;
    // The longer side becomes 512 and the other follows: 1024 by 768 turns into 512 by 384. A very
    // thin picture would round to 0, so each side is at least 1.
    if (w > COVER_PRESCALE || h > COVER_PRESCALE) {
        int nw = COVER_PRESCALE, nh = COVER_PRESCALE;
        if (w > h) nh = (int)((int64_t)h * COVER_PRESCALE / w);
        if (h > w) nw = (int)((int64_t)w * COVER_PRESCALE / h);
        if (nw < 1) nw = 1;
        if (nh < 1) nh = 1;
        uint8_t *small = (uint8_t *)std::malloc((size_t)nw * nh * 4);
        if (small && resample_area(pixels, w, h, 0, 0, w, h, small, nw, 0, 0, nw, nh, 1)) {
            std::free(pixels);
            pixels = small;
            w = nw;
            h = nh;
        } else {
            // If shrinking fails, the picture is kept at full size.
            std::free(small);
        }
    }
    DecodedImageSlot *slot = nullptr;
    for (DecodedImageSlot &s : decoded_slots)
        if (!s.pixels) {
            slot = &s;
            break;
        }
    if (!slot) {
        // With no free slot, the one with the lowest stamp, the least recently used, is given up.
        slot = &decoded_slots[0];
        for (DecodedImageSlot &s : decoded_slots)
            if (s.stamp < slot->stamp) slot = &s;
    }
    // A pointer returned earlier may refer to this slot, so a result must be used before the next
    // lookup.
    std::free(slot->pixels);
    copy_cut(slot->path, sizeof slot->path, path);
    slot->write_time = time;
    slot->width = w;
    slot->height = h;
    slot->pixels = pixels;
    slot->stamp = ++use_counter;
    return slot;
}

}  // namespace

void *cover_make_thumbnail(const char *path, int side)
{
    if (side <= 0) return nullptr;
    const DecodedImageSlot *picture = decoded(path);
    if (!picture) return nullptr;
    void *bitmap = cover_system.bitmap_create(side);
    if (!bitmap) return nullptr;
    int bw = 0, bh = 0;
    uint8_t *bits = cover_system.bitmap_bits(bitmap, &bw, &bh);
    // The resampler is given side as the row stride, so a bitmap of another size would be written
    // at wrong places.
    if (!bits || bw != side || bh != side) {
        cover_system.bitmap_delete(bitmap);
        return nullptr;
    }
    int w = picture->width, h = picture->height;
    int sx = 0, sy = 0, sw = w, sh = h, tx, ty, tw, th;
    // The square shape shows the whole picture, centred: at side 128, a 512 by 384 picture becomes
    // 128 by 96 with ty 16. The uncovered bands keep the bitmap's initial zeros and stay
    // transparent.
    if (cover_shape() == COVER_SQUARE) {
        if (h > w) {
            tw = (int)((int64_t)side * w / h);
            th = side;
        } else {
            tw = side;
            th = (int)((int64_t)side * h / w);
        }
        if (tw < 1) tw = 1;
        if (th < 1) th = 1;
        tx = (side - tw) / 2;
        ty = (side - th) / 2;
    } else {
        cover_frame_rect(side, &tx, &ty, &tw, &th);
        // Compares the proportions by cross-multiplying, then crops the excess evenly from both
        // ends. For a frame of 80 by 120, a 512 by 384 picture is too wide: sw is 384 * 80 / 120 =
        // 256 and sx is 128.
        if ((int64_t)w * th > (int64_t)h * tw) {
            sw = (int)((int64_t)h * tw / th);
            if (sw < 1) sw = 1;
        } else {
            sh = (int)((int64_t)w * th / tw);
            if (sh < 1) sh = 1;
        }
        sx = (w - sw) / 2;
        sy = (h - sh) / 2;
    }
    resample_area(picture->pixels, w, h, sx, sy, sw, sh, bits, side, tx, ty, tw, th, 0);
    // Has to follow the resampling, which overwrites every pixel of the target rectangle, alpha
    // included.
    cover_round_corners(bits, side, tx, ty, tw, th);
    return bitmap;
}
