// The bezel's loading rules and its two scaled copies.
#include "video_bezel.h"

#include <cstdlib>
#include <cstring>

#include "base/file_layer.h"

namespace {

// Decodes a bezel picture, scales it to the view and keeps both copies in a BezelState.
// bezel_load_path is the entry: it answers from the state when it can, otherwise drops the old
// bezel, decodes, allocates through bezel_buffer_ops and lets bezel_scale fill both buffers. The
// premultiplied copy belongs to the buffer operations, the straight one to malloc, and bezel_drop
// returns each to its owner.
uint32_t *memory_make(int w, int h, void **handle)
{
    *handle = nullptr;
    return (uint32_t *)std::malloc((size_t)w * (size_t)h * 4);
}

void memory_release(uint32_t *pixels, void *) { std::free(pixels); }

void remember_failure(BezelState *s, const char *path, uint32_t now)
{
    std::snprintf(s->failed_path, sizeof s->failed_path, "%s", path);
    s->failed_at = now;
}

}  // namespace

// Being constexpr, it lets bezel_buffer_ops start as constant data, filled in before any start-up
// code runs.
static constexpr BezelBufferOps memory_bezel_buffer_ops(void)
{
    BezelBufferOps h = {};
    h.make = memory_make;
    h.release = memory_release;
    return h;
}

BezelBufferOps bezel_buffer_ops = memory_bezel_buffer_ops();
BezelState bezel_state;

void bezel_buffer_ops_memory(void) { bezel_buffer_ops = BezelBufferOps{memory_make, memory_release}; }

// The truncating division keeps indices inside the picture: from 4 columns to 8, x 5 reads column
// 5 x 4 / 8 = 2. Premultiplying 200 at alpha 128 gives 25600 / 255 = 100.
void bezel_scale(const uint8_t *rgba, int iw, int ih, int w, int h, uint32_t *premultiplied, uint32_t *straight)
{
    for (int y = 0; y < h; y++) {
        const uint8_t *row = rgba + (size_t)((int64_t)y * ih / h) * (size_t)iw * 4;
        uint32_t *pm = premultiplied + (size_t)y * w, *st = straight + (size_t)y * w;
        for (int x = 0; x < w; x++) {
            const uint8_t *p = row + (size_t)((int64_t)x * iw / w) * 4;
            uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
            st[x] = a << 24 | r << 16 | g << 8 | b;
            pm[x] = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
        }
    }
}

void bezel_drop(BezelState *s)
{
    // The operations that made the buffer must still be installed here, so drop a bezel before
    // changing bezel_buffer_ops.
    if (s->premultiplied) bezel_buffer_ops.release(s->premultiplied, s->premultiplied_handle);
    std::free(s->straight);
    s->premultiplied = nullptr;
    s->premultiplied_handle = nullptr;
    s->straight = nullptr;
    s->w = s->h = 0;
    s->path[0] = 0;
}

int bezel_load_path(BezelState *s, const char *path, int w, int h, uint32_t now)
{
    if (!path || !path[0] || w < BEZEL_MIN_VIEW || h < BEZEL_MIN_VIEW) return 0;
    if (s->premultiplied && s->straight && s->w == w && s->h == h && std::strcmp(s->path, path) == 0) return 1;
    // Unsigned subtraction survives the tick wrapping: failed at 0xFFFFFF00 and now 100 gives 356
    // ms.
    if (s->failed_path[0] && std::strcmp(s->failed_path, path) == 0 && now - s->failed_at < BEZEL_RETRY_MS) return 0;

    bezel_drop(s);
    int iw = 0, ih = 0;
    FILE *f = file_open(path, "rb");
    uint8_t *rgba = f ? bezel_decode(f, &iw, &ih) : nullptr;
    if (f) file_close(f);
    if (!rgba) {
        remember_failure(s, path, now);
        return 0;
    }
    void *handle = nullptr;
    uint32_t *premultiplied = bezel_buffer_ops.make(w, h, &handle);
    uint32_t *straight = (uint32_t *)std::malloc((size_t)w * (size_t)h * 4);
    if (!premultiplied || !straight) {
        // Without memory for a view this size the file is not decoded again every frame.
        if (premultiplied) bezel_buffer_ops.release(premultiplied, handle);
        std::free(straight);
        bezel_decode_free(rgba);
        remember_failure(s, path, now);
        return 0;
    }
    bezel_scale(rgba, iw, ih, w, h, premultiplied, straight);
    bezel_decode_free(rgba);
    s->premultiplied = premultiplied;
    s->premultiplied_handle = handle;
    s->straight = straight;
    s->w = w;
    s->h = h;
    std::snprintf(s->path, sizeof s->path, "%s", path);
    return 1;
}
