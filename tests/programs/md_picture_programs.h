// What the picture programs of md_sprites_sh.s, md_nametable_hblank.s and
// md_sprite_power_on.s show on the console, for the tests of both cores.
#pragma once

#include <cstdint>

// Intensity of a pixel in shadow/highlight mode.
enum ShIntensity { SH_SHADOW, SH_NORMAL, SH_HIGHLIGHT };

// md_sprites_sh.s: the three bands of plane A (left edges in pixels), the sprites' x in
// each, the sprite rows' lines, and the CRAM words of the colours that show.
const int SH_BAND_SPRITE_X[3] = {40, 150, 260};
const int SH_ROWS = 7;
inline int sh_row_y(int row) { return 24 + 20 * row; }
const uint16_t SH_CRAM[64] = {
    0x0000, 0x0864, 0x026A, 0, 0, 0, 0, 0, 0,      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      0,      0, 0x0C28,
    0,      0,      0,      0, 0, 0, 0, 0, 0x04AC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      0,      0, 0,
    0,      0,      0,      0, 0, 0, 0, 0, 0,      0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0EEE, 0x0EEE,
};

// The colour (CRAM index) and intensity the hardware shows.
struct ShPixel {
    int index;
    ShIntensity intensity;
};

// Without a sprite: plane B shadowed, plane A's colour 2, plane B under a transparent
// high-priority tile at its normal level.
const ShPixel SH_BACKGROUND[3] = {{1, SH_SHADOW}, {2, SH_NORMAL}, {1, SH_NORMAL}};

struct ShRowCase {
    const char *name;
    ShPixel band[3];
};

// Row by row: the operators change the level of what lies below and show no colour; other
// sprites show theirs, a low-priority one behind high-priority plane pixels; colour 14 of
// palettes 0-2 is never shadowed.
const ShRowCase SH_ROW_CASES[SH_ROWS] = {
    {"low shadow operator", {{1, SH_SHADOW}, {2, SH_NORMAL}, {1, SH_SHADOW}}},
    {"low highlight operator", {{1, SH_NORMAL}, {2, SH_NORMAL}, {1, SH_HIGHLIGHT}}},
    {"low sprite", {{21, SH_SHADOW}, {2, SH_NORMAL}, {21, SH_NORMAL}}},
    {"high shadow operator", {{1, SH_SHADOW}, {2, SH_SHADOW}, {1, SH_SHADOW}}},
    {"high highlight operator", {{1, SH_NORMAL}, {2, SH_HIGHLIGHT}, {1, SH_HIGHLIGHT}}},
    {"high sprite", {{21, SH_NORMAL}, {21, SH_NORMAL}, {21, SH_NORMAL}}},
    {"low colour 14 of palette 1", {{30, SH_NORMAL}, {2, SH_NORMAL}, {30, SH_NORMAL}}},
};

// md_nametable_hblank.s: the colours of the left and right half of a line for each pair
// of tables, the line interrupts' spacing and its results.
const int NT_LEFT[2] = {1, 2};
const int NT_RIGHT[2] = {3, 4};
const int NT_RUN = 100;
const uint16_t NT_CRAM[5] = {0x0000, 0x000E, 0x00E0, 0x0E00, 0x0EEE};

// md_sprite_power_on.s: the two sprites (x, y) in colour 1 (0x0EEE) over colour 0.
const int PO_X = 60;
const int PO_Y[2] = {40, 170};
