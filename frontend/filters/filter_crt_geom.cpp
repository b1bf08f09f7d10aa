// CRT Geom 3x. Screen radius 2.0, viewing distance 1.6, no tilt (its sines 0.001 and
// cosines 1.001 keep the transforms away from exact zeros), aspect 1 : 0.75, corner size
// 0.03 with smoothness 1000, three vertical beam samples at 0 and +-1/9 of a row.
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// MSVC signals SSE2 on x64 through _M_X64 and does not define __SSE2__, so both macros are tested.
// With 0, each lit pixel goes through crt_geom_shade_pixel.
#define CRT_GEOM_SSE2 1
#else
#define CRT_GEOM_SSE2 0
#endif

#include "crt_geom.h"
#include "filter_common.h"
#include "filter_threads.h"

float crt_geom_gamma_in[256];
// The entries cover linear light from 0 to 2 in steps of 1/2048. Index 2048 is full white; the
// upper half is headroom, so a beam sum above 1 still has an entry and comes out as 255.
float crt_geom_gamma_out[4097];
float crt_geom_lanczos[1024][4];
// The 8-bit channel of each gamma-out entry (255 above 1.0, else rounded), and its top 5
// and top 6 bits.
static uint8_t crt_geom_out8[4097];
static uint8_t crt_geom_out5[4097], crt_geom_out6[4097];
// Both beam tables are indexed by phase * 256 + level. The phase is the position between two
// scanlines in 1/256, the level the channel's brightness from 0 to 255.
float *crt_geom_beam_current;
float *crt_geom_beam_next;
// One entry per output pixel, in rows of 3 * width. It depends on the source size alone, so it is
// kept from frame to frame.
CrtGeomMapEntry *crt_geom_map;
CrtGeomSize crt_geom_size;
uint32_t crt_geom_frame_counter;
// 0 means not decided yet; the first frame then derives it from the processor count.
int32_t crt_geom_band_limit;

// A beam table holds 256 phases by 256 levels. The band maximum sizes the band and thread arrays
// in the filter, so at most three threads run beside the calling one.
enum { CRT_GEOM_BEAM = 256 * 256, CRT_GEOM_MAX_BANDS = 4 };

static const double crt_pi = 3.14159265358979323846;
static const double crt_cos = 1.001, crt_sin = 0.001;

// Clears the pointers and the size along with the memory, so that the next frame finds no map and
// rebuilds. It must not run while bands are drawing, because they read these tables without a
// lock.
void crt_geom_free_scratch(void)
{
    filter_free(crt_geom_map);
    filter_free(crt_geom_beam_current);
    filter_free(crt_geom_beam_next);
    crt_geom_map = nullptr;
    crt_geom_beam_current = crt_geom_beam_next = nullptr;
    crt_geom_size = CrtGeomSize{0, 0, 0};
}

double crt_geom_scanline_weight(double distance, double level)
{
    // The exponent grows from 2 for black to 4 for full level, which makes bright lines wider and
    // flatter on top. At distance 0 a level of 0 gives 1.4 / 1.0 = 1.4 and a level of 1 gives 1.4
    // / 1.4 = 1. The weight has dropped by a factor e at a distance of 0.3 for level 0 and about
    // 0.42 for level 1.
    const double w = 2 + 2 * pow(level, 4);
    return 1.4 * exp(-pow(fabs(distance) / 0.3 / sqrt(0.5 * w), w)) / (0.6 + 0.2 * w);
}

// Maps a point of the picture, measured from its centre, to the flat view plane: the point is
// wrapped onto the sphere by arc length, then projected towards the eye. Only the fit needs this
// direction; the map uses the inverse.
void crt_geom_forward_transform(double x, double y, double *out_x, double *out_y)
{
    const double c = crt_cos, s = crt_sin;
    const double r = sqrt(x * x + y * y);
    // At the centre sin(r / 2) / r would be 0 / 0, so radii up to 1e-5 use the values that the
    // formulas have at r = 1e-5, close to the limits 1/2 and 0.
    double f = 0.4999999999979166, k = 1.2500001034254637e-11;
    if (r > 1e-5) {
        f = sin(r / 2) / r;
        k = 1 - cos(r / 2);
    }
    const double ux = x * f, uy = y * f;
    // 0.8 is the viewing distance over the radius, 1.6 / 2.
    const double den = 0.8 + k * c * c + s * ux + s * uy;
    *out_x = 1.6 * (c * ux - s * k) / den;
    *out_y = 1.6 * (c * uy - s * k) / den;
}

