// The Controls window's spot images, decoded from their resources with stb_image: the lit
// spot (RCDATA 7004, a PNG with alpha) and the learn animation (RCDATA 7005, an animated
// GIF, at most 16 frames), as straight R, G, B, A pixels; and their scaled forms.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int LEARN_ANIM_MAX_FRAMES = 16;
constexpr int PAD_SPOT_MAX_SIDE = 1024;

struct PadSpotImages {
    uint8_t *spot;  // spot_w x spot_h, null when missing
    int spot_w, spot_h;
    uint8_t *frames;  // frame_count pictures of frame_w x frame_h, one after another
    int frame_count, frame_w, frame_h;
};

// Each returns 1 when the image decoded; the old one is freed first. The animation's
// pixels that are opaque black in every frame turn clear, and its frame delays go to
// learn_anim_set_delays (none decoded: no animation).
int pad_spot_decode(PadSpotImages *images, const uint8_t *png, size_t size);
int learn_anim_decode(PadSpotImages *images, const uint8_t *gif, size_t size);
void pad_spot_images_free(PadSpotImages *images);

// Frame 0 the lit spot, 1-16 an animation frame, scaled to size pixels high: the bits of
// a top-down 32-bit bitmap (premultiplied B, G, R, A), malloc'd; null when the image is
// missing.
uint8_t *pad_spot_scaled(const PadSpotImages *images, int frame, int size, int *out_width);
