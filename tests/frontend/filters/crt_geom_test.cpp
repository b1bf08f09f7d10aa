// CRT Geom 3x: the curvature and its screen fit, the tables, the black outside of the
// curved screen, clamped taps, the bands and their threads, the interlace field and the
// memory rules. The last bits of the maths library differ between platforms, so these are
// properties that hold in every build.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "crt_geom.h"
#include "filter_test_support.h"
#include "filter_threads.h"

class filters_crt_geom : public Filters {
protected:
    void SetUp() override
    {
        Filters::SetUp();
        saved_limit = crt_geom_band_limit;
        filter_thread_refuse = 0;
    }
    void TearDown() override
    {
        crt_geom_band_limit = saved_limit;
        filter_thread_refuse = 0;
        Filters::TearDown();
    }
    int32_t saved_limit = 0;
};

static Pic crt(const Pic &src) { return run_row("CRT Geom 3x", src); }

TEST_F(filters_crt_geom, BackwardUndoesForwardAcrossTheScreen)
{
    for (double x = -0.5; x <= 0.5; x += 0.05)
        for (double y = -0.375; y <= 0.375; y += 0.0375) {
            double fx, fy, bx, by;
            crt_geom_forward_transform(x, y, &fx, &fy);
            crt_geom_backward_transform(fx, fy, &bx, &by);
            EXPECT_NEAR(bx, x, 1e-4) << x << "," << y;
            EXPECT_NEAR(by, y, 1e-4) << x << "," << y;
        }
    // Near the centre both take their small-radius constants.
    double fx, fy;
    crt_geom_forward_transform(0, 0, &fx, &fy);
    EXPECT_NEAR(fx, 1.6 * (-0.001 * 1.2500001034254637e-11) / (0.8 + 1.2500001034254637e-11 * 1.001 * 1.001), 1e-20);
}

TEST_F(filters_crt_geom, ScreenFitAndItsCentre)
{
    CrtGeomFit fit;
    crt_geom_screen_fit(&fit);
    EXPECT_NEAR(fit.k0, -0.0008879018380122986, 1e-17);
    double cx, cy;
    crt_geom_backward_transform(fit.k0, fit.k0, &cx, &cy);
    EXPECT_EQ(fit.cx, cx);
    EXPECT_EQ(fit.cy, cy);
    // The fitted picture is centred near the screen's middle and about one unit wide.
    EXPECT_LT(fabs(fit.centre_x), 0.01);
    EXPECT_LT(fabs(fit.centre_y), 0.01);
    EXPECT_GT(fit.zoom, 0.8);
    EXPECT_LT(fit.zoom, 1.2);
    // So the middle of the output looks at the middle of the source.
    crt(Pic(10, 8, W));
    const CrtGeomMapEntry &m = crt_geom_map[(size_t)12 * 30 + 15];
    EXPECT_NEAR(m.u, 0.5, 1.0 / 30);
    EXPECT_NEAR(m.v, 0.5, 1.0 / 24);
    EXPECT_FLOAT_EQ(m.corner, 1.0001f);
}

TEST_F(filters_crt_geom, TablesLanczosGammaAndBeams)
{
    crt(Pic(4, 4, W));
    for (int32_t i = 0; i < 1024; i++) {
        const float *w = crt_geom_lanczos[i];
        ASSERT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-6f) << i;
    }
    EXPECT_GT(crt_geom_lanczos[0][1], 0.99f);  // phase near 0: the tap on the pixel itself
    EXPECT_EQ(crt_geom_gamma_in[0], 0.0f);
    EXPECT_EQ(crt_geom_gamma_in[255], 1.0f);
    EXPECT_EQ(crt_geom_gamma_out[0], 0.0f);
    EXPECT_EQ(crt_geom_gamma_out[2048], 1.0f);
    EXPECT_NEAR(crt_geom_gamma_out[4096], pow(2.0, 1 / 2.2), 1e-6);
    EXPECT_NEAR(crt_geom_gamma_in[128], pow(128 / 255.0, 2.4), 1e-7);
    auto S = [](double x, double c) {
        const double w = 2 + 2 * c * c * c * c;
        return 1.4 * exp(-pow(fabs(x) / 0.3 / sqrt(0.5 * w), w)) / (0.6 + 0.2 * w);
    };
    for (int32_t r : {0, 77, 128, 255})
        for (int32_t k : {0, 1, 128, 254, 255}) {
            const double d = (r + 0.5) / 256, c = k / 255.0;
            const double cur = (S(d, c) + S(d + 1.0 / 9, c) + S(d - 1.0 / 9, c)) / 3;
            const double next = (S(1 - d, c) + S(1 - (d + 1.0 / 9), c) + S(1 - (d - 1.0 / 9), c)) / 3;
            EXPECT_NEAR(crt_geom_beam_current[r * 256 + k], cur, 1e-6 * cur + 1e-30) << r << " " << k;
            EXPECT_NEAR(crt_geom_beam_next[r * 256 + k], next, 1e-6 * next + 1e-30) << r << " " << k;
        }
}

