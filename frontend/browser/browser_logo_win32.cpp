// The program's logo (RCDATA 7006, a PNG with alpha), decoded and scaled to a height.
#include <cstdlib>
#include <cstring>

#include <stb/stb_image.h>

#include "browser_win32.h"
#include "devices/pad_picture.h"
#include "ui/theme_win32.h"

namespace {
constexpr int LOGO_RESOURCE = 7006;
}

// Returns null on failure, with *width left at 0. The caller owns the bitmap. The width follows
// from the scaling, so it is reported back.
HBITMAP load_logo_bitmap(int height, int *width)
{
    if (width) *width = 0;
    HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(LOGO_RESOURCE), MAKEINTRESOURCEA(10));  // RT_RCDATA
    HGLOBAL data = resource ? LoadResource(nullptr, resource) : nullptr;
    // Resource memory belongs to the loaded module and is not freed here.
    const stbi_uc *bytes = data ? (const stbi_uc *)LockResource(data) : nullptr;
    if (!bytes) return nullptr;
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for four channels whatever the PNG holds, so the scaling can count on RGBA.
    stbi_uc *rgba = stbi_load_from_memory(bytes, (int)SizeofResource(nullptr, resource), &w, &h, &channels, 4);
    if (!rgba) return nullptr;
    int scaled_width = 0;
    uint8_t *pixels = scale_image_to_dib(rgba, w, h, height, &scaled_width);
    stbi_image_free(rgba);
    if (!pixels) return nullptr;
    uint32_t *bits = nullptr;
    HBITMAP bitmap = theme_make_dib(nullptr, scaled_width, height, &bits);
    if (bitmap && bits) std::memcpy(bits, pixels, (size_t)scaled_width * height * 4);
    std::free(pixels);
    if (bitmap && width) *width = scaled_width;
    return bitmap;
}
