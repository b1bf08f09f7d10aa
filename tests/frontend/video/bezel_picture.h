// Bezel pictures for the video tests, written as PNG files with Debian's stb_image_write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

// R, G, B, A bytes, rows top-down.
inline bool bezel_write_png(const std::string &path, int w, int h, const std::vector<uint8_t> &rgba)
{
    return stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
}

// 4 x 4: opaque magenta around a clear 2 x 2 hole, the right column half-transparent white
// (alpha 128) but for its last row.
inline std::vector<uint8_t> bezel_frame_picture()
{
    const uint8_t m[4] = {255, 0, 255, 255}, clear[4] = {0, 0, 0, 0}, half[4] = {255, 255, 255, 128};
    const uint8_t *rows[4][4] = {{m, m, m, half}, {m, clear, clear, half}, {m, clear, clear, half}, {m, m, m, m}};
    std::vector<uint8_t> rgba;
    for (auto &row : rows)
        for (const uint8_t *p : row) rgba.insert(rgba.end(), p, p + 4);
    return rgba;
}
