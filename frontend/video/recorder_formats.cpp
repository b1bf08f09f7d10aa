// The recorder's file formats and picture work.
#include "recorder_formats.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "byte_order.h"

namespace {

// Turns recorded sound and RGB565 pictures into the bytes of the output formats, with no threads
// or system calls beyond file writes. A GIF runs from gif_begin through gif_write_frame for each
// picture to gif_end; the coder carries its buffers, its bit state and a failure flag that stays
// set between those calls. For MP4, mp4_geometry picks the even frame size and the colour matrix,
// nv12_convert fills that frame, and mp4_media_types describes the same choice to the writer. The
// resampler keeps its place between calls, so one stream has to stay with one RecorderResampler.
inline uint8_t widen5(uint32_t v) { return (uint8_t)(v << 3 | v >> 2); }
inline uint8_t widen6(uint32_t v) { return (uint8_t)(v << 2 | v >> 4); }

}  // namespace

// The size at offset 4 counts what follows it: the 36 remaining header bytes plus the samples. One
// stereo frame is 4 bytes, so 48000 Hz gives 192000 bytes per second. The length has to be known,
// so a header written before the samples must be written again at the end.
void wav_header(uint8_t out[WAV_HEADER_SIZE], uint32_t rate, uint32_t data_bytes)
{
    std::memcpy(out, "RIFF", 4);
    put_le32(out + 4, data_bytes + 36);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put_le32(out + 16, 16);
    put_le16(out + 20, 1);
    put_le16(out + 22, 2);
    put_le32(out + 24, rate);
    put_le32(out + 28, rate * 4);
    put_le16(out + 32, 4);
    put_le16(out + 34, 16);
    std::memcpy(out + 36, "data", 4);
    put_le32(out + 40, data_bytes);
}

void resampler_reset(RecorderResampler *r)
{
    r->position = 0.0;
    r->last[0] = r->last[1] = 0;
}

int resampler_capacity(int n, int in_rate, int out_rate)
{
    if (n <= 0) return 0;
    return (int)((double)n * out_rate / in_rate) + 4;
}

// Positions are relative to in[0] of this call, and -1 stands for the last frame of the previous
// call. With n = 4 and a step of 0.5 the outputs lie at 0 to 2.5; p ends at 3 and is kept as -1,
// so the next call starts exactly on the saved frame. The capacity has to come from
// resampler_capacity: if it ended the loop early, the kept position could fall below -1 and the
// next call would index before in.
int resampler_run(RecorderResampler *r, const int16_t *in, int n, int in_rate, int out_rate, int16_t *out, int capacity)
{
    if (n <= 0) return 0;
    const double step = (double)in_rate / out_rate;
    double p = r->position;
    int k = 0;
    // Stops before n - 1 because each output also needs the frame after it, which for the last
    // frame arrives only with the next call.
    while (p < n - 1 && k < capacity) {
        int m = (int)std::floor(p);
        double f = p - m;
        for (int c = 0; c < 2; c++) {
            int a = m < 0 ? r->last[c] : in[m * 2 + c];
            int b = in[(m + 1) * 2 + c];
            // Weights by the fraction: a = 100, b = 200 and f = 0.25 give 125.
            out[k * 2 + c] = (int16_t)(a + (b - a) * f);
        }
        k++;
        p += step;
    }
    r->last[0] = in[(n - 1) * 2];
    r->last[1] = in[(n - 1) * 2 + 1];
    r->position = p - n;
    return k;
}

// Built on the first call and then shared; the flag has no lock, so the first call must be over
// before a second thread asks. For example 0xF800 becomes 0xFF0000.
const uint32_t *recorder_rgb_table(void)
{
    static uint32_t table[65536];
    static bool built;
    if (!built) {
        for (uint32_t v = 0; v < 65536; v++)
            table[v] = (uint32_t)widen5(v >> 11) << 16 | (uint32_t)widen6(v >> 5 & 63) << 8 | widen5(v & 31);
        built = true;
    }
    return table;
}

// ---- GIF ----

