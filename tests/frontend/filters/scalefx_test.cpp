// ScaleFX 3x: hand-worked passes on a lone pixel and a one-pixel diagonal line, the
// properties of every output, the borders and the order of its allocations.
#include <algorithm>
#include <cmath>
#include <string>

#include "filter_test_support.h"
#include "scalefx.h"

namespace scalefx_test {

class filters_scalefx : public Filters {};

static const std::map<char, uint16_t> wk = {{'#', W}, {'.', K}};

static const ScaleFxVec &metric_at(const Pic &p, int32_t x, int32_t y)
{
    return ((const ScaleFxVec *)scalefx_metric_buffer.data)[y * p.w + x];
}
static const ScaleFxVec &strength_at(const Pic &p, int32_t x, int32_t y)
{
    return ((const ScaleFxVec *)scalefx_strength_buffer.data)[y * p.w + x];
}
static const ScaleFxFlags &flags_at(const Pic &p, int32_t x, int32_t y)
{
    return ((const ScaleFxFlags *)scalefx_flag_buffer.data)[y * p.w + x];
}
static const ScaleFxTags &tags_at(const Pic &p, int32_t x, int32_t y)
{
    return ((const ScaleFxTags *)scalefx_tag_buffer.data)[y * p.w + x];
}

static void expect_vec(const ScaleFxVec &v, float x, float y, float z, float w, const char *what)
{
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
    EXPECT_FLOAT_EQ(v.w, w) << what;
}

static std::vector<int32_t> corner_flags(const ScaleFxFlags &f) { return {f.c[0], f.c[1], f.c[2], f.c[3]}; }
static std::vector<int32_t> tag_list(const ScaleFxTags &t)
{
    return {t.crn[0], t.crn[1], t.crn[2], t.crn[3], t.mid[0], t.mid[1], t.mid[2], t.mid[3]};
}

static Pic block_of(const Pic &out, int32_t x, int32_t y) { return pic_block_at(out, x, y, 3); }

TEST_F(filters_scalefx, MetricStrengthAndJunctionHelpers)
{
    const ScaleFxColour white = {1, 1, 1}, black = {0, 0, 0}, red = {1, 0, 0};
    EXPECT_FLOAT_EQ(scalefx_color_distance(white, black), 1.0f);
    EXPECT_FLOAT_EQ(scalefx_color_distance(red, black), sqrtf(2.5f) / 3);
    EXPECT_FLOAT_EQ(scalefx_color_distance(red, red), 0.0f);
    // d at or past the threshold gives nothing; a1 - a2 counts by which side is clearer.
    EXPECT_FLOAT_EQ(scalefx_corner_strength(0.5f, 1, 1, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(scalefx_corner_strength(0.25f, 1, 1, 0, 0), 0.5f * 0.75f);
    EXPECT_FLOAT_EQ(scalefx_corner_strength(0, 1, 0.5f, 0, 0), 0.5f);         // +diff: w2 = 1
    EXPECT_FLOAT_EQ(scalefx_corner_strength(0, 0.5f, 1, 0, 0), 0.5f);         // -(-0.5): w2 = 1
    EXPECT_FLOAT_EQ(scalefx_corner_strength(0, 1, 0.5f, 0, 1), 0.5f * 0.5f);  // sides swap: 1 - 0.5
    static const struct {
        float dom[4];
        float vote[4];
    } votes[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}},  {{0, 2, 0, 2}, {0, 1, 0, 1}},
        {{1, 1, 1, 1}, {0, 0, 0, 0}}, {{2, 1, 1, -1}, {1, 0, 1, 0}}, {{3, 1, 0, 1}, {1, 0, 0, 0}},
    };
    for (const auto &v : votes) {
        float out[4];
        scalefx_junction_vote(out, v.dom);
        for (int32_t i = 0; i < 4; i++)
            EXPECT_EQ(out[i], v.vote[i]) << v.dom[0] << " " << v.dom[1] << " " << v.dom[2] << " " << v.dom[3];
    }
}

// A lone pixel: every corner of it is strong but no junction votes for one, and the line-end
// rule clears them all; nothing is smoothed.
TEST_F(filters_scalefx, LonePixelStaysABlock)
{
    const Pic src = pic_rows({".....", ".....", "..#..", ".....", "....."}, wk);
    const Pic out = run_row("ScaleFX 3x", src);
    EXPECT_EQ(out, pic_blocks(src, 3));
    expect_vec(metric_at(src, 2, 2), 1, 1, 1, 1, "metric of the pixel");
    expect_vec(metric_at(src, 3, 3), 1, 0, 0, 0, "below right: its A");
    expect_vec(metric_at(src, 2, 3), 0, 1, 0, 0, "below: its B");
    expect_vec(metric_at(src, 1, 3), 0, 0, 1, 0, "below left: its C");
    expect_vec(metric_at(src, 1, 2), 0, 0, 0, 1, "left: its F");
    expect_vec(metric_at(src, 0, 0), 0, 0, 0, 0, "field");
    for (int32_t y = 0; y < 5; y++)
        for (int32_t x = 0; x < 5; x++) {
            const float s = x == 2 && y == 2 ? 1.0f : 0.0f;
            expect_vec(strength_at(src, x, y), s, s, s, s, "strength");
            EXPECT_EQ(corner_flags(flags_at(src, x, y)), std::vector<int32_t>(4, 0)) << x << "," << y;
            EXPECT_EQ(tag_list(tags_at(src, x, y)), std::vector<int32_t>(8, 0)) << x << "," << y;
        }
    const ScaleFxFlags &f = flags_at(src, 2, 2);
    for (int32_t k = 0; k < 4; k++) EXPECT_EQ(f.h[k] + f.v[k] + f.o[k], 0) << k;
}

// What the passes leave at one pixel; a tag list that starts with -1 is not checked.
struct PassesAt {
    int32_t x, y;
    float metric[4], strength[4];
    int32_t corners[4];
    int32_t tags[8];
};
// An edge flag checked on its own: pixel, kind ('h' or 'o'), corner, value.
struct FlagAt {
    int32_t x, y;
    char kind;
    int32_t corner, value;
};
struct BlockAt {
    int32_t x, y;
    std::vector<const char *> rows;
};

static void expect_passes(const char *name, std::initializer_list<const char *> rows,
                          const std::vector<PassesAt> &pixels, const std::vector<FlagAt> &flags,
                          const std::vector<BlockAt> &blocks)
{
    const Pic src = pic_rows(rows, wk);
    const Pic out = run_row("ScaleFX 3x", src);
    for (const PassesAt &p : pixels) {
        const std::string at = std::string(name) + " at " + std::to_string(p.x) + "," + std::to_string(p.y);
        const float *m = p.metric, *st = p.strength;
        expect_vec(metric_at(src, p.x, p.y), m[0], m[1], m[2], m[3], (at + " metric").c_str());
        expect_vec(strength_at(src, p.x, p.y), st[0], st[1], st[2], st[3], (at + " strength").c_str());
        EXPECT_EQ(corner_flags(flags_at(src, p.x, p.y)), std::vector<int32_t>(p.corners, p.corners + 4)) << at;
        if (p.tags[0] >= 0) {
            EXPECT_EQ(tag_list(tags_at(src, p.x, p.y)), std::vector<int32_t>(p.tags, p.tags + 8)) << at;
        }
    }
    for (const FlagAt &f : flags) {
        const ScaleFxFlags &fl = flags_at(src, f.x, f.y);
        EXPECT_EQ(f.kind == 'h' ? fl.h[f.corner] : fl.o[f.corner], f.value)
            << name << " " << f.kind << f.corner << " at " << f.x << "," << f.y;
    }
    for (const BlockAt &b : blocks) {
        const Pic want = pic_rows({b.rows[0], b.rows[1], b.rows[2]}, wk);
        EXPECT_EQ(block_of(out, b.x, b.y), want) << name << " block " << b.x << "," << b.y;
    }
}

// A one-pixel diagonal line from top left to bottom right: the line's top-right and
// bottom-left corners and the facing corners of the pixels beside it are flagged; the line
// pixel gives those corners to its dark neighbours and takes one from each of them.
TEST_F(filters_scalefx, DiagonalLine)
{
    expect_passes("diagonal",
                  {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#..", "......#.", ".......#"},
                  {
                      {3, 3, {0, 1, 1, 1}, {1, 1, 1, 1}, {0, 1, 0, 1}, {0, 3, 0, 1, 0, 0, 0, 0}},  // the line
                      {2, 3, {0, 1, 0, 1}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 3, 0, 0, 0, 0, 0, 0}},  // below it
                      {4, 3, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1, 0, 0, 0, 0}},  // above it
                      {1, 3, {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-1}},                      // two below
                  },
                  {}, {{3, 3, {"##.", "###", ".##"}}, {4, 3, {"...", "...", "#.."}}, {2, 3, {"..#", "...", "..."}}});
}

