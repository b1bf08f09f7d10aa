// The Double Field rebuild. Each frame the machine core draws one field into its own rows of
// the 448-line picture; the other rows keep the previous frame's field. Where something moves
// the two fields disagree (comb teeth): there the older field's pixels are rebuilt from the
// new lines above and below, choosing along edges. Still areas keep both fields, and the new
// field's rows are never changed.
#include "video_double_field.h"

#include <cstdlib>
#include <cstring>

#include "video_postprocess.h"

namespace {

constexpr int W = FIELD_HISTORY_W, H = FIELD_HISTORY_H;
constexpr int PAD = 3;  // every column outside the row counts as still

struct FieldHistory {
    uint16_t saved_field[H][W];     // each row as the game last drew it
    uint16_t previous_saved[H][W];  // what saved_field held before its last refresh
    uint8_t comb_mask[H][W];
    uint8_t motion_class[H][W];     // 0 still, 1 motion nearby, 2 strong motion
    uint8_t still_count[H][W];
    uint8_t change_count[H][W];
    uint8_t row_motion[W + 2 * PAD];
    int width, height, count;
};

FieldHistory hist;

inline uint16_t *row_of(uint16_t *base, int pitch, int y) { return (uint16_t *)((uint8_t *)base + (size_t)y * pitch); }

inline int dist(uint16_t a, uint16_t b) { return rgb565_distance(a, b); }

inline uint8_t inc255(uint8_t v) { return v == 255 ? 255 : (uint8_t)(v + 1); }

void clear_counters(void)
{
    std::memset(hist.still_count, 0, sizeof hist.still_count);
    std::memset(hist.change_count, 0, sizeof hist.change_count);
}

// A pattern that scrolls sideways: the five older pixels around x match the new lines
// shifted by up to 20 pixels either way.
bool scrolled_match(const uint16_t *o, const uint16_t *a, const uint16_t *b, int x, int w)
{
    for (int s = 1; s <= 20; s++)
        for (int dir = -1; dir <= 1; dir += 2) {
            int shift = dir * s, sum = 0;
            bool ok = true;
            for (int i = x - 2; i <= x + 2 && ok; i++) {
                int j = i + shift;
                if (i < 0 || i >= w || j < 0 || j >= w) {
                    ok = false;
                    break;
                }
                sum += dist(o[i], a[j]) + dist(o[i], b[j]);
                if (sum > 140) ok = false;
            }
            if (ok) return true;
        }
    return false;
}

void detect(uint16_t *pixels, int pitch, int w, int h, int older)
{
    for (int y = older; y < h; y += 2) {
        uint8_t *comb = hist.comb_mask[y];
        if (y - 1 < 0 || y + 1 >= h) {
            std::memset(comb, 0, (size_t)w);
            continue;
        }
        const uint16_t *o = row_of(pixels, pitch, y), *a = row_of(pixels, pitch, y - 1), *b = row_of(pixels, pitch, y + 1);
        for (int x = 0; x < w; x++) {
            if (dist(o[x], a[x]) <= 100 || dist(o[x], b[x]) <= 100)
                comb[x] = 0;
            else
                comb[x] = dist(a[x], b[x]) <= 59;
        }
    }

    uint8_t *motion = hist.row_motion + PAD;
    for (int y = older; y < h; y += 2) {
        const uint16_t *o = row_of(pixels, pitch, y);
        const uint16_t *prev = hist.previous_saved[y];
        bool has_a = y - 1 >= 0, has_b = y + 1 < h;
        const uint16_t *a = has_a ? row_of(pixels, pitch, y - 1) : nullptr;
        const uint16_t *b = has_b ? row_of(pixels, pitch, y + 1) : nullptr;
        const uint16_t *a_prev = has_a ? hist.saved_field[y - 1] : nullptr;
        const uint16_t *b_prev = has_b ? hist.saved_field[y + 1] : nullptr;
        for (int x = 0; x < w; x++) {
            bool changed_a = has_a && dist(a[x], a_prev[x]) > 32;
            bool changed_b = has_b && dist(b[x], b_prev[x]) > 32;
            uint8_t m = changed_a || changed_b || dist(o[x], prev[x]) > 32;
            if (!m && has_a && has_b && dist(o[x], rgb565_average(a[x], b[x])) > 120 && scrolled_match(o, a, b, x, w))
                m = 1;
            if (!m && hist.comb_mask[y][x]) {
                int n = 0;
                for (int k = -4; k <= 4; k += 2)
                    if (y + k >= 0 && y + k < h && hist.comb_mask[y + k][x]) n++;
                m = n >= 4;
            }
            motion[x] = m;
            hist.still_count[y][x] = dist(o[x], prev[x]) > 8 ? 0 : inc255(hist.still_count[y][x]);
            hist.change_count[y][x] = changed_a || changed_b ? inc255(hist.change_count[y][x]) : 0;
        }
        std::memset(motion + w, 0, PAD);
        for (int x = 0; x < w; x++) {
            int near = 0, wide = 0;
            for (int k = -2; k <= 2; k++) near |= motion[x + k];
            for (int k = -3; k <= 3; k++) wide += motion[x + k];
            hist.motion_class[y][x] = x > 0 && wide > 4 ? 2 : near ? 1 : 0;
        }
    }
}

uint16_t rebuilt_pixel(const uint16_t *up, const uint16_t *down, int x, int w, uint16_t p, int cls)
{
    uint16_t u = up[x], d = down[x];
    if (cls == 1 && (dist(p, u) <= 24 || dist(p, d) <= 24)) return p;
    uint16_t ul = x > 0 ? up[x - 1] : u, dl = x > 0 ? down[x - 1] : d;
    uint16_t ur = x < w - 1 ? up[x + 1] : u, dr = x < w - 1 ? down[x + 1] : d;
    int v = dist(u, d), d1 = dist(ul, dr), d2 = dist(ur, dl);
    // Along an edge the pixel is taken from the diagonal the edge runs on.
    if (d1 <= 24 && v >= 151) {
        if (d2 >= d1) {
            if (dist(ul, u) > 24) return ul;
            if (d2 <= 24 && dist(ur, u) > 24) return ur;
        } else if (dist(ur, u) > 24) {
            return ur;
        }
    } else if (d2 <= 24 && v > 150) {
        if (dist(ur, u) > 24) return ur;
    } else if (v <= 150) {
        if (3 * d1 < v && d1 <= d2) return rgb565_average(ul, dr);
        if (3 * d2 < v) return rgb565_average(dl, ur);
        return rgb565_average(u, d);
    }
    return dist(u, p) <= dist(d, p) ? u : d;
}

void rebuild(uint16_t *pixels, int pitch, int w, int h, int older)
{
    for (int y = older; y < h; y += 2) {
        const uint16_t *up = y - 1 >= 0 ? hist.saved_field[y - 1] : nullptr;
        const uint16_t *down = y + 1 < h ? hist.saved_field[y + 1] : nullptr;
        uint16_t *row = row_of(pixels, pitch, y);
        for (int x = 0; x < w; x++) {
            int cls = hist.motion_class[y][x];
            // A steady detail of the older field beside something that keeps changing stays.
            if (cls == 0 || (hist.still_count[y][x] > 5 && hist.change_count[y][x] > 5)) continue;
            if (!up || !down)
                row[x] = up ? up[x] : down[x];
            else
                row[x] = rebuilt_pixel(up, down, x, w, row[x], cls);
        }
    }
}

}  // namespace

