// The chip view window's rules, without a window: refresh and change detection, page
// switches, zoom and wheel, the cell hit test, the tile preview and the status text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chip_view_fixture.h"
#include "debugger/sound_view.h"
#include "debugger/vdp_view.h"

namespace {

class ChipViewWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        chip_md_game();
        ASSERT_TRUE(chip_view_reset(v, CHIP_VIEW_VDP));
        v.m = ChipViewMetrics{38, 2, 3, 4, 6, 8, 16, 48, 8, 16};
    }
    void TearDown() override
    {
        chip_view_release(v);
        shell_ops_reset_all();
    }
    ChipView v{};
};

TEST_F(ChipViewWindow, RefreshesOnlyWhileAGameRunsAndReportsOnlyChanges)
{
    EXPECT_FALSE(chip_view_tick(v, false));
    EXPECT_EQ(v.lines, nullptr);  // nothing allocated before the first refresh
    EXPECT_TRUE(chip_view_tick(v, true));
    EXPECT_EQ(v.line_count, 28);
    EXPECT_FALSE(chip_view_tick(v, true));
    vdp.regs[7] = 0x21;
    EXPECT_FALSE(chip_view_tick(v, false));
    EXPECT_TRUE(chip_view_tick(v, true));
    EXPECT_FALSE(chip_view_tick(v, true));
    // A picture page: its pixels are compared.
    chip_view_switch_state(v, VDP_PAGE_PALETTE);
    EXPECT_TRUE(chip_view_refresh(v));
    EXPECT_FALSE(chip_view_refresh(v));
    cram_put(17, 7, 0, 0);
    EXPECT_TRUE(chip_view_refresh(v));
    EXPECT_FALSE(chip_view_refresh(v));
    // The Mode 4 message replaces the picture once.
    vdp.regs[1] = 0;
    EXPECT_TRUE(chip_view_refresh(v));
    EXPECT_FALSE(chip_view_shows_picture(v));
    ASSERT_EQ(v.line_count, 1);
    EXPECT_STREQ(v.lines[0], "The game has the video chip in its old Master System mode now.");
    EXPECT_FALSE(chip_view_refresh(v));
    vdp.regs[1] = 4;
    EXPECT_TRUE(chip_view_refresh(v));
    EXPECT_TRUE(chip_view_shows_picture(v));
    // A custom-drawn page changes at every refresh.
    ChipView s{};
    ASSERT_TRUE(chip_view_reset(s, CHIP_VIEW_SOUND));
    chip_view_switch_state(s, SOUND_PAGE_FM_CHANNEL);
    EXPECT_TRUE(chip_view_refresh(s));
    EXPECT_TRUE(chip_view_refresh(s));
    chip_view_release(s);
    EXPECT_EQ(s.lines, nullptr);
}

TEST_F(ChipViewWindow, PageSwitchResetsScrollLockAndSelectionButKeepsEachZoom)
{
    EXPECT_FALSE(chip_view_switch_state(v, VDP_PAGES));
    chip_view_switch_state(v, VDP_PAGE_PALETTE);
    chip_view_refresh(v);
    EXPECT_EQ(v.zoom[VDP_PAGE_PALETTE], 2);
    EXPECT_EQ(v.zoom[VDP_PAGE_SPRITE_PREVIEW], 6);
    for (int i = 0; i < 3; i++) chip_view_wheel(v, 120, true);
    EXPECT_EQ(v.zoom[VDP_PAGE_PALETTE], 5);
    chip_view_click(v, 1, 40);
    EXPECT_EQ(v.locked_col, 0);
    v.scroll_x = 30, v.scroll_y = 40, v.option = 0, v.selected_line = 3;
    chip_view_switch_state(v, VDP_PAGE_TILES);
    EXPECT_EQ(v.page, VDP_PAGE_TILES);
    EXPECT_EQ(v.scroll_x, 0);
    EXPECT_EQ(v.scroll_y, 0);
    EXPECT_EQ(v.locked_col, -1);
    EXPECT_EQ(v.pointed_col, -1);
    EXPECT_EQ(v.selected_line, -1);
    EXPECT_EQ(v.status[0], 0);
    EXPECT_EQ(v.zoom[VDP_PAGE_TILES], 2);
    chip_view_switch_state(v, VDP_PAGE_PALETTE);
    EXPECT_EQ(v.zoom[VDP_PAGE_PALETTE], 5);
    // Reopening starts again from the defaults.
    ASSERT_TRUE(chip_view_reset(v, CHIP_VIEW_VDP));
    EXPECT_EQ(v.zoom[VDP_PAGE_PALETTE], 2);
    EXPECT_EQ(v.page, 0);
}

