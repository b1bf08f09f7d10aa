// Properties every row of the table keeps: exact output rectangles, no change to the
// source, recovery after a refused allocation, the 4x rows as their 2x row twice, and the
// symmetries of the rules.
#include "filter_test_support.h"

#include <algorithm>
#include <cstring>

// Runs rows of the table over small fixed-seed pictures and checks relations between outputs
// instead of hand-worked pixels. A result is compared with the row's scale, with the same row's
// result after a failure, with a 2x row applied twice, or with a turned copy of itself. Rows are
// named by string and resolved to an index, so these tests do not depend on table order. The
// refusal test also drives the shared scratch buffers and the refusal countdown, which have to be
// reset between steps.
class filters_rows : public Filters {};

// HQ2x, HQ3x and HQ4x are absent, so their return value is not checked and the refusal test skips
// them. A new row gets those two checks only once its name is added here.
static const char *const built_rows[] = {
    "2xSaI",
    "4xSaI",
    "CRT 3x (RGB Mask)",
    "CRT Aperture Grille 3x",
    "CRT Geom 3x",
    "CRT Shadow Mask 3x",
    "Eagle 2x",
    "Eagle 4x",
    "Glow Scanlines 3x",
    "LQ2x",
    "LCD Grid 2x",
    "LCD Grid 3x",
    "LCD Grid 4x",
    "LCD Grid 5x",
    "LCD Grid 6x",
    "MMPX 2x",
    "MMPX Enhanced 2x",
    "Scale2x",
    "Scale3x",
    "Scale4x",
    "ScaleFX 3x",
    "Scanlines 2x",
    "Scanlines 3x",
    "Scanlines 4x",
    "Smooth 2x (xBR-Style)",
    "Smooth 4x (xBR-Style)",
    "Super 2xSaI",
    "Super 4xSaI",
    "Super Eagle",
    "Super Eagle 4x",
    "xBR 2x",
    "xBR 3x",
    "xBR 4x",
    "xBRZ 2x",
    "xBRZ 3x",
    "xBRZ 4x",
    "xBRZ 5x",
    "xBRZ 6x",
};

TEST_F(filters_rows, EveryRowWritesExactlyItsRectangleAndLeavesTheSource)
{
    // The one-pixel-wide and one-pixel-high pictures make every pixel a border pixel, where
    // neighbour reads would leave the picture.
    const Pic pictures[] = {
        pic_random(7, 6, {RED, GREEN, BLUE, W, K}, 1), pic_random(5, 3, {RED, W}, 2),       Pic(1, 1, GREEN),
        pic_random(1, 5, {RED, BLUE, W}, 4),           pic_random(6, 1, {RED, BLUE, W}, 5),
    };
    // Every row, also those that draw nothing yet, keeps to its rectangle.
    for (int32_t i = 0; i < render_filter_count(); i++)
        for (const Pic &p : pictures) {
            // -1 is no row's scale, so a result that was never filled in cannot pass.
            int32_t r = -1;
            // This body asserts only the returned scale; anything checked about the rectangle and
            // the source happens inside run_row.
            run_row(i, p, &r);
            bool built = std::any_of(std::begin(built_rows), std::end(built_rows),
                                     [i](const char *n) { return strcmp(n, render_filter_get(i)->name) == 0; });
            if (built) {
                EXPECT_EQ(r, render_filter_get(i)->scale) << render_filter_get(i)->name;
            }
        }
}

TEST_F(filters_rows, FlatPicturesStayFlatUnderTheNeighbourRows)
{
    // Rows that darken by position cannot be listed: LCD Grid 6x, for one, dims the last sub-pixel
    // of a cell even in a flat picture.
    for (const char *name : {"2xSaI",
                             "4xSaI",
                             "Eagle 2x",
                             "Eagle 4x",
                             "LQ2x",
                             "MMPX 2x",
                             "MMPX Enhanced 2x",
                             "Scale2x",
                             "Scale3x",
                             "Scale4x",
                             "Smooth 2x (xBR-Style)",
                             "Smooth 4x (xBR-Style)",
                             "Super 2xSaI",
                             "Super 4xSaI",
                             "Super Eagle",
                             "Super Eagle 4x",
                             "xBRZ 2x",
                             "xBRZ 6x",
                             "ScaleFX 3x",
                             "xBR 2x",
                             "xBR 3x",
                             "xBR 4x"}) {
        const int32_t n = render_filter_get(row_index(name))->scale;
        for (const Pic &p : {Pic(5, 4, 0x8410), Pic(1, 1, RED), Pic(1, 3, BLUE), Pic(4, 1, W)})
            EXPECT_EQ(run_row(name, p), Pic(p.w * n, p.h * n, p.px[0])) << name << " " << p.w << "x" << p.h;
    }
}

