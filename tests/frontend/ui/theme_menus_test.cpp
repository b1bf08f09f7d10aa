// Themed menus: the owner-draw decision, item sizes, slot rows, glyph tables and colours,
// the shapes' geometry and the icon links.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/ui/theme_menus.h"
#include "theme_looks.h"

namespace {

TEST(ThemeMenus, OwnerDrawDecision)
{
    ThemeLook large = look(THEME_MODE_LIGHT);
    large.large_ui = 1;
    // The dark look where the system draws menus dark itself, and the System look dark
    // through the apps setting, on a system without that (Wine).
    ThemeLook system_dark = look(THEME_MODE_DARK), apps_dark = look(THEME_MODE_SYSTEM, 0, 0, 0, 1);
    system_dark.system_dark_mode = 1;
    struct Case {
        ThemeLook l;
        int named, drawn;
    } cases[] = {
        {look(THEME_MODE_LIGHT), -1, 0},
        {look(THEME_MODE_LIGHT, 1), -1, 1},
        {look(THEME_MODE_SAPPHIRE), -1, 1},
        {system_dark, -1, 0},
        {look(THEME_MODE_DARK), -1, 1},
        {apps_dark, -1, 1},
        {look(THEME_MODE_SYSTEM), -1, 0},
        {look(THEME_MODE_DARK, 0, 0, 1), -1, 0},
        {look(THEME_MODE_LIGHT, 1, 0, 1), -1, 0},  // high contrast
        {look(THEME_MODE_LIGHT, 1), 0, 0},         // fixed off when named in Classic
        {look(THEME_MODE_LIGHT), 1, 1},            // fixed on when named in Modern
        {large, 0, 1},
        {large, -1, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(theme_menus_owner_drawn_of(c.l, c.named), c.drawn)
            << c.l.theme_mode << " style " << c.l.ui_style << " named " << c.named;
    EXPECT_EQ(theme_menus_named_value(look(THEME_MODE_DIAMOND)), 1);
    EXPECT_EQ(theme_menus_named_value(look(THEME_MODE_DIAMOND, 1, 0, 1)), 0);
}

TEST(ThemeMenus, NamingTheMainMenuFixesTheDecisionUntilNamedAgain)
{
    int32_t *style = theme_settings.ui_style;
    int32_t *large = theme_settings.large_ui;
    int32_t *mode = theme_settings.theme_mode;
    int32_t keep_style = *style, keep_large = *large, keep_mode = *mode;
    *mode = THEME_MODE_LIGHT;
    *large = 0;
    *style = 1;
    theme_menus_name_main();
    *style = 0;  // Classic without a rebuild
    EXPECT_EQ(theme_menus_owner_drawn(), 1);
    theme_menus_name_main();
    EXPECT_EQ(theme_menus_owner_drawn(), 0);
    *large = 1;
    EXPECT_EQ(theme_menus_owner_drawn(), 1);
    *style = keep_style, *large = keep_large, *mode = keep_mode;
    theme_menus_named = -1;
}

TEST(ThemeMenus, PrefixCharactersAreRemoved)
{
    const char *cases[][2] = {{"&File", "File"},
                              {"Save && Quit", "Save & Quit"},
                              {"Sl&ot &1\tF1", "Slot 1\tF1"},
                              {"trailing&", "trailing"},
                              {"", ""}};
    for (const auto &c : cases) {
        char out[256];
        menu_strip_prefix(c[0], out, sizeof out);
        EXPECT_STREQ(out, c[1]) << c[0];
    }
    std::string longer(400, 'x');
    char out[256];
    menu_strip_prefix(longer.c_str(), out, 300);  // at most 255 bytes
    EXPECT_EQ(strlen(out), 255u);
}

TEST(ThemeMenus, ItemSizes)
{
    struct Case {
        int bar, large, dpi, w, h;
        MenuItemSize size;
    } cases[] = {
        {0, 0, 96, 100, 15, {132, 20}},  {1, 0, 96, 30, 15, {28, 20}},    {1, 0, 96, 3, 15, {4, 20}},
        {0, 0, 144, 100, 22, {148, 27}}, {1, 0, 144, 30, 22, {27, 27}},   {0, 1, 96, 100, 22, {136, 27}},
        {1, 1, 96, 30, 22, {34, 34}},    {0, 1, 192, 100, 33, {172, 41}},
    };
    for (const Case &c : cases) {
        MenuItemSize s = menu_item_size({c.w, c.h}, c.bar, c.large, c.dpi);
        EXPECT_EQ(s.width, c.size.width) << c.bar << c.large << " " << c.dpi;
        EXPECT_EQ(s.height, c.size.height) << c.bar << c.large << " " << c.dpi;
    }
    MenuItemSize joined = menu_tab_text_size({60, 15}, {30, 16}, 96);
    EXPECT_EQ(joined.width, 60 + 30 + 24);
    EXPECT_EQ(joined.height, 16);
    EXPECT_EQ(MENU_SEPARATOR_SIZE.width, 8);
    EXPECT_EQ(MENU_SEPARATOR_SIZE.height, 6);
}

TEST(ThemeMenus, SlotRowsWithADateAndEmptyOnesShareOneTemplate)
{
    char dated[MENU_SLOT_TEMPLATE_SIZE], empty[MENU_SLOT_TEMPLATE_SIZE];
    ASSERT_EQ(menu_slot_template("Slot &0", "Slot &3 - 12:04:55  01/02/2026\tShift+F3", dated), 1);
    ASSERT_EQ(menu_slot_template("Slot &0", "Slot &7 - Empty\tShift+F7", empty), 1);
    EXPECT_STREQ(dated, "Slot 0 - 00:00:00  00/00/0000\tShift+F3");
    EXPECT_STREQ(empty, "Slot 0 - 00:00:00  00/00/0000\tShift+F7");
    char other[MENU_SLOT_TEMPLATE_SIZE];
    EXPECT_EQ(menu_slot_template("Slot &0", "Open Game", other), 0);
    EXPECT_EQ(menu_slot_template("&0", "0 items", other), 0);  // nothing left of the prefix
    EXPECT_EQ(menu_slot_template("Emplacement &0", "Emplacement &2 - vide", other), 1);
    std::string shortcut = "Slot 1\t" + std::string(200, 'k');
    EXPECT_EQ(menu_slot_template("Slot &0", shortcut.c_str(), other), 1);
    EXPECT_EQ(strlen(other), 128u);
}

TEST(ThemeMenus, IconLookups)
{
    EXPECT_EQ(menu_submenu_glyph("Recent Files"), 0xE81C);
    EXPECT_EQ(menu_submenu_glyph("&Recent files"), 0xE81C);
    EXPECT_EQ(menu_submenu_glyph("RUN MEGA CD BIOS"), MENU_GLYPH_BIOS);
    EXPECT_EQ(menu_submenu_glyph("Shaders"), 0xEA99);
    EXPECT_EQ(menu_submenu_glyph("Console"), 0xE967);
    EXPECT_EQ(menu_submenu_glyph("Consoles"), 0);
    EXPECT_EQ(menu_submenu_glyph(nullptr), 0);
    const int commands[][2] = {{100, 0xE8E5}, {201, 0xFFF0}, {2816, 0xFFF2}, {2523, 0xE765},
                               {601, 0xE946}, {363, 0},      {0, 0},         {4040, 0}};
    for (const auto &c : commands) EXPECT_EQ(menu_command_glyph(c[0]), c[1]) << c[0];
    const int shapes[][2] = {{0xFFF0, 4}, {0xFFF1, 1}, {0xFFF2, 15}, {0xFFF3, 16}, {0xE8E5, -1}};
    for (const auto &s : shapes) EXPECT_EQ(menu_glyph_toolbar_icon((uint16_t)s[0]), s[1]);
}

TEST(ThemeMenus, SubmenusWithoutIcons)
{
    const char *hiding[] = {"Render Filter",      "Select State Slot", "Load State from Slot",
                            "Save State to Slot", "Load Backup State", "&Recent Files"};
    for (const char *name : hiding) EXPECT_EQ(menu_submenu_hides_icons(name, 100), 1) << name;
    EXPECT_EQ(menu_submenu_hides_icons("Load State", 100), 0);
    EXPECT_EQ(menu_submenu_hides_icons("Scanlines", 100), 0);
    EXPECT_EQ(menu_submenu_hides_icons(nullptr, MENU_FIRST_FILTER_COMMAND), 1);  // a filter group
    EXPECT_EQ(menu_submenu_hides_icons("Anything", MENU_FIRST_FILTER_COMMAND), 1);
}

TEST(ThemeMenus, GlyphColours)
{
    struct Case {
        uint16_t code;
        int dark, color_icons;
        ThemeColor color;
    } cases[] = {
        {0xE8E5, 1, 1, 0x3DB8F5}, {0xE8E5, 0, 1, 0x0078B9}, {0xFFF0, 1, 1, 0x4DA9FF}, {0xFFF3, 0, 1, 0x6E760F},
        {0xE8FD, 1, 1, 0xF8BD38}, {0xE71B, 0, 1, 0xC4620B}, {0xE8D6, 1, 1, 0x7A5CFF}, {0xF2B7, 1, 1, 0xF7A27A},
        {0xF2B7, 0, 1, 0xC9633B}, {0xE8E5, 1, 0, 0x123456}, {0xF2B7, 0, 0, 0x123456},
    };
    for (const Case &c : cases)
        EXPECT_EQ(menu_glyph_color(c.code, c.dark, c.color_icons, 0x123456), c.color) << std::hex << c.code;
    EXPECT_EQ(menu_glyph_plain_color(look(THEME_MODE_DARK)), 0xF0F0F0u);
    EXPECT_EQ(menu_glyph_plain_color(look(THEME_MODE_LIGHT)), 0x303030u);
    EXPECT_EQ(menu_glyph_plain_color(look(THEME_MODE_DARK, 0, 0, 1)), 0x303030u);  // high contrast is light
}

TEST(ThemeMenus, GlyphPixelsArePremultiplied)
{
    uint32_t px[] = {0x00FFFFFF, 0x00000000, 0x00808080, 0x00204010};
    menu_glyph_premultiply(px, 4, 0x0000FF);  // red
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[1], 0x00000000u);
    EXPECT_EQ(px[2], 0x80800000u);
    EXPECT_EQ(px[3], 0x40400000u);  // alpha is the brightest channel
    EXPECT_EQ(menu_over(0xFF102030, 0xFF405060), 0xFF102030u);
    EXPECT_EQ(menu_over(0x00000000, 0x50405060), 0x50405060u);
}

TEST(ThemeMenus, TickChip)
{
    const int size = 16;  // corner radius 3
    struct Case {
        int x, y, alpha;
    } cases[] = {{0, 0, 0},   {8, 0, 170}, {0, 8, 170}, {15, 8, 170}, {8, 15, 170}, {8, 8, 80},
                 {1, 1, 170}, {2, 2, 80},  {15, 15, 0}, {-1, 4, 0},   {16, 4, 0}};
    for (const Case &c : cases) EXPECT_EQ(menu_chip_alpha(c.x, c.y, size), c.alpha) << c.x << "," << c.y;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            EXPECT_EQ(menu_chip_alpha(x, y, size), menu_chip_alpha(size - 1 - x, y, size));
            EXPECT_EQ(menu_chip_alpha(x, y, size), menu_chip_alpha(x, size - 1 - y, size));
        }
}

TEST(ThemeMenus, ShapesOfAnItem)
{
    const int rows[][5] = {// h, arrow half-height, arrow offset, radio radius, tick font
                           {14, 2, 1, 3, 10},
                           {15, 2, 1, 3, 10},
                           {20, 2, 1, 3, 12},
                           {25, 3, 2, 4, 15},
                           {40, 4, 3, 6, 25}};
    for (const auto &r : rows) {
        EXPECT_EQ(menu_arrow_half_height(r[0]), r[1]) << r[0];
        EXPECT_EQ(menu_arrow_centre_offset(r[0]), r[2]) << r[0];
        EXPECT_EQ(menu_radio_radius(r[0]), r[3]) << r[0];
        EXPECT_EQ(menu_tick_font_height(r[0]), r[4]) << r[0];
    }
    EXPECT_EQ(menu_border_band(100, 100), 1);
    EXPECT_EQ(menu_border_band(101, 100), 1);
    EXPECT_EQ(menu_border_band(106, 100), 3);
}

TEST(ThemeMenus, IconLinks)
{
    menu_icon_map_clear();
    static char keys[MENU_ICON_LINKS + 2];
    int a = 1, b = 2;
    menu_icon_map_set(&keys[0], &a);
    menu_icon_map_set(&keys[0], &b);  // replaces
    EXPECT_EQ(menu_icon_map_get(&keys[0]), &b);
    EXPECT_EQ(menu_icon_map_count(), 1);
    theme_menu_item_rekey(&keys[0], &keys[1]);
    EXPECT_EQ(menu_icon_map_get(&keys[0]), nullptr);
    EXPECT_EQ(menu_icon_map_get(&keys[1]), &b);
    theme_menu_item_forget(&keys[1]);  // emptied, kept
    EXPECT_EQ(menu_icon_map_get(&keys[1]), nullptr);
    EXPECT_EQ(menu_icon_map_count(), 1);
    for (int i = 2; i <= MENU_ICON_LINKS + 1; i++) menu_icon_map_set(&keys[i], &a);
    EXPECT_EQ(menu_icon_map_count(), MENU_ICON_LINKS);
    EXPECT_EQ(menu_icon_map_get(&keys[MENU_ICON_LINKS + 1]), nullptr);  // dropped when full
    menu_icon_map_set(&keys[5], &b);                                    // an existing link still changes
    EXPECT_EQ(menu_icon_map_get(&keys[5]), &b);
    menu_icon_map_clear();
}

TEST(ThemeMenus, GlyphCacheHoldsNinetySix)
{
    MenuGlyphCache cache = {};
    int bitmap;
    for (int i = 0; i < MENU_GLYPH_CACHE_SIZE; i++)
        ASSERT_NE(menu_glyph_add(&cache, (uint16_t)(0xE700 + i), &bitmap), nullptr);
    EXPECT_EQ(menu_glyph_add(&cache, 0xF000, &bitmap), nullptr);
    EXPECT_EQ(menu_glyph_find(&cache, 0xF000), nullptr);
    ASSERT_NE(menu_glyph_find(&cache, 0xE705), nullptr);
    EXPECT_EQ(menu_glyph_find(&cache, 0xE705)->ticked, nullptr);
}

}  // namespace

namespace {

TEST(ThemeMenus, LightMenuColourByWindowsBuild)
{
    const int rows[][3] = {{22000, 1, 0xFFFFFF}, {22000, 0, 0xF3F3F3}, {21999, 1, 0x111111},
                           {7601, 0, 0x222222},  {-1, 1, 0x111111},    {-1, 0, 0x222222}};
    for (const auto &r : rows)
        EXPECT_EQ(theme_light_menu_color_of(r[0], r[1], 0x111111, 0x222222), (ThemeColor)r[2]) << r[0] << " " << r[1];
}

}  // namespace
