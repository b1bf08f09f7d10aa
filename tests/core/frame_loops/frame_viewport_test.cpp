// Viewport re-layout: active lines, border height, width and the changed flags.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "config.h"
#include "frame_loops.h"
#include "frame_machine.h"
#include "machine.h"
#include "test_cases.h"
#include "vdp.h"

namespace {

// Checks how frame_update_viewport turns the VDP registers, console model, PAL flag and border
// settings into a picture size, and which rows a whole frame then draws. The first two tests write
// the global VDP, configuration and viewport fields directly and call the function without a game,
// so they must set the state they depend on themselves. The last test goes the long way: it loads
// a small program, lets it set the registers, runs frames and looks for written pixels. In all of
// them the shown height is h + 2 * y, and a negative y crops the picture instead of adding
// borders.
struct LayoutCase {
    const char *name;
    uint8_t model;
    uint8_t reg0, reg1, reg12;
    uint8_t pal, overscan, gg_extended;
    int32_t h, y, w;
};
VANTREL_PRINT_CASE_BY_NAME(LayoutCase)

class ViewportLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ViewportLayout, SizeBordersAndFlags)
{
    const LayoutCase &c = GetParam();
    core_config_set_defaults(&core_config);
    console_model = c.model;
    pal_mode = c.pal;
    core_config.overscan = c.overscan;
    core_config.gg_extended_screen = c.gg_extended;
    vdp.regs[0] = c.reg0;
    vdp.regs[1] = c.reg1;
    vdp.regs[12] = c.reg12;
    // Interlace state is cleared to agree with register 12, whose interlace bits are clear in
    // these cases. A mismatch would count as an interlace change and add to the changed flags, as
    // the next test shows.
    vdp.interlaced = vdp.interlace_mode2 = 0;
    FrameViewport &vp = frame_bitmap.viewport;
    vp.h = vp.old_h = 192;
    vp.w = vp.old_w = 256;
    // The expected result is 0 or 1, so the update must also remove this 2, even when the size
    // stays at 192 lines.
    vp.changed = 2;

    frame_update_viewport();
    EXPECT_EQ(vp.h, c.h);
    EXPECT_EQ(vp.y, c.y);
    EXPECT_EQ(vp.w, c.w);
    EXPECT_EQ(vp.old_h, c.h);
    // Looking at the height is enough here: the cases with a width of 320 all have 224 or 240
    // lines, so no case changes the width alone.
    EXPECT_EQ(vp.changed, c.h != 192 ? 1 : 0);
    // With borders every model shows 240 lines on NTSC and 288 on PAL.
    if (c.overscan & 1) {
        // For example 224 + 2 * 32 = 288 on PAL and 192 + 2 * 24 = 240 on NTSC. A 240-line NTSC
        // picture already fills the area, so its border is 0.
        EXPECT_EQ(vp.h + 2 * vp.y, c.pal ? 288 : 240);
    }
}