// A refused allocation: the flag is set, the frame is refused, the failed buffer stays
// empty, and the next frame draws the whole picture.
TEST_F(filters_rows, RefusedAllocationFailsTheFrameAndTheNextFrameDraws)
{
    const Pic src = pic_random(5, 4, {RED, GREEN, W}, 11);
    for (const char *name : built_rows) {
        const int32_t index = row_index(name);
        const int32_t n = render_filter_get(index)->scale;
        const Pic expected = run_row(index, src);
        const size_t out_pixels = (size_t)src.w * n * src.h * n;
        // Count the allocations a first frame makes, then refuse each of them in turn.
        render_filter_free_all();
        std::vector<uint16_t> dst(out_pixels);
        // Everything was just freed, so the difference counts each allocation of a first frame,
        // for example five for ScaleFX 3x. Apply is called directly so that exactly one frame is
        // counted.
        uint64_t before = filter_buffer_allocations;
        ASSERT_EQ(render_filter_apply(index, src.px.data(), src.w * 2, src.w, src.h, dst.data(), src.w * n * 2), n);
        const int32_t needed = (int32_t)(filter_buffer_allocations - before);
        for (int32_t k = 1; k <= needed; k++) {
            // Without freeing again, buffers kept from the previous round would be reused and the
            // k-th allocation might never happen.
            render_filter_free_all();
            // The countdown refuses the k-th allocation from here and then stands at 0, which
            // means off.
            filter_buffer_refuse_in = k;
            EXPECT_EQ(render_filter_apply(index, src.px.data(), src.w * 2, src.w, src.h, dst.data(), src.w * n * 2), 0)
                << name << " refusing allocation " << k;
            EXPECT_EQ(render_filter_failed, 1);
            // Reaching 0 proves that the refusal took place and that it will not hit the run
            // below.
            EXPECT_EQ(filter_buffer_refuse_in, 0);
            // Nothing is freed before this run, so it has to cope with whatever mix of filled and
            // empty buffers the failed frame left.
            EXPECT_EQ(run_row(index, src), expected) << name << " after refusing allocation " << k;
        }
        // Rows that allocate nothing cannot fail.
        if (!needed) {
            filter_buffer_refuse_in = 1;
            EXPECT_EQ(run_row(index, src), expected) << name;
            // No allocation used up the countdown, so it must be switched off by hand or it would
            // fail the next row in the loop.
            filter_buffer_refuse_in = 0;
        }
    }
}

// The picture of a 2x row run twice, the intermediate taken as a picture of its own.
static Pic twice(const char *name, const Pic &src) { return run_row(name, run_row(name, src)); }

TEST_F(filters_rows, FourTimesRowsAreTheirTwoTimesRowTwice)
{
    static const struct {
        const char *four, *two;
    } pairs[] = {
        {"Eagle 4x", "Eagle 2x"},          {"4xSaI", "2xSaI"},     {"Super 4xSaI", "Super 2xSaI"},
        {"Super Eagle 4x", "Super Eagle"}, {"Scale4x", "Scale2x"}, {"Smooth 4x (xBR-Style)", "Smooth 2x (xBR-Style)"},
    };
    const Pic pictures[] = {
        pic_random(3, 5, {RED, W, K}, 21), pic_random(6, 6, {RED, GREEN, BLUE, W}, 22),
        pic_random(5, 2, {K, W}, 23),      Pic(1, 1, RED),
        pic_random(1, 4, {RED, W}, 24),    pic_random(9, 7, {0x8410, 0x8430, W, K}, 25),
    };
    for (const auto &pr : pairs)
        for (const Pic &p : pictures) {
            Pic four = run_row(pr.four, p);
            EXPECT_EQ(four.w, 4 * p.w);
            // Equality right up to the edges means the 4x row's second pass must treat the border
            // of its intermediate picture as a real picture border, just as a separate run does.
            EXPECT_EQ(four, twice(pr.two, p)) << pr.four << " " << p.w << "x" << p.h;
        }
}

// Filtering a turned or mirrored picture gives the turned or mirrored result.
static void expect_commutes(const char *name, std::initializer_list<int32_t> transforms)
{
    for (uint32_t seed = 1; seed <= 12; seed++) {
        // Odd seeds give square pictures and even ones 6 x 4, where a quarter turn swaps width and
        // height and so exposes a rule that mixes up the axes.
        Pic p = seed % 2 ? pic_random(5, 5, {RED, W, K}, seed) : pic_random(6, 4, {RED, GREEN, W}, seed);
        Pic out = run_row(name, p);
        // The same transform is applied to the input of one run and the output of the other; the
        // untransformed result is computed once and reused.
        for (int32_t t : transforms)
            EXPECT_EQ(run_row(name, pic_transform(p, t)), pic_transform(out, t)) << name << " transform " << t;
    }
}

TEST_F(filters_rows, EagleAndScaleRowsCommuteWithTheSymmetriesOfTheSquare)
{
    // A square has eight symmetries, and these seven are the ones besides leaving it as it is.
    for (const char *name : {"Eagle 2x", "Eagle 4x", "Scale2x", "Scale3x", "Scale4x", "LQ2x"})
        expect_commutes(name, {1, 2, 3, 4, 5, 6, 7});
}

TEST_F(filters_rows, ScanlinesCommuteWithTheirMirrors)
{
    // Transform 1 mirrors left-right, 2 top-bottom.
    for (const char *name : {"Scanlines 2x", "Scanlines 3x", "Scanlines 4x", "Glow Scanlines 3x"})
        expect_commutes(name, {1});
    // Scanlines 2x is left out because a cell of two lines has no middle one: if its lines differ,
    // flipping top to bottom swaps them. Cells of three or four lines can be symmetric.
    for (const char *name : {"Scanlines 3x", "Scanlines 4x", "Glow Scanlines 3x"}) expect_commutes(name, {2});
}
