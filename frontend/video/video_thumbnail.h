// Reading a state thumbnail back: the BMP header is checked against the file's size before
// any pixel is read, so a bad file gives nothing rather than a partial picture.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    THUMBNAIL_HEADER_BYTES = 54,
    THUMBNAIL_MAX_SIDE = 4096,
};

struct ThumbnailLayout {
    int width, height;      // 1-4096 each; rows bottom-up
    uint32_t pixel_offset;  // where the rows start
    uint32_t row_bytes;     // width x 3 rounded up to 4
    uint32_t pixel_bytes;   // row_bytes x height
};

// 1 when header (the file's first 54 bytes or more) describes a picture of 1-4096 by
// 1-4096 pixels whose rows lie wholly inside a file of file_size bytes.
int state_thumbnail_parse(const uint8_t *header, size_t header_size, uint64_t file_size, ThumbnailLayout *out);
