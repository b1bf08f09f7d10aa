// Storyware pictures: PNG, JPEG and BMP through Debian's stb_image, blended over the backdrop.
#include "storyware.h"

#include <cstdlib>

// The decoder, compiled here as private functions so that it cannot clash with the
// program's other copy.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb/stb_image.h>

namespace {

int size_allowed(int w, int h) { return w >= 1 && h >= 1 && w <= STORYWARE_PICTURE_MAX && h <= STORYWARE_PICTURE_MAX; }

// Each channel over the backdrop by its alpha; the result is opaque.
int blend(const uint8_t *rgba, int w, int h, StorywarePicture *picture)
{
    size_t n = (size_t)w * (size_t)h;
    uint32_t *out = (uint32_t *)std::malloc(n * 4);
    if (!out) return 0;
    for (size_t i = 0; i < n; i++) {
        const uint8_t *p = rgba + i * 4;
        unsigned a = p[3], c[3];
        for (int k = 0; k < 3; k++) c[k] = (p[k] * a + (255 - a) * STORYWARE_BACKDROP) / 255;
        out[i] = 0xFF000000u | c[0] << 16 | c[1] << 8 | c[2];
    }
    picture->pixels = out;
    picture->width = w;
    picture->height = h;
    return 1;
}

int finish(uint8_t *rgba, int w, int h, StorywarePicture *picture)
{
    int ok = rgba && size_allowed(w, h) && blend(rgba, w, h, picture);
    if (rgba) stbi_image_free(rgba);
    return ok;
}

}  // namespace

void storyware_picture_free(StorywarePicture *picture)
{
    std::free(picture->pixels);
    picture->pixels = nullptr;
    picture->width = picture->height = 0;
}

int storyware_decode_memory(const uint8_t *data, size_t size, StorywarePicture *picture)
{
    *picture = {};
    if (!data || !size || size > 0x7FFFFFFF) return 0;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, (int)size, &w, &h, &channels) || !size_allowed(w, h)) return 0;
    uint8_t *rgba = stbi_load_from_memory(data, (int)size, &w, &h, &channels, 4);
    return finish(rgba, w, h, picture);
}

int storyware_decode_file(FILE *file, StorywarePicture *picture)
{
    *picture = {};
    int w = 0, h = 0, channels = 0;
    // The info call puts the file back where it was.
    if (!file || !stbi_info_from_file(file, &w, &h, &channels) || !size_allowed(w, h)) return 0;
    uint8_t *rgba = stbi_load_from_file(file, &w, &h, &channels, 4);
    return finish(rgba, w, h, picture);
}
