// Screenshot pictures and PNG files. The three kinds: Raw, the frame bitmap's picture in
// sharp blocks; Corrected, the picture resized to 640 x 480 times the size factor; Final, the
// render filter's output resized to a 4:3 shape at the filter's width (Corrected when no
// filter runs). Scanlines, Brighten, the colour adjustments and the rotation never enter one.
#include "video_screenshot.h"

#include <cstdlib>
#include <cstring>

#include "base/file_layer.h"
#include "video_filters.h"
#include "video_geometry.h"

namespace {

// Turns the current RGB565 frame into packed 24-bit rows, scales them and writes them as PNG
// files. screenshot_picture chooses the source and the scaling and hands a heap buffer to its
// caller, who frees it. screenshot_reserve_name claims a file name by creating the file, and
// png_write_file fills that file or deletes it. The picture helpers return null for null or empty
// input, so a failed allocation passes down the chain and is tested once at the end.
int remove_file(const char *path) { return std::remove(path); }

constexpr ScreenshotFileOps default_screenshot_file_ops(void)
{
    ScreenshotFileOps h = {};
    h.open = file_open;
    h.write = std::fwrite;
    h.close = file_close;
    h.remove = remove_file;
    return h;
}

const ScreenshotFileOps default_file_ops = default_screenshot_file_ops();

// The top bits are repeated at the bottom to reach the full range: 31 gives 248 | 7 = 255 and 16
// gives 128 | 4 = 132, where a plain shift would stop at 248.
inline uint8_t widen5(uint32_t v) { return (uint8_t)(v << 3 | v >> 2); }
inline uint8_t widen6(uint32_t v) { return (uint8_t)(v << 2 | v >> 4); }

}  // namespace

ScreenshotFileOps screenshot_file_ops = default_file_ops;

void screenshot_file_ops_default(void) { screenshot_file_ops = default_file_ops; }

uint8_t *rgb565_to_rgb24(const uint16_t *pixels, int pitch, int w, int h)
{
    if (!pixels || w <= 0 || h <= 0) return nullptr;
    uint8_t *out = (uint8_t *)std::malloc((size_t)w * h * 3);
    if (!out) return nullptr;
    uint8_t *d = out;
    for (int y = 0; y < h; y++) {
        // pitch counts bytes and may exceed w * 2, so each row is found through a byte pointer.
        const uint16_t *row = (const uint16_t *)((const uint8_t *)pixels + (size_t)y * pitch);
        for (int x = 0; x < w; x++) {
            uint32_t p = row[x];
            *d++ = widen5(p >> 11);
            *d++ = widen6((p >> 5) & 63);
            *d++ = widen5(p & 31);
        }
    }
    return out;
}

uint8_t *rgb24_resize_bilinear(const uint8_t *rgb, int w, int h, int new_w, int new_h)
{
    if (!rgb || w <= 0 || h <= 0 || new_w <= 0 || new_h <= 0) return nullptr;
    uint8_t *out = (uint8_t *)std::malloc((size_t)new_w * new_h * 3);
    // Column positions are the same for every row, so they are worked out once, as pairs of whole
    // pixel and 16-bit fraction.
    int32_t *col = (int32_t *)std::malloc((size_t)new_w * 2 * sizeof(int32_t));
    if (!out || !col) {
        std::free(out);
        std::free(col);
        return nullptr;
    }
    // Source position of output i: (2i + 1) w / (2 new_w) - 0.5, in 16.16 fixed point.
    auto position = [](int i, int n, int new_n) {
        // From 256 to 640, output 1 lands at 3 * 256 / 1280 - 0.5 = 0.1, held as 6553. Output 0
        // would fall at -0.3 and output 639 at 255.3, so they are held to the edge pixels 0 and
        // 255.
        int64_t p = ((int64_t)(2 * i + 1) * n << 16) / (2 * (int64_t)new_n) - 32768;
        int64_t top = (int64_t)(n - 1) << 16;
        return p < 0 ? 0 : p > top ? top : p;
    };
    for (int i = 0; i < new_w; i++) {
        int64_t p = position(i, w, new_w);
        col[2 * i] = (int32_t)(p >> 16);
        col[2 * i + 1] = (int32_t)(p & 0xFFFF);
    }
    uint8_t *d = out;
    for (int j = 0; j < new_h; j++) {
        int64_t p = position(j, h, new_h);
        // On the last row y1 stays at y0, so nothing is read past the source; x1 does the same for
        // the last column.
        int y0 = (int)(p >> 16), y1 = y0 + 1 < h ? y0 + 1 : y0;
        uint32_t fy = (uint32_t)(p & 0xFFFF);
        const uint8_t *r0 = rgb + (size_t)y0 * w * 3, *r1 = rgb + (size_t)y1 * w * 3;
        for (int i = 0; i < new_w; i++) {
            int x0 = col[2 * i], x1 = x0 + 1 < w ? x0 + 1 : x0;
            uint32_t fx = (uint32_t)col[2 * i + 1];
            for (int c = 0; c < 3; c++) {
                // The two weights add up to 65536, so the sum is at most 255 * 65536 and fits in
                // 32 bits.
                uint32_t top = (r0[x0 * 3 + c] * (65536 - fx) + r0[x1 * 3 + c] * fx) >> 16;
                uint32_t bottom = (r1[x0 * 3 + c] * (65536 - fx) + r1[x1 * 3 + c] * fx) >> 16;
                *d++ = (uint8_t)((top * (65536 - fy) + bottom * fy) >> 16);
            }
        }
    }
    std::free(col);
    return out;
}

