// The filter table, lookups by name and index, selection, application and memory rules.
#include "filter_test_support.h"

// Exercises the filter table from the caller's side: reading rows, turning names into indices,
// selecting, applying and freeing. Selection and application are separate paths: selecting stores
// an index, drops scratch memory on a change and prepares the xBRZ table, while applying takes its
// own index and fills scratch buffers as it draws. The tests see this through global state, namely
// the selected index, the failure flag, the buffers and their allocation and release counters.
// Counts are therefore compared with a snapshot taken just before the step under test. The xBRZ
// scaler is a fake whose results each test sets and whose calls it counts.
class filters_registry : public Filters {};

// The position of an entry in this array is the index the table must give it, so inserting a row
// in the middle shifts the later entries and also the literal indices in other tests, such as 20
// for Scale2x and 40 for xBRZ 6x.
TEST_F(filters_registry, TableNamesScalesAndGroupsInMenuOrder)
{
    static const struct {
        const char *name;
        int32_t scale;
        const char *group;
    } rows[] = {
        {"2xSaI", 2, "Eagle and SaI"},
        {"4xSaI", 4, "Eagle and SaI"},
        {"CRT 3x (RGB Mask)", 3, "CRT"},
        {"CRT Aperture Grille 3x", 3, "CRT"},
        {"CRT Geom 3x", 3, "CRT"},
        {"CRT Shadow Mask 3x", 3, "CRT"},
        {"Eagle 2x", 2, "Eagle and SaI"},
        {"Eagle 4x", 4, "Eagle and SaI"},
        {"Glow Scanlines 3x", 3, "Scanlines"},
        {"HQ2x", 2, "HQ"},
        {"HQ3x", 3, "HQ"},
        {"HQ4x", 4, "HQ"},
        {"LQ2x", 2, "HQ"},
        {"LCD Grid 2x", 2, "LCD Grid"},
        {"LCD Grid 3x", 3, "LCD Grid"},
        {"LCD Grid 4x", 4, "LCD Grid"},
        {"LCD Grid 5x", 5, "LCD Grid"},
        {"LCD Grid 6x", 6, "LCD Grid"},
        {"MMPX 2x", 2, "MMPX"},
        {"MMPX Enhanced 2x", 2, "MMPX"},
        {"Scale2x", 2, "Scale"},
        {"Scale3x", 3, "Scale"},
        {"Scale4x", 4, "Scale"},
        {"ScaleFX 3x", 3, "Scale"},
        {"Scanlines 2x", 2, "Scanlines"},
        {"Scanlines 3x", 3, "Scanlines"},
        {"Scanlines 4x", 4, "Scanlines"},
        {"Smooth 2x (xBR-Style)", 2, "Smooth"},
        {"Smooth 4x (xBR-Style)", 4, "Smooth"},
        {"Super 2xSaI", 2, "Eagle and SaI"},
        {"Super 4xSaI", 4, "Eagle and SaI"},
        {"Super Eagle", 2, "Eagle and SaI"},
        {"Super Eagle 4x", 4, "Eagle and SaI"},
        {"xBR 2x", 2, "xBR"},
        {"xBR 3x", 3, "xBR"},
        {"xBR 4x", 4, "xBR"},
        {"xBRZ 2x", 2, "xBRZ"},
        {"xBRZ 3x", 3, "xBRZ"},
        {"xBRZ 4x", 4, "xBRZ"},
        {"xBRZ 5x", 5, "xBRZ"},
        {"xBRZ 6x", 6, "xBRZ"},
    };
    ASSERT_EQ(render_filter_count(), 41);
    // The loop indexes both tables with the same i, so both lengths are asserted before it starts;
    // a shorter array here would be read past its end.
    ASSERT_EQ(sizeof rows / sizeof rows[0], 41u);
    for (int32_t i = 0; i < 41; i++) {
        const RenderFilterRow *row = render_filter_get(i);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, rows[i].name) << i;
        EXPECT_EQ(row->scale, rows[i].scale) << i;
        EXPECT_STREQ(row->group, rows[i].group) << i;
        // Indices 36 to 40 are the five xBRZ rows, the last block of the table, and they alone
        // carry flag 1.
        EXPECT_EQ(row->flags, i >= 36 ? 1u : 0u) << i;
        // The round trip also keeps names unique: if two rows shared a name, the lookup could
        // return only one of their indices and the other row would fail.
        EXPECT_EQ(render_filter_find(rows[i].name), i);
    }
}