// Inverse of the forward transform: it intersects the ray through a view plane point with the
// sphere, undoes the tilt and unrolls the arc back to a flat picture position. A ray that misses
// the sphere gives NaN in both results, which callers have to expect.
void crt_geom_backward_transform(double x, double y, double *out_x, double *out_y)
{
    const double c = crt_cos, s = crt_sin;
    const double a2 = x * x + y * y + 2.56;
    const double b2 = 2 * (2 * (s * x + s * y - 1.6 * c * c) - 2.56);
    const double c2 = 2.56 + 6.4 * c * c;
    // The smaller root is the intersection nearer to the eye; for x = y = 0 it is about 1, the
    // other about 3.5. On a miss the discriminant is negative and the square root returns NaN,
    // which then carries through to the outputs.
    const double t = (-b2 - sqrt(b2 * b2 - 4 * a2 * c2)) / (2 * a2);
    const double px = (t * x + 2 * s) / 2, py = (t * y + 2 * s) / 2;
    const double q = s / c;
    const double a3 = 2 * q * q + 1;
    const double b3 = -2 * (q * px / c + q * py / c);
    const double c3 = (px / c) * (px / c) + (py / c) * (py / c) - 1;
    // Cosine of the angle between the hit point and the middle of the tube, taken as the larger
    // root of the tilt equation.
    const double a = (sqrt(b3 * b3 - 4 * a3 * c3) - b3) / (2 * a3);
    const double g = 2 * acos(a);
    const double ux = (px - s * a) / c, uy = (py - s * a) / c;
    // Near the centre sin(g / 2) goes to 0, so the quotient is replaced by its value at g = 1e-5.
    // The comparison is also false when rounding lifts a above 1 and acos returns NaN, so that
    // case gets the finite replacement too.
    if (g > 1e-5) {
        *out_x = ux * g / sin(g / 2);
        *out_y = uy * g / sin(g / 2);
    } else {
        *out_x = ux * 1e-5 / 4.999999999979167e-6;
        *out_y = uy * 1e-5 / 4.999999999979167e-6;
    }
}

// Finds the part of the view plane to show. The point at the middle of the view is taken back to
// the picture, and the midpoints of the four picture edges are projected forward to measure its
// extent.
void crt_geom_screen_fit(CrtGeomFit *fit)
{
    double dummy, lo_x, hi_x, lo_y, hi_y;
    fit->k0 = -2 * crt_sin / (1 + 1.25 * crt_cos * crt_cos);
    crt_geom_backward_transform(fit->k0, fit->k0, &fit->cx, &fit->cy);
    crt_geom_forward_transform(-0.5, fit->cy, &lo_x, &dummy);
    crt_geom_forward_transform(0.5, fit->cy, &hi_x, &dummy);
    crt_geom_forward_transform(fit->cx, -0.375, &dummy, &lo_y);
    crt_geom_forward_transform(fit->cx, 0.375, &dummy, &hi_y);
    // Dividing by the aspect puts the vertical extent in the same units as the horizontal one, so
    // the two can be compared for the zoom; centre_y multiplies it back in.
    lo_y /= 0.75;
    hi_y /= 0.75;
    fit->centre_x = (lo_x + hi_x) / 2;
    fit->centre_y = (lo_y + hi_y) * 0.75 / 2;
    // The larger extent wins, so the curved picture fits in both directions and the other one may
    // keep a margin.
    fit->zoom = fmax(hi_x - lo_x, hi_y - lo_y);
}

// Lanczos kernel with two lobes, sinc(t) * sinc(t / 2) in one fraction. At t = 0 the fraction is 0
// / 0, so the value near its limit of 1 is returned.
static double crt_lanczos_tap(double t)
{
    const double pt = crt_pi * t;
    if (fabs(pt) <= 1e-5) return 0.9999999999791666;
    return 2 * sin(pt) * sin(pt / 2) / (pt * pt);
}

