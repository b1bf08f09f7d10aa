// The bezel picture through Debian's stb_image: PNG, JPEG and BMP (the pictures the Bezel
// Image dialog offers) into 8-bit RGBA.
#include "video_bezel.h"

// The decoder, compiled here as private functions so that it cannot clash with the
// program's other copies.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb/stb_image.h>

uint8_t *bezel_decode(FILE *file, int *w, int *h)
{
    int channels = 0;
    *w = *h = 0;
    // The size first (the info call puts the file back where it was), so a huge picture
    // is refused before its pixels are unpacked.
    if (!file || !stbi_info_from_file(file, w, h, &channels)) return nullptr;
    if (*w < 1 || *h < 1 || *w > BEZEL_PICTURE_MAX || *h > BEZEL_PICTURE_MAX) return nullptr;
    int dw = 0, dh = 0;
    uint8_t *rgba = stbi_load_from_file(file, &dw, &dh, &channels, 4);
    if (rgba && (dw != *w || dh != *h)) {
        stbi_image_free(rgba);
        return nullptr;
    }
    return rgba;
}

void bezel_decode_free(uint8_t *rgba)
{
    if (rgba) stbi_image_free(rgba);
}
