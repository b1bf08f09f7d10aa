// The md variant of the NTSC filter (the Mega Drive's 320-pixel mode): 512 colours of 3 bits
// a channel, two pixel phases of 16 words.
#include "ntsc_build.h"

namespace {

// Makes the eight words a flat area sums for each output pixel add up to packed.
void md_correct(uint32_t *e, uint32_t packed)
{
    for (int i = 0; i < 4; i++)
        e[i + 22] = packed - e[i] - e[i + 18] - e[i + 4] - e[(i + 14) % 16 + 16] - e[i + 8] - e[(i + 10) % 16 + 16] -
                    e[(i + 12) % 16];
}

const NtscVariant md_variant = {
    3,          2,   16,  1,   0.019379701,
    0.4,        0.6, 0.3, 0.3, {{21, 1, {0.1, 0.9, 0.9, 0.1}}, {21, -1, {0.1, 0.9, 0.9, 0.1}}, {0, 0, {0, 0, 0, 0}}},
    md_correct,
};

// hue, saturation, contrast, brightness, sharpness, gamma, resolution, artifacts, fringing, bleed
const NtscSetup md_presets[3] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0.2, -1, -1, 0},
    {0, 0, 0, 0, 0.2, 0, 0.7, -1, -1, -1},
};

}  // namespace

const NtscSetup *md_ntsc_preset(int type)
{
    return type >= NTSC_COMPOSITE && type <= NTSC_RGB ? &md_presets[type - 1] : nullptr;
}

void md_ntsc_build_table(void *table, const NtscSetup *setup)
{
    if (table && setup) ntsc_build(md_variant, *setup, (uint32_t *)table);
}

uint32_t md_ntsc_flat_colour(const NtscSetup *setup, int n)
{
    return setup ? ntsc_flat_colour(md_variant, *setup, n & (MD_NTSC_COLOURS - 1)) : 0;
}
