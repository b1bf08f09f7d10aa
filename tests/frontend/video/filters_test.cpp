// Render filter and NTSC filter selection, which exclude each other, with their
// out-of-memory messages; and the frames of the 32X core library with LCD ghosting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/machine.h"
#include "core/ntsc/ntsc.h"
#include "filters/filter_common.h"
#include "filters/render_filter.h"
#include "stage_support.h"
#include "video_filters.h"

namespace {

struct Seen {
    int clears = 0, redraws = 0;
    std::vector<std::string> messages;
};
Seen seen;

void count_clear(void) { seen.clears++; }
void count_redraw(void) { seen.redraws++; }
void nothing(void) {}
void keep_message(const char *format, const char *arg)
{
    char text[256];
    std::snprintf(text, sizeof text, format, arg);
    seen.messages.push_back(text);
}
// Returning 0 is how a surface maker reports failure; this one refuses every size.
int no_surface(VideoSurface *, int, int) { return 0; }
int32_t no_xbrz_table(void) { return 0; }

class FilterSelection : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        seen = Seen{};
        video_repaint_ops = VideoRepaintOps{count_clear, nothing, count_redraw};
        video_shell_host.status_message = keep_message;
        saved_xbrz = render_filter_xbrz_calls;
        // Both NTSC tables are allocated here and start as zeros, so a later match with a freshly
        // built table shows that the filter code filled them.
        md_ntsc_table = std::calloc(1, MD_NTSC_TABLE_BYTES);
        sms_ntsc_table = std::calloc(1, SMS_NTSC_TABLE_BYTES);
        app_settings.render_filter[0] = 0;
    }
    void TearDown() override
    {
        // Shuts the filters down while the xBRZ calls of the test are still in place; the saved
        // ones come back afterwards.
        video_filters_shutdown();
        render_filter_xbrz_calls = saved_xbrz;
        std::free(md_ntsc_table);
        std::free(sms_ntsc_table);
        // The pointers are globals, so they are cleared to keep later code from reaching the freed
        // tables.
        md_ntsc_table = sms_ntsc_table = nullptr;
        StageTest::TearDown();
    }
    RenderFilterXbrzCalls saved_xbrz;
};

TEST_F(FilterSelection, RenderFilterSwitchesTheNtscFilterOff)
{
    // Starts with an NTSC filter on, so that the 0 checked below can only come from selecting the
    // render filter.
    core_config.ntsc_filter = NTSC_COMPOSITE;
    int hq3 = render_filter_find("HQ3x");
    ASSERT_GE(hq3, 0);
    EXPECT_EQ(video_select_render_filter(hq3), 1);
    EXPECT_EQ(video_filter_current(), hq3);
    EXPECT_STREQ(app_settings.render_filter, "HQ3x");
    EXPECT_EQ(core_config.ntsc_filter, 0);
    EXPECT_EQ(seen.clears, 1);
    EXPECT_EQ(seen.redraws, 1);
    EXPECT_STREQ(video_filter_name(hq3), "HQ3x");
    // The count is one past the last valid index; a name asked for there is an empty string, while
    // a group asked for at -1 is null.
    EXPECT_STREQ(video_filter_name(video_filter_count()), "");
    EXPECT_EQ(video_filter_group(-1), nullptr);
    EXPECT_EQ(video_filter_count(), 41);
}

TEST_F(FilterSelection, NtscFilterDeselectsTheRenderFilterAndBuildsBothTables)
{
    ASSERT_EQ(video_select_render_filter_by_name("Eagle 2x"), 1);
    // Forgets the clear and redraw caused by choosing Eagle 2x, so the counts below belong to the
    // NTSC switch alone.
    seen = Seen{};
    video_set_ntsc_filter(NTSC_SVIDEO);
    EXPECT_EQ(core_config.ntsc_filter, NTSC_SVIDEO);
    EXPECT_EQ(video_filter_current(), -1);
    EXPECT_STREQ(app_settings.render_filter, "");
    EXPECT_EQ(render_filter_selected, -1);
    EXPECT_EQ(seen.clears, 1);
    // The expected tables are built here from the same preset and compared byte by byte with the
    // global ones.
    std::vector<uint8_t> md(MD_NTSC_TABLE_BYTES), sms(SMS_NTSC_TABLE_BYTES);
    md_ntsc_build_table(md.data(), md_ntsc_preset(NTSC_SVIDEO));
    sms_ntsc_build_table(sms.data(), sms_ntsc_preset(NTSC_SVIDEO));
    EXPECT_EQ(std::memcmp(md.data(), md_ntsc_table, md.size()), 0);
    EXPECT_EQ(std::memcmp(sms.data(), sms_ntsc_table, sms.size()), 0);
    // Off clears the picture too and leaves no filter chosen.
    video_set_ntsc_filter(NTSC_OFF);
    EXPECT_EQ(core_config.ntsc_filter, 0);
    EXPECT_EQ(seen.clears, 2);
}

TEST_F(FilterSelection, UnknownNameChoosesNone)
{
    ASSERT_EQ(video_select_render_filter_by_name("HQ2x"), 1);
    // The failed lookup also drops HQ2x: the selection goes to -1 and the stored name becomes
    // empty.
    EXPECT_EQ(video_select_render_filter_by_name("No Such Filter"), 0);
    EXPECT_EQ(video_filter_current(), -1);
    EXPECT_STREQ(app_settings.render_filter, "");
}