TEST_F(filters_crt_geom, OutsideTheCurvedScreenIsBlack)
{
    const Pic src(12, 10, W);
    const Pic out = crt(src);
    EXPECT_EQ(out.at(0, 0), 0);
    EXPECT_EQ(out.at(35, 0), 0);
    EXPECT_EQ(out.at(0, 29), 0);
    EXPECT_EQ(out.at(35, 29), 0);
    int32_t outside = 0;
    for (int32_t y = 0; y < 30; y++)
        for (int32_t x = 0; x < 36; x++)
            if (crt_geom_map[y * 36 + x].corner <= 0) {
                EXPECT_EQ(out.at(x, y), 0) << x << "," << y;
                outside++;
            }
    EXPECT_GE(outside, 4);
    // A white screen is lit in the middle.
    EXPECT_NE(out.at(18, 15), 0);
}

// Renders one output pixel for a map entry placed at (0, 0), over a linear picture.
static uint16_t shade_one(const std::vector<float> &linear, int32_t w, int32_t h, CrtGeomMapEntry entry)
{
    crt(Pic(w, h, K));  // builds the map for this size
    crt_geom_map[0] = entry;
    std::vector<uint16_t> row((size_t)3 * w, 0xA55A);
    const CrtGeomJob job = {linear.data(), w, h, 1, 0, 3 * w, 3 * h, row.data(), 6 * w};
    crt_geom_render_rows(&job, 0, 1);
    return row[0];
}

// Linear picture of varied values; extra copies of the first column (left) or the first
// row (top) in front.
static std::vector<float> linear_picture(int32_t w, int32_t h, int32_t extra_columns, int32_t extra_rows)
{
    const int32_t W = w + extra_columns, H = h + extra_rows;
    std::vector<float> l((size_t)W * H * 3);
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++)
            for (int32_t c = 0; c < 3; c++) {
                const int32_t sx = x < extra_columns ? 0 : x - extra_columns, sy = y < extra_rows ? 0 : y - extra_rows;
                l[((size_t)y * W + x) * 3 + c] = 0.1f + 0.2f * (float)((sx * 3 + sy * 5 + c) % 4);
            }
    return l;
}

TEST_F(filters_crt_geom, TapsBeyondAnEdgeRepeatTheEdgePixel)
{
    // a = 4 * 0.0625 - 0.5 = -0.25 reads columns -2 to 1; with two copies of column 0 in
    // front the same phase reads columns 0 to 3 of the wider picture.
    const uint16_t left = shade_one(linear_picture(4, 4, 0, 0), 4, 4, {0.0625f, 0.5f, 1.0f});
    const uint16_t wide = shade_one(linear_picture(4, 4, 2, 0), 6, 4, {0.375f, 0.5f, 1.0f});
    EXPECT_EQ(left, wide);
    // m = 4 * 0.0625 - 0.5 = -0.25: both scanline rows are row 0; with one copy of row 0 on
    // top the same phase reads rows 0 and 1 of the taller picture.
    const uint16_t top = shade_one(linear_picture(4, 4, 0, 0), 4, 4, {0.5f, 0.0625f, 1.0f});
    const uint16_t tall = shade_one(linear_picture(4, 4, 0, 1), 4, 5, {0.5f, 0.25f, 1.0f});
    EXPECT_EQ(top, tall);
    EXPECT_NE(left, 0xA55A);
    EXPECT_NE(top, 0xA55A);
}