static void crt_geom_fill_static_tables(void)
{
    for (int32_t i = 0; i < 256; i++) crt_geom_gamma_in[i] = (float)pow(i / 255.0, 2.4);
    for (int32_t i = 0; i <= 4096; i++) {
        const float o = crt_geom_gamma_out[i] = (float)pow(i / 2048.0, 1 / 2.2);
        // For i = 512 the linear value is 0.25, o is about 0.5325 and the entries are 136, 17 and
        // 34. The test above 1 comes first because o * 255 would no longer fit in 8 bits.
        crt_geom_out8[i] = o > 1 ? 255 : (uint8_t)(o * 255 + 0.5f);
        crt_geom_out5[i] = crt_geom_out8[i] >> 3;
        crt_geom_out6[i] = crt_geom_out8[i] >> 2;
    }
    for (int32_t i = 0; i < 1024; i++) {
        // Phases are sampled at the middle of their step, so truncating the fraction to an index
        // picks the nearest sample. The four taps lie at distances 1 + p, p, 1 - p and 2 - p from
        // the sampling point.
        const double p = (i + 0.5) / 1024;
        const double w[4] = {crt_lanczos_tap(1 + p), crt_lanczos_tap(p), crt_lanczos_tap(1 - p),
                             crt_lanczos_tap(2 - p)};
        // The raw taps do not add up to exactly 1; without the division flat areas would change
        // brightness slightly with the phase.
        const double sum = w[0] + w[1] + w[2] + w[3];
        for (int32_t k = 0; k < 4; k++) crt_geom_lanczos[i][k] = (float)(w[k] / sum);
    }
}

static void crt_geom_fill_beams(void)
{
    for (int32_t r = 0; r < 256; r++) {
        // d is the distance to the scanline above the output pixel and 1 - d the distance to the
        // one below. Averaging three nearby samples softens the beam edge, and doing it here
        // spares the pow and exp calls per pixel.
        const double d = (r + 0.5) / 256;
        for (int32_t k = 0; k < 256; k++) {
            const double c = k / 255.0;
            crt_geom_beam_current[r * 256 + k] =
                (float)((crt_geom_scanline_weight(d, c) + crt_geom_scanline_weight(d + 1.0 / 9, c) +
                         crt_geom_scanline_weight(d - 1.0 / 9, c)) /
                        3);
            crt_geom_beam_next[r * 256 + k] =
                (float)((crt_geom_scanline_weight(1 - d, c) + crt_geom_scanline_weight(1 - (d + 1.0 / 9), c) +
                         crt_geom_scanline_weight(1 - (d - 1.0 / 9), c)) /
                        3);
        }
    }
}

// Stores for each output pixel where it lies in the source, as fractions u and v of width and
// height, and how strongly it is lit. The view plane position is that of the pixel's centre,
// scaled and shifted by the fit.
static void crt_geom_fill_map(int32_t width, int32_t height)
{
    CrtGeomFit fit;
    crt_geom_screen_fit(&fit);
    const int32_t ow = 3 * width, oh = 3 * height;
    for (int32_t i = 0; i < oh; i++) {
        const double y = ((i + 0.5) / oh * 1.0001 - 0.5) * 0.75 * fit.zoom + fit.centre_y;
        for (int32_t j = 0; j < ow; j++) {
            const double x = ((j + 0.5) / ow * 1.0001 - 0.5) * fit.zoom + fit.centre_x;
            double bx, by;
            crt_geom_backward_transform(x, y, &bx, &by);
            const double u = bx + 0.5, v = by / 0.75 + 0.5;
            double corner = 0;
            // Rays that miss the tube keep corner 0. The renderers paint such pixels black without
            // using their NaN position.
            if (!std::isnan(u) && !std::isnan(v)) {
                // ex and ey say how far the point reaches into the 0.03 border strip, with v
                // scaled by the aspect so that the corners become round. The tests below written
                // as !(ex > 0) set everything inside the strip's inner edge to 0.
                double ex = 0.03 - fmin(u, 1 - u), ey = 0.03 - fmin(v, 1 - v) * 0.75;
                if (!(ex > 0)) ex = 0;
                if (!(ey > 0)) ey = 0;
                // For u = 0.0005 and v = 0.5, ex is 0.0295, ey is 0 and e is 0.5, half lit. On the
                // edge itself e is 0, outside it is negative. A corner above 0 therefore means
                // that u and v lie between 0 and 1, and the renderers rely on that range.
                const double e = 1000 * (0.03 - sqrt(ex * ex + ey * ey));
                corner = e < 0 ? 0 : e > 1 ? 1.0001 : e * 1.0001;
            }
            crt_geom_map[(ptrdiff_t)i * ow + j] = CrtGeomMapEntry{(float)u, (float)v, (float)corner};
        }
    }
}