// A 2:1 staircase: at each step the end of the light run gives its top edge to the dark
// side and the dark pixel after it takes the light run's bottom-left two thirds.
TEST_F(filters_scalefx, TwoToOneStaircase)
{
    expect_passes("staircase", {"##......", "####....", "######..", "########"},
                  {
                      {3, 1, {1, 1, 1, 1}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 3, 0, 0, 3, 0, 0, 0}},  // end of the run
                      {4, 1, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1, 0, 0, 1, 0}},  // after the end
                      {2, 1, {0, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-1}},
                      {1, 1, {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-1}},
                      {4, 2, {0, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-1}},
                      {3, 2, {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-1}},
                      {2, 0, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}, {-1}},  // after the first run
                  },
                  {{3, 1, 'h', 0, 1}, {4, 1, 'h', 2, 1}, {2, 1, 'h', 1, 1}, {3, 1, 'o', 1, 0}, {4, 1, 'o', 3, 0}},
                  {{3, 1, {"#..", "###", "###"}}, {4, 1, {"...", "...", "##."}}});
}

// Every sub-pixel copies the source pixel its tag names, clamped into the picture; so the
// output holds only source colours and each centre is its own pixel.
TEST_F(filters_scalefx, EverySubPixelIsItsTaggedSourcePixel)
{
    static const int8_t dx[9] = {0, -1, -2, 1, 2, 0, 0, 0, 0}, dy[9] = {0, 0, 0, 0, 0, -1, -2, 1, 2};
    const Pic pictures[] = {
        pic_random(9, 7, {RED, W, K}, 1),
        pic_random(6, 6, {RED, GREEN, BLUE, W, K}, 2),
        pic_rows({"........", "..######", "########", "########"}, wk),
        pic_rows({".#......", "..##....", "....##..", "......##"}, wk),
        pic_rows({"#..", "#..", ".#.", ".#.", "..#", "..#", "...", "..."}, wk),
        pic_random(1, 6, {RED, W, K}, 3),
        pic_random(7, 1, {RED, W, K}, 4),
        pic_random(2, 9, {RED, W}, 5),
    };
    int32_t outside = 0, far = 0;
    for (const Pic &p : pictures) {
        const Pic out = run_row("ScaleFX 3x", p);
        for (int32_t y = 0; y < p.h; y++)
            for (int32_t x = 0; x < p.w; x++) {
                const ScaleFxTags &t = tags_at(p, x, y);
                const uint8_t layout[3][3] = {
                    {t.crn[0], t.mid[0], t.crn[1]}, {t.mid[3], 0, t.mid[1]}, {t.crn[3], t.mid[2], t.crn[2]}};
                for (int32_t r = 0; r < 3; r++)
                    for (int32_t c = 0; c < 3; c++) {
                        const int32_t tag = layout[r][c];
                        ASSERT_LE(tag, 8);
                        const int32_t u = x + dx[tag], v = y + dy[tag];
                        outside += u < 0 || u >= p.w || v < 0 || v >= p.h;
                        far += tag && tag % 2 == 0;
                        const uint16_t want =
                            p.at(std::min(std::max(u, 0), p.w - 1), std::min(std::max(v, 0), p.h - 1));
                        ASSERT_EQ(out.at(3 * x + c, 3 * y + r), want) << p.w << "x" << p.h << " " << x << "," << y;
                    }
                EXPECT_EQ(out.at(3 * x + 1, 3 * y + 1), p.at(x, y));
            }
    }
    // Tags that point past the border, and ones two pixels away, both occur.
    EXPECT_GT(outside, 0);
    EXPECT_GT(far, 0);
}