TEST_F(filters_registry, GetOutsideTheTableGivesNull)
{
    EXPECT_EQ(render_filter_get(-1), nullptr);
    // With 41 rows the last valid index is 40, so 41 is the first one past the end.
    EXPECT_EQ(render_filter_get(41), nullptr);
    EXPECT_EQ(render_filter_get(INT32_MIN), nullptr);
    ASSERT_NE(render_filter_get(40), nullptr);
    EXPECT_STREQ(render_filter_get(40)->name, "xBRZ 6x");
}

// Three rules meet here. Table names match in any letter case, and one trailing ".rpi", also in
// any case, is ignored: "SCALE2X.RPI" gives 20, but "Scale2x.rpi.rpi" gives -1 because a suffix is
// still left. The "HQ-Style" names are aliases for rows 9 to 11 and must match exactly, so a
// capital X, a trailing space or an added ".rpi" makes them fail. Empty and null names give -1.
TEST_F(filters_registry, FindByName)
{
    static const struct {
        const char *name;
        int32_t index;
    } cases[] = {
        {"HQ-Style 2x", 9},
        {"HQ-Style 3x", 10},
        {"HQ-Style 4x", 11},
        {"HQ-Style 5x", -1},
        {"HQ-Style 2X", -1},
        {"hq-style 2x", -1},
        {"HQ-Style 2x ", -1},
        {"HQ-Style 2x.rpi", -1},
        {"Scale2x.rpi", 20},
        {"SCALE2X.RPI", 20},
        {"scale2x.Rpi", 20},
        {"HQ2x.rpi", 9},
        {".rpi", -1},
        {"a.rpi", -1},
        {"Scale2x.rpi ", -1},
        {"Scale2x.rpi.rpi", -1},
        {"2XSAI", 0},
        {"xbrz 6x", 40},
        {"XBRZ 6X", 40},
        {"Scale2x", 20},
        {"Scale2", -1},
        {"Scale2x ", -1},
        {"", -1},
        {nullptr, -1},
        {"smooth 4x (xbr-style)", 28},
        {"Scale2x.rp", -1},
        {"Scale2xXrpi", -1},
    };
    for (const auto &c : cases) EXPECT_EQ(render_filter_find(c.name), c.index) << (c.name ? c.name : "(null)");
}

TEST_F(filters_registry, FirstSelectionOfNoneCountsAsAChange)
{
    // Leave a scratch buffer behind, then start from the state of a fresh run.
    Pic src(4, 3, RED);
    // Scale4x keeps its intermediate picture in the pass buffer, which gives the selection below
    // something to free.
    run_row("Scale4x", src);
    ASSERT_NE(filter_pass_buffer.data, nullptr);
    // -2 is neither a row nor the -1 for no filter, so even choosing no filter differs from it and
    // runs the release path.
    render_filter_selected = -2;
    uint64_t released = filter_buffer_releases;
    EXPECT_EQ(render_filter_select(-1), 1);
    // One release, not two: the pass buffer goes and the padded copy stays.
    EXPECT_EQ(filter_buffer_releases, released + 1);
    EXPECT_EQ(filter_pass_buffer.data, nullptr);
    EXPECT_EQ(filter_pass_buffer.capacity, 0u);
    EXPECT_EQ(render_filter_selected, -1);
    EXPECT_EQ(fake_xbrz.releases, 1);
    EXPECT_EQ(fake_xbrz.prepares, 0);
    // The padded copy outlives selection changes.
    EXPECT_NE(filter_padded_buffer.data, nullptr);
}

TEST_F(filters_registry, SelectingXbrzTwiceFreesNothingTheSecondTime)
{
    const int32_t xbrz3 = row_index("xBRZ 3x");
    Pic src(4, 3, RED);
    render_filter_select(row_index("Scale4x"));
    run_row("Scale4x", src);
    uint64_t released = filter_buffer_releases;
    EXPECT_EQ(render_filter_select(xbrz3), 1);
    EXPECT_EQ(filter_buffer_releases, released + 1);
    EXPECT_EQ(fake_xbrz.prepares, 1);
    int32_t xbrz_releases = fake_xbrz.releases;

    // Applying by index leaves xBRZ 3x selected but refills the pass buffer, so the repeated
    // selection has memory it could wrongly free.
    run_row("Scale4x", src);
    released = filter_buffer_releases;
    fake_xbrz.prepare_result = 0;  // the table is gone: the answer follows it
    // The 0 is the result of preparing the table, not a sign that nothing changed; preparation
    // runs on each selection of an xBRZ row, even a repeated one.
    EXPECT_EQ(render_filter_select(xbrz3), 0);
    EXPECT_EQ(filter_buffer_releases, released);
    EXPECT_NE(filter_pass_buffer.data, nullptr);
    EXPECT_EQ(fake_xbrz.prepares, 2);
    EXPECT_EQ(fake_xbrz.releases, xbrz_releases);
    EXPECT_EQ(render_filter_selected, xbrz3);

    // The fake still refuses to prepare, yet the answer is 1, because Scale2x needs no table.
    EXPECT_EQ(render_filter_select(row_index("Scale2x")), 1);
    EXPECT_EQ(filter_buffer_releases, released + 1);
    EXPECT_EQ(filter_pass_buffer.data, nullptr);
    EXPECT_EQ(fake_xbrz.releases, xbrz_releases + 1);
}

