// The HQx and xBR driver: its YUV table and difference test, expansion and packing, the
// job a kernel receives, and its memory rules.
#include "filter_test_support.h"
#include "hqx.h"

// Tests run at two levels. The first check single helpers: the table fill, the step from RGB565 to
// a 32-bit working pixel and back, and the comparison that looks two working pixels up in the
// table. The rest follow whole frames, in which the source is expanded into one scratch buffer, a
// kernel draws into a second, and that one is packed into the caller's rows. The table and both
// buffers are globals that outlive a frame, so the memory tests free them wherever they need a
// cold start.
class filters_hqx : public Filters {};

// Y sits in bits 16 to 23, U in 8 to 15 and V in 0 to 7. Arguments must fit in 8 bits, or they
// spill into the neighbouring field.
static uint32_t yuv(uint32_t y, uint32_t u, uint32_t v) { return y << 16 | u << 8 | v; }

TEST_F(filters_hqx, YuvTableEntriesAndRanges)
{
    std::vector<uint32_t> table(65536);
    hqx_yuv_fill(table.data());
    // Black and white both have U = V = 128, the neutral chroma, so only Y tells them apart.
    static const struct {
        uint16_t colour;
        uint32_t entry;
    } cases[] = {
        {K, yuv(0, 128, 128)},     {W, yuv(255, 128, 128)},   {RED, yuv(76, 85, 255)},
        {GREEN, yuv(149, 44, 22)}, {BLUE, yuv(29, 255, 108)},
    };
    for (const auto &c : cases) EXPECT_EQ(table[c.colour], c.entry) << std::hex << c.colour;
    for (uint32_t c = 0; c < 65536; c++) {
        const uint32_t u = table[c] >> 8 & 255, v = table[c] & 255;
        ASSERT_EQ(table[c] >> 24, 0u) << c;
        ASSERT_TRUE(u >= 1 && u <= 255 && v >= 1 && v <= 255) << c;
    }
}

TEST_F(filters_hqx, ExpandThenPackIsTheIdentity)
{
    for (uint32_t c = 0; c < 65536; c++) {
        const uint32_t w = hqx_expand(c);
        ASSERT_EQ(w >> 24, 0u);
        ASSERT_EQ(hqx_index(w), c);
    }
    // A full 5-bit field gives 31 << 3 | 31 >> 2 = 255, so white reaches full scale instead of
    // stopping at 248.
    EXPECT_EQ(hqx_expand(W), 0x00FFFFFFu);
    EXPECT_EQ(hqx_expand(0x0821), 0x00080408u);  // one step of each field: its top bits repeat
}

TEST_F(filters_hqx, DifferThresholds)
{
    // Two working pixels whose table entries the cases choose.
    std::vector<uint32_t> table(65536, 0);
    // The two colours must differ so that their entries occupy separate table slots.
    const uint32_t a = hqx_expand(0x1234), b = hqx_expand(0x4321);
    // The limits are inclusive and apply in both directions: 48 for Y, 7 for U and 6 for V. The
    // pair (0, 1, 1) and (48, 8, 7) sits on all three limits at once and still counts as alike, so
    // the differences are not added up.
    static const struct {
        uint32_t ea, eb;
        int32_t differ;
    } cases[] = {
        {yuv(100, 128, 128), yuv(148, 128, 128), 0},
        {yuv(100, 128, 128), yuv(149, 128, 128), 1},
        {yuv(100, 128, 128), yuv(52, 128, 128), 0},
        {yuv(100, 128, 128), yuv(51, 128, 128), 1},
        {yuv(100, 128, 128), yuv(100, 135, 128), 0},
        {yuv(100, 128, 128), yuv(100, 136, 128), 1},
        {yuv(100, 128, 128), yuv(100, 121, 128), 0},
        {yuv(100, 128, 128), yuv(100, 120, 128), 1},
        {yuv(100, 128, 128), yuv(100, 128, 134), 0},
        {yuv(100, 128, 128), yuv(100, 128, 135), 1},
        {yuv(100, 128, 128), yuv(100, 128, 122), 0},
        {yuv(100, 128, 128), yuv(100, 128, 121), 1},
        {yuv(0, 1, 1), yuv(48, 8, 7), 0},
        {yuv(255, 255, 255), yuv(255, 255, 255), 0},
    };
    for (const auto &c : cases) {
        table[hqx_index(a)] = c.ea;
        table[hqx_index(b)] = c.eb;
        EXPECT_EQ(hqx_yuv_differ(table.data(), a, b), c.differ) << std::hex << c.ea << " " << c.eb;
        EXPECT_EQ(hqx_yuv_differ(table.data(), b, a), c.differ) << std::hex << c.eb << " " << c.ea;
    }
}

