// The sms variant of the NTSC filter (the 256-pixel modes): 4096 colours of 4 bits a channel,
// three pixel phases of 14 words, with the kernels rescaled from 8 to 7 pixels.
#include "ntsc_build.h"

namespace {

// Makes the six words a flat area sums for each output pixel add up to packed.
void sms_correct(uint32_t *e, uint32_t packed)
{
    for (int i = 0; i < 7; i++)
        e[i + 31] = packed - e[i] - e[(i + 12) % 14 + 14] - e[(i + 10) % 14 + 28] - e[i + 7] - e[i + 19];
}

const NtscVariant sms_variant = {
    4,           3,
    14,          7,
    0.019634955, 0.4,
    0.8000001,   0.8,
    0.8,         {{353, 1, {1, 1, 0.6667, 0}}, {22, -1, {0.3333, 1, 1, 0.3333}}, {154, 1, {0, 0.6667, 1, 1}}},
    sms_correct,
};

// hue, saturation, contrast, brightness, sharpness, gamma, resolution, artifacts, fringing, bleed
const NtscSetup sms_presets[3] = {
    {0, 0, 0, 0, 0, 0, 0.25, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0.25, -1, -1, 0},
    {0, 0, 0, 0, 0.2, 0, 0.7, -1, -1, -1},
};

}  // namespace

const NtscSetup *sms_ntsc_preset(int type)
{
    return type >= NTSC_COMPOSITE && type <= NTSC_RGB ? &sms_presets[type - 1] : nullptr;
}

void sms_ntsc_build_table(void *table, const NtscSetup *setup)
{
    if (table && setup) ntsc_build(sms_variant, *setup, (uint32_t *)table);
}

uint32_t sms_ntsc_flat_colour(const NtscSetup *setup, int n)
{
    return setup ? ntsc_flat_colour(sms_variant, *setup, n & (SMS_NTSC_COLOURS - 1)) : 0;
}