TEST_F(filters_crt_geom, SumsAboveTwoGiveFullChannels)
{
    crt(Pic(8, 8, W));
    for (int32_t i = 0; i < 256 * 256; i++) crt_geom_beam_current[i] = crt_geom_beam_next[i] = 1.5f;
    const std::vector<float> linear(8 * 8 * 3, 1.0f);
    std::vector<uint16_t> out(24 * 24, 0xA55A);
    const CrtGeomJob job = {linear.data(), 8, 8, 1, 0, 24, 24, out.data(), 48};
    crt_geom_render_rows(&job, 0, 24);
    int32_t lit = 0;
    for (int32_t i = 0; i < 24 * 24; i++)
        if (crt_geom_map[i].corner >= 1.0f) {
            // 3.0 weighted by the corner and the mask's 0.7 is still above 2.0.
            EXPECT_EQ(out[i], 0xFFFF) << i;
            lit++;
        }
    EXPECT_GT(lit, 100);
}

TEST_F(filters_crt_geom, TablesAndMapBuiltOncePerSize)
{
    const Pic a = pic_random(6, 5, {RED, W, K}, 1), b = pic_random(7, 5, {RED, W, K}, 2);
    std::vector<uint16_t> dst(21 * 15);
    auto apply = [&](const Pic &p) {
        return render_filter_apply(row_index("CRT Geom 3x"), p.px.data(), p.w * 2, p.w, p.h, dst.data(), p.w * 6);
    };
    uint64_t n = filter_buffer_allocations;
    ASSERT_EQ(apply(a), 3);
    EXPECT_EQ(filter_buffer_allocations - n, 4u);  // two beam tables, the map, the linear source
    EXPECT_EQ(crt_geom_size.width, 6);
    EXPECT_EQ(crt_geom_size.scale, 3);
    n = filter_buffer_allocations;
    ASSERT_EQ(apply(a), 3);
    EXPECT_EQ(filter_buffer_allocations, n);
    ASSERT_EQ(apply(b), 3);  // a new size: the tables and map again, a larger linear source
    EXPECT_EQ(filter_buffer_allocations - n, 4u);
    EXPECT_EQ(crt_geom_size.width, 7);
    n = filter_buffer_allocations;
    render_filter_free_scratch();
    EXPECT_EQ(crt_geom_map, nullptr);
    EXPECT_EQ(crt_geom_beam_current, nullptr);
    EXPECT_EQ(crt_geom_size.width + crt_geom_size.height + crt_geom_size.scale, 0);
    ASSERT_EQ(apply(b), 3);
    EXPECT_EQ(filter_buffer_allocations - n, 3u);  // the linear source outlives the scratch
}

TEST_F(filters_crt_geom, BandsAndTheirThreads)
{
    crt_geom_band_limit = 4;
    const Pic small = pic_random(5, 21, {RED, GREEN, W, K}, 3), large = pic_random(5, 22, {RED, GREEN, W, K}, 4);
    uint64_t starts = filter_thread_starts;
    crt(small);
    EXPECT_EQ(filter_thread_starts, starts);  // 63 output rows: one band on the calling thread
    starts = filter_thread_starts;
    crt(large);
    EXPECT_EQ(filter_thread_starts - starts, 2u * 3);  // run_row draws twice, three threads each

    const Pic src = pic_random(9, 30, {RED, GREEN, BLUE, W, K}, 5);
    crt_geom_band_limit = 1;
    const Pic one = crt(src);
    for (int32_t bands = 2; bands <= 4; bands++) {
        crt_geom_band_limit = bands;
        EXPECT_EQ(crt(src), one) << bands << " bands";
    }
    filter_thread_refuse = 1;
    starts = filter_thread_starts;
    EXPECT_EQ(crt(src), one) << "every extra thread refused";
    EXPECT_EQ(filter_thread_starts - starts, 2u * 3);
}

TEST_F(filters_crt_geom, InterlaceFieldAlternatesFrom400Rows)
{
    // Rows alternate in colour, so the two fields differ.
    Pic tall(4, 400), shorter(4, 399), small(4, 10, W);
    for (int32_t y = 0; y < 400; y++)
        for (int32_t x = 0; x < 4; x++) {
            tall.at(x, y) = y % 2 ? W : RED;
            if (y < 399) shorter.at(x, y) = y % 2 ? W : RED;
        }
    std::vector<uint16_t> dst((size_t)12 * 1200);
    auto frame = [&](const Pic &p) {
        EXPECT_EQ(render_filter_apply(row_index("CRT Geom 3x"), p.px.data(), 8, 4, p.h, dst.data(), 24), 3);
        return dst;
    };
    crt_geom_frame_counter = 0;
    const std::vector<uint16_t> even = frame(tall), odd = frame(tall);
    EXPECT_NE(even, odd);
    EXPECT_EQ(frame(tall), even);
    frame(small);  // counted too
    EXPECT_EQ(frame(tall), even);
    EXPECT_EQ(crt_geom_frame_counter, 5u);
    const std::vector<uint16_t> a = frame(shorter), b = frame(shorter);
    EXPECT_EQ(a, b);
}