int rgb565_distance(uint16_t a, uint16_t b)
{
    int dr = (a >> 11) - (b >> 11), dg = ((a >> 5) & 63) - ((b >> 5) & 63), db = (a & 31) - (b & 31);
    return 4 * (2 * std::abs(dr) + std::abs(dg) + 2 * std::abs(db));
}

void double_field_history_reset(void)
{
    hist.count = 0;
    clear_counters();
}

int double_field_history_count(void) { return hist.count; }

void double_field_frame(uint16_t *pixels, int pitch, int w, int h, int new_parity)
{
    if (!pixels || w <= 0 || h <= 3) return;
    if (w > W) w = W;
    if (h > H) h = H;
    int fresh = new_parity & 1, older = 1 - fresh;
    size_t row_bytes = (size_t)w * 2;
    if (w != hist.width || h != hist.height) {
        hist.count = 0;
        clear_counters();
        hist.width = w;
        hist.height = h;
    } else if (hist.count > 0) {
        for (int y = older; y < h; y += 2) std::memcpy(row_of(pixels, pitch, y), hist.saved_field[y], row_bytes);
        if (hist.count >= FIELD_HISTORY_FRAMES) detect(pixels, pitch, w, h, older);
    }
    for (int y = fresh; y < h; y += 2) {
        std::memcpy(hist.previous_saved[y], hist.saved_field[y], row_bytes);
        std::memcpy(hist.saved_field[y], row_of(pixels, pitch, y), row_bytes);
    }
    if (hist.count < FIELD_HISTORY_FRAMES) {
        hist.count++;
        return;
    }
    rebuild(pixels, pitch, w, h, older);
}
