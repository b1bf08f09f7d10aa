// Pictures in the video chip's own colour levels. Each core turns the chip's levels into
// RGB565 through a ramp of its own; taken back through the same ramp, the pictures of both
// cores compare pixel by pixel.
//
// Mega Drive levels run 0-14 per channel: a colour's 3-bit level L shows as 2L, in shadow
// as L and in highlight as L + 7 (the chip's fifteen output steps). The 8-bit consoles'
// levels run 0-15 per channel: a Game Gear colour's 4-bit level, a Master System's 2-bit
// level L as 5L (both cores widen it so).
//
// Were a ramp to give two levels the same RGB565 value, that value would stand for each of
// them: a pixel is a set of possible levels per channel, and two pixels agree when every
// channel's sets share a level.
#pragma once

#include <cstdint>
#include <vector>

#include "headless_files.h"

enum LevelRamp : int {
    RAMP_MACHINE_MD,
    RAMP_LIBRARY_MD,
    RAMP_MACHINE_8BIT,
    RAMP_LIBRARY_8BIT,
    RAMP_COUNT,
};

// The levels each channel value stands for, one bit per level: the levels whose ramp
// value it is, else those of the nearest ramp value.
struct RampLevels {
    int levels;        // 15 or 16
    uint16_t red[32];  // by 5-bit red value
    uint16_t green[64];
    uint16_t blue[32];
    int shared_values;  // channel values that stand for more than one level
};

const RampLevels &ramp_levels(LevelRamp ramp);

// One pixel: the red, green and blue level sets in bits 0-15, 16-31 and 32-47.
typedef uint64_t LevelPixel;

LevelPixel pixel_levels(uint16_t rgb565, const RampLevels &ramp);

inline bool pixels_agree(LevelPixel a, LevelPixel b)
{
    const LevelPixel both = a & b;
    return (both & 0xFFFFu) && (both & 0xFFFF0000u) && (both & 0xFFFF00000000u);
}

struct LevelPicture {
    int32_t width;
    int32_t height;
    std::vector<LevelPixel> pixels;
};

// Maps columns [left, left + width) of every row; width 0 takes the rest of the row.
void picture_levels(const HeadlessPicture &picture, LevelRamp ramp, LevelPicture *out, int32_t left = 0,
                    int32_t width = 0);

// Pixels that disagree; -1 when the sizes differ. Pictures of one colour each agree at
// any size when their colours do (the cores lay out a picture of an unset or blanked
// display differently).
// The pixels that disagree lie in columns left-right, rows top-bottom (inclusive).
struct PictureBox {
    int32_t left, top, right, bottom;
};
long picture_difference(const LevelPicture &a, const LevelPicture &b, PictureBox *box = nullptr);
