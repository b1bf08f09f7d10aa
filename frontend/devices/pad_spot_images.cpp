/*
 * Decodes a still image and an animated GIF from memory into RGBA buffers held in one
 * PadSpotImages, and hands out scaled copies for display. Decoding replaces what was there, so the
 * structure must start zeroed and must be released with pad_spot_images_free. The animation's
 * delays live outside it, in the timing code, and are set and cleared together with the frames.
 */
#include "pad_spot_images.h"

#include <cstdlib>
#include <cstring>

#include "pad_picture.h"

// The decoder, compiled here as private functions so that it cannot clash with the
// program's other copies.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb/stb_image.h>

namespace {

int side_allowed(int w, int h) { return w >= 1 && h >= 1 && w <= PAD_SPOT_MAX_SIDE && h <= PAD_SPOT_MAX_SIDE; }

}  // namespace

int pad_spot_decode(PadSpotImages *images, const uint8_t *png, size_t size)
{
    if (!images) return 0;
    // Frees the old image before the new one is checked, so a failed decode leaves none rather
    // than the previous one.
    std::free(images->spot);
    images->spot = nullptr;
    images->spot_w = images->spot_h = 0;
    if (!png || size == 0 || size > (size_t)INT32_MAX) return 0;
    int w = 0, h = 0, channels = 0;
    // Reads the header alone first, so an oversized image is refused before its pixels are
    // decoded.
    if (!stbi_info_from_memory(png, (int)size, &w, &h, &channels) || !side_allowed(w, h)) return 0;
    uint8_t *rgba = stbi_load_from_memory(png, (int)size, &w, &h, &channels, 4);
    if (!rgba) return 0;
    // The pixels are copied into malloc memory so that std::free can release them, while the
    // decoder's own block goes back through stbi_image_free.
    images->spot = (uint8_t *)std::malloc((size_t)w * h * 4);
    if (images->spot) {
        std::memcpy(images->spot, rgba, (size_t)w * h * 4);
        images->spot_w = w;
        images->spot_h = h;
    }
    stbi_image_free(rgba);
    return images->spot != nullptr;
}

int learn_anim_decode(PadSpotImages *images, const uint8_t *gif, size_t size)
{
    if (!images) return 0;
    std::free(images->frames);
    images->frames = nullptr;
    images->frame_count = images->frame_w = images->frame_h = 0;
    // Stops the timing along with the old frames; on any failure below, the frame lookup then
    // stays at 1.
    learn_anim_set_delays(nullptr, 0);
    if (!gif || size == 0 || size > (size_t)INT32_MAX) return 0;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(gif, (int)size, &w, &h, &channels) || !side_allowed(w, h)) return 0;
    int *delays = nullptr, layers = 0;
    uint8_t *all = stbi_load_gif_from_memory(gif, (int)size, &delays, &w, &h, &layers, &channels, 4);
    if (!all || layers <= 0 || !side_allowed(w, h)) {
        stbi_image_free(all);
        STBI_FREE(delays);
        return 0;
    }
    // Frames past the sixteenth are dropped, which also keeps the hundredths array below within
    // bounds.
    int count = layers > LEARN_ANIM_MAX_FRAMES ? LEARN_ANIM_MAX_FRAMES : layers;
    size_t frame = (size_t)w * h * 4;
    images->frames = (uint8_t *)std::malloc(frame * count);
    if (images->frames) {
        std::memcpy(images->frames, all, frame * count);
        images->frame_count = count;
        images->frame_w = w;
        images->frame_h = h;
        learn_anim_clear_black(images->frames, count, w, h);
        // The decoder gives each delay in ms; the timing takes the file's hundredths.
        int hundredths[LEARN_ANIM_MAX_FRAMES];
        // A delay of 50 ms becomes 5 here and 50 ms again in the timing code. Without delays the 0
        // selects the default duration.
        for (int i = 0; i < count; i++) hundredths[i] = delays ? delays[i] / 10 : 0;
        learn_anim_set_delays(hundredths, count);
    }
    stbi_image_free(all);
    STBI_FREE(delays);
    return images->frames != nullptr;
}

void pad_spot_images_free(PadSpotImages *images)
{
    if (!images) return;
    std::free(images->spot);
    std::free(images->frames);
    *images = PadSpotImages{};
    learn_anim_set_delays(nullptr, 0);
}

uint8_t *pad_spot_scaled(const PadSpotImages *images, int frame, int size, int *out_width)
{
    if (!images || size <= 0) return nullptr;
    if (frame == 0)
        return images->spot ? scale_image_to_dib(images->spot, images->spot_w, images->spot_h, size, out_width)
                            : nullptr;
    if (frame < 1 || frame > images->frame_count || !images->frames) return nullptr;
    // Frame numbers start at 1, so frame 3 begins two whole pictures into the block.
    const uint8_t *p = images->frames + (size_t)(frame - 1) * images->frame_w * images->frame_h * 4;
    return scale_image_to_dib(p, images->frame_w, images->frame_h, size, out_width);
}
