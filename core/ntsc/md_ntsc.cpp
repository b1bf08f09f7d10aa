// The md line blitter: every 4 source pixels become 8 output pixels, each the sum of eight
// table words of the four current and four previous source pixels.
#include "base/host.h"
#include "ntsc.h"
#include "ntsc_line.h"

// Filters one line in chunks of four palette pixels. k0 to k3 point at the table entries of the
// newest pixels and x0 to x3 at those they replaced; each pixel is swapped in just before the two
// outputs where its first word counts, so its sixteen words spread over sixteen outputs. Without a
// table the line is drawn plainly.
void md_ntsc_filter_line(const void *table, const uint16_t *palette, const uint8_t *source, int count, int row)
{
    NtscRow r = ntsc_row(palette, source, count, row);
    if (!r.pixels) return;
    if (!table) {
        ntsc_plain_line(r, palette, source, count);
        return;
    }
    if (count < MD_NTSC_IN_CHUNK) return;
    const uint32_t *t = (const uint32_t *)table;
    auto entry = [&](uint8_t px) { return t + md_ntsc_index(palette[px]) * MD_NTSC_ENTRY_WORDS; };
    const uint32_t *border = entry(0);
    const uint32_t *k0 = border, *k1 = entry(source[0]), *k2 = entry(source[1]), *k3 = entry(source[2]);
    const uint32_t *x0 = border, *x1 = border, *x2 = border, *x3 = border;
    // Three pixels are already loaded, so each chunk starts with its fourth. At 320 pixels the
    // last of 80 chunks reads source[319] as in[0], and in[1] to in[3] would lie past the line,
    // hence the border.
    const uint8_t *in = source + 3;
    int chunks = count / MD_NTSC_IN_CHUNK;  // the last one ends the line with the border colour
    uint16_t out[MD_NTSC_OUT_CHUNK];
#define MD_PIXEL(o)                                                                                                  \
    out[o] = ntsc_word_to_rgb565(k0[o] + k1[(o + 6) % 8 + 16] + k2[(o + 4) % 8] + k3[(o + 2) % 8 + 16] + x0[o + 8] + \
                                 x1[(o + 6) % 8 + 24] + x2[(o + 4) % 8 + 8] + x3[(o + 2) % 8 + 24])
    for (int c = 0, pos = 0; c < chunks; c++, pos += MD_NTSC_OUT_CHUNK) {
        bool last = c == chunks - 1;
        x0 = k0;
        k0 = entry(in[0]);
        MD_PIXEL(0);
        MD_PIXEL(1);
        x1 = k1;
        k1 = last ? border : entry(in[1]);
        MD_PIXEL(2);
        MD_PIXEL(3);
        x2 = k2;
        k2 = last ? border : entry(in[2]);
        MD_PIXEL(4);
        MD_PIXEL(5);
        x3 = k3;
        k3 = last ? border : entry(in[3]);
        MD_PIXEL(6);
        MD_PIXEL(7);
        in += MD_NTSC_IN_CHUNK;
        if (!ntsc_store(r, pos, out, MD_NTSC_OUT_CHUNK)) break;
    }
#undef MD_PIXEL
}