// Allocation 1 and 2 are the beam tables, 3 the map, 4 the linear source.
TEST_F(filters_crt_geom, RefusedAllocationLeavesTheDestination)
{
    const Pic src = pic_random(6, 5, {RED, W, K}, 6);
    for (int32_t k = 1; k <= 4; k++) {
        render_filter_free_all();
        std::vector<uint16_t> dst(18 * 15, 0x7531);
        filter_buffer_refuse_in = k;
        EXPECT_EQ(render_filter_apply(row_index("CRT Geom 3x"), src.px.data(), 12, 6, 5, dst.data(), 36), 0) << k;
        EXPECT_EQ(render_filter_failed, 1);
        EXPECT_EQ(dst, std::vector<uint16_t>(18 * 15, 0x7531)) << k;
        EXPECT_EQ(crt_geom_map == nullptr, k <= 3) << k;
        EXPECT_EQ(crt_geom_beam_current == nullptr, k <= 3) << k;
        EXPECT_EQ(crt_geom_size.width, k <= 3 ? 0 : 6) << k;
        EXPECT_EQ(filter_work_buffer.capacity, 0u) << k;
    }
}

// The shading as first written, one channel at a time in plain floats: the reference the
// vector shading is held to.
static void reference_rows(const CrtGeomJob *job, int32_t first_row, int32_t end_row)
{
    static const float mask[2][3] = {{1.0f, 0.7f, 1.0f}, {0.7f, 1.0f, 0.7f}};
    auto floor_index = [](float a) { return (int32_t)a - (a < 0 ? 1 : 0); };
    auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; };
    const int32_t W = job->width, H = job->height, ow = job->out_width;
    const float factor = (float)job->interlace, field = (float)job->field;
    for (int32_t y = first_row; y < end_row; y++) {
        const CrtGeomMapEntry *e = crt_geom_map + (ptrdiff_t)y * ow;
        uint16_t *d = (uint16_t *)((uint8_t *)job->dst + (ptrdiff_t)y * job->dst_pitch);
        for (int32_t x = 0; x < ow; x++, e++) {
            if (e->corner <= 0) {
                d[x] = 0;
                continue;
            }
            const float a = W * e->u - 0.5f;
            const int32_t ix = floor_index(a);
            const float fx = a - (float)ix;
            const float m = (H * e->v - 0.5f + field) / factor;
            const int32_t iy = floor_index(m);
            const int32_t sy = job->interlace * iy - job->field;
            const float *p0 = job->linear + (ptrdiff_t)clamp(sy, 0, H - 1) * W * 3;
            const float *p1 = job->linear + (ptrdiff_t)clamp(sy + job->interlace, 0, H - 1) * W * 3;
            const float *w = crt_geom_lanczos[clamp((int32_t)(fx * 1024), 0, 1023)];
            const int32_t pr = clamp((int32_t)((m - (float)iy) * 256), 0, 255);
            uint32_t out[3];
            for (int32_t ch = 0; ch < 3; ch++) {
                float col = 0, col2 = 0;
                for (int32_t k = 0; k < 4; k++) {
                    const int32_t c = clamp(ix - 1 + k, 0, W - 1);
                    col = k ? col + w[k] * p0[c * 3 + ch] : w[k] * p0[c * 3 + ch];
                    col2 = k ? col2 + w[k] * p1[c * 3 + ch] : w[k] * p1[c * 3 + ch];
                }
                col = col < 0 ? 0 : col > 1 ? 1 : col;
                col2 = col2 < 0 ? 0 : col2 > 1 ? 1 : col2;
                const int32_t kc = (int32_t)(255 * col + 0.5f), kn = (int32_t)(255 * col2 + 0.5f);
                const float value =
                    (col * crt_geom_beam_current[pr * 256 + kc] + col2 * crt_geom_beam_next[pr * 256 + kn]) *
                    e->corner * mask[x & 1][ch];
                int32_t n = (int32_t)(value * 2048 + 0.5f);
                const float o = crt_geom_gamma_out[n > 4096 ? 4096 : n];
                out[ch] = o > 1 ? 255 : (uint32_t)(o * 255 + 0.5f);
            }
            d[x] = (uint16_t)((out[0] >> 3) << 11 | (out[1] >> 2) << 5 | (out[2] >> 3));
        }
    }
}