TEST_F(filters_registry, SelectionOutOfRangeIsStoredAndNeedsNoTable)
{
    EXPECT_EQ(render_filter_select(41), 1);
    EXPECT_EQ(render_filter_selected, 41);
    EXPECT_EQ(render_filter_select(-7), 1);
    EXPECT_EQ(render_filter_selected, -7);
    EXPECT_EQ(fake_xbrz.prepares, 0);
    // Both calls changed the selection, and each change releases the xBRZ side once, whether or
    // not the new index names a row.
    EXPECT_EQ(fake_xbrz.releases, 2);
}

TEST_F(filters_registry, AfterFreeAllTheSameIndexFreesNothingAndTheNextFrameAllocatesAfresh)
{
    const int32_t smooth4 = row_index("Smooth 4x (xBR-Style)");
    const int32_t scale4 = row_index("Scale4x");
    Pic src = pic_random(6, 5, {RED, GREEN, W}, 3);
    render_filter_select(scale4);
    std::vector<uint16_t> dst(24 * 20);
    // Pitches are in bytes: 6 source pixels take 12, and 24 output pixels take 48. Running both
    // rows once lets the shared buffers grow to their largest need before allocations are counted.
    ASSERT_EQ(render_filter_apply(smooth4, src.px.data(), 12, 6, 5, dst.data(), 48), 4);
    ASSERT_EQ(render_filter_apply(scale4, src.px.data(), 12, 6, 5, dst.data(), 48), 4);

    // Steady frames of one size allocate nothing.
    uint64_t allocations = filter_buffer_allocations;
    ASSERT_EQ(render_filter_apply(smooth4, src.px.data(), 12, 6, 5, dst.data(), 48), 4);
    ASSERT_EQ(render_filter_apply(scale4, src.px.data(), 12, 6, 5, dst.data(), 48), 4);
    EXPECT_EQ(filter_buffer_allocations, allocations);

    render_filter_free_all();
    EXPECT_EQ(render_filter_selected, scale4);
    for (const FilterBuffer *b :
         {&filter_pass_buffer, &filter_padded_buffer, &filter_work_buffer, &smooth_pass_buffer, &smooth_yuv_buffer}) {
        EXPECT_EQ(b->data, nullptr);
        EXPECT_EQ(b->capacity, 0u);
    }
    uint64_t released = filter_buffer_releases;
    // The selected index survived the freeing, so this is no change and releases nothing, while
    // the answer is still 1.
    EXPECT_EQ(render_filter_select(scale4), 1);
    EXPECT_EQ(filter_buffer_releases, released);

    // Scale4x: the pass buffer, then the padded copy for each pass (the second is larger).
    allocations = filter_buffer_allocations;
    ASSERT_EQ(render_filter_apply(scale4, src.px.data(), 12, 6, 5, dst.data(), 48), 4);
    EXPECT_EQ(filter_buffer_allocations, allocations + 3);
    // The first pass turns 6 x 5 into 12 x 10 pixels of 2 bytes, 240 bytes in all.
    EXPECT_EQ(filter_pass_buffer.capacity, 12u * 10 * 2);
    // The padded copy adds 4 to each dimension. The first pass needs 10 x 9 x 2 = 180 bytes and
    // the second 16 x 14 x 2 = 448, so the buffer is allocated twice; with the pass buffer that
    // makes three.
    EXPECT_EQ(filter_padded_buffer.capacity, 16u * 14 * 2);
}