// Builds the tables and the map for a W x H source; false (flag set) when memory is short.
static bool crt_geom_build(int32_t width, int32_t height)
{
    crt_geom_free_scratch();
    crt_geom_fill_static_tables();
    crt_geom_beam_current = (float *)filter_alloc(CRT_GEOM_BEAM * sizeof(float));
    crt_geom_beam_next = (float *)filter_alloc(CRT_GEOM_BEAM * sizeof(float));
    // Nine entries per source pixel: a 256 x 224 source needs 768 * 672 = 516096 of them.
    crt_geom_map =
        (CrtGeomMapEntry *)filter_alloc((uint64_t)(3 * width) * (uint64_t)(3 * height) * sizeof(CrtGeomMapEntry));
    if (!crt_geom_beam_current || !crt_geom_beam_next || !crt_geom_map) {
        // Drops whatever was allocated, so a half-built state never passes for a finished one and
        // the next frame tries again.
        crt_geom_free_scratch();
        render_filter_failed = 1;
        return false;
    }
    crt_geom_fill_beams();
    crt_geom_fill_map(width, height);
    // The size is recorded last, after the tables are filled, since the filter takes a matching
    // size and a present map as proof that everything is ready.
    crt_geom_size = CrtGeomSize{width, height, 3};
    return true;
}

// The conversion truncates towards zero, so negative values are moved down by one: -0.3 gives -1.
// That leaves a fraction between 0 and 1 inclusive, and the table lookups clamp the upper end.
static inline int32_t crt_floor_index(float a)
{
    int32_t i = (int32_t)a;
    return a < 0 ? i - 1 : i;
}

static inline int32_t crt_clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Level index of a linear value, the value itself clamped to 0 ... 1.
static inline int32_t crt_level(float *value)
{
    float c = *value;
    if (c < 0) c = 0;
    if (c > 1) c = 1;
    *value = c;
    return (int32_t)(255 * c + 0.5f);
}

static inline uint32_t crt_output(float value)
{
    // No lower clamp is needed, because the clamped taps, the beam weights, the corner and the
    // mask are all non-negative. A value of 0.25 gives index 512.
    int32_t n = (int32_t)(value * 2048 + 0.5f);
    return crt_geom_out8[n > 4096 ? 4096 : n];
}

// Even columns dim green and odd columns dim red and blue, which imitates the alternating
// phosphors of a tube.
static const float crt_mask[2][3] = {{1.0f, 0.7f, 1.0f}, {0.7f, 1.0f, 0.7f}};

// One output pixel, channel by channel: the pixels where a tap needs its column clamped,
// and every pixel where vector registers are not available.
static uint16_t crt_geom_shade_pixel(const CrtGeomJob *job, const CrtGeomMapEntry *e, int32_t x)
{
    const int32_t W = job->width, H = job->height;
    const float factor = (float)job->interlace, field = (float)job->field;
    const float a = W * e->u - 0.5f;
    const int32_t ix = crt_floor_index(a);
    const float fx = a - (float)ix;
    // m is the vertical position counted in scanlines of the current field. With H * v = 101,
    // factor 2 and field 1 it is (101 - 0.5 + 1) / 2 = 50.75, so iy is 50, the rows are 99 and 101
    // and the beam phase is 192.
    const float m = (H * e->v - 0.5f + field) / factor;
    const int32_t iy = crt_floor_index(m);
    const int32_t sy = job->interlace * iy - job->field;
    // Above the first and below the last scanline both indices may land on the same edge row,
    // which then serves for both beams.
    const int32_t row0 = crt_clamp(sy, 0, H - 1), row1 = crt_clamp(sy + job->interlace, 0, H - 1);
    // A tiny negative a gives a fraction that rounds to 1.0 in float, hence index 1024; the clamp
    // keeps it inside the table.
    const float *w = crt_geom_lanczos[crt_clamp((int32_t)(fx * 1024), 0, 1023)];
    int32_t cols[4];
    for (int32_t k = 0; k < 4; k++) cols[k] = crt_clamp(ix - 1 + k, 0, W - 1);
    const float *p0 = job->linear + (ptrdiff_t)row0 * W * 3, *p1 = job->linear + (ptrdiff_t)row1 * W * 3;
    const int32_t pr = crt_clamp((int32_t)((m - (float)iy) * 256), 0, 255);
    const float *beam_cur = crt_geom_beam_current + pr * 256, *beam_next = crt_geom_beam_next + pr * 256;
    const float *mk = crt_mask[x & 1];
    uint32_t out[3];
    for (int32_t ch = 0; ch < 3; ch++) {
        float col = w[0] * p0[cols[0] * 3 + ch] + w[1] * p0[cols[1] * 3 + ch] + w[2] * p0[cols[2] * 3 + ch] +
                    w[3] * p0[cols[3] * 3 + ch];
        float col2 = w[0] * p1[cols[0] * 3 + ch] + w[1] * p1[cols[1] * 3 + ch] + w[2] * p1[cols[2] * 3 + ch] +
                     w[3] * p1[cols[3] * 3 + ch];
        // crt_level also clamps the sums in place. Lanczos has negative taps, so a sharp edge can
        // push a sum below 0 or above 1.
        const int32_t kc = crt_level(&col), kn = crt_level(&col2);
        out[ch] = crt_output((col * beam_cur[kc] + col2 * beam_next[kn]) * e->corner * mk[ch]);
    }
    return (uint16_t)((out[0] >> 3) << 11 | (out[1] >> 2) << 5 | (out[2] >> 3));
}

