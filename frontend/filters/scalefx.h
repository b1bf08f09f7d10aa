// ScaleFX 3x: edge interpolation that copies, for each sub-pixel of a 3 x 3 block, one of
// the source pixels around it. Five whole-picture passes over grow-only analysis buffers.
#pragma once

#include <cstdint>

#include "filter_common.h"

// Four values per corner or direction, in the order top-left, top-right, bottom-right,
// bottom-left (x, y, z, w).
struct ScaleFxVec {
    float x, y, z, w;
};

// Each 0 or 1: corner, horizontal edge, vertical edge and orientation flags per corner.
struct ScaleFxFlags {
    uint8_t c[4];
    uint8_t h[4];
    uint8_t v[4];
    uint8_t o[4];
};

// The source pixel each sub-pixel copies (0 E, 1 D, 2 D0, 3 F, 4 F0, 5 B, 6 B0, 7 H, 8 H0):
// the four corners, then the top, right, bottom and left middles.
struct ScaleFxTags {
    uint8_t crn[4];
    uint8_t mid[4];
};

struct ScaleFxColour {
    float r, g, b;
};

extern FilterBuffer scalefx_metric_buffer;    // ScaleFxVec: distances from E to A, B, C and F
extern FilterBuffer scalefx_strength_buffer;  // ScaleFxVec: strength of each corner
extern FilterBuffer scalefx_flag_buffer;      // ScaleFxFlags
extern FilterBuffer scalefx_tag_buffer;       // ScaleFxTags

float scalefx_color_distance(ScaleFxColour p, ScaleFxColour q);
float scalefx_corner_strength(float d, float a1, float a2, float b1, float b2);
// out[i] = 1 for the corners of a junction that win its vote, from their dominances.
void scalefx_junction_vote(float out[4], const float dominance[4]);

void scalefx_free_scratch(void);
