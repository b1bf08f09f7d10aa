// Grow-only filter memory and the padded source copy.
#include "filter_common.h"

#include <cstdlib>
#include <cstring>

// Holds the scratch memory shared by the filters, makes the bordered source copy that
// neighbour-reading filters need, and runs a 2x filter twice for 4x. The buffers start out empty
// and grow on demand; a failed growth sets render_filter_failed and gives null, on which the
// callers here return early. They are global and unlocked, so two passes must not use the same one
// at once.
FilterBuffer filter_pass_buffer;
FilterBuffer filter_padded_buffer;
FilterBuffer filter_work_buffer;
FilterBuffer smooth_pass_buffer;
FilterBuffer smooth_yuv_buffer;

uint64_t filter_buffer_allocations;
uint64_t filter_buffer_releases;
int32_t filter_buffer_refuse_in;

void *filter_alloc(uint64_t n)
{
    filter_buffer_allocations++;
    // A value of 3 lets two attempts through and fails the third; 0 leaves the hook off.
    bool refused = filter_buffer_refuse_in > 0 && --filter_buffer_refuse_in == 0;
    // Asks for at least one byte, because malloc(0) may return null and would look like a failure.
    return (refused || n > SIZE_MAX) ? nullptr : malloc(n ? (size_t)n : 1);
}

void filter_free(void *block)
{
    if (block) {
        free(block);
        filter_buffer_releases++;
    }
}

void *filter_buffer_grow(FilterBuffer *buffer, uint64_t n)
{
    if (buffer->data && buffer->capacity >= n) return buffer->data;
    // The old block goes first, so both are never held together. Pointers from earlier calls are
    // invalid from here on, even if the new allocation fails.
    filter_buffer_release(buffer);
    void *block = filter_alloc(n);
    if (!block) {
        render_filter_failed = 1;
        return nullptr;
    }
    buffer->data = block;
    buffer->capacity = n;
    return block;
}

void filter_buffer_release(FilterBuffer *buffer)
{
    filter_free(buffer->data);
    buffer->data = nullptr;
    buffer->capacity = 0;
}

void filter_pad_fill(uint16_t *origin, int32_t stride, int32_t width, int32_t height)
{
    // The sides must be filled before the rows above and below are copied, since those copies
    // carry the corners with them. Width and height must be at least 1.
    for (int32_t y = 0; y < height; y++) {
        uint16_t *row = origin + (ptrdiff_t)y * stride;
        row[-2] = row[-1] = row[0];
        row[width] = row[width + 1] = row[width - 1];
    }
    size_t bytes = (size_t)(width + 4) * sizeof(uint16_t);
    uint16_t *first = origin - 2;
    uint16_t *last = first + (ptrdiff_t)(height - 1) * stride;
    memcpy(first - stride, first, bytes);
    memcpy(first - 2 * (ptrdiff_t)stride, first, bytes);
    memcpy(last + stride, last, bytes);
    memcpy(last + 2 * (ptrdiff_t)stride, last, bytes);
}

uint16_t *filter_pad_source(const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height, int32_t *out_stride)
{
    int32_t stride = width + 4;
    uint64_t bytes = (uint64_t)stride * (uint64_t)(height + 4) * sizeof(uint16_t);
    uint16_t *block = (uint16_t *)filter_buffer_grow(&filter_padded_buffer, bytes);
    if (!block) return nullptr;
    // Skips two border rows and two border pixels. A 320 x 224 source has stride 324, takes
    // 147,744 bytes and starts 650 pixels in.
    uint16_t *origin = block + 2 * (ptrdiff_t)stride + 2;
    for (int32_t y = 0; y < height; y++)
        memcpy(origin + (ptrdiff_t)y * stride, filter_row(src, src_pitch, y), (size_t)width * sizeof(uint16_t));
    filter_pad_fill(origin, stride, width, height);
    *out_stride = stride;
    return origin;
}

void filter_run_2x_twice(RenderFilterFn pass, const uint16_t *src, int32_t src_pitch, int32_t width, int32_t height,
                         uint16_t *dst, int32_t dst_pitch)
{
    uint64_t bytes = (uint64_t)(2 * width) * (uint64_t)(2 * height) * sizeof(uint16_t);
    uint16_t *mid = (uint16_t *)filter_buffer_grow(&filter_pass_buffer, bytes);
    if (!mid) return;
    // In bytes: 2 * width pixels of two bytes each.
    int32_t mid_pitch = 4 * width;
    pass(src, src_pitch, width, height, mid, mid_pitch);
    // Runs even when the first pass failed: the flag already refuses the picture.
    pass(mid, mid_pitch, 2 * width, 2 * height, dst, dst_pitch);
}
