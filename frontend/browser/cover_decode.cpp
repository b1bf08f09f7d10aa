// The picture decoder's one compiled copy: PNG, JPEG, BMP and GIF into 4-channel RGBA.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb/stb_image.h>

#include "cover_thumbnail.h"

uint8_t *cover_decode(FILE *file, int *width, int *height)
{
    int channels = 0;
    uint8_t *p = stbi_load_from_file(file, width, height, &channels, 4);
    if (p && (*width <= 0 || *height <= 0)) {
        stbi_image_free(p);
        return nullptr;
    }
    return p;
}
