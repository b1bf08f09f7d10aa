// The table builder both NTSC variants share; their constants differ.
#pragma once

#include <cstdint>

#include "ntsc.h"

struct NtscPhase {
    int kernel_offset;  // where the phase's kernel pointer starts
    int negate;         // 1 or -1
    double k[4];
};

struct NtscVariant {
    int channel_bits;  // bits of each channel in the colour index
    int phase_count;
    int words_per_phase;
    int kernel_copies;  // 1, or 7 for the 8-to-7 rescale
    double luma_angle;
    double artifacts_mid, artifacts_scale;
    double fringing_mid, fringing_scale;
    NtscPhase phases[3];
    // Makes a flat area of the colour sum to packed exactly.
    void (*correct)(uint32_t *entry, uint32_t packed);
};

// Values of one kernel copy: 33 chroma taps, then 33 luma taps.
enum { NTSC_KERNEL_TAPS = 33, NTSC_KERNEL_PAIR = 2 * NTSC_KERNEL_TAPS };

void ntsc_build(const NtscVariant &variant, const NtscSetup &setup, uint32_t *table);
uint32_t ntsc_flat_colour(const NtscVariant &variant, const NtscSetup &setup, int n);