namespace {

// A failure sticks: later writes are skipped, and gif_write_frame and gif_end report it. gif_begin
// doesn't touch g->write, so the caller has to set it, to null for fwrite, beforehand.
void gif_bytes(GifCoder *g, const void *data, size_t size)
{
    if (g->failed) return;
    size_t (*write)(const void *, size_t, size_t, FILE *) = g->write ? g->write : std::fwrite;
    if (write(data, 1, size, g->file) != size) g->failed = 1;
}

void gif_u16(uint8_t *p, int v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// Image data goes out as blocks of a length byte and up to 255 bytes. An empty block is skipped
// because a zero length would end the image data early.
void gif_flush_block(GifCoder *g)
{
    if (!g->block_length) return;
    uint8_t length = (uint8_t)g->block_length;
    gif_bytes(g, &length, 1);
    gif_bytes(g, g->block, g->block_length);
    g->block_length = 0;
}

// Packs codes lowest bit first. At most 7 bits wait on entry and a code has at most 12, so bits
// can't overflow. The clear code 256 in 9 bits gives the byte 0 and leaves a single 1 bit waiting.
void gif_code(GifCoder *g, uint32_t code, uint32_t size)
{
    g->bits |= code << g->bit_count;
    g->bit_count += size;
    while (g->bit_count >= 8) {
        g->block[g->block_length++] = (uint8_t)g->bits;
        g->bits >>= 8;
        g->bit_count -= 8;
        if (g->block_length == 255) gif_flush_block(g);
    }
}

// All bits set marks a slot as empty. No real key can equal it, since a 12-bit prefix and an 8-bit
// index fill only 20 bits.
void gif_dictionary_clear(GifCoder *g) { std::memset(g->keys, 0xFF, sizeof g->keys); }

uint32_t gif_slot(uint32_t key) { return (uint32_t)(key * 0x9E3779B1u) % GIF_DICTIONARY_SLOTS; }

// The code of key, or -1 with *slot the empty slot where it would go.
int gif_find(const GifCoder *g, uint32_t key, uint32_t *slot)
{
    // Linear probing: a taken slot sends the search to the next one, wrapping at the end. It ends
    // because gif_lzw stores at most 3837 entries (codes 258 to 4094) in the 8209 slots between
    // clears.
    uint32_t s = gif_slot(key);
    while (g->keys[s] != 0xFFFFFFFFu) {
        if (g->keys[s] == key) return g->codes[s];
        s = (s + 1) % GIF_DICTIONARY_SLOTS;
    }
    *slot = s;
    return -1;
}

// Extends prefix while the dictionary knows the longer string, else writes the prefix's code and
// stores the longer string under the next one. The count must be at least 1, as indices[0] is read
// unchecked.
void gif_lzw(GifCoder *g, const uint8_t *indices, size_t count)
{
    const uint32_t clear = 256, end = 257;
    uint32_t size = 9, next = 258;
    gif_dictionary_clear(g);
    g->bits = g->bit_count = 0;
    g->block_length = 0;
    gif_code(g, clear, size);
    uint32_t prefix = indices[0];
    for (size_t i = 1; i < count; i++) {
        uint32_t c = indices[i];
        uint32_t key = prefix << 8 | c, slot = 0;
        int code = gif_find(g, key, &slot);
        if (code >= 0) {
            prefix = (uint32_t)code;
            continue;
        }
        gif_code(g, prefix, size);
        // Widens after the code is written and before entry next is stored. With next at 512 the
        // code just written still took 9 bits, and the entry about to be stored is the first that
        // needs 10. A decoder, one entry behind, widens at the same point; moving this check would
        // garble the rest of the picture.
        if (next == 1u << size) size++;
        // Restarts the dictionary before code 4095 is given out, so the width never passes 12
        // bits. The clear code itself still goes out in the old width, and the pair at hand is not
        // stored.
        if (next > 4094) {
            gif_code(g, clear, size);
            gif_dictionary_clear(g);
            size = 9;
            next = 258;
        } else {
            g->keys[slot] = key;
            g->codes[slot] = (uint16_t)next++;
        }
        prefix = c;
    }
    gif_code(g, prefix, size);
    // The decoder also adds an entry after the last prefix, so the end code needs the same width
    // check.
    if (next == 1u << size) size++;
    gif_code(g, end, size);
    // Fills the last byte with zero bits so that it reaches the block before the flush.
    if (g->bit_count) gif_code(g, 0, 8 - g->bit_count);
    gif_flush_block(g);
    const uint8_t terminator = 0;
    gif_bytes(g, &terminator, 1);
}

// qsort hands its compare function no context, so the coder and the ranks are passed through these
// globals; only one coder may sort at a time.
const GifCoder *gif_sorting;  // the coder whose counts gif_color_compare reads
uint32_t gif_rank[65536];     // each colour's place in the order of first appearance

}  // namespace

// Three frames at 60 fps last 5 hundredths of a second, three at 50 fps last 6. A rate below 1
// counts as 60.
int gif_frame_delay(double fps)
{
    if (fps < 1) fps = 60;
    return fps > 55 ? 5 : 6;
}

int gif_begin(GifCoder *g, FILE *file, int width, int height)
{
    g->file = file;
    g->failed = 0;
    g->width = width;
    g->height = height;
    g->seen_count = 0;
    // The whole table is cleared only here; gif_write_frame relies on zero counts at its start and
    // resets just the colours it used.
    std::memset(g->counts, 0, sizeof g->counts);
    g->indices = (uint8_t *)std::malloc((size_t)width * height);
    if (!g->indices) return 0;
    uint8_t head[6 + 7 + 19];
    std::memcpy(head, "GIF89a", 6);
    gif_u16(head + 6, width);
    gif_u16(head + 8, height);
    // The top bit is clear: there is no global colour table, as each frame brings its own.
    head[10] = 0x70;
    head[11] = 0;
    head[12] = 0;
    // The application extension players read for repetition; the loop count 0 means without end.
    const uint8_t loop[19] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                              'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
    std::memcpy(head + 13, loop, sizeof loop);
    gif_bytes(g, head, sizeof head);
    // A failed header write still returns 1 here and shows up in the result of the later calls.
    return 1;
}

// Descending count; equal counts keep the order of first appearance.
int gif_color_compare(const void *a, const void *b)
{
    uint16_t x = *(const uint16_t *)a, y = *(const uint16_t *)b;
    uint32_t cx = gif_sorting->counts[x], cy = gif_sorting->counts[y];
    if (cx != cy) return cx > cy ? -1 : 1;
    // qsort may reorder equal elements, so the rank settles ties and the same picture gives the
    // same palette.
    return gif_rank[x] < gif_rank[y] ? -1 : gif_rank[x] > gif_rank[y];
}

int gif_write_frame(GifCoder *g, const uint16_t *pixels, int pitch, int w, int h, int delay)
{
    const int gw = g->width, gh = g->height;
    g->seen_count = 0;
    for (int y = 0; y < gh; y++) {
        const uint16_t *row = pixels + (size_t)(y * h / gh) * pitch;
        for (int x = 0; x < gw; x++) {
            uint16_t c = row[x * w / gw];
            if (g->counts[c]++ == 0) g->seen[g->seen_count++] = c;
        }
    }
    uint8_t table[768] = {0};
    uint16_t palette[256];
    uint32_t used = g->seen_count;
    // Up to 256 colours are kept exactly; beyond that the 256 most frequent make the palette and
    // the others are mapped to the nearest of them.
    if (used <= 256) {
        std::memcpy(palette, g->seen, used * sizeof palette[0]);
    } else {
        static uint16_t order[65536];
        for (uint32_t i = 0; i < used; i++) gif_rank[g->seen[i]] = i;
        std::memcpy(order, g->seen, used * sizeof order[0]);
        gif_sorting = g;
        std::qsort(order, used, sizeof order[0], gif_color_compare);
        std::memcpy(palette, order, sizeof palette);
        used = 256;
    }
    int pr[256], pg[256], pb[256];
    for (uint32_t i = 0; i < used; i++) {
        pr[i] = widen5(palette[i] >> 11);
        pg[i] = widen6(palette[i] >> 5 & 63);
        pb[i] = widen5(palette[i] & 31);
        table[i * 3] = (uint8_t)pr[i];
        table[i * 3 + 1] = (uint8_t)pg[i];
        table[i * 3 + 2] = (uint8_t)pb[i];
    }
    for (uint32_t i = 0; i < g->seen_count; i++) {
        uint16_t c = g->seen[i];
        int r = widen5(c >> 11), gr = widen6(c >> 5 & 63), b = widen5(c & 31);
        // The start value lies above the largest possible distance, 3 x 255 x 255 = 195075.
        // Different RGB565 values stay different when widened, so a distance of 0 is the colour
        // itself and the search can stop.
        int best = 0, best_d = 1 << 30;
        for (uint32_t p = 0; p < used; p++) {
            int d = (r - pr[p]) * (r - pr[p]) + (gr - pg[p]) * (gr - pg[p]) + (b - pb[p]) * (b - pb[p]);
            if (d < best_d) {
                best_d = d;
                best = (int)p;
                if (!d) break;
            }
        }
        g->index_of[c] = (uint8_t)best;
    }
    for (int y = 0; y < gh; y++) {
        const uint16_t *row = pixels + (size_t)(y * h / gh) * pitch;
        uint8_t *out = g->indices + (size_t)y * gw;
        for (int x = 0; x < gw; x++) out[x] = g->index_of[row[x * w / gw]];
    }
    uint8_t head[8 + 10];
    // The last byte asks for the frame to be left in place and declares no transparent colour.
    const uint8_t control[4] = {0x21, 0xF9, 0x04, 0x04};
    std::memcpy(head, control, 4);
    gif_u16(head + 4, delay);
    head[6] = 0;
    head[7] = 0;
    head[8] = 0x2C;
    gif_u16(head + 9, 0);
    gif_u16(head + 11, 0);
    gif_u16(head + 13, gw);
    gif_u16(head + 15, gh);
    // Announces a local table of 256 entries, so all 768 bytes follow even when fewer colours are
    // used; the rest are black.
    head[17] = 0x87;
    gif_bytes(g, head, sizeof head);
    gif_bytes(g, table, sizeof table);
    // Must agree with gif_lzw: 8-bit indices put the clear code at 256 and the first width at 9.
    const uint8_t min_code_size = 8;
    gif_bytes(g, &min_code_size, 1);
    gif_lzw(g, g->indices, (size_t)gw * gh);
    // Resets only the colours of this frame, which spares clearing 65536 counters for each
    // picture.
    for (uint32_t i = 0; i < g->seen_count; i++) g->counts[g->seen[i]] = 0;
    return !g->failed;
}

// Frees the index picture after a failed write too, so it has to be called for every successful
// gif_begin.
int gif_end(GifCoder *g)
{
    const uint8_t trailer = 0x3B;
    gif_bytes(g, &trailer, 1);
    std::free(g->indices);
    g->indices = nullptr;
    return !g->failed;
}

// ---- MP4 ----

Mp4Geometry mp4_geometry(int w, int h, int factor, int shape, int quality_mbit, double fps)
{
    Mp4Geometry m;
    if (factor < 1) factor = 1;
    if (factor > 4) factor = 4;
    // Sizes are rounded up to even because NV12 shares one U, V pair among 2 x 2 pixels. 224 lines
    // at factor 2 give 448, and 4:3 then gives 597, rounded to 598.
    m.height = (h * factor + 1) & ~1;
    if (shape == 2) m.width = (m.height * 16 / 9 + 1) & ~1;
    else if (shape == 1) m.width = (m.height * 4 / 3 + 1) & ~1;
    else m.width = (w * factor + 1) & ~1;
    m.bt709 = m.width >= 1280 || m.height > 718;
    if (quality_mbit > 0) {
        m.bit_rate = quality_mbit * 1000000;
    } else {
        // Half a bit per pixel, held between 4 and 20 Mbit/s: 640 x 480 at 60 fps gives 9216000. A
        // quality set by the user skips these limits.
        double automatic = (double)m.width * m.height * fps * 0.5;
        if (automatic < 4000000) automatic = 4000000;
        if (automatic > 20000000) automatic = 20000000;
        m.bit_rate = (int)automatic;
    }
    return m;
}

namespace {

void nv12_layout(Nv12Target *t, int w, int h)
{
    Nv12Layout &l = t->layout;
    // Recomputed only when the source size changes; a change of the target's own size needs known
    // set back to 0.
    if (l.known && l.source_w == w && l.source_h == h) return;
    l.known = 1;
    l.source_w = w;
    l.source_h = h;
    if (w == t->start_w && h == t->start_h) {
        l.scaled_w = t->width;
        l.scaled_h = t->height;
        l.x = l.y = 0;
    } else {
        // A picture of another size than the first keeps its proportions and gets bars: 320 x 200
        // in 640 x 480 becomes 640 x 400 at y = 40. Sizes and offsets are even so that no 2 x 2
        // block is half picture and half bar.
        double v = std::fmin((double)t->width / w, (double)t->height / h);
        l.scaled_w = (int)(w * v) & ~1;
        l.scaled_h = (int)(h * v) & ~1;
        if (l.scaled_w < 2) l.scaled_w = 2;
        if (l.scaled_h < 2) l.scaled_h = 2;
        l.x = ((t->width - l.scaled_w) / 2) & ~1;
        l.y = ((t->height - l.scaled_h) / 2) & ~1;
    }
    for (int j = 0; j < l.scaled_w; j++) t->columns[j] = (uint16_t)(j * w / l.scaled_w);
}

}  // namespace

// Works on 2 x 2 blocks: four Y values, then one U, V pair from their mean colour. Source rows
// must lie w pixels apart, as there is no pitch.
void nv12_convert(Nv12Target *t, const uint16_t *pixels, int w, int h)
{
    nv12_layout(t, w, h);
    const Nv12Layout &l = t->layout;
    const uint32_t *rgb = recorder_rgb_table();
    const int W = t->width, H = t->height;
    // Weights in 1/256 for a Y range of 16 to 235: the three sum to 220 in both sets, so white
    // gives 219 + 16 = 235. The set must match the matrix that mp4_media_types declares, or
    // players show shifted colours.
    const int yr = t->bt709 ? 47 : 66, yg = t->bt709 ? 157 : 129, yb = t->bt709 ? 16 : 25;
    const int ur = t->bt709 ? -26 : -38, ug = t->bt709 ? -87 : -74;
    const int vg = t->bt709 ? -102 : -94, vb = t->bt709 ? -10 : -18;
    uint8_t *luma = t->planes, *chroma = t->planes + (size_t)W * H;
    for (int row = 0; row < H; row += 2) {
        uint8_t *y0 = luma + (size_t)row * W, *y1 = y0 + W, *uv = chroma + (size_t)(row / 2) * W;
        if (row < l.y || row + 1 >= l.y + l.scaled_h) {
            // Black in this range is Y 16 with U and V 128; zeros would show as green.
            std::memset(y0, 16, (size_t)W * 2);
            std::memset(uv, 128, (size_t)W);
            continue;
        }
        const uint16_t *s0 = pixels + (size_t)((row - l.y) * h / l.scaled_h) * w;
        const uint16_t *s1 = pixels + (size_t)((row + 1 - l.y) * h / l.scaled_h) * w;
        for (int col = 0; col < W; col += 2) {
            if (col < l.x || col + 1 >= l.x + l.scaled_w) {
                y0[col] = y0[col + 1] = y1[col] = y1[col + 1] = 16;
                uv[col] = uv[col + 1] = 128;
                continue;
            }
            const int c0 = t->columns[col - l.x], c1 = t->columns[col + 1 - l.x];
            const uint32_t p[4] = {rgb[s0[c0]], rgb[s0[c1]], rgb[s1[c0]], rgb[s1[c1]]};
            uint8_t *out[4] = {y0 + col, y0 + col + 1, y1 + col, y1 + col + 1};
            int sr = 0, sg = 0, sb = 0;
            for (int i = 0; i < 4; i++) {
                int r = p[i] >> 16, g = p[i] >> 8 & 255, b = p[i] & 255;
                *out[i] = (uint8_t)(((r * yr + g * yg + b * yb + 128) >> 8) + 16);
                sr += r;
                sg += g;
                sb += b;
            }
            sr = (sr + 2) / 4;
            sg = (sg + 2) / 4;
            sb = (sb + 2) / 4;
            uv[col] = (uint8_t)(((ur * sr + ug * sg + 112 * sb + 128) >> 8) + 128);
            uv[col + 1] = (uint8_t)(((112 * sr + vg * sg + vb * sb + 128) >> 8) + 128);
        }
    }
}

namespace {

// Doesn't check for room: each of the four lists below takes 8 of the 12 places.
void mp4_put(Mp4MediaType *t, int key, uint32_t high, uint32_t low) { t->values[t->count++] = {key, high, low}; }

}  // namespace

// The writer picks its setter by this. A new pair or format key has to be added here, or it would
// be stored as a plain number from low alone.
int mp4_key_kind(int key)
{
    if (key == MP4_FRAME_SIZE || key == MP4_FRAME_RATE || key == MP4_PIXEL_ASPECT_RATIO) return 1;
    return key == MP4_MAJOR_TYPE || key == MP4_SUBTYPE ? 2 : 0;
}

void mp4_media_types(const Mp4Settings *s, Mp4MediaType out[MP4_TYPES])
{
    for (int i = 0; i < MP4_TYPES; i++) out[i].count = 0;
    const uint32_t w = (uint32_t)s->width, h = (uint32_t)s->height, fps = (uint32_t)s->fps1000;
    const uint32_t rate = (uint32_t)s->sample_rate;
    Mp4MediaType *v = &out[MP4_VIDEO_OUTPUT];
    mp4_put(v, MP4_MAJOR_TYPE, 0, MP4_VIDEO);
    mp4_put(v, MP4_SUBTYPE, 0, MP4_H264);
    mp4_put(v, MP4_AVG_BITRATE, 0, (uint32_t)s->bit_rate);
    mp4_put(v, MP4_INTERLACE_MODE, 0, 2);  // progressive
    mp4_put(v, MP4_FRAME_SIZE, w, h);
    // A ratio over 1000, so 59.94 fps is passed as 59940 / 1000.
    mp4_put(v, MP4_FRAME_RATE, fps, 1000);
    mp4_put(v, MP4_PIXEL_ASPECT_RATIO, 1, 1);
    mp4_put(v, MP4_MPEG2_PROFILE, 0, 77);  // Main
    v = &out[MP4_VIDEO_INPUT];
    mp4_put(v, MP4_MAJOR_TYPE, 0, MP4_VIDEO);
    mp4_put(v, MP4_SUBTYPE, 0, MP4_NV12);
    mp4_put(v, MP4_INTERLACE_MODE, 0, 2);
    mp4_put(v, MP4_FRAME_SIZE, w, h);
    mp4_put(v, MP4_FRAME_RATE, fps, 1000);
    mp4_put(v, MP4_PIXEL_ASPECT_RATIO, 1, 1);
    // 1 names BT.709 and 2 BT.601, following the weights nv12_convert used.
    mp4_put(v, MP4_YUV_MATRIX, 0, s->bt709 ? 1 : 2);
    mp4_put(v, MP4_VIDEO_NOMINAL_RANGE, 0, 2);  // 16-235
    Mp4MediaType *a = &out[MP4_AUDIO_OUTPUT];
    mp4_put(a, MP4_MAJOR_TYPE, 0, MP4_AUDIO);
    mp4_put(a, MP4_SUBTYPE, 0, MP4_AAC);
    mp4_put(a, MP4_AUDIO_BITS_PER_SAMPLE, 0, 16);
    mp4_put(a, MP4_AUDIO_SAMPLES_PER_SECOND, 0, rate);
    mp4_put(a, MP4_AUDIO_NUM_CHANNELS, 0, 2);
    // 20000 bytes per second is 160 kbit/s of AAC.
    mp4_put(a, MP4_AUDIO_AVG_BYTES_PER_SECOND, 0, 20000);
    mp4_put(a, MP4_AAC_PAYLOAD_TYPE, 0, 0);
    mp4_put(a, MP4_AAC_AUDIO_PROFILE_LEVEL_INDICATION, 0, 41);
    a = &out[MP4_AUDIO_INPUT];
    mp4_put(a, MP4_MAJOR_TYPE, 0, MP4_AUDIO);
    mp4_put(a, MP4_SUBTYPE, 0, MP4_PCM);
    mp4_put(a, MP4_AUDIO_BITS_PER_SAMPLE, 0, 16);
    mp4_put(a, MP4_AUDIO_SAMPLES_PER_SECOND, 0, rate);
    mp4_put(a, MP4_AUDIO_NUM_CHANNELS, 0, 2);
    mp4_put(a, MP4_AUDIO_BLOCK_ALIGNMENT, 0, 4);
    mp4_put(a, MP4_AUDIO_AVG_BYTES_PER_SECOND, 0, rate * 4);
    mp4_put(a, MP4_ALL_SAMPLES_INDEPENDENT, 0, 1);
}

// Computed from the frame number instead of by adding durations, so rounding doesn't pile up: at
// 60000 frame 1 is at 166666 and frame 3 at 500000, not 499998. fps1000 must not be 0.
int64_t mp4_video_time(int64_t frame, int32_t fps1000) { return frame * 10000000000LL / fps1000; }

int64_t mp4_audio_time(int64_t frames, int32_t rate) { return frames * 10000000LL / rate; }
