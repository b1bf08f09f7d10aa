// ScaleFX 3x: colour metric, corner strength, junction resolution with edge flags, edge
// levels up to 6 with sub-pixel tags, then the output, each pass over the whole picture.
// Neighbours outside the picture are the nearest pixel inside.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "scalefx.h"

// Enlarges a 16-bit picture three times by copying source pixels, without blending. The entry
// turns colours into floats, then the passes compute distances between neighbours, the strength of
// each pixel corner, corner and edge flags, and tags naming the source of each output pixel,
// before the last one copies. Passes read the results of neighbouring pixels, so each must finish
// the whole picture before the next begins. The four buffers are kept between calls, so calls must
// not overlap.
FilterBuffer scalefx_metric_buffer;
FilterBuffer scalefx_strength_buffer;
FilterBuffer scalefx_flag_buffer;
FilterBuffer scalefx_tag_buffer;

void scalefx_free_scratch(void)
{
    filter_buffer_release(&scalefx_metric_buffer);
    filter_buffer_release(&scalefx_strength_buffer);
    filter_buffer_release(&scalefx_flag_buffer);
    filter_buffer_release(&scalefx_tag_buffer);
}

// Equal colours give 0 and black against white gives 1: r is 0.5, the weights 2.5, 4 and 2.5 add
// up to 9, and sqrt(9) / 3 is 1. Swapping p and q changes nothing, which lets pass_metric store
// only half the directions.
float scalefx_color_distance(ScaleFxColour p, ScaleFxColour q)
{
    const float r = (p.r + q.r) / 2, dr = p.r - q.r, dg = p.g - q.g, db = p.b - q.b;
    return sqrtf((2 + r) * dr * dr + 4 * dg * dg + (3 - r) * db * db) / 3;
}

// Plain minimum and maximum: no value here is ever NaN.
static inline float fx_min(float a, float b) { return a < b ? a : b; }
static inline float fx_max(float a, float b) { return a > b ? a : b; }

static inline float scalefx_clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// High where d, the distance between the two pixels beside a corner, is small while a1 and a2,
// their distances from the pixel itself, are large. It is 0 from d = 0.5 up, or when either side
// matches the pixel. With d = 0.25 and a1 = a2 = 0.8, w1 is 0.5, w2 is 0.75 and the strength 0.24.
float scalefx_corner_strength(float d, float a1, float a2, float b1, float b2)
{
    const float w1 = d < 0.5f ? 2 * (0.5f - d) : 0;
    float diff = a1 - a2;
    if (!(fx_min(a1, b1) + a1 > fx_min(a2, b2) + a2)) diff = -diff;
    const float w2 = scalefx_clamp01(1 - d + diff);
    return w1 * w2 * a1 * a2;
}

void scalefx_junction_vote(float out[4], const float dom[4])
{
    for (int32_t i = 0; i < 4; i++) {
        const float prev = dom[(i + 3) & 3], next = dom[(i + 1) & 3], opposite = dom[(i + 2) & 3];
        out[i] = dom[i] > 0 && ((prev <= 0 && next <= 0) || dom[i] + opposite > prev + next) ? 1.0f : 0.0f;
    }
}