// An adapter that records its job and fills the destination with chosen working pixels.
static HqxJob seen_job;
// The job carries no scale, so a test must set this before the run for the adapter to fill the
// right area.
static int32_t seen_scale;
static std::vector<uint32_t> seen_src;
static void recording_adapter(const HqxJob *job)
{
    seen_job = *job;
    // Reading the picture as one run of pixels is valid only while src_pitch equals width * 4.
    seen_src.assign(job->src, job->src + job->width * job->height);
    const int32_t ow = job->width * seen_scale, oh = job->height * seen_scale;
    for (int32_t y = 0; y < oh; y++)
        for (int32_t x = 0; x < ow; x++) {
            // The pitch counts bytes, so the row step is taken on a byte pointer before x is added
            // in pixels.
            uint32_t *d = (uint32_t *)((uint8_t *)job->dst + (ptrdiff_t)y * job->dst_pitch) + x;
            // Low bits that packing drops, a top byte that it ignores.
            *d = 0xAB000000u | (uint32_t)(x * 8 + 7) << 16 | (uint32_t)(y * 4 + 3) << 8 | 0x07;
        }
}

TEST_F(filters_hqx, RunHandsTheKernelTheExpandedSourceAndPacksTruncating)
{
    const Pic src = pic_random(5, 3, {RED, GREEN, BLUE, W, 0x0821}, 7);
    const int32_t scale = 3, ow = 15, oh = 9, dst_stride = ow + 4;
    // Two filler pixels end each source row. If the driver ignored the pitch, they would turn up
    // in seen_src.
    std::vector<uint16_t> source((size_t)(src.w + 2) * src.h, 0x5A5A);
    for (int32_t y = 0; y < src.h; y++)
        for (int32_t x = 0; x < src.w; x++) source[(size_t)y * (src.w + 2) + x] = src.at(x, y);
    std::vector<uint16_t> dst((size_t)dst_stride * oh, 0xA55A);
    seen_scale = scale;
    render_filter_failed = 0;
    hqx_run(recording_adapter, scale, source.data(), (src.w + 2) * 2, src.w, src.h, dst.data(), dst_stride * 2);
    EXPECT_EQ(render_filter_failed, 0);
    EXPECT_EQ(seen_job.width, 5);
    EXPECT_EQ(seen_job.height, 3);
    // The kernel sees the scratch pitches, 5 * 4 = 20 and 15 * 4 = 60 bytes, not the caller's 14
    // and 38.
    EXPECT_EQ(seen_job.src_pitch, 20);
    EXPECT_EQ(seen_job.dst_pitch, 60);
    EXPECT_EQ(seen_job.yuv_table, hqx_yuv_table);
    EXPECT_EQ(seen_job.src, hqx_src_buffer.data);
    EXPECT_EQ(seen_job.dst, hqx_dst_buffer.data);
    for (int32_t i = 0; i < 15; i++) EXPECT_EQ(seen_src[i], hqx_expand(src.px[i])) << i;
    for (int32_t y = 0; y < oh; y++)
        for (int32_t x = 0; x < dst_stride; x++) {
            // At x = 14, y = 8 the adapter wrote red 119 and green 35; 119 >> 3 = 14 and 35 >> 2 =
            // 8, while blue 7 >> 3 = 0. The four pixels past each row must keep their filler.
            const uint16_t want = x < ow ? (uint16_t)(x << 11 | y << 5) : 0xA55A;
            ASSERT_EQ(dst[(size_t)y * dst_stride + x], want) << x << "," << y;
        }
}