uint8_t *rgb24_blocks(const uint8_t *rgb, int w, int h, int k)
{
    if (!rgb || w <= 0 || h <= 0 || k < 1) return nullptr;
    size_t out_row = (size_t)w * k * 3;
    uint8_t *out = (uint8_t *)std::malloc(out_row * h * k);
    if (!out) return nullptr;
    for (int y = 0; y < h; y++) {
        uint8_t *first = out + (size_t)y * k * out_row;
        const uint8_t *s = rgb + (size_t)y * w * 3;
        // Only the first of the k output rows is built pixel by pixel; the others are copies of
        // it.
        for (int x = 0; x < w; x++)
            for (int i = 0; i < k; i++) std::memcpy(first + ((size_t)x * k + i) * 3, s + (size_t)x * 3, 3);
        for (int i = 1; i < k; i++) std::memcpy(first + i * out_row, first, out_row);
    }
    return out;
}

int screenshot_picture(int output, int size_setting, ScreenshotPicture *out)
{
    const uint16_t *pixels;
    int pitch, w, h;
    if (!video_raw_frame(&pixels, &pitch, &w, &h) || w <= 0 || h <= 0) return 0;
    // Settings outside 0-3 are held to the ends: -1 gives factor 1 and 7 gives factor 4.
    int k = size_setting < 0 ? 1 : size_setting > 3 ? 4 : size_setting + 1;
    uint8_t *plain = nullptr, *result = nullptr;
    int rw = 640 * k, rh = 480 * k;
    VideoSource filtered{};
    if (output == SCREENSHOT_RAW) {
        plain = rgb565_to_rgb24(pixels, pitch, w, h);
        result = k == 1 ? plain : rgb24_blocks(plain, w, h, k);
        rw = w * k;
        rh = h * k;
    } else if (output == SCREENSHOT_FINAL && video_apply_render_filter(pixels, pitch, w, h, &filtered)) {
        plain = rgb565_to_rgb24(filtered.pixels, filtered.pitch, filtered.w, filtered.h);
        rw = filtered.w * k;
        // A filter width of 602 gives 451, made even as 450, and factor 2 then makes it 900.
        rh = (filtered.w * 3 / 4 & ~1) * k;  // the 4:3 shape at the filter's width
        result = rgb24_resize_bilinear(plain, filtered.w, filtered.h, rw, rh);
    } else {
        plain = rgb565_to_rgb24(pixels, pitch, w, h);
        result = rgb24_resize_bilinear(plain, w, h, rw, rh);
    }
    // For Raw at factor 1 both pointers name the same buffer, which now belongs to the result and
    // must not be freed.
    if (result != plain) std::free(plain);
    if (!result) return 0;
    *out = ScreenshotPicture{result, rw, rh};
    return 1;
}

void screenshot_file_name(char *out, size_t size, const char *folder, const char *word, const ScreenshotTime &t,
                          int suffix)
{
    if (suffix < 2)
        std::snprintf(out, size, "%s\\%s_%04d%02d%02d_%02d%02d%02d.png", folder, word, t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
    else
        std::snprintf(out, size, "%s\\%s_%04d%02d%02d_%02d%02d%02d_%d.png", folder, word, t.year, t.month, t.day,
                      t.hour, t.minute, t.second, suffix);
}

int screenshot_reserve_name(const char *folder, const char *word, const ScreenshotTime &t,
                            int (*create_new)(const char *path), char *path, size_t size)
{
    for (int suffix = 1; suffix <= SCREENSHOT_MAX_SUFFIX; suffix++) {
        screenshot_file_name(path, size, folder, word, t, suffix);
        int made = create_new(path);
        // An existing name moves on to the next suffix; any other failure ends the search at once.
        if (made != 0) return made > 0;
    }
    return 0;
}

int png_write_file(const char *path, const uint8_t *rgb, int w, int h)
{
    size_t size = 0;
    uint8_t *png = png_encode(rgb, w, h, &size);
    int ok = 0;
    if (png) {
        FILE *f = screenshot_file_ops.open(path, "wb");
        if (f) {
            // With an item size of 1 the returned count is in bytes, so a short write shows.
            ok = screenshot_file_ops.write(png, 1, size, f) == size;
            // Buffered bytes may be written only at the close, so a failed close also means a
            // failed file.
            if (screenshot_file_ops.close(f) != 0) ok = 0;
        }
        std::free(png);
    }
    // This also runs when encoding or opening failed, so an empty file left by the name
    // reservation does not stay behind.
    if (!ok) screenshot_file_ops.remove(path);
    return ok;
}
