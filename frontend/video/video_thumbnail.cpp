// The thumbnail BMP header as the state manager reads it.
#include "video_thumbnail.h"

#include "core/byte_order.h"

// Checks a thumbnail's BMP header and works out where its pixels lie, filling out only when every
// test passes.
int state_thumbnail_parse(const uint8_t *header, size_t header_size, uint64_t file_size, ThumbnailLayout *out)
{
    if (!header || header_size < THUMBNAIL_HEADER_BYTES || file_size < THUMBNAIL_HEADER_BYTES) return 0;
    if (header[0] != 'B' || header[1] != 'M') return 0;
    int32_t w = (int32_t)get_le32(header + 18), h = (int32_t)get_le32(header + 22);
    if (w < 1 || w > THUMBNAIL_MAX_SIDE || h < 1 || h > THUMBNAIL_MAX_SIDE) return 0;
    uint32_t offset = get_le32(header + 10);
    uint32_t row = ((uint32_t)w * 3 + 3) & ~3u;
    uint32_t bytes = row * (uint32_t)h;  // at most 12,288 x 4096
    // Testing offset first keeps the unsigned subtraction from wrapping; the pixels must then fit
    // in what remains.
    if (offset > file_size || file_size - offset < bytes) return 0;
    *out = ThumbnailLayout{w, h, offset, row, bytes};
    return 1;
}