namespace {

struct Picture {
    int32_t w, h;
    // Element of a row-major picture at (x + dx, y + dy), clamped into the picture.
    int32_t at(int32_t x, int32_t y, int32_t dx, int32_t dy) const
    {
        int32_t u = x + dx, v = y + dy;
        u = u < 0 ? 0 : u >= w ? w - 1 : u;
        v = v < 0 ? 0 : v >= h ? h - 1 : v;
        return v * w + u;
    }
};

// Strengths number a pixel's corners clockwise: 0 upper left, 1 upper right, 2 lower right, 3
// lower left. Metric vectors use the same fields for directions instead.
float corner(const ScaleFxVec &v, int32_t k) { return k == 0 ? v.x : k == 1 ? v.y : k == 2 ? v.z : v.w; }

// 2 s - the two corners beside it in its own pixel.
float dominance(const ScaleFxVec &s, int32_t k)
{
    // Negative when the corners beside it outweigh this one: strengths {0.5, 0.1, 0, 0.2} give
    // corner 0 a dominance of 0.7 and corner 1 one of -0.3.
    return 2 * corner(s, k) - corner(s, (k + 3) & 3) - corner(s, (k + 1) & 3);
}

// c1 and c2 are the diagonal distances across a junction, the other four its side distances. Each
// diagonal has two ways round, and must be no shorter than the smaller step of either. Ties pass,
// so a flat junction counts as clear, but pass_flags then sets neither h nor v.
float clear_edge(float c1, float c2, float a1, float a2, float b1, float b2)
{
    return c1 >= fx_max(fx_min(a1, a2), fx_min(b1, b2)) && c2 >= fx_max(fx_min(a1, b2), fx_min(b1, a2)) ? 1.0f : 0.0f;
}

// Only upper left, up, upper right and right are stored, in x, y, z and w. The other directions
// come from the neighbour's entry: inside the picture the distance from E to D on its left is D.w,
// and to H below it H.y.
void pass_metric(const Picture &p, const ScaleFxColour *col, ScaleFxVec *m)
{
    for (int32_t y = 0; y < p.h; y++)
        for (int32_t x = 0; x < p.w; x++) {
            const ScaleFxColour e = col[y * p.w + x];
            ScaleFxVec &o = m[y * p.w + x];
            o.x = scalefx_color_distance(e, col[p.at(x, y, -1, -1)]);
            o.y = scalefx_color_distance(e, col[p.at(x, y, 0, -1)]);
            o.z = scalefx_color_distance(e, col[p.at(x, y, 1, -1)]);
            o.w = scalefx_color_distance(e, col[p.at(x, y, 1, 0)]);
        }
}

void pass_strength(const Picture &p, const ScaleFxVec *m, ScaleFxVec *s)
{
    for (int32_t y = 0; y < p.h; y++)
        for (int32_t x = 0; x < p.w; x++) {
            const ScaleFxVec &A = m[p.at(x, y, -1, -1)], &B = m[p.at(x, y, 0, -1)], &D = m[p.at(x, y, -1, 0)],
                             &E = m[y * p.w + x], &F = m[p.at(x, y, 1, 0)], &G = m[p.at(x, y, -1, 1)],
                             &H = m[p.at(x, y, 0, 1)], &I = m[p.at(x, y, 1, 1)];
            ScaleFxVec &o = s[y * p.w + x];
            // D.z is the distance from D to B, the pixels either side of E's upper-left corner;
            // D.w and E.y are their distances from E, D.y and A.w those from A. The next lines do
            // the same for the other corners, clockwise.
            o.x = scalefx_corner_strength(D.z, D.w, E.y, A.w, D.y);
            o.y = scalefx_corner_strength(F.x, E.w, E.y, B.w, F.y);
            o.z = scalefx_corner_strength(H.z, E.w, H.y, H.w, I.y);
            o.w = scalefx_corner_strength(H.x, D.w, H.y, G.w, G.y);
        }
}

void pass_flags(const Picture &p, const ScaleFxVec *m, const ScaleFxVec *s, ScaleFxFlags *fl)
{
    for (int32_t y = 0; y < p.h; y++)
        for (int32_t x = 0; x < p.w; x++) {
            const int32_t a = p.at(x, y, -1, -1), b = p.at(x, y, 0, -1), c = p.at(x, y, 1, -1), d = p.at(x, y, -1, 0),
                          e = y * p.w + x, f = p.at(x, y, 1, 0), g = p.at(x, y, -1, 1), h = p.at(x, y, 0, 1),
                          i = p.at(x, y, 1, 1);
            // The four junctions at E's corners, clockwise from the upper-left pixel, each
            // with the corner of the pixel that touches it and E's position.
            const struct {
                // Each junction lists its pixels clockwise, so those one step from self share a
                // side with E and the one two steps on is diagonal to it. corner[self] equals the
                // junction's index, so r[k] belongs to corner k of E.
                int32_t pixel[4], corner[4], self;
            } junctions[4] = {
                {{a, b, e, d}, {2, 3, 0, 1}, 2},
                {{b, c, f, e}, {2, 3, 0, 1}, 3},
                {{e, f, i, h}, {2, 3, 0, 1}, 0},
                {{d, e, h, g}, {2, 3, 0, 1}, 1},
            };
            float r[4] = {0, 0, 0, 0}, own[4] = {0, 0, 0, 0};
            // Without strength at any of the four junctions no corner can be flagged.
            float around = 0;
            for (int32_t q : {a, b, c, d, e, f, g, h, i}) around += s[q].x + s[q].y + s[q].z + s[q].w;
            for (int32_t k = 0; k < 4 && around > 0; k++) {
                const auto &jn = junctions[k];
                float js[4], jd[4], j[4];
                for (int32_t q = 0; q < 4; q++) {
                    js[q] = corner(s[jn.pixel[q]], jn.corner[q]);
                    jd[q] = dominance(s[jn.pixel[q]], jn.corner[q]);
                }
                scalefx_junction_vote(j, jd);
                const int32_t t = jn.self, tp = (t + 3) & 3, tn = (t + 1) & 3, to = (t + 2) & 3;
                // Admits a corner that lost the vote if it has strength, both side neighbours lost
                // too, and either the diagonal corner won or the diagonal strengths outweigh the
                // side ones. Both may hold, giving 2, hence the cap at 1 below.
                const float lone = (1 - j[tp]) * (1 - j[tn]) * (js[t] > 0 ? 1.0f : 0.0f) *
                                   (j[to] + (js[t] + js[to] > js[tp] + js[tn] ? 1.0f : 0.0f));
                r[k] = fx_min(j[t] + lone, 1);
                own[k] = j[t];
            }
            const ScaleFxVec &A = m[a], &D = m[d], &E = m[e], &F = m[f], &G = m[g], &H = m[h], &I = m[i], &B = m[b];
            const float clr[4] = {
                clear_edge(D.z, E.x, D.w, E.y, A.w, D.y),
                clear_edge(F.x, E.z, E.w, E.y, B.w, F.y),
                clear_edge(H.z, I.x, E.w, H.y, H.w, I.y),
                clear_edge(H.x, G.z, D.w, H.y, G.w, G.y),
            };
            // hm is the smaller horizontal step at each junction, and vm the smaller vertical one.
            // A smaller hm means pixels run alike sideways, so the edge is horizontal: hm = 0.1
            // and vm = 0.4 with a clear edge give h = 1, v = 0. Equal values set neither.
            const float hm[4] = {fx_min(D.w, A.w), fx_min(E.w, B.w), fx_min(E.w, H.w), fx_min(D.w, G.w)};
            const float vm[4] = {fx_min(E.y, D.y), fx_min(E.y, F.y), fx_min(H.y, I.y), fx_min(H.y, G.y)};
            const float hside[4] = {D.w, E.w, E.w, D.w};
            const float vside[4] = {E.y, E.y, H.y, H.y};
            ScaleFxFlags &o = fl[e];
            for (int32_t k = 0; k < 4; k++) {
                // Lone pixels and line ends: a corner stays only with its own vote or
                // without both corners beside it.
                const float rk = fx_min(r[k] * (own[k] + 1 - r[(k + 3) & 3] * r[(k + 1) & 3]), 1);
                // r and own hold only 0 or 1, so rk does too. When r is 1 at all four corners and
                // none has its own vote, all four are dropped.
                o.c[k] = rk > 0.5f;
                o.h[k] = hm[k] < vm[k] ? (uint8_t)clr[k] : 0;
                o.v[k] = hm[k] > vm[k] ? (uint8_t)clr[k] : 0;
                // Set when the horizontal steps, E's own included, outweigh the vertical ones;
                // pass_tags then prefers the pixel above or below. A tie leaves it clear.
                o.o[k] = hm[k] + hside[k] > vm[k] + vside[k];
            }
        }
}

// In crn these index the corners clockwise from the upper left; in mid they index the sides: X
// top, Y right, Z bottom, W left.
enum { X = 0, Y = 1, Z = 2, W = 3 };

void pass_tags(const Picture &p, const ScaleFxFlags *fl, ScaleFxTags *tags)
{
    for (int32_t y = 0; y < p.h; y++)
        for (int32_t x = 0; x < p.w; x++) {
            auto at = [&](int32_t dx, int32_t dy) -> const ScaleFxFlags & { return fl[p.at(x, y, dx, dy)]; };
            const ScaleFxFlags &E = fl[y * p.w + x], &D = at(-1, 0), &F = at(1, 0), &B = at(0, -1), &H = at(0, 1);
            // Every level and fallback needs a corner flag of E or of a side neighbour.
            auto corners = [](const ScaleFxFlags &f) {
                uint32_t c;
                memcpy(&c, f.c, 4);
                return c;
            };
            if (!(corners(E) | corners(D) | corners(F) | corners(B) | corners(H))) {
                tags[y * p.w + x] = ScaleFxTags{{0, 0, 0, 0}, {0, 0, 0, 0}};
                continue;
            }
            const ScaleFxFlags &D0 = at(-2, 0), &D1 = at(-3, 0), &F0 = at(2, 0), &F1 = at(3, 0), &B0 = at(0, -2),
                               &B1 = at(0, -3), &H0 = at(0, 2), &H1 = at(0, 3);
            // Level variants [1] and [2] of each corner.
            bool L2[4][2], L3[4][2], L4[4][2], L5[4][2], L6[4][2];
            // For sides X and Z variant [0] looks to the left neighbour and [1] to the right,
            // using h flags; for Y and W they look up and down, using v flags.
            L2[X][0] = E.c[X] && E.h[Y] && D.c[Z];
            L2[X][1] = E.c[Y] && E.h[X] && F.c[W];
            L2[Y][0] = E.c[Y] && E.v[Z] && B.c[W];
            L2[Y][1] = E.c[Z] && E.v[Y] && H.c[X];
            L2[Z][0] = E.c[W] && E.h[Z] && D.c[Y];
            L2[Z][1] = E.c[Z] && E.h[W] && F.c[X];
            L2[W][0] = E.c[X] && E.v[W] && B.c[Z];
            L2[W][1] = E.c[W] && E.v[X] && H.c[Y];
            // Level 3 takes the level 2 step at the other end of a side and requires the edge to
            // run on: L2[X][1] steps at E's upper right, and D.h and F.h carry the edge past both
            // ends. In levels 3, 4 and 6 variant [0] is horizontal and [1] vertical.
            L3[X][0] = L2[X][1] && D.h[Y] && D.h[X] && F.h[Z];
            L3[X][1] = L2[W][1] && B.v[W] && B.v[X] && H.v[Z];
            L3[Y][0] = L2[X][0] && F.h[X] && F.h[Y] && D.h[W];
            L3[Y][1] = L2[Y][1] && B.v[Z] && B.v[Y] && H.v[W];
            L3[Z][0] = L2[Z][0] && F.h[W] && F.h[Z] && D.h[X];
            L3[Z][1] = L2[Y][0] && H.v[Y] && H.v[Z] && B.v[X];
            L3[W][0] = L2[Z][1] && D.h[Z] && D.h[W] && F.h[Y];
            L3[W][1] = L2[W][0] && H.v[X] && H.v[W] && B.v[Y];
            // Level 4 does not build on level 3: it starts at a flagged corner of a neighbour and
            // follows the edge across E to the opposite neighbour.
            L4[X][0] = D.c[X] && D.h[Y] && E.h[X] && E.h[Y] && F.h[X] && F.h[Y] && D0.c[Z] && D0.h[W];
            L4[X][1] = B.c[X] && B.v[W] && E.v[X] && E.v[W] && H.v[X] && H.v[W] && B0.c[Z] && B0.v[Y];
            L4[Y][0] = F.c[Y] && F.h[X] && E.h[Y] && E.h[X] && D.h[Y] && D.h[X] && F0.c[W] && F0.h[Z];
            L4[Y][1] = B.c[Y] && B.v[Z] && E.v[Y] && E.v[Z] && H.v[Y] && H.v[Z] && B0.c[W] && B0.v[X];
            L4[Z][0] = F.c[Z] && F.h[W] && E.h[Z] && E.h[W] && D.h[Z] && D.h[W] && F0.c[X] && F0.h[Y];
            L4[Z][1] = H.c[Z] && H.v[Y] && E.v[Z] && E.v[Y] && B.v[Z] && B.v[Y] && H0.c[X] && H0.v[W];
            L4[W][0] = D.c[W] && D.h[Z] && E.h[W] && E.h[Z] && F.h[W] && F.h[Z] && D0.c[Y] && D0.h[X];
            L4[W][1] = H.c[W] && H.v[X] && E.v[W] && E.v[X] && B.v[W] && B.v[X] && H0.c[Y] && H0.v[Z];
            // Level 5 extends level 4, and level 6 extends level 5, so these blocks must stay in
            // order.
            L5[X][0] = L4[X][0] && F0.h[X] && F0.h[Y] && D1.h[Z] && D1.h[W];
            L5[X][1] = L4[Y][0] && D0.h[Y] && D0.h[X] && F1.h[W] && F1.h[Z];
            L5[Y][0] = L4[Y][1] && H0.v[Y] && H0.v[Z] && B1.v[W] && B1.v[X];
            L5[Y][1] = L4[Z][1] && B0.v[Z] && B0.v[Y] && H1.v[X] && H1.v[W];
            L5[Z][0] = L4[W][0] && F0.h[W] && F0.h[Z] && D1.h[Y] && D1.h[X];
            L5[Z][1] = L4[Z][0] && D0.h[Z] && D0.h[W] && F1.h[X] && F1.h[Y];
            L5[W][0] = L4[X][1] && H0.v[X] && H0.v[W] && B1.v[Z] && B1.v[Y];
            L5[W][1] = L4[W][1] && B0.v[W] && B0.v[X] && H1.v[Y] && H1.v[Z];
            L6[X][0] = L5[X][1] && D1.h[Y] && D1.h[X];
            L6[X][1] = L5[W][1] && B1.v[W] && B1.v[X];
            L6[Y][0] = L5[X][0] && F1.h[X] && F1.h[Y];
            L6[Y][1] = L5[Y][1] && B1.v[Z] && B1.v[Y];
            L6[Z][0] = L5[Z][0] && F1.h[W] && F1.h[Z];
            L6[Z][1] = L5[Y][0] && H1.v[Y] && H1.v[Z];
            L6[W][0] = L5[Z][1] && D1.h[Z] && D1.h[W];
            L6[W][1] = L5[W][0] && H1.v[X] && H1.v[W];

            // First line that holds: its tag; the variants in order; then the fallback.
            auto pick = [](std::initializer_list<std::pair<bool, uint8_t>> lines, uint8_t last) {
                for (const auto &l : lines)
                    if (l.first) return l.second;
                return last;
            };
            ScaleFxTags &t = tags[y * p.w + x];
            // A matching o flag gives tag 5, the pixel above, ahead of all else; without it a
            // flagged corner takes tag 1, the left one. If only L3[X][0] holds and E.o[Y] is
            // clear, the first two lines fail and the third gives 3, the right one.
            t.crn[X] =
                pick({{(E.c[X] && E.o[X]) || (L3[X][0] && E.o[Y]) || (L4[X][0] && D.o[X]) || (L6[X][0] && F.o[Y]), 5},
                      {E.c[X] || (L3[X][1] && !E.o[W]) || (L4[X][1] && !B.o[X]) || (L6[X][1] && !H.o[W]), 1},
                      {L3[X][0], 3},
                      {L3[X][1], 7},
                      {L4[X][0], 2},
                      {L4[X][1], 6},
                      {L6[X][0], 4},
                      {L6[X][1], 8}},
                     0);
            // The upper-left rules mirrored left to right: X swaps with Y, W with Z, D with F, and
            // tags 1 and 2 with 3 and 4. A change to one corner must be mirrored in the others.
            t.crn[Y] =
                pick({{(E.c[Y] && E.o[Y]) || (L3[Y][0] && E.o[X]) || (L4[Y][0] && F.o[Y]) || (L6[Y][0] && D.o[X]), 5},
                      {E.c[Y] || (L3[Y][1] && !E.o[Z]) || (L4[Y][1] && !B.o[Y]) || (L6[Y][1] && !H.o[Z]), 3},
                      {L3[Y][0], 1},
                      {L3[Y][1], 7},
                      {L4[Y][0], 4},
                      {L4[Y][1], 6},
                      {L6[Y][0], 2},
                      {L6[Y][1], 8}},
                     0);
            t.crn[Z] =
                pick({{(E.c[Z] && E.o[Z]) || (L3[Z][0] && E.o[W]) || (L4[Z][0] && F.o[Z]) || (L6[Z][0] && D.o[W]), 7},
                      {E.c[Z] || (L3[Z][1] && !E.o[Y]) || (L4[Z][1] && !H.o[Z]) || (L6[Z][1] && !B.o[Y]), 3},
                      {L3[Z][0], 1},
                      {L3[Z][1], 5},
                      {L4[Z][0], 4},
                      {L4[Z][1], 8},
                      {L6[Z][0], 2},
                      {L6[Z][1], 6}},
                     0);
            t.crn[W] =
                pick({{(E.c[W] && E.o[W]) || (L3[W][0] && E.o[Z]) || (L4[W][0] && D.o[W]) || (L6[W][0] && F.o[Z]), 7},
                      {E.c[W] || (L3[W][1] && !E.o[X]) || (L4[W][1] && !H.o[W]) || (L6[W][1] && !B.o[X]), 1},
                      {L3[W][0], 3},
                      {L3[W][1], 5},
                      {L4[W][0], 2},
                      {L4[W][1], 8},
                      {L6[W][0], 4},
                      {L6[W][1], 6}},
                     0);
            // Reached when both upper corners step but no clear horizontal edge joins them, since
            // otherwise L2[X] would hold. E.o[X] clear gives the left pixel, both o flags set the
            // one above, only X set the right one.
            const uint8_t last_x = E.c[X] && D.c[Z] && E.c[Y] && F.c[W] ? (!E.o[X] ? 1 : E.o[Y] ? 5 : 3) : 0;
            const uint8_t last_y = E.c[Y] && B.c[W] && E.c[Z] && H.c[X] ? (E.o[Y] ? 5 : E.o[Z] ? 7 : 3) : 0;
            const uint8_t last_z = E.c[Z] && F.c[X] && E.c[W] && D.c[Y] ? (!E.o[Z] ? 3 : E.o[W] ? 7 : 1) : 0;
            const uint8_t last_w = E.c[W] && H.c[Y] && E.c[X] && B.c[Z] ? (E.o[W] ? 7 : E.o[X] ? 5 : 1) : 0;
            t.mid[X] =
                pick({{(L2[X][0] && E.o[X]) || (L2[X][1] && E.o[Y]) || (L5[X][0] && D.o[X]) || (L5[X][1] && F.o[Y]), 5},
                      {L2[X][0], 1},
                      {L2[X][1], 3},
                      {L5[X][0], 2},
                      {L5[X][1], 4}},
                     last_x);
            // The right and left sides test for a clear o flag first and take the horizontal
            // neighbour, where top and bottom test for a set one.
            t.mid[Y] = pick(
                {{(L2[Y][0] && !E.o[Y]) || (L2[Y][1] && !E.o[Z]) || (L5[Y][0] && !B.o[Y]) || (L5[Y][1] && !H.o[Z]), 3},
                 {L2[Y][0], 5},
                 {L2[Y][1], 7},
                 {L5[Y][0], 6},
                 {L5[Y][1], 8}},
                last_y);
            t.mid[Z] =
                pick({{(L2[Z][0] && E.o[W]) || (L2[Z][1] && E.o[Z]) || (L5[Z][0] && D.o[W]) || (L5[Z][1] && F.o[Z]), 7},
                      {L2[Z][0], 1},
                      {L2[Z][1], 3},
                      {L5[Z][0], 2},
                      {L5[Z][1], 4}},
                     last_z);
            t.mid[W] = pick(
                {{(L2[W][0] && !E.o[X]) || (L2[W][1] && !E.o[W]) || (L5[W][0] && !B.o[X]) || (L5[W][1] && !H.o[W]), 1},
                 {L2[W][0], 5},
                 {L2[W][1], 7},
                 {L5[W][0], 6},
                 {L5[W][1], 8}},
                last_w);
        }
}

// Offsets of the tags.
const int8_t tag_dx[9] = {0, -1, -2, 1, 2, 0, 0, 0, 0};
// Tags 1 and 2 step one and two pixels left, 3 and 4 right, 5 and 6 up, 7 and 8 down; tag 0 stays
// on the pixel.
const int8_t tag_dy[9] = {0, 0, 0, 0, 0, -1, -2, 1, 2};

void pass_output(const Picture &p, const ScaleFxTags *tags, const uint16_t *src, int32_t src_pitch, uint16_t *dst,
                 int32_t dst_pitch)
{
    for (int32_t y = 0; y < p.h; y++) {
        uint16_t *rows[3] = {filter_row(dst, dst_pitch, 3 * y), filter_row(dst, dst_pitch, 3 * y + 1),
                             filter_row(dst, dst_pitch, 3 * y + 2)};
        for (int32_t x = 0; x < p.w; x++) {
            const ScaleFxTags &t = tags[y * p.w + x];
            const uint8_t layout[3][3] = {
                {t.crn[X], t.mid[X], t.crn[Y]},
                {t.mid[W], 0, t.mid[Y]},
                {t.crn[W], t.mid[Z], t.crn[Z]},
            };
            for (int32_t r = 0; r < 3; r++)
                for (int32_t c = 0; c < 3; c++) {
                    const int32_t tag = layout[r][c];
                    int32_t u = x + tag_dx[tag], v = y + tag_dy[tag];
                    u = u < 0 ? 0 : u >= p.w ? p.w - 1 : u;
                    v = v < 0 ? 0 : v >= p.h ? p.h - 1 : v;
                    rows[r][3 * x + c] = filter_row(src, src_pitch, v)[u];
                }
        }
    }
}

}  // namespace

