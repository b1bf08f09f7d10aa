// PNG files of 8-bit pictures in one zlib IDAT: RGB for screenshots, RGB with alpha for
// pictures that are laid over others. Free of the system, so build tools use it too.
#pragma once

#include <cstddef>
#include <cstdint>

// The PNG bytes of packed R, G, B rows (png_encode) or R, G, B, A rows (png_encode_rgba),
// malloc'd. Null for an empty picture, without memory or when zlib fails.
uint8_t *png_encode(const uint8_t *rgb, int w, int h, size_t *size);
uint8_t *png_encode_rgba(const uint8_t *rgba, int w, int h, size_t *size);