#if CRT_GEOM_SSE2
// Groups of four output pixels. Their map entries give, four lanes at a time, the first
// tap's column, the Lanczos and beam phases and the two scanline rows; each pixel sums its
// taps with its three channels in the lanes of one register; the beams, the mask and the
// output then take the four pixels in the lanes again. Every value goes through the same
// operations in the same order as in the pixel above, so the picture is the same to the bit.
static void crt_geom_render_row_sse2(const CrtGeomJob *job, const CrtGeomMapEntry *e, uint16_t *d)
{
    const int32_t W = job->width, H = job->height, ow = job->out_width;
    const __m128 width = _mm_set1_ps((float)W), height = _mm_set1_ps((float)H);
    const __m128 half = _mm_set1_ps(0.5f), field = _mm_set1_ps((float)job->field);
    // The interlace factor is 1 or 2: its reciprocal is exact, so the product equals the quotient.
    const __m128 inverse_factor = _mm_set1_ps(1.0f / (float)job->interlace);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 f255 = _mm_set1_ps(255.0f), f256 = _mm_set1_ps(256.0f), f1023 = _mm_set1_ps(1023.0f);
    const __m128 f1024 = _mm_set1_ps(1024.0f), f2048 = _mm_set1_ps(2048.0f), f4096 = _mm_set1_ps(4096.0f);
    // The shift stands in for a multiplication by the interlace factor, since SSE2 has no 32-bit
    // low multiply. Factor minus one equals the shift only for factors 1 and 2.
    const __m128i last_row = _mm_set1_epi32(H - 1), interlace_shift = _mm_cvtsi32_si128(job->interlace - 1);
    const __m128i field_i = _mm_set1_epi32(job->field), interlace_i = _mm_set1_epi32(job->interlace);
    // The dot mask of red, green and blue across four pixels from an even column.
    const __m128 lane_mask[3] = {_mm_setr_ps(1.0f, 0.7f, 1.0f, 0.7f), _mm_setr_ps(0.7f, 1.0f, 0.7f, 1.0f),
                                 _mm_setr_ps(1.0f, 0.7f, 1.0f, 0.7f)};
    // All ones in the lanes of the set bits of the index.
    __m128 lane_on[16];
    for (int32_t b = 0; b < 16; b++)
        lane_on[b] = _mm_castsi128_ps(_mm_setr_epi32(b & 1 ? -1 : 0, b & 2 ? -1 : 0, b & 4 ? -1 : 0, b & 8 ? -1 : 0));
    const ptrdiff_t row_floats = (ptrdiff_t)W * 3;
    int32_t x = 0;
    for (; x + 4 <= ow; x += 4, e += 4) {
        // u0 v0 c0 u1 | v1 c1 u2 v2 | c2 u3 v3 c3
        const float *f = &e->u;
        // The loads rely on a map entry being exactly three packed floats in the order u, v,
        // corner. Four entries then fill three registers, and the shuffles below sort them into
        // one register per field.
        const __m128 m0 = _mm_loadu_ps(f), m1 = _mm_loadu_ps(f + 4), m2 = _mm_loadu_ps(f + 8);
        const __m128 u = _mm_shuffle_ps(m0, _mm_shuffle_ps(m1, m2, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
        const __m128 v = _mm_shuffle_ps(_mm_shuffle_ps(m0, m1, _MM_SHUFFLE(0, 0, 1, 1)),
                                        _mm_shuffle_ps(m1, m2, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 corner = _mm_shuffle_ps(_mm_shuffle_ps(m0, m1, _MM_SHUFFLE(1, 1, 2, 2)),
                                             _mm_shuffle_ps(m2, m2, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
        alignas(16) float corners[4];
        _mm_store_ps(corners, corner);
        // Groups entirely off the screen are finished here, before any table or source access.
        if (!(_mm_movemask_ps(_mm_cmpgt_ps(corner, zero)))) {
            d[x] = d[x + 1] = d[x + 2] = d[x + 3] = 0;
            continue;
        }
        const __m128 a = _mm_sub_ps(_mm_mul_ps(width, u), half);
        // The comparison gives -1 as an integer in lanes where a is negative, so adding it
        // performs the same step down as crt_floor_index.
        const __m128i ix = _mm_add_epi32(_mm_cvttps_epi32(a), _mm_castps_si128(_mm_cmplt_ps(a, zero)));
        const __m128 fx = _mm_sub_ps(a, _mm_cvtepi32_ps(ix));
        // The operand order matters: _mm_max_ps returns its second operand when the first is NaN,
        // so lanes that miss the tube get index 0. Clamping before the truncation gives the same
        // index as the scalar order.
        const __m128i lanczos = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(fx, f1024), zero), f1023));
        const __m128 m = _mm_mul_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(height, v), half), field), inverse_factor);
        const __m128i iy = _mm_add_epi32(_mm_cvttps_epi32(m), _mm_castps_si128(_mm_cmplt_ps(m, zero)));
        const __m128 phase_f = _mm_mul_ps(_mm_sub_ps(m, _mm_cvtepi32_ps(iy)), f256);
        // This phase is used for table lookups in all four lanes, dark ones included, so it has to
        // stay within 0 to 255 even for NaN positions.
        const __m128i phase = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(phase_f, zero), f255));
        const __m128i sy = _mm_sub_epi32(_mm_sll_epi32(iy, interlace_shift), field_i);
        const __m128i sy1 = _mm_add_epi32(sy, interlace_i);
        alignas(16) int32_t cols[4], lanczos_rows[4], phases[4], rows0[4], rows1[4];
        _mm_store_si128((__m128i *)cols, ix);
        _mm_store_si128((__m128i *)lanczos_rows, lanczos);
        _mm_store_si128((__m128i *)phases, phase);
        // Clamps both scanline rows to 0 ... H - 1 with compares and masks, because SSE2 lacks
        // 32-bit integer minimum and maximum.
        for (int32_t k = 0; k < 2; k++) {
            __m128i r = k ? sy1 : sy;
            r = _mm_andnot_si128(_mm_cmplt_epi32(r, _mm_setzero_si128()), r);
            const __m128i over = _mm_cmpgt_epi32(r, last_row);
            r = _mm_or_si128(_mm_and_si128(over, last_row), _mm_andnot_si128(over, r));
            _mm_store_si128((__m128i *)(k ? rows1 : rows0), r);
        }
        // The tap sums of each pixel, its three channels in the lanes of one register.
        // Pixels outside the screen and those whose taps need clamping keep zero sums and
        // a zero corner, so that their lanes below stay harmless; the latter are shaded
        // on their own.
        __m128 sum[2][4];
        int32_t lit = 0, own = 0;
        for (int32_t i = 0; i < 4; i++) {
            sum[0][i] = sum[1][i] = zero;
            if (!(corners[i] > 0)) continue;
            const int32_t first = cols[i] - 1;
            // Only pixels whose four taps all lie in the row take the fast path: for W = 256 those
            // are columns 1 to 253 of ix. With W below 4 no pixel qualifies and all lit ones are
            // shaded singly.
            if (first < 0 || first + 3 >= W) {
                own |= 1 << i;
                continue;
            }
            lit |= 1 << i;
            const __m128 wv = _mm_loadu_ps(crt_geom_lanczos[lanczos_rows[i]]);
            const __m128 w0 = _mm_shuffle_ps(wv, wv, _MM_SHUFFLE(0, 0, 0, 0));
            const __m128 w1 = _mm_shuffle_ps(wv, wv, _MM_SHUFFLE(1, 1, 1, 1));
            const __m128 w2 = _mm_shuffle_ps(wv, wv, _MM_SHUFFLE(2, 2, 2, 2));
            const __m128 w3 = _mm_shuffle_ps(wv, wv, _MM_SHUFFLE(3, 3, 3, 3));
            for (int32_t k = 0; k < 2; k++) {
                // Four neighbouring pixels are twelve floats: r0 g0 b0 | r1 g1 b1 | r2 g2 b2 | r3 g3 b3.
                // The first three come straight from memory (their fourth lane is the next
                // pixel's red, never used); the last is read ending at b3 and moved down.
                const float *p = job->linear + (k ? rows1 : rows0)[i] * row_floats + first * 3;
                const __m128 q0 = _mm_loadu_ps(p), q1 = _mm_loadu_ps(p + 3), q2 = _mm_loadu_ps(p + 6);
                // A load at p + 9 would reach one float past the fourth pixel, and so past the end
                // of the buffer in the last column of the last row.
                const __m128 q3 = _mm_loadu_ps(p + 8);
                const __m128 r3 = _mm_shuffle_ps(q3, q3, _MM_SHUFFLE(3, 3, 2, 1));
                const __m128 t =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, q0), _mm_mul_ps(w1, q1)), _mm_mul_ps(w2, q2)),
                               _mm_mul_ps(w3, r3));
                sum[k][i] = _mm_min_ps(_mm_max_ps(t, zero), one);
            }
        }
        for (int32_t i = 0; i < 4; i++)
            if (own & (1 << i)) d[x + i] = crt_geom_shade_pixel(job, e + i, x + i);
        // Without a lit lane the beam stage would only compute zeros. Lanes already written by
        // crt_geom_shade_pixel must be left alone here and in the final loop.
        if (!lit) {
            for (int32_t i = 0; i < 4; i++)
                if (!(own & (1 << i))) d[x + i] = 0;
            continue;
        }
        // From here on a lane is a pixel: red, green and blue of the four, each row's sums
        // turned around so.
        _MM_TRANSPOSE4_PS(sum[0][0], sum[0][1], sum[0][2], sum[0][3]);
        _MM_TRANSPOSE4_PS(sum[1][0], sum[1][1], sum[1][2], sum[1][3]);
        // Phase times 256 selects the row of the beam table; adding a level of 0 to 255 gives the
        // final index.
        const __m128i phase_row = _mm_slli_epi32(phase, 8);
        alignas(16) int32_t at[2][3][4];
        for (int32_t k = 0; k < 2; k++)
            for (int32_t c = 0; c < 3; c++)
                _mm_store_si128(
                    (__m128i *)at[k][c],
                    _mm_add_epi32(phase_row, _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(f255, sum[k][c]), half))));
        // Clears the corner of lanes that were shaded singly, which is still above 0 in the map.
        const __m128 lit_corner = _mm_and_ps(corner, lane_on[lit]);
        alignas(16) int32_t n[3][4];
        const float *beam_cur = crt_geom_beam_current, *beam_next = crt_geom_beam_next;
        for (int32_t c = 0; c < 3; c++) {
            const __m128 bc =
                _mm_setr_ps(beam_cur[at[0][c][0]], beam_cur[at[0][c][1]], beam_cur[at[0][c][2]], beam_cur[at[0][c][3]]);
            const __m128 bn = _mm_setr_ps(beam_next[at[1][c][0]], beam_next[at[1][c][1]], beam_next[at[1][c][2]],
                                          beam_next[at[1][c][3]]);
            __m128 value = _mm_add_ps(_mm_mul_ps(sum[0][c], bc), _mm_mul_ps(sum[1][c], bn));
            value = _mm_mul_ps(_mm_mul_ps(value, lit_corner), lane_mask[c]);
            _mm_store_si128((__m128i *)n[c],
                            _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(_mm_mul_ps(value, f2048), half), f4096)));
        }
        for (int32_t i = 0; i < 4; i++)
            if (!(own & (1 << i)))
                d[x + i] = (lit & (1 << i)) ? (uint16_t)(crt_geom_out5[n[0][i]] << 11 | crt_geom_out6[n[1][i]] << 5 |
                                                         crt_geom_out5[n[2][i]])
                                            : 0;
    }
    // Handles the last one to three columns when the output width is not a multiple of 4. A width
    // of 255 gives 765 columns, 764 of them in groups.
    for (; x < ow; x++, e++) d[x] = e->corner <= 0 ? 0 : crt_geom_shade_pixel(job, e, x);
}
#endif