TEST_F(filters_registry, ApplyRefusesPicturesOutsideTheLimitsAndTouchesNothing)
{
    static const uint16_t pixel = RED;
    static const struct {
        int32_t index, width, height;
        bool null_src, null_dst;
    } cases[] = {
        {20, 0, 1, false, false},  {20, 721, 1, false, false}, {20, 1, 0, false, false}, {20, 1, 577, false, false},
        {20, -5, 1, false, false}, {20, 1, -5, false, false},  {-1, 1, 1, false, false}, {41, 1, 1, false, false},
        {20, 1, 1, true, false},   {20, 1, 1, false, true},
    };
    std::vector<uint16_t> dst(64, 0xA55A);
    const uint64_t allocations = filter_buffer_allocations;
    for (const auto &c : cases) {
        // 7 is a marker: a refused call must neither clear the failure flag nor set it, since bad
        // arguments are not a failed allocation.
        render_filter_failed = 7;
        int32_t r = render_filter_apply(c.index, c.null_src ? nullptr : &pixel, 2, c.width, c.height,
                                        c.null_dst ? nullptr : dst.data(), 4);
        EXPECT_EQ(r, 0) << c.index << " " << c.width << "x" << c.height;
        EXPECT_EQ(render_filter_failed, 7);
    }
    EXPECT_EQ(dst, std::vector<uint16_t>(64, 0xA55A));
    EXPECT_EQ(filter_buffer_allocations, allocations);  // nothing ran
}

TEST_F(filters_registry, ApplyRunsTheLargestPicture)
{
    Pic src = pic_random(720, 576, {RED, GREEN, BLUE, W}, 9);
    std::vector<uint16_t> dst((size_t)1440 * 1152, 0xA55A);
    EXPECT_EQ(render_filter_apply(row_index("Scale2x"), src.px.data(), 1440, 720, 576, dst.data(), 2880), 2);
    // Past the border a pixel sees itself, so the outer corners of the output keep the colour of
    // the source's corner pixels.
    EXPECT_EQ(dst[0], src.at(0, 0));
    EXPECT_EQ(dst.back(), src.at(719, 575));
    // The largest output of all: 4320 x 3456.
    std::vector<uint16_t> big((size_t)4320 * 3456, 0xA55A);
    EXPECT_EQ(render_filter_apply(row_index("LCD Grid 6x"), src.px.data(), 1440, 720, 576, big.data(), 8640), 6);
    EXPECT_EQ(big[0], src.at(0, 0));
    // The last sub-pixel lies on a grid line at a quarter of the brightness. Shifting the
    // spread-out channels right by 2 pushes low bits into the gaps between them, and the mask
    // removes those bits; white 0xFFFF becomes 0x39E7.
    EXPECT_EQ(big.back(), rgb565_fold((rgb565_expand(src.at(719, 575)) >> 2) & 0x07E0F81F));
}

TEST_F(filters_registry, XbrzRowsFallBackToBlocksWhenTheScalerRefuses)
{
    Pic src = pic_rows({"RG", "BW", "KR"}, {{'R', RED}, {'G', GREEN}, {'B', BLUE}, {'W', W}, {'K', K}});
    for (int32_t n = 2; n <= 6; n++) {
        char name[16];
        snprintf(name, sizeof name, "xBRZ %dx", n);
        fake_xbrz.scale_result = 0;
        int32_t scales = fake_xbrz.scales;
        int32_t r = 0;
        Pic out = run_row(name, src, &r);
        // Falling back to plain blocks still counts as a drawn frame, so the row reports its scale
        // and not 0.
        EXPECT_EQ(r, n);
        EXPECT_EQ(out, pic_blocks(src, n)) << name;
        // The counter runs on through the loop, hence the snapshot before each run; one run_row
        // call moves it by two.
        EXPECT_EQ(fake_xbrz.scales, scales + 2);
    }
}

TEST_F(filters_registry, XbrzRowKeepsWhatTheScalerDrew)
{
    // A scaler that succeeds without drawing: the row adds nothing of its own.
    fake_xbrz.scale_result = 1;
    Pic src(3, 2, RED);
    std::vector<uint16_t> dst(6 * 4, 0x1234);
    // Calling apply directly keeps the prefilled 0x1234 under the test's control; any fallback
    // block drawn after the scaler's success would overwrite it with red.
    EXPECT_EQ(render_filter_apply(row_index("xBRZ 2x"), src.px.data(), 6, 3, 2, dst.data(), 12), 2);
    EXPECT_EQ(dst, std::vector<uint16_t>(6 * 4, 0x1234));
}
