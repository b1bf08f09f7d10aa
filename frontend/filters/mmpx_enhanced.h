// MMPX Enhanced 2x: a pixel-art magnifier that turns every RGB565 pixel into a 2 x 2
// block, deciding for each output pixel from up to three pixels around it whether it
// takes a neighbour's colour, a blend, or stays the source colour: corner rules with
// follow-ups, 2:1 slope rules, triangle and intersection rules, soft blends between near
// colours, luma tests and colour-likeness tests.
#ifndef VANTREL_FILTERS_MMPX_ENHANCED_H
#define VANTREL_FILTERS_MMPX_ENHANCED_H

#include <cstdint>

// Scales an RGB565 picture (pitches in bytes) into 2 x height rows of 2 x width pixels.
// Nothing is written when the width or height is not positive. Allocates nothing and
// cannot fail; the call's arguments live in module globals, so it is not reentrant.
void mmpx_enhanced_scale2x(const uint16_t *src, int src_pitch, int width, int height, uint16_t *dst, int dst_pitch);

// ---- Building blocks ------------------------------------------------------------------

// Working colour: single-precision channels, 0 to 1 for a real pixel.
struct MmpxColour {
    float r, g, b;
};

// Corner rule results are carried as working colours whose red channel tells the kind.
extern const MmpxColour mmpx_tag_tagged;  // (2, 2, 2) added to a tagged colour
extern const MmpxColour mmpx_tag_keep;    // (4, 4, 4): the corner stays the source colour
extern const MmpxColour mmpx_tag_stop;    // (8, 8, 8): every rule is abandoned for the pixel

MmpxColour mmpx_colour_from_rgb565(uint16_t p);
// Exact identity of a colour: 0xFF000000 | blue << 16 | green << 8 | red, 8 bits each.
uint32_t mmpx_colour_key(MmpxColour c);
MmpxColour mmpx_colour_from_key(uint32_t key);
// Channels clamped to 0..1, then cut to 5/6/5 bits.
uint16_t mmpx_colour_to_rgb565(MmpxColour c);
float mmpx_luma(MmpxColour c);

float mmpx_near(MmpxColour x, MmpxColour y);  // 1.0 or 0.0
bool mmpx_similar(MmpxColour x, MmpxColour y);
bool mmpx_similar_strict(MmpxColour x, MmpxColour y);
MmpxColour mmpx_mix(MmpxColour x, MmpxColour y, float t);
MmpxColour mmpx_soft_blend(MmpxColour x, MmpxColour y);
MmpxColour mmpx_blend_if_ref(MmpxColour x, MmpxColour y, MmpxColour ref);
MmpxColour mmpx_distance_blend(MmpxColour x, MmpxColour y);

// What the corner rule reads, named for the top-left output pixel: keys of the cells
// around E (offsets in x, y: A (-1,-1), B (0,-1), C (1,-1), D (-1,0), F (1,0), G (-1,1),
// H (0,1), I (1,1); P (0,-2) with Pl, Pr beside it; Q (-2,0) with Qu, Qd; R (2,0) with
// Ru, Rd; S (0,2) with Sl, Sr; PQ (-2,-2), PR (2,-2), SQ (-2,2)), five lumas and five
// colours.
struct MmpxCornerInput {
    uint32_t A, B, C, D, E, F, G, H, I;
    uint32_t P, Pl, Pr, Q, Qu, Qd, R, Ru, Rd, S, Sl, Sr;
    uint32_t PQ, PR, SQ;
    float luma_e, luma_b, luma_d, luma_f, luma_h;
    MmpxColour e, b, d, c, g;
};

// The decision for the corner between B and D: a plain colour (red at most 1.1), a
// tagged colour (colour + 2), keep (4) or stop (8).
MmpxColour mmpx_corner_rule(const MmpxCornerInput *in);

// The 2:1 slope rule over the keys k[0..13] (k1 to k14) and the colours X, Y, Z.
MmpxColour mmpx_slope_rule(const uint32_t k[14], MmpxColour x, MmpxColour y, MmpxColour z);

#endif