// The linear source as the filter makes it.
static std::vector<float> linear_of(const Pic &p)
{
    std::vector<float> l(p.px.size() * 3);
    for (size_t i = 0; i < p.px.size(); i++) {
        const uint32_t r5 = p.px[i] >> 11, g6 = (p.px[i] >> 5) & 63, b5 = p.px[i] & 31;
        l[3 * i] = crt_geom_gamma_in[r5 * 8 + r5 / 4];
        l[3 * i + 1] = crt_geom_gamma_in[g6 * 4 + g6 / 16];
        l[3 * i + 2] = crt_geom_gamma_in[b5 * 8 + b5 / 4];
    }
    return l;
}

TEST_F(filters_crt_geom, PictureWithinOneLevelOfTheReferenceShading)
{
    Pic spread(96, 64);  // an odd multiplier visits every level of every channel
    for (size_t i = 0; i < spread.px.size(); i++) spread.px[i] = (uint16_t)(i * 40503u);
    spread.px[0] = W;
    spread.px[1] = K;
    const struct {
        const char *what;
        Pic src;
        int32_t frames;
    } cases[] = {
        {"tiles", pic_random(160, 112, {K, W, RED, GREEN, 0x319F, 0xFD20}, 11), 1},
        {"every level", spread, 1},
        {"white", Pic(40, 30, W), 1},
        {"odd size", pic_random(37, 23, {RED, GREEN, BLUE, W, K, 0x8410, 0x4208}, 12), 1},
        {"interlaced, both fields", pic_random(24, 400, {RED, W, K, 0x07FF}, 13), 2},
    };
    for (const auto &c : cases)
        for (int32_t frame = 0; frame < c.frames; frame++) {
            // Frames of 400 rows or more alternate their field: the counter before the call picks it.
            const int32_t field = c.src.h >= 400 ? (int32_t)(crt_geom_frame_counter & 1) : 0;
            Pic out(3 * c.src.w, 3 * c.src.h);
            ASSERT_EQ(render_filter_apply(row_index("CRT Geom 3x"), c.src.px.data(), 2 * c.src.w, c.src.w, c.src.h,
                                          out.px.data(), 2 * out.w),
                      3);
            const std::vector<float> linear = linear_of(c.src);
            std::vector<uint16_t> ref(out.px.size(), 0xA55A);
            const CrtGeomJob job = {linear.data(), c.src.w,    c.src.h,  c.src.h >= 400 ? 2 : 1, field, out.w,
                                    out.h,         ref.data(), 2 * out.w};
            reference_rows(&job, 0, out.h);
            int32_t worst = 0, differ = 0;
            for (size_t i = 0; i < ref.size(); i++) {
                const int32_t a = out.px[i], b = ref[i];
                const int32_t dr = abs((a >> 11) - (b >> 11)), dg = abs(((a >> 5) & 63) - ((b >> 5) & 63)),
                              db = abs((a & 31) - (b & 31));
                worst = std::max(worst, std::max(dr, std::max(dg, db)));
                differ += a != b;
            }
            EXPECT_LE(worst, 1) << c.what << " frame " << frame << ": " << differ << " pixels differ";
        }
}

// The picture of one fixed source, kept per build: the maths libraries of the builds may
// differ in their last bits (today both give the same picture).
TEST_F(filters_crt_geom, RegressionPicturePerBuild)
{
    const Pic out = crt(pic_random(16, 12, {RED, GREEN, BLUE, W, K, 0x8410}, 77));
    uint32_t hash = 2166136261u;
    for (uint16_t v : out.px) hash = (hash ^ v) * 16777619u;
#ifdef _WIN32
    EXPECT_EQ(hash, 385502028u);
#else
    EXPECT_EQ(hash, 385502028u);
#endif
}