// On model 0x80, bit 2 of register 1 clear gives 192 lines, set gives 224, and bit 3 as well gives
// 240; bit 0 of register 12 selects 320 pixels. The cropped Game Gear cases keep 144 lines: 192 -
// 2 * 24 and 224 - 2 * 40. Model 0x41, the extended screen and borders all turn that crop off.
INSTANTIATE_TEST_SUITE_P(
    Modes, ViewportLayout,
    ::testing::Values(LayoutCase{"MdMode4", 0x80, 0x04, 0x40, 0x00, 0, 0, 0, 192, 0, 256},
                      LayoutCase{"MdMode4Borders", 0x80, 0x04, 0x40, 0x00, 0, 1, 0, 192, 24, 256},
                      LayoutCase{"MdMode4BordersPal", 0x80, 0x04, 0x40, 0x00, 1, 1, 0, 192, 48, 256},
                      LayoutCase{"Md224", 0x80, 0x04, 0x44, 0x81, 0, 0, 0, 224, 0, 320},
                      LayoutCase{"Md224Borders", 0x80, 0x04, 0x44, 0x81, 0, 1, 0, 224, 8, 320},
                      LayoutCase{"Md224BordersPal", 0x80, 0x04, 0x44, 0x00, 1, 1, 0, 224, 32, 256},
                      LayoutCase{"Md240BordersPal", 0x80, 0x04, 0x4C, 0x81, 1, 1, 0, 240, 24, 320},
                      LayoutCase{"Md240BordersNtsc", 0x80, 0x04, 0x4C, 0x81, 0, 1, 0, 240, 0, 320},
                      LayoutCase{"PowerBaseMode4", 0x81, 0x04, 0x40, 0x00, 0, 1, 0, 192, 24, 256},
                      LayoutCase{"Sms192", 0x20, 0x04, 0x40, 0x00, 0, 0, 0, 192, 0, 256},
                      LayoutCase{"Sms224BordersPal", 0x20, 0x06, 0x50, 0x00, 1, 1, 0, 224, 32, 256},
                      LayoutCase{"Sms240", 0x20, 0x06, 0x48, 0x00, 0, 1, 0, 240, 0, 256},
                      LayoutCase{"GameGearCropped", 0x40, 0x04, 0x40, 0x00, 0, 0, 0, 192, -24, 256},
                      LayoutCase{"GameGear224Cropped", 0x40, 0x06, 0x50, 0x00, 0, 0, 0, 224, -40, 256},
                      LayoutCase{"GameGearExtended", 0x40, 0x04, 0x40, 0x00, 0, 0, 1, 192, 0, 256},
                      LayoutCase{"GameGearBorders", 0x40, 0x04, 0x40, 0x00, 0, 1, 0, 192, 24, 256},
                      LayoutCase{"GameGearBordersPal", 0x40, 0x04, 0x40, 0x00, 1, 1, 0, 192, 48, 256},
                      LayoutCase{"GameGearSmsGame", 0x41, 0x04, 0x40, 0x00, 0, 0, 0, 192, 0, 256},
                      LayoutCase{"Sg1000Borders", 0x01, 0x00, 0x40, 0x00, 0, 1, 0, 192, 24, 256}),
    case_name<LayoutCase>);

// Interlace changes pick the renderer set; a switch between the two interlace modes
// keeps the interlace bit but still changes the set.
TEST(ViewportInterlace, RendererSetFollowsMode)
{
    core_config_set_defaults(&core_config);
    console_model = MODEL_MEGA_DRIVE;
    pal_mode = 0;
    vdp.regs[1] = 0x44;
    vdp.regs[11] = 0;
    vdp.regs[12] = 0;
    vdp.interlaced = vdp.interlace_mode2 = vdp.odd_field = 0;
    // Puts the renderer pointers in step with the cleared interlace fields before the first step
    // runs.
    vdp_select_m5_renderers();
    FrameViewport &vp = frame_bitmap.viewport;
    // Register 1 = 0x44 means 224 lines, so the height already matches and a step that keeps the
    // interlace mode can expect changed to be 0.
    vp.h = vp.old_h = 224;

    // The steps run in order on the same state, each judged against the mode the one before it
    // left. Writing 0x06 twice shows this: the first time the flags are 5, the second time 0 with
    // the same renderers.
    struct Step {
        uint8_t reg12;
        int changed;
        uint8_t interlaced, mode2;
        VdpLineFunc bg, scanner;
    } steps[] = {
        {0x02, 5, 1, 0, render_bg_m5_fullscroll, parse_sprites_m5},
        {0x06, 5, 1, 1, render_bg_m5_im2_fullscroll, parse_sprites_m5_im2},
        {0x06, 0, 1, 1, render_bg_m5_im2_fullscroll, parse_sprites_m5_im2},
        {0x02, 5, 1, 0, render_bg_m5_fullscroll, parse_sprites_m5},
        {0x00, 5, 0, 0, render_bg_m5_fullscroll, parse_sprites_m5},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE("register 12 = " + std::to_string(s.reg12));
        vdp.regs[12] = s.reg12;
        // The call rewrites the flags, so the 2 is put back for each step; in the repeated 0x06
        // step it has to become 0.
        vp.changed = 2;
        frame_update_viewport();
        EXPECT_EQ(vp.changed, s.changed);
        EXPECT_EQ(vdp.interlaced, s.interlaced);
        EXPECT_EQ(vdp.interlace_mode2, s.mode2);
        // A change restarts the field: 1 on entering or switching an interlace mode, 0 on leaving
        // it. A step without a change makes no demand on it.
        if (s.changed) {
            EXPECT_EQ(vdp.odd_field, s.interlaced);
        }
        EXPECT_EQ(vdp.bg_renderer, s.bg);
        EXPECT_EQ(vdp.sprite_scanner, s.scanner);
    }
}