RENDER_FILTER_FN(filter_scalefx_3x)
{
    const uint64_t n = (uint64_t)width * (uint64_t)height;
    // Each buffer is tried even when one before it failed; the tag buffer ends the call.
    ScaleFxVec *metric = (ScaleFxVec *)filter_buffer_grow(&scalefx_metric_buffer, n * 16);
    ScaleFxVec *strength = (ScaleFxVec *)filter_buffer_grow(&scalefx_strength_buffer, n * 16);
    ScaleFxFlags *flags = (ScaleFxFlags *)filter_buffer_grow(&scalefx_flag_buffer, n * 16);
    ScaleFxTags *tags = (ScaleFxTags *)filter_buffer_grow(&scalefx_tag_buffer, n * 8);
    if (!tags || !metric || !strength || !flags) return;
    ScaleFxColour *col = (ScaleFxColour *)filter_alloc(n * sizeof(ScaleFxColour));
    if (!col) {
        render_filter_failed = 1;
        return;
    }
    for (int32_t y = 0; y < height; y++) {
        const uint16_t *s = filter_row(src, src_pitch, y);
        for (int32_t x = 0; x < width; x++) {
            const uint32_t r5 = s[x] >> 11, g6 = (s[x] >> 5) & 63, b5 = s[x] & 31;
            // Repeating the top bits makes full channels reach exactly 1: red 31 gives 248 + 7 =
            // 255, green 63 gives 252 + 3 = 255.
            col[(ptrdiff_t)y * width + x] = {(float)(r5 * 8 + r5 / 4) / 255, (float)(g6 * 4 + g6 / 16) / 255,
                                             (float)(b5 * 8 + b5 / 4) / 255};
        }
    }
    const Picture p = {width, height};
    pass_metric(p, col, metric);
    // Only pass_metric reads the float colours, so they are freed here and not kept between calls.
    filter_free(col);
    pass_strength(p, metric, strength);
    pass_flags(p, metric, strength, flags);
    pass_tags(p, flags, tags);
    pass_output(p, tags, src, src_pitch, dst, dst_pitch);
}
