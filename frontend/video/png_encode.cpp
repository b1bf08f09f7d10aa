/*
 * Builds a complete PNG in memory from packed rows. Both public calls go through encode and differ
 * in the channel count: it prefixes each row with a filter byte, compresses the rows in one go and
 * wraps the result in chunks. The caller frees the returned buffer.
 */
#include "png_encode.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

enum { PNG_COLOUR_RGB = 2, PNG_COLOUR_RGBA = 6 };

// PNG stores its integers with the high byte first: 13 becomes 00 00 00 0D.
void put_be32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// One chunk: length, type, data, and the CRC-32 of type and data.
size_t put_chunk(uint8_t *out, const char *type, const uint8_t *data, uint32_t length)
{
    put_be32(out, length);
    std::memcpy(out + 4, type, 4);
    if (length) std::memcpy(out + 8, data, length);
    uLong crc = crc32(0, out + 4, 4 + length);
    put_be32(out + 8 + length, (uint32_t)crc);
    return 12 + (size_t)length;
}

uint8_t *encode(const uint8_t *pixels, int w, int h, int channels, size_t *size)
{
    if (!pixels || w <= 0 || h <= 0) return nullptr;
    // The extra byte holds the row's filter type: 2 RGB pixels take 7 bytes.
    size_t row = (size_t)w * channels + 1;
    size_t raw_size = row * h;
    uint8_t *rows = (uint8_t *)std::malloc(raw_size);
    uLong bound = compressBound((uLong)raw_size);
    uint8_t *packed = (uint8_t *)std::malloc(bound);
    uint8_t *file = nullptr;
    uLongf packed_size = bound;
    if (rows && packed) {
        for (int y = 0; y < h; y++) {
            rows[y * row] = 0;  // no filter
            std::memcpy(rows + y * row + 1, pixels + (size_t)y * w * channels, row - 1);
        }
        // packed_size goes in as the buffer's capacity and comes out as the compressed length. The
        // file then needs 8 bytes of signature, 25 for IHDR (12 + 13), 12 plus the data for IDAT
        // and 12 for IEND.
        if (compress2(packed, &packed_size, rows, (uLong)raw_size, Z_DEFAULT_COMPRESSION) == Z_OK)
            file = (uint8_t *)std::malloc(8 + 25 + 12 + packed_size + 12);
    }
    if (file) {
        static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        uint8_t ihdr[13];
        put_be32(ihdr, (uint32_t)w);
        put_be32(ihdr + 4, (uint32_t)h);
        ihdr[8] = 8;  // bits per channel
        ihdr[9] = channels == 4 ? PNG_COLOUR_RGBA : PNG_COLOUR_RGB;
        ihdr[10] = 0;  // deflate
        ihdr[11] = 0;  // adaptive filtering
        ihdr[12] = 0;  // not interlaced
        std::memcpy(file, signature, 8);
        size_t n = 8;
        n += put_chunk(file + n, "IHDR", ihdr, 13);
        n += put_chunk(file + n, "IDAT", packed, (uint32_t)packed_size);
        n += put_chunk(file + n, "IEND", nullptr, 0);
        *size = n;
    }
    std::free(rows);
    std::free(packed);
    return file;
}

}  // namespace

uint8_t *png_encode(const uint8_t *rgb, int w, int h, size_t *size) { return encode(rgb, w, h, 3, size); }

uint8_t *png_encode_rgba(const uint8_t *rgba, int w, int h, size_t *size) { return encode(rgba, w, h, 4, size); }