TEST_F(filters_hqx, TableBuiltOnceAndAgainAfterFreeingTheScratch)
{
    const Pic src = pic_random(4, 4, {RED, W, K}, 3);
    run_row("xBR 2x", src);
    ASSERT_NE(hqx_yuv_table, nullptr);
    EXPECT_EQ(hqx_yuv_table[RED], yuv(76, 85, 255));
    // Steady frames allocate nothing.
    uint64_t allocations = filter_buffer_allocations;
    // This frame needs 2 * 2 * 4 = 16 source bytes and 6 * 6 * 4 = 144 destination bytes, which
    // fit in the 64 and 256 left by the first run.
    run_row("xBR 3x", Pic(2, 2, RED));
    run_row("xBR 2x", src);
    EXPECT_EQ(filter_buffer_allocations, allocations);

    render_filter_free_scratch();
    EXPECT_EQ(hqx_yuv_table, nullptr);
    for (const FilterBuffer *b : {&hqx_src_buffer, &hqx_dst_buffer}) {
        EXPECT_EQ(b->data, nullptr);
        EXPECT_EQ(b->capacity, 0u);
    }
    allocations = filter_buffer_allocations;
    std::vector<uint16_t> dst(64);
    ASSERT_EQ(render_filter_apply(row_index("xBR 2x"), src.px.data(), 8, 4, 4, dst.data(), 16), 2);
    EXPECT_EQ(filter_buffer_allocations, allocations + 3);  // table, source and destination pictures
    ASSERT_NE(hqx_yuv_table, nullptr);
    EXPECT_EQ(hqx_yuv_table[BLUE], yuv(29, 255, 108));
    // Capacity is in bytes and, after a cold start, is exactly what the frame needs.
    EXPECT_EQ(hqx_src_buffer.capacity, 4u * 4 * 4);
    EXPECT_EQ(hqx_dst_buffer.capacity, 8u * 8 * 4);
}

// Allocation 1 is the table, 2 the source picture, 3 the destination picture.
TEST_F(filters_hqx, RefusedMemoryLeavesTheDestinationAndTheNextFrameDraws)
{
    const Pic src = pic_random(3, 4, {RED, GREEN, W, K}, 5);
    const int32_t index = row_index("xBR 4x");
    // The reference picture is drawn before any allocation is refused.
    const Pic expected = run_row(index, src);
    for (int32_t k = 1; k <= 3; k++) {
        // Each round must start with nothing allocated, or k would not land on the intended
        // allocation.
        render_filter_free_all();
        std::vector<uint16_t> dst(12 * 16, 0x1357);
        filter_buffer_refuse_in = k;
        EXPECT_EQ(render_filter_apply(index, src.px.data(), 6, 3, 4, dst.data(), 24), 0) << k;
        EXPECT_EQ(render_filter_failed, 1);
        EXPECT_EQ(dst, std::vector<uint16_t>(12 * 16, 0x1357)) << k;
        // Memory obtained before the refusal is kept: k = 2 leaves the table, and k = 3 leaves the
        // table and the 48-byte source picture.
        EXPECT_EQ(hqx_yuv_table == nullptr, k == 1);
        EXPECT_EQ(hqx_src_buffer.capacity, k == 2 ? 0u : k == 1 ? 0u : 3u * 4 * 4);
        EXPECT_EQ(hqx_dst_buffer.capacity, 0u);
        EXPECT_EQ(run_row(index, src), expected) << k;
    }
}

// Only the returned scale, the failure flag and the output size are checked here, not the pixels.
TEST_F(filters_hqx, HqRowsDrawTheirScaledPicture)
{
    const Pic src = pic_random(3, 2, {RED, W}, 9);
    static const struct {
        const char *name;
        int32_t scale;
    } rows[] = {{"HQ2x", 2}, {"HQ3x", 3}, {"HQ4x", 4}};
    for (const auto &r : rows) {
        int32_t result = 0;
        const Pic out = run_row(r.name, src, &result);
        EXPECT_EQ(result, r.scale) << r.name;
        EXPECT_EQ(render_filter_failed, 0) << r.name;
        EXPECT_EQ(out.w, 3 * r.scale) << r.name;
        EXPECT_EQ(out.h, 2 * r.scale) << r.name;
    }
}