// Allocations in order: metric, strength, flags, tags, then the analysis colours. The first
// three are each tried even after one fails; a missing tag buffer ends the call at once.
TEST_F(filters_scalefx, RefusedAllocationsInOrderLeaveTheDestination)
{
    const Pic src = pic_random(5, 4, {RED, W, K}, 7);
    const int32_t index = row_index("ScaleFX 3x");
    FilterBuffer *const buffers[4] = {&scalefx_metric_buffer, &scalefx_strength_buffer, &scalefx_flag_buffer,
                                      &scalefx_tag_buffer};
    for (int32_t k = 1; k <= 5; k++) {
        render_filter_free_all();
        std::vector<uint16_t> dst(15 * 12, 0x4321);
        const uint64_t before = filter_buffer_allocations, freed = filter_buffer_releases;
        filter_buffer_refuse_in = k;
        EXPECT_EQ(render_filter_apply(index, src.px.data(), 10, 5, 4, dst.data(), 30), 0) << k;
        EXPECT_EQ(render_filter_failed, 1);
        EXPECT_EQ(dst, std::vector<uint16_t>(15 * 12, 0x4321)) << k;
        EXPECT_EQ(filter_buffer_allocations - before, k == 5 ? 5u : 4u) << k;
        EXPECT_EQ(filter_buffer_releases, freed);
        for (int32_t b = 0; b < 4; b++) EXPECT_EQ(buffers[b]->data == nullptr, b == k - 1) << k << " buffer " << b;
    }
}

}  // namespace scalefx_test
