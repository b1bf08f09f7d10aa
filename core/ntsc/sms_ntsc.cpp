// The sms line blitter: every 3 source pixels become 7 output pixels, each the sum of six
// table words of the three current and three previous source pixels. A width that is not a
// multiple of 3 starts with its one or two extra pixels as lead-in.
#include "base/host.h"
#include "ntsc.h"
#include "ntsc_line.h"

void sms_ntsc_filter_line(const void *table, const uint16_t *palette, const uint8_t *source, int count, int row)
{
    NtscRow r = ntsc_row(palette, source, count, row);
    if (!r.pixels) return;
    if (!table) {
        ntsc_plain_line(r, palette, source, count);
        return;
    }
    const uint32_t *t = (const uint32_t *)table;
    auto entry = [&](uint8_t px) { return t + sms_ntsc_index(palette[px]) * SMS_NTSC_ENTRY_WORDS; };
    const uint32_t *end = entry(0);
    const uint32_t *black = t;  // colour index 0
    int extra = count % SMS_NTSC_IN_CHUNK;
    const uint32_t *k0 = end;
    const uint32_t *k1 = extra == 2 ? entry(source[0]) : black;
    const uint32_t *k2 = extra == 2 ? entry(source[1]) : extra == 1 ? entry(source[0]) : black;
    const uint32_t *x0 = end, *x1 = end, *x2 = end;
    const uint8_t *in = source + extra;
    int chunks = count / SMS_NTSC_IN_CHUNK + 1;  // the last one is three end pixels
    uint16_t out[SMS_NTSC_OUT_CHUNK];
#define SMS_PIXEL(o)                                                                                        \
    out[o] = ntsc_word_to_rgb565(k0[o] + k1[(o + 12) % 7 + 14] + k2[(o + 10) % 7 + 28] + x0[(o + 7) % 14] + \
                                 x1[(o + 5) % 7 + 21] + x2[(o + 3) % 7 + 35])
    for (int c = 0, pos = 0; c < chunks; c++, pos += SMS_NTSC_OUT_CHUNK) {
        bool last = c == chunks - 1;
        x0 = k0;
        k0 = last ? end : entry(in[0]);
        SMS_PIXEL(0);
        SMS_PIXEL(1);
        x1 = k1;
        k1 = last ? end : entry(in[1]);
        SMS_PIXEL(2);
        SMS_PIXEL(3);
        x2 = k2;
        k2 = last ? end : entry(in[2]);
        SMS_PIXEL(4);
        SMS_PIXEL(5);
        SMS_PIXEL(6);
        in += SMS_NTSC_IN_CHUNK;
        if (!ntsc_store(r, pos, out, SMS_NTSC_OUT_CHUNK)) break;
    }
#undef SMS_PIXEL
}
