// The tab strip's access keys, hit test, sizes and colours.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/ui/tab_strip.h"
#include "theme_looks.h"

namespace {

TEST(TabStrip, AccessKeys)
{
    struct Case {
        const char *name;
        std::vector<const char *> tabs;
        std::vector<int> keys, positions;
    } cases[] = {
        {"players take their digits", {"Player 1", "Player 2"}, {'1', '2'}, {7, 7}},
        {"a taken letter passes to the next", {"General", "Game"}, {'g', 'a'}, {0, 1}},
        {"a repeated digit falls back to a letter", {"Pad 1", "Kit 1"}, {'1', 'k'}, {4, 0}},
        {"letters all taken: no key", {"ab", "ba", "AB"}, {'a', 'b', 0}, {0, 0, 0}},
        {"non-ASCII bytes are skipped",
         {"\xC3\x89"
          "cran"},
         {'c'},
         {2}},
        {"the Settings tabs",
         {"General", "Video", "Audio", "Input", "Emulation", "OSD"},
         {'g', 'v', 'a', 'i', 'e', 'o'},
         {0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < c.tabs.size(); i++) {
            int position = -1;
            EXPECT_EQ(tab_strip_access_key_of(c.tabs.data(), (int)c.tabs.size(), (int)i, &position), c.keys[i]) << i;
            if (c.keys[i]) {
                EXPECT_EQ(position, c.positions[i]) << i;
            }
        }
    }
    const char *one[] = {"One"};
    EXPECT_EQ(tab_strip_access_key_of(one, 1, 1, nullptr), 0);  // past the last tab
    EXPECT_EQ(tab_strip_access_key_of(one, 1, -1, nullptr), 0);
}

TEST(TabStrip, HitTestAndSizes)
{
    const int widths[] = {60, 80, 40};
    struct Case {
        int x, y, tab;
    } cases[] = {{1, 5, -1}, {2, 5, 0}, {61, 5, 0}, {62, 5, 1}, {142, 23, 2}, {181, 5, 2}, {182, 5, -1}, {70, 24, -1}};
    for (const Case &c : cases) EXPECT_EQ(tab_strip_hit_index(widths, 3, 2, 24, c.x, c.y), c.tab) << c.x << "," << c.y;
    EXPECT_EQ(tab_strip_height_px(0, 96), 24);
    EXPECT_EQ(tab_strip_height_px(1, 96), 28);
    EXPECT_EQ(tab_strip_height_px(0, 144), 36);
    EXPECT_EQ(tab_strip_padding_px(0, 96), 14);
    EXPECT_EQ(tab_strip_padding_px(1, 120), 20);
    EXPECT_EQ(tab_strip_left_px(192), 4);
}

TEST(TabStrip, ColoursOfTheDarkGemAndLightLooks)
{
    SettingsColors dark = settings_colors_of(look(THEME_MODE_DARK), 0x111111, 0x222222);
    EXPECT_EQ(dark.page, 0x202020u);
    EXPECT_EQ(dark.hover_fill, 0x3A3A3Au);
    EXPECT_EQ(dark.frame, 0x5F5F5Fu);
    ThemeLook gem = look(THEME_MODE_SAPPHIRE);
    SettingsColors sapphire = settings_colors_of(gem, 0x111111, 0x222222);
    EXPECT_EQ(sapphire.tab_fill, theme_look_tint(gem, 0x2C2C2C));
    EXPECT_NE(sapphire.tab_fill, 0x2C2C2Cu);
    SettingsColors light = settings_colors_of(look(THEME_MODE_LIGHT), 0x111111, 0x222222);
    EXPECT_EQ(light.page, 0x111111u);
    EXPECT_EQ(light.selected_text, 0x222222u);
    EXPECT_EQ(light.tab_fill, 0xE2E2E2u);
    EXPECT_EQ(light.text, 0x464646u);
}

}  // namespace
