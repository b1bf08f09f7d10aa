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
    uint8_t motion_class[H][W];  // 0 still, 1 motion nearby, 2 strong motion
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
// shifted by up to 20 pixels either way. The distance is a metric, so the two distances of
// an older pixel to the new pixels of column j together are at least the new pixels'
// distance to each other; ab_sum[j] sums those from the row's start, and a shift whose five
// columns already sum above 140 fails without a pixel being compared.
bool scrolled_match(const uint16_t *o, const uint16_t *a, const uint16_t *b, const int32_t *ab_sum, int x, int w)
{
    if (x - 2 < 0 || x + 2 >= w) return false;  // an older column leaves the row
    // The shifts that keep all five columns inside the row.
    int lo = -(x - 2) > -20 ? -(x - 2) : -20, hi = w - 1 - (x + 2) < 20 ? w - 1 - (x + 2) : 20;
    // The first older pixel against every shift at once: one loop without branches.
    int first[41];
    const uint16_t p = o[x - 2];
    const uint16_t *a0 = a + x - 2, *b0 = b + x - 2;
    for (int k = lo; k <= hi; k++) first[k + 20] = dist(p, a0[k]) + dist(p, b0[k]);
    for (int s = 1; s <= 20; s++)
        for (int dir = -1; dir <= 1; dir += 2) {
            int shift = dir * s, at = x - 2 + shift;
            if (shift < lo || shift > hi || first[shift + 20] > 140 || ab_sum[at + 5] - ab_sum[at] > 140) continue;
            int sum = first[shift + 20];
            bool ok = true;
            for (int i = x - 1; i <= x + 2; i++) {
                sum += dist(o[i], a[i + shift]) + dist(o[i], b[i + shift]);
                if (sum > 140) {
                    ok = false;
                    break;
                }
            }
            if (ok) return true;
        }
    return false;
}

// 1 per column where the new row changed against its previous instance.
void row_changed(const uint16_t *now, const uint16_t *before, int w, uint8_t *out)
{
    for (int x = 0; x < w; x++) out[x] = dist(now[x], before[x]) > 32;
}

void detect(uint16_t *pixels, int pitch, int w, int h, int older)
{
    for (int y = older; y < h; y += 2) {
        uint8_t *comb = hist.comb_mask[y];
        if (y - 1 < 0 || y + 1 >= h) {
            std::memset(comb, 0, (size_t)w);
            continue;
        }
        const uint16_t *o = row_of(pixels, pitch, y), *a = row_of(pixels, pitch, y - 1),
                       *b = row_of(pixels, pitch, y + 1);
        for (int x = 0; x < w; x++) {
            if (dist(o[x], a[x]) <= 100 || dist(o[x], b[x]) <= 100) comb[x] = 0;
            else comb[x] = dist(a[x], b[x]) <= 59;
        }
    }

    uint8_t *motion = hist.row_motion + PAD;
    uint8_t changed_up[W], changed_down[W];
    int32_t ab_sum[W + 1];
    for (int y = older; y < h; y += 2) {
        const uint16_t *o = row_of(pixels, pitch, y);
        const uint16_t *prev = hist.previous_saved[y];
        bool has_a = y - 1 >= 0, has_b = y + 1 < h;
        const uint16_t *a = has_a ? row_of(pixels, pitch, y - 1) : nullptr;
        const uint16_t *b = has_b ? row_of(pixels, pitch, y + 1) : nullptr;
        // The new row below is the next older row's row above.
        if (has_a && y == older) row_changed(a, hist.saved_field[y - 1], w, changed_up);
        if (has_a && y != older) std::memcpy(changed_up, changed_down, (size_t)w);
        if (has_b) row_changed(b, hist.saved_field[y + 1], w, changed_down);
        if (has_a && has_b) {
            ab_sum[0] = 0;
            for (int x = 0; x < w; x++) ab_sum[x + 1] = ab_sum[x] + dist(a[x], b[x]);
        }
        for (int x = 0; x < w; x++) {
            bool changed_a = has_a && changed_up[x];
            bool changed_b = has_b && changed_down[x];
            int older_change = dist(o[x], prev[x]);
            uint8_t m = changed_a || changed_b || older_change > 32;
            if (!m && has_a && has_b && dist(o[x], rgb565_average(a[x], b[x])) > 120 &&
                scrolled_match(o, a, b, ab_sum, x, w))
                m = 1;
            if (!m && hist.comb_mask[y][x]) {
                int n = 0;
                for (int k = -4; k <= 4; k += 2)
                    if (y + k >= 0 && y + k < h && hist.comb_mask[y + k][x]) n++;
                m = n >= 4;
            }
            motion[x] = m;
            hist.still_count[y][x] = older_change > 8 ? 0 : inc255(hist.still_count[y][x]);
            hist.change_count[y][x] = changed_a || changed_b ? inc255(hist.change_count[y][x]) : 0;
        }
        std::memset(motion + w, 0, PAD);
        // Sliding sums over x - 2 .. x + 2 and x - 3 .. x + 3 (the pads are clear).
        int near = motion[-2] + motion[-1] + motion[0] + motion[1];
        int wide = near + motion[-3] + motion[2];
        for (int x = 0; x < w; x++) {
            near += motion[x + 2];
            wide += motion[x + 3];
            hist.motion_class[y][x] = x > 0 && wide > 4 ? 2 : near ? 1 : 0;
            near -= motion[x - 2];
            wide -= motion[x - 3];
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
            if (!up || !down) row[x] = up ? up[x] : down[x];
            else row[x] = rebuilt_pixel(up, down, x, w, row[x], cls);
        }
    }
}

}  // namespace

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
