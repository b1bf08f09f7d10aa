// NTSC composite look of the line output: two lookup tables hold, for every colour the
// console can show, the filtered contribution of one source pixel to the output pixels
// around it; the line blitters (declared in host.h, which the core calls) only add table
// words, clamp and repack.
//
// md variant: the 320-pixel mode, 4 source pixels become 8, 512 colours (3 bits a channel).
// sms variant: the 256-pixel modes, 3 source pixels become 7, 4096 colours (4 bits a channel).
#pragma once

#include <cstdint>

// A preset's parameters, each -1 to +1 with 0 neutral.
struct NtscSetup {
    double hue, saturation, contrast, brightness, sharpness, gamma, resolution, artifacts, fringing, bleed;
};

enum {
    NTSC_OFF = 0,
    NTSC_COMPOSITE = 1,
    NTSC_SVIDEO = 2,
    NTSC_RGB = 3,

    MD_NTSC_COLOURS = 512,
    MD_NTSC_ENTRY_WORDS = 32,
    MD_NTSC_TABLE_BYTES = MD_NTSC_COLOURS * MD_NTSC_ENTRY_WORDS * 4,  // 65,536
    MD_NTSC_IN_CHUNK = 4,
    MD_NTSC_OUT_CHUNK = 8,

    SMS_NTSC_COLOURS = 4096,
    SMS_NTSC_ENTRY_WORDS = 42,
    SMS_NTSC_TABLE_BYTES = SMS_NTSC_COLOURS * SMS_NTSC_ENTRY_WORDS * 4,  // 688,128
    SMS_NTSC_IN_CHUNK = 3,
    SMS_NTSC_OUT_CHUNK = 7,
};

// The preset of a filter type (1 Composite, 2 S-Video, 3 RGB) for each variant; null for
// other types.
const NtscSetup *md_ntsc_preset(int type);
const NtscSetup *sms_ntsc_preset(int type);

// Fill a table (MD_NTSC_TABLE_BYTES or SMS_NTSC_TABLE_BYTES) from a preset.
void md_ntsc_build_table(void *table, const NtscSetup *setup);
void sms_ntsc_build_table(void *table, const NtscSetup *setup);

// The packed colour (red << 21 | green << 11 | blue << 1, 512 + the value in each 10-bit
// field) that a flat area of colour index n sums to.
uint32_t md_ntsc_flat_colour(const NtscSetup *setup, int n);
uint32_t sms_ntsc_flat_colour(const NtscSetup *setup, int n);

// Output width of a line of `width` source pixels.
inline int md_ntsc_out_width(int width) { return width / MD_NTSC_IN_CHUNK * MD_NTSC_OUT_CHUNK; }
inline int sms_ntsc_out_width(int width) { return (width / SMS_NTSC_IN_CHUNK + 1) * SMS_NTSC_OUT_CHUNK; }

// Colour index of an RGB565 value: the top bits of each channel.
inline uint32_t md_ntsc_index(uint32_t v) { return (v >> 13) | ((v >> 8) & 7) << 3 | ((v >> 2) & 7) << 6; }
inline uint32_t sms_ntsc_index(uint32_t v) { return (v >> 12) | ((v >> 7) & 15) << 4 | ((v >> 1) & 15) << 8; }

// A summed word to RGB565: each channel limited to 0-255, then its top bits.
inline uint16_t ntsc_word_to_rgb565(uint32_t raw)
{
    uint32_t sub = (raw >> 9) & 0x300C03u;
    uint32_t clamp = 0x20280A02u - sub;
    raw |= clamp;
    clamp -= sub;
    raw &= clamp;
    return (uint16_t)(((raw >> 13) & 0xF800u) | ((raw >> 8) & 0x07E0u) | ((raw >> 4) & 0x001Fu));
}