TEST_F(FilterSelection, NoMemoryForTheOutputBuffer)
{
    video_surface_ops.make = no_surface;
    EXPECT_EQ(video_select_render_filter(render_filter_find("HQ2x")), 0);
    EXPECT_EQ(video_filter_current(), -1);
    EXPECT_STREQ(app_settings.render_filter, "");
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0], "Not enough memory for the filter output buffer");
    // Without an output buffer nothing is redrawn, whereas a filter that fails to prepare its own
    // table, as in the next test, still leads to one redraw.
    EXPECT_EQ(seen.redraws, 0);
}

TEST_F(FilterSelection, NoMemoryForTheFilter)
{
    render_filter_xbrz_calls.prepare = no_xbrz_table;
    EXPECT_EQ(video_select_render_filter(render_filter_find("xBRZ 3x")), 0);
    EXPECT_EQ(video_filter_current(), -1);
    EXPECT_STREQ(app_settings.render_filter, "");
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0], "Not enough memory for the xBRZ 3x filter");
    EXPECT_EQ(seen.redraws, 1);
}

TEST_F(FilterSelection, ApplyRefusesPicturesBeyondTheBuffer)
{
    // One column and one row more than 720 x 576, so the oversized calls below still describe
    // pixels that exist. The pitch is in bytes: 721 x 2 = 1442.
    std::vector<uint16_t> pic(721 * 577, 0x1234);
    VideoSource out{};
    EXPECT_EQ(video_apply_render_filter(pic.data(), 721 * 2, 256, 224, &out), 0);  // none chosen
    ASSERT_EQ(video_select_render_filter_by_name("Scale3x"), 1);
    // The return value is the scale factor: 256 x 3 = 768 and 224 x 3 = 672.
    EXPECT_EQ(video_apply_render_filter(pic.data(), 721 * 2, 256, 224, &out), 3);
    EXPECT_EQ(out.w, 768);
    EXPECT_EQ(out.h, 672);
    EXPECT_EQ(video_apply_render_filter(pic.data(), 721 * 2, 721, 224, &out), 0);
    EXPECT_EQ(video_apply_render_filter(pic.data(), 721 * 2, 256, 577, &out), 0);
}

class Frames32x : public FilterSelection {
protected:
    void TearDown() override
    {
        // Gives the picture geometry back to the machine before the base teardown, since the 32X
        // frames replaced it.
        picture_from_machine();
        FilterSelection::TearDown();
    }
    static FrameGeometry geometry()
    {
        FrameGeometry g;
        core_picture_geometry(&g);
        return g;
    }
};

TEST_F(Frames32x, WiderFrameClearsOnceAndSetsThe320Class)
{
    // Rows are 320 pixels of 2 bytes, hence the pitch of 640; the 256-wide frame uses the same
    // pitch and reads only the left part of each row.
    std::vector<uint16_t> frame(320 * 224, 0x07E0);
    vdp.interlaced = 1;
    video_frame_from_32x(frame.data(), 256, 224, 640);
    EXPECT_EQ(seen.clears, 1);  // the viewport was 320 wide
    EXPECT_FALSE(geometry().wide);
    seen = Seen{};
    video_frame_from_32x(frame.data(), 320, 224, 640);
    // A second frame of the same size must not clear again, so the count below stays at 1.
    video_frame_from_32x(frame.data(), 320, 224, 640);
    EXPECT_EQ(seen.clears, 1);
    EXPECT_TRUE(geometry().wide);
    EXPECT_EQ(geometry().interlaced, 0);
    EXPECT_EQ(vdp.interlaced, 1);  // the video chip's own record is left to the machine
    EXPECT_EQ(frame_bitmap.viewport.w, 320);
    EXPECT_EQ(frame_bitmap.viewport.h, 224);
    EXPECT_EQ(px(319, 223), 0x07E0);
    EXPECT_EQ(px(320, 0), 0);
    // Nothing happens without pixels or with an empty size.
    video_frame_from_32x(nullptr, 320, 224, 640);
    video_frame_from_32x(frame.data(), 0, 224, 640);
    EXPECT_EQ(seen.clears, 1);
}

TEST_F(Frames32x, GhostingFadesBrightPixels)
{
    std::vector<uint16_t> white(320 * 224, 0xFFFF), black(320 * 224, 0);
    // 128 of 256 keeps half of the difference when a channel gets darker.
    core_config.lcd_ghosting = 128;
    video_frame_from_32x(white.data(), 320, 224, 640);
    EXPECT_EQ(px(10, 10), 0xFFFF);
    // Each darker channel keeps (old - new) x 128 >> 8 of its old value.
    const uint16_t fades[3] = {15 << 11 | 31 << 5 | 15, 7 << 11 | 15 << 5 | 7, 3 << 11 | 7 << 5 | 3};
    for (uint16_t want : fades) {
        video_frame_from_32x(black.data(), 320, 224, 640);
        EXPECT_EQ(px(10, 10), want);
    }
    // A brighter new value is taken as it is.
    std::vector<uint16_t> red(320 * 224, 0xF800);
    // Channels are handled one by one: red jumps from 3 to 31 at once, while green goes from 7 to
    // 3 and blue from 3 to 1.
    video_frame_from_32x(red.data(), 320, 224, 640);
    EXPECT_EQ(px(10, 10), 0xF800 | 3 << 5 | 1);  // green 7 and blue 3 fade on
}

}  // namespace