struct RowsCase {
    const char *name;
    bool md;
    const char *ext;
    uint8_t region, overscan;
    int rows;  // rows shown; 0 to rows - 1 are drawn
};
VANTREL_PRINT_CASE_BY_NAME(RowsCase)

class FrameRows : public ::testing::TestWithParam<RowsCase> {};

// The drawn rows of a whole frame: active lines plus the top and bottom borders.
TEST_P(FrameRows, PictureAndBordersDrawn)
{
    const RowsCase &c = GetParam();
    FrameMachineOptions o;
    o.region = c.region;
    o.overscan = c.overscan;
    // The two programs take different lists. The Mega Drive one holds whole words, 0x8164 writing
    // 0x64 to register 1; the Master System one holds byte pairs with the value first, so 0x04,
    // 0x80 writes 0x04 to register 0.
    std::vector<uint8_t> rom = c.md ? frame_md_rom({0x8164, 0x8C81})
                                    : frame_sms_rom({0x04, 0x80, 0xC0, 0x81, 0xFF, 0x82, 0xFF, 0x85, 0xFF, 0x8A});
    ASSERT_TRUE(frame_machine_load(rom, c.ext, o));
    // Two frames pass before the bitmap is filled, which gives the program time to write its
    // registers and the viewport time to follow them.
    frame_machine_run(0);
    frame_machine_run(0);
    frame_bitmap_fill(FRAME_UNWRITTEN);
    frame_machine_run(0);
    std::vector<int> expected(c.rows);
    std::iota(expected.begin(), expected.end(), 0);
    std::vector<int> rows = frame_bitmap_written_rows();
    // A cropped picture (negative border) leaves the lines past the shown area to the
    // output's crop.
    if (frame_bitmap.viewport.y < 0 && rows.size() > expected.size()) rows.resize(expected.size());
    // The Game Gear without borders gives 192 + 2 * (-24) = 144.
    EXPECT_EQ(frame_bitmap.viewport.h + 2 * frame_bitmap.viewport.y, c.rows);
    // The message below calls rows.back(), which is undefined on an empty vector, so the test
    // stops here if nothing was drawn.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.size(), expected.size()) << "last row drawn " << rows.back();
    // Comparing the row numbers finds a gap or a shifted picture that happens to have the right
    // number of rows.
    EXPECT_EQ(rows, expected);
}

INSTANTIATE_TEST_SUITE_P(Models, FrameRows,
                         ::testing::Values(RowsCase{"Md224", true, ".bin", 1, 0, 224},
                                           RowsCase{"Md224Borders", true, ".bin", 1, 1, 240},
                                           // Border lines 224-255 below the picture, 281-312 above it.
                                           RowsCase{"Md224BordersPal", true, ".bin", 2, 1, 288},
                                           RowsCase{"Sms", false, ".sms", 1, 0, 192},
                                           RowsCase{"SmsBordersPal", false, ".sms", 2, 1, 288},
                                           RowsCase{"GameGear", false, ".gg", 1, 0, 144},
                                           RowsCase{"GameGearBorders", false, ".gg", 1, 1, 240},
                                           RowsCase{"GameGearBordersPal", false, ".gg", 2, 1, 288}),
                         case_name<RowsCase>);

}  // namespace