TEST_F(ChipViewWindow, WheelZoomsPicturesAndScrollsText)
{
    chip_view_switch_state(v, VDP_PAGE_TILES);
    chip_view_refresh(v);
    for (int i = 0; i < 10; i++) chip_view_wheel(v, 120, true);
    EXPECT_EQ(v.zoom[VDP_PAGE_TILES], 8);
    EXPECT_FALSE(chip_view_wheel(v, 240, true));
    for (int i = 0; i < 10; i++) chip_view_wheel(v, -120, true);
    EXPECT_EQ(v.zoom[VDP_PAGE_TILES], 1);
    EXPECT_EQ(v.scroll_y, 0);
    chip_view_wheel(v, -240, false);  // 2 notches of 48 units
    EXPECT_EQ(v.scroll_y, 96);
    // Text pages scroll three lines a notch, with Ctrl too.
    chip_view_switch_state(v, VDP_PAGE_REGISTERS);
    chip_view_refresh(v);
    int zoom = v.zoom[VDP_PAGE_REGISTERS];
    chip_view_wheel(v, -120, true);
    EXPECT_EQ(v.scroll_y, 3 * 16);
    EXPECT_EQ(v.zoom[VDP_PAGE_REGISTERS], zoom);
    chip_view_wheel(v, -100, false);  // under one notch: nothing
    EXPECT_EQ(v.scroll_y, 48);
    chip_view_wheel(v, 360, false);
    chip_view_clamp(v, 400, 300);
    EXPECT_EQ(v.scroll_y, 0);
    // Clamped to the content: 28 lines of 16 and 8 units under a 300-pixel page.
    v.scroll_y = 1000;
    chip_view_clamp(v, 400, 300);
    EXPECT_EQ(v.scroll_y, 8 + 28 * 16 - 300);
}

TEST_F(ChipViewWindow, HitTestPreviewAndStatusText)
{
    for (int i = 0; i < 64; i++) vdp.vram[i] = (uint8_t)(0x11 * (i % 15));
    cram_put(1, 7, 0, 0);
    chip_view_switch_state(v, VDP_PAGE_PALETTE);
    chip_view_refresh(v);
    EXPECT_EQ(std::string(v.status),
              "The 64 colors of the 4 palette lines. Point at one for its value, double-click to change it.");
    int col = -1, row = -1;
    v.scroll_x = 10;
    // Zoom 2, 16-pixel cells: picture x (25 + 10) / 2 = 17, y 33 / 2 = 16.
    ASSERT_TRUE(chip_view_hit_cell(v, 25, 38 + 33, &col, &row));
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 1);
    EXPECT_FALSE(chip_view_hit_cell(v, 25, 37, &col, &row));        // in the band
    EXPECT_FALSE(chip_view_hit_cell(v, 512 - 10, 40, &col, &row));  // right of the picture
    EXPECT_FALSE(chip_view_hit_cell(v, 25, 38 + 128, &col, &row));  // below it
    int r = 0, x0 = 0, y0 = 0;
    v.pointed_col = 1, v.pointed_row = 0;
    EXPECT_FALSE(chip_view_preview(v, 600, &r, &x0, &y0));  // no preview on the Palette page
    chip_view_update_status(v);
    EXPECT_EQ(std::string(v.status).substr(0, 38), "Color 1 (line 0, entry 1): $000E, RGB ");
    chip_view_click(v, 60, 40);  // picture x (60 + 10) / 2 = 35: column 2, locked
    EXPECT_EQ(v.locked_col, 2);
    v.pointed_col = v.pointed_row = -1;
    chip_view_update_status(v);
    EXPECT_EQ(std::string(v.status).substr(0, 16), "Locked: Color 2 ");
    chip_view_click(v, 60, 40);  // the locked cell again: unlocked
    EXPECT_EQ(v.locked_col, -1);
    EXPECT_EQ(std::string(v.status).substr(0, 10), "The 64 col");

    chip_view_switch_state(v, VDP_PAGE_TILES);
    chip_view_refresh(v);
    EXPECT_FALSE(chip_view_preview(v, 600, &r, &x0, &y0));  // no cell
    ASSERT_TRUE(chip_view_hit_cell(v, 17, 38 + 3, &col, &row));
    EXPECT_EQ(col, 1);  // zoom 2, 8-pixel cells
    EXPECT_EQ(row, 0);
    v.locked_col = 1, v.locked_row = 0;
    ASSERT_TRUE(chip_view_preview(v, 600, &r, &x0, &y0));
    EXPECT_EQ(r, (38 - 6) / 8);
    EXPECT_EQ(x0, 600 - 8 - 8 * 4);
    EXPECT_EQ(y0, 3);
    uint32_t block[64];
    chip_view_preview_pixels(v, block);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) ASSERT_EQ(block[y * 8 + x], v.pixels[y * 256 + 8 + x]);
    EXPECT_EQ(block[0], vdp_view_cram_rgb(vdp.vram[32 ^ 1] >> 4));
    chip_view_update_status(v);
    EXPECT_EQ(std::string(v.status), "Locked: Tile 001 at address 0020 (VRAM)");
    // Text pages have no cells and no status text.
    chip_view_switch_state(v, VDP_PAGE_SPRITES);
    chip_view_refresh(v);
    EXPECT_FALSE(chip_view_hit_cell(v, 17, 41, &col, &row));
    EXPECT_EQ(v.status[0], 0);
    int w = 0, h = 0;
    chip_view_content_size(v, &w, &h);
    EXPECT_EQ(h, 8 + v.line_count * 16);
    EXPECT_EQ(w, 16 + (int)std::strlen(v.lines[0]) * 8);
}

}  // namespace
