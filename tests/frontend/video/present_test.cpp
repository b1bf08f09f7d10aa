// Presenting rules: sync choice, scanline overlay rows and the OSD layer's rectangles.
#include <gtest/gtest.h>

#include <vector>

#include "video_present.h"

namespace {

TEST(PresentSync, VsyncTearingAndCompositorWait)
{
    struct Case {
        const char *what;
        // By the labels below, renderer 0 is GDI, 1 Direct3D 9, 2 Direct3D 11 and 3 Direct3D 12.
        int renderer, ready, tearing, vsync, allowed;
        // Filled in the order tearing, sync, dwm_flush. At most one of them is set in a case:
        // tearing for variable refresh, sync for a ready Direct3D 11, and the compositor flush for
        // back ends that cannot wait by themselves.
        PresentSync want;
    } cases[] = {
        {"D3D11 vsync", 2, 1, 0, 1, 1, {0, 1, 0}},
        {"D3D11 vsync with variable refresh", 2, 1, 1, 1, 1, {1, 0, 0}},
        {"D3D12 not ready flushes", 3, 0, 1, 1, 1, {0, 0, 1}},
        {"GDI vsync flushes", 0, 1, 0, 1, 1, {0, 0, 1}},
        {"D3D9 vsync flushes", 1, 1, 0, 1, 1, {0, 0, 1}},
        {"run loop disallowed", 0, 1, 0, 1, 0, {0, 0, 0}},
        {"run loop disallowed D3D11", 2, 1, 0, 1, 0, {0, 0, 0}},
        {"vsync off", 2, 1, 0, 0, 1, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        // With allowed at 0 all three results are 0 even though vsync is on, so the run loop is
        // not held up by presenting.
        PresentSync p = video_present_sync(c.renderer, c.ready, c.tearing, c.vsync, c.allowed);
        EXPECT_EQ(p.tearing, c.want.tearing) << c.what;
        EXPECT_EQ(p.sync, c.want.sync) << c.what;
        EXPECT_EQ(p.dwm_flush, c.want.dwm_flush) << c.what;
    }
}

// Lists the rows that hold anything but zero. The first pixel stands for its row and the others
// must equal it, so a partly drawn row fails here instead of being counted as dark.
std::vector<int> dark_rows(const std::vector<uint32_t> &px, int w, int h)
{
    std::vector<int> rows;
    for (int y = 0; y < h; y++) {
        uint32_t a = px[(size_t)y * w];
        for (int x = 1; x < w; x++) EXPECT_EQ(px[(size_t)y * w + x], a);
        if (a) rows.push_back(y);
    }
    return rows;
}

TEST(ScanlineOverlay, EveryThirdRowFromThePicturesTop)
{
    const int w = 4, h = 40;
    // Filled with junk so that rows the overlay should leave clear must really be written. A
    // leftover value would show up as a dark row.
    std::vector<uint32_t> px(w * h, 0x12345678);
    // The picture covers rows 5 to 34 and has 10 source rows, so the step is 30 / 10 = 3. The next
    // line after 32 would fall on 35, the bottom edge, which is excluded.
    scanline_overlay_fill(px.data(), w, h, 5, 5 + 30, 10, 100);  // 3x vertical scale
    EXPECT_EQ(dark_rows(px, w, h), (std::vector<int>{5, 8, 11, 14, 17, 20, 23, 26, 29, 32}));
    // At 100 percent the alpha is 178, not 255, over black, so the picture still shows through.
    EXPECT_EQ(px[5 * w], 178u << 24);
    EXPECT_EQ(px[0], 0u);
}

TEST(ScanlineOverlay, ScaleBelowTwoStepsByTwoAndClipsToTheView)
{
    const int w = 2, h = 10;
    std::vector<uint32_t> px(w * h);
    // 12 / 10 = 1.2 would darken nearly every row, so the step is held at 2. Lines at 10 and 12
    // belong to the picture but lie below the 10-row view and are dropped.
    scanline_overlay_fill(px.data(), w, h, 2, 14, 10, 50);  // 1.2x, picture runs past the view
    EXPECT_EQ(dark_rows(px, w, h), (std::vector<int>{2, 4, 6, 8}));
    // 50 * 178 / 100 = 89.
    EXPECT_EQ(px[2 * w], (uint32_t)(50 * 178 / 100) << 24);

    // The step is 12 / 4 = 3, counted from the picture's top at -3: lines at -3, 0, 3 and 6, of
    // which the first is off the view. The buffer is reused, so the old lines at 2, 4 and 8 must
    // be cleared too.
    scanline_overlay_fill(px.data(), w, h, -3, 9, 4, 100);  // picture starts above the view
    EXPECT_EQ(dark_rows(px, w, h), (std::vector<int>{0, 3, 6}));
    // A source height of 0 has to avoid the division and falls back to a step of 2.
    scanline_overlay_fill(px.data(), w, h, 0, 10, 0, 100);  // no source height
    EXPECT_EQ(dark_rows(px, w, h), (std::vector<int>{0, 2, 4, 6, 8}));
}

TEST(OsdLayer, AlphaByRectangle)
{
    const int w = 4, h = 2;
    // Indices 0 to 3 are the upper row and 4 to 7 the lower one.
    std::vector<uint32_t> px = {0xFF0000FF, 0, 0x80FFFFFF, 0x11000000, 0xFFFFFF, 0xFF000000, 0x010203, 0};
    // Right and bottom are exclusive, so column 3 keeps its value. With the last argument at 1,
    // black inside the rectangle gets alpha 0 while other colours get the given alpha.
    osd_layer_set_alpha(px.data(), w, h, VideoRect{0, 0, 3, 2}, 255, 1);
    EXPECT_EQ(px[0], 0xFF0000FFu);
    EXPECT_EQ(px[2], 0xFFFFFFFFu);
    EXPECT_EQ(px[3], 0x11000000u);  // outside the rectangle
    EXPECT_EQ(px[5], 0u);           // black becomes transparent
    // This rectangle runs past the 4 x 2 layer and has to be clipped to it. It starts at column 1,
    // so px[4] keeps the alpha of the first call.
    osd_layer_set_alpha(px.data(), w, h, VideoRect{1, 1, 9, 9}, 150, 0);
    // 150 is 0x96. The colour bytes are left as they were, not multiplied by the alpha.
    EXPECT_EQ(px[6], 0x96010203u);
    EXPECT_EQ(px[4], 0xFFFFFFFFu);
}

TEST(OsdLayer, RectangleArithmetic)
{
    VideoRect e{0, 0, 0, 0};
    VideoRect a{10, 10, 20, 20}, b{30, 5, 40, 15};
    VideoRect u = video_rect_union(a, b);
    EXPECT_EQ(u.left, 10);
    EXPECT_EQ(u.top, 5);
    EXPECT_EQ(u.right, 40);
    EXPECT_EQ(u.bottom, 20);
    EXPECT_EQ(video_rect_union(e, a).right, 20);
    // Left and top go from 4 to -4 and are clipped to 0, right goes from 100 to 108 and is clipped
    // to 90, and bottom goes from 50 to 58, which fits in 60.
    VideoRect g = video_rect_grow_clip(VideoRect{4, 4, 100, 50}, 8, 90, 60);
    EXPECT_EQ(g.left, 0);
    EXPECT_EQ(g.top, 0);
    EXPECT_EQ(g.right, 90);
    EXPECT_EQ(g.bottom, 58);
    // Emptiness has to be checked before growing, or {0, 0, 0, 0} would turn into an 8 x 8
    // rectangle.
    EXPECT_TRUE(video_rect_empty(video_rect_grow_clip(e, 8, 90, 60)));  // empty stays empty
    // Left and top are rounded down to a multiple of 64 and right and bottom up: 70 to 64, 1 to 0,
    // 129 to 192. A bottom of 64 is already a multiple and stays.
    VideoRect al = video_rect_align64(VideoRect{70, 1, 129, 64}, 200, 100);
    EXPECT_EQ(al.left, 64);
    EXPECT_EQ(al.top, 0);
    EXPECT_EQ(al.right, 192);
    EXPECT_EQ(al.bottom, 64);
    // 199 rounds up to 256 and is then clipped to the width of 200.
    EXPECT_EQ(video_rect_align64(VideoRect{150, 70, 199, 99}, 200, 100).right, 200);
}

}  // namespace

namespace {

TEST(ScalingText, WhoScalesThePicture)
{
    struct Case {
        // A Direct3D 11 or 12 that is not ready is reported before anything else: the case 3, 0,
        // 1, 4, 1 names the failed renderer although a preset is set. Only a ready one goes on to
        // the preset, then to the filter and whether its shader compiled.
        int renderer, ready, preset, filter, shader;
        const char *text;
        // 1 when the picture is not scaled in the way that was chosen. Sharp Bilinear done on the
        // processor under GDI or Direct3D 9 is still the chosen filter, so those cases have 0.
        int fallback;
    } cases[] = {
        {2, 1, 1, 1, 1, "a shader preset scales the picture, the Scaling Filter is not used", 1},
        {2, 1, 0, 0, 0, "Direct3D 11", 0},
        {3, 1, 0, 2, 0, "Direct3D 12", 0},
        {3, 1, 0, 4, 1, "Direct3D 12 pixel shader", 0},
        {2, 1, 0, 1, 0, "Direct3D 11, but its shader did not compile: the picture is enlarged on the processor", 1},
        {3, 1, 0, 3, 0, "Direct3D 12, but its shader did not compile: Bilinear", 1},
        {2, 0, 0, 0, 0, "Direct3D 11 is not working (the classic renderer draws): Bilinear", 1},
        {3, 0, 1, 4, 1, "Direct3D 12 is not working (the classic renderer draws): Bilinear", 1},
        {1, 1, 0, 2, 0, "Direct3D 9", 0},
        {1, 1, 0, 3, 1, "Direct3D 9 pixel shader", 0},
        {1, 1, 0, 3, 0, "on the processor (Sharp Bilinear)", 0},
        {1, 1, 0, 4, 0, "Direct3D 9, but its shader did not compile: Bilinear", 1},
        {1, 0, 0, 1, 0, "Direct3D 9", 0},
        {0, 1, 0, 0, 0, "the classic renderer", 0},
        {0, 1, 0, 3, 0, "on the processor (Sharp Bilinear)", 0},
        {0, 1, 0, 4, 0, "the classic renderer has no Bicubic: Bilinear", 1},
    };
    for (const Case &c : cases) {
        char buf[160];
        // Starts at a value that is neither answer, so a call that does not write the flag fails.
        int fb = -1;
        renderer_scaling_text(c.renderer, c.ready, c.preset, c.filter, c.shader, &fb, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.renderer << " " << c.filter;
        EXPECT_EQ(fb, c.fallback) << c.text;
    }
    char small[8];
    // The text is cut to seven characters and the terminator, and a null fallback pointer is
    // accepted.
    renderer_scaling_text(0, 1, 0, 4, 0, nullptr, small, sizeof small);
    EXPECT_STREQ(small, "the cla");
}

}  // namespace

namespace {

TEST(Postprocess, RunsOnlyWhenASettingAsksForIt)
{
    const PostprocessSettings neutral = {0, 0, 0, 100, 100, 100, 0, 0, 0, 0};
    EXPECT_EQ(video_postprocess_wanted(neutral, 1), 0);
    struct Case {
        const char *what;
        // A pointer to member lets a row name the field it changes, so one loop covers all the
        // settings.
        int PostprocessSettings::*field;
        // gdi is 0 in the rows that are not about scanlines, so the processor has to be wanted for
        // the changed setting alone.
        int value, gdi, want;
    } cases[] = {
        {"scanlines on GDI", &PostprocessSettings::scanline_pct, 40, 1, 1},
        {"scanlines drawn by a back end", &PostprocessSettings::scanline_pct, 40, 0, 0},
        {"LCD colours", &PostprocessSettings::lcd_color, 1, 0, 1},
        {"brightness", &PostprocessSettings::brightness_pct, -5, 0, 1},
        {"contrast", &PostprocessSettings::contrast_pct, 101, 0, 1},
        {"saturation", &PostprocessSettings::saturation_pct, 0, 0, 1},
        {"gamma", &PostprocessSettings::gamma_pct, 90, 0, 1},
        {"hue", &PostprocessSettings::hue_degrees, 10, 0, 1},
        {"brighten", &PostprocessSettings::brighten, 1, 0, 1},
        {"flicker blend", &PostprocessSettings::flicker_blend, 1, 0, 1},
        {"dither smoothing", &PostprocessSettings::dither_smooth, 1, 0, 1},
    };
    for (const Case &c : cases) {
        // A fresh neutral copy for each row, so one changed field must be enough. The values
        // include -5, below neutral, and a saturation of 0, which is a real setting and not
        // "unset".
        PostprocessSettings s = neutral;
        s.*c.field = c.value;
        EXPECT_EQ(video_postprocess_wanted(s, c.gdi), c.want) << c.what;
    }
}

// The probe of a new renderer: what the screen shows between presents decides. Each case
// starts once the classic renderer's picture was seen and the two hidden presents passed.
TEST(SurfaceProbe, ShowsAfterBothColoursFailsWhenOneNeverComes)
{
    // One call of the probe: how many of the five screen points could be read, how many of those
    // showed the awaited colour, and the time in milliseconds. phase_after is 0 while the first
    // mark colour is awaited and 1 once it was seen.
    struct Step {
        int usable, matching;
        uint32_t ms;
        SurfaceProbeStep want;
        int phase_after;
    };
    struct Case {
        const char *what;
        // A colour counts as seen when all usable points match; four usable points suffice, two do
        // not. Giving up takes both six presents and 500 ms, counted anew after the first colour:
        // in the last case it was seen at 100, so at 600 the time is up but just five presents
        // have passed, and the answer comes at 700.
        std::vector<Step> steps;
    } cases[] = {
        {"both colours seen at once",
         {{5, 0, 0, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 5, 16, SURFACE_PROBE_DRAW_MARKS, 1},
          {5, 5, 33, SURFACE_PROBE_SHOWS, 1}}},
        {"the compositor two presents late",
         {{5, 0, 0, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 0, 16, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 5, 33, SURFACE_PROBE_DRAW_MARKS, 1},
          {4, 0, 50, SURFACE_PROBE_DRAW_MARKS, 1},
          {4, 4, 66, SURFACE_PROBE_SHOWS, 1}}},
        {"covered: the classic picture goes on and is awaited again",
         {{5, 0, 0, SURFACE_PROBE_DRAW_MARKS, 0},
          {2, 0, 16, SURFACE_PROBE_DRAW_PICTURE, 0},
          {5, 0, 33, SURFACE_PROBE_DRAW_PICTURE, 0},
          {5, 5, 50, SURFACE_PROBE_DRAW_HIDDEN, 0},
          {5, 0, 66, SURFACE_PROBE_DRAW_HIDDEN, 0},
          {5, 0, 83, SURFACE_PROBE_DRAW_MARKS, 0}}},
        {"a point short of the colour is no picture",
         {{5, 0, 0, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 4, 100, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 4, 200, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 4, 300, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 4, 400, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 4, 500, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 4, 600, SURFACE_PROBE_SHOWS_NOTHING, 0}}},
        {"six presents are not enough before half a second",
         {{5, 0, 0, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 0, 10, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 0, 20, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 0, 30, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 0, 40, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 0, 50, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 0, 60, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 0, 499, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 0, 500, SURFACE_PROBE_SHOWS_NOTHING, 0}}},
        {"the second colour never comes (a stale first one)",
         {{5, 0, 0, SURFACE_PROBE_DRAW_MARKS, 0},
          {5, 5, 100, SURFACE_PROBE_DRAW_MARKS, 1},
          {5, 0, 200, SURFACE_PROBE_DRAW_MARKS, 1},
          {5, 0, 300, SURFACE_PROBE_DRAW_MARKS, 1},
          {5, 0, 400, SURFACE_PROBE_DRAW_MARKS, 1},
          {5, 0, 500, SURFACE_PROBE_DRAW_MARKS, 1},
          {5, 0, 600, SURFACE_PROBE_DRAW_MARKS, 1},
          {5, 0, 700, SURFACE_PROBE_SHOWS_NOTHING, 1}}},
    };
    for (const Case &c : cases) {
        SurfaceProbe p;
        surface_probe_start(&p);
        // Five of five points show the classic picture, which ends the wait and gives the first
        // hidden present. The next call gives the second, so the steps below begin at the first
        // marks.
        ASSERT_EQ(surface_probe_step(&p, 5, 5, 0), SURFACE_PROBE_DRAW_HIDDEN) << c.what;
        ASSERT_EQ(surface_probe_step(&p, 5, 0, 0), SURFACE_PROBE_DRAW_HIDDEN) << c.what;
        int n = 0;
        for (const Step &st : c.steps) {
            EXPECT_EQ(surface_probe_step(&p, st.usable, st.matching, st.ms), st.want) << c.what << ", step " << n;
            EXPECT_EQ(p.phase, st.phase_after) << c.what << ", step " << n;
            n++;
        }
        // Once decided the picture is drawn and nothing is read any more.
        EXPECT_EQ(p.state == SURFACE_PROBE_IDLE, c.steps.back().want >= SURFACE_PROBE_SHOWS) << c.what;
    }
    // A zeroed probe that was not started is idle and asks for the plain picture, even with every
    // point matching.
    SurfaceProbe idle{};
    EXPECT_EQ(surface_probe_step(&idle, 5, 5, 0), SURFACE_PROBE_DRAW_PICTURE);
}

// Before its surface shows, the back end waits for the classic renderer's picture on the
// screen (its first presents may hold the program for seconds), at most a second's frames
// of a picture that does show; then it presents twice on its hidden surface.
TEST(SurfaceProbe, TheBackEndWaitsForTheClassicPictureThenPresentsHidden)
{
    struct Case {
        const char *what;
        int covered_at;  // the frame at which too few points were usable, or -1
        int seen_at;     // the frame at which every point showed the classic picture, or -1
        // Frames count from 0, so a wait that runs out ends at SURFACE_PROBE_WAIT_FRAMES - 1. When
        // frame 30 is covered, frame 31 is the first of a new count, which ends at 30 +
        // SURFACE_PROBE_WAIT_FRAMES.
        int hidden_at;   // the first hidden present
    } cases[] = {
        {"the picture seen at once", -1, 0, 0},
        {"the picture seen late", -1, 25, 25},
        {"never seen: a second's frames", -1, -1, SURFACE_PROBE_WAIT_FRAMES - 1},
        {"covered: the count starts over", 30, -1, 30 + SURFACE_PROBE_WAIT_FRAMES},
    };
    for (const Case &c : cases) {
        SurfaceProbe p;
        surface_probe_start(&p);
        int frame = 0;
        for (; frame < c.hidden_at; frame++) {
            // Four of five matching points is one short, so ordinary frames do not count as
            // showing the picture.
            int usable = frame == c.covered_at ? 2 : 5, matching = frame == c.seen_at ? 5 : 4;
            ASSERT_EQ(surface_probe_step(&p, usable, matching, 16u * frame), SURFACE_PROBE_DRAW_PICTURE)
                << c.what << ", frame " << frame;
        }
        EXPECT_EQ(surface_probe_step(&p, 5, frame == c.seen_at ? 5 : 4, 16u * frame), SURFACE_PROBE_DRAW_HIDDEN)
            << c.what;
        // Starts at 1 because the call above was already the first hidden present.
        for (int i = 1; i < SURFACE_PROBE_WARM_PRESENTS; i++)
            EXPECT_EQ(surface_probe_step(&p, 5, 0, 0), SURFACE_PROBE_DRAW_HIDDEN) << c.what;
        EXPECT_EQ(surface_probe_step(&p, 5, 0, 0), SURFACE_PROBE_DRAW_MARKS) << c.what;
        EXPECT_EQ(p.phase, 0) << c.what;
    }
}

TEST(SurfaceProbe, ColoursStayAwayFromTheBorderAndAreSeenWithinSixteen)
{
    // Each channel moves 0x30 towards the middle in phase 0 and 0x60 in phase 1: up from 0x00,
    // down from 0xFF to 0xCF.
    EXPECT_EQ(surface_probe_colour(0x000000, 0), 0x303030u);
    EXPECT_EQ(surface_probe_colour(0x000000, 1), 0x606060u);
    EXPECT_EQ(surface_probe_colour(0xFFFFFF, 0), 0xCFCFCFu);
    EXPECT_EQ(surface_probe_colour(0x006400, 1), 0x60C460u);  // dark green: each channel towards the middle
    const uint32_t borders[] = {0x000000, 0x404040, 0x808080, 0xFFFFFF, 0x000080, 0x006400, 0x8B0000};
    for (uint32_t b : borders)
        for (int phase = 0; phase < 2; phase++) {
            uint32_t c = surface_probe_colour(b, phase);
            // If the border could pass for a mark, a renderer that shows nothing would seem to
            // work.
            EXPECT_FALSE(surface_probe_seen(b, c)) << std::hex << b << " phase " << phase;
            // The two marks must differ as well, or a stale first colour would be taken for the
            // second.
            EXPECT_FALSE(surface_probe_seen(surface_probe_colour(b, 1 - phase), c)) << std::hex << b;
        }
    // The limit is 16 for each channel, inclusive and in both directions: 0x50 against 0x40
    // passes, 0x51 in one channel alone fails, and 0x30 passes.
    EXPECT_TRUE(surface_probe_seen(0x404040 + 0x101010, 0x404040));
    EXPECT_FALSE(surface_probe_seen(0x404051, 0x404040));
    EXPECT_TRUE(surface_probe_seen(0x3F4030, 0x404040));
}

}  // namespace