// Reads the shared tables and the job and writes only its own output rows, so calls for separate
// row ranges can run at the same time.
void crt_geom_render_rows(const CrtGeomJob *job, int32_t first_row, int32_t end_row)
{
    const int32_t ow = job->out_width;
    for (int32_t y = first_row; y < end_row; y++) {
        const CrtGeomMapEntry *e = crt_geom_map + (ptrdiff_t)y * ow;
        uint16_t *d = filter_row(job->dst, job->dst_pitch, y);
#if CRT_GEOM_SSE2
        crt_geom_render_row_sse2(job, e, d);
#else
        for (int32_t x = 0; x < ow; x++, e++) d[x] = e->corner <= 0 ? 0 : crt_geom_shade_pixel(job, e, x);
#endif
    }
}

uint32_t crt_geom_band_thread(void *band)
{
    const CrtGeomBand *b = (const CrtGeomBand *)band;
    b->worker(b->job, b->first_row, b->end_row);
    return 0;
}

// Rebuilds the tables when the source size changes, turns the picture into linear floats, then
// draws the output in horizontal bands, one on the calling thread. If the tables or the work
// buffer can't be had, it returns without drawing.
RENDER_FILTER_FN(filter_crt_geom_3x)
{
    if (!crt_geom_map || crt_geom_size.width != width || crt_geom_size.height != height || crt_geom_size.scale != 3)
        if (!crt_geom_build(width, height)) return;
    // 12 bytes per pixel: three floats, red, green and blue.
    float *linear = (float *)filter_buffer_grow(&filter_work_buffer, (uint64_t)width * (uint64_t)height * 12);
    if (!linear) return;
    for (int32_t y = 0; y < height; y++) {
        const uint16_t *s = filter_row(src, src_pitch, y);
        float *l = linear + (ptrdiff_t)y * width * 3;
        for (int32_t x = 0; x < width; x++) {
            const uint32_t r5 = s[x] >> 11, g6 = (s[x] >> 5) & 63, b5 = s[x] & 31;
            // Repeats the top bits in the low ones so that the full range is reached: 31 becomes
            // 248 + 7 = 255 and 16 becomes 132. Green does the same from 6 bits.
            l[3 * x] = crt_geom_gamma_in[r5 * 8 + r5 / 4];
            l[3 * x + 1] = crt_geom_gamma_in[g6 * 4 + g6 / 16];
            l[3 * x + 2] = crt_geom_gamma_in[b5 * 8 + b5 / 4];
        }
    }
    // Sources of 400 rows or more count as interlaced: 224 / 200 gives 1, 448 / 200 gives 2, and
    // larger quotients are limited to 2.
    int32_t interlace = height / 200;
    interlace = interlace < 1 ? 1 : interlace > 2 ? 2 : interlace;
    // The counter's lowest bit alternates the field between drawn frames. Its unsigned wrap-around
    // keeps that alternation.
    const int32_t field = interlace == 2 ? (int32_t)(crt_geom_frame_counter & 1) : 0;
    crt_geom_frame_counter++;
    const CrtGeomJob job = {linear, width, height, interlace, field, 3 * width, 3 * height, dst, dst_pitch};

    if (!crt_geom_band_limit) {
        int32_t n = filter_processor_count();
        crt_geom_band_limit = n < 1 ? 1 : n > CRT_GEOM_MAX_BANDS ? CRT_GEOM_MAX_BANDS : n;
    }
    const int32_t limit = crt_clamp(crt_geom_band_limit, 1, CRT_GEOM_MAX_BANDS);
    // Outputs below 64 rows are drawn in one band, without starting threads.
    const int32_t rows = job.out_height, bands = rows < 64 ? 1 : limit;
    CrtGeomBand band[CRT_GEOM_MAX_BANDS];
    FilterThread *threads[CRT_GEOM_MAX_BANDS - 1];
    int32_t started = 0;
    // Each band ends where the next begins, by the same formula, so no row is skipped or drawn
    // twice: 672 rows in 4 bands split at 168, 336 and 504.
    for (int32_t k = 0; k < bands; k++)
        band[k] = CrtGeomBand{crt_geom_render_rows, &job, k * rows / bands, (k + 1) * rows / bands};
    for (int32_t k = 1; k < bands; k++) {
        FilterThread *t = filter_thread_start(crt_geom_band_thread, &band[k]);
        // If a thread can't be started, its band is drawn right here, so the picture is complete
        // either way. The threads array holds only the started ones, without gaps.
        if (t) threads[started++] = t;
        else crt_geom_band_thread(&band[k]);
    }
    crt_geom_band_thread(&band[0]);
    // The join must come before the return: the threads use job and band, which live on this stack
    // frame, and the work buffer that the next frame overwrites.
    filter_threads_join(threads, started);
}
