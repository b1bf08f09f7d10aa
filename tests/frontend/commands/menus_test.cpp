// Menu marks and grey states, recent-file and render-filter items, the title name
// and the window-size arithmetic.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/app_settings.h"
#include "core/core.h"
#include "frontend/base/command_ids.h"
#include "commands/menus.h"
#include "ui/theme.h"

namespace {

// Fixture for the menu mark tests. The settings are globals that outlive a test, so SetUp puts
// them back to defaults before each one, while the context `c` is passed by pointer to every query
// and can be changed between two calls.
class MenuMarks : public ::testing::Test {
protected:
    MenuContext c{};
    void SetUp() override
    {
        settings_defaults();
        c = MenuContext{};
        // A zeroed context would mean a speed of 0 percent and a remembered preset of index 0. 100
        // is the normal starting speed, and -1 matches no preset index, so no preset counts as
        // remembered.
        c.speed_percent = 100;
        c.sound_preset = -1;
    }
};

TEST_F(MenuMarks, GameCommandsAreGreyedWithoutAGameAndBrowserOnesWithOne)
{
    struct {
        // The expected values are what menu_item_greyed returns: 1 greyed, 0 available, -1 for an
        // id it has no rule for. Id 270 stays greyed in both states, so a loaded game alone does
        // not enable it.
        int id, grey_without_game, grey_with_game;
    } cases[] =
        {
            {200, 1, 0},  {201, 1, 0},   {203, 1, 0},   {102, 1, 0},   {310, 1, 0},
            {2611, 1, 0}, {250, 0, 1},   {2514, 0, 1},  {275, 0, 1},   {270, 1, 1},
            {3795, 1, 0}, {100, -1, -1}, {105, -1, -1}, {110, -1, -1},  // not governed: left as the builders set them
        };
    for (const auto &k : cases) {
        c.game = 0;
        EXPECT_EQ(menu_item_greyed(k.id, &c), k.grey_without_game) << k.id;
        c.game = 1;
        EXPECT_EQ(menu_item_greyed(k.id, &c), k.grey_with_game) << k.id;
    }
}

TEST_F(MenuMarks, SettingsThatGreyItems)
{
    // The setters are lambdas without captures, which is what lets them convert to plain function
    // pointers. They can therefore reach only the globals, not the fixture's `c`.
    struct Case {
        const char *what;
        void (*set)(void);
        int id, greyed;
    };
    const Case cases[] = {
        {"GDI has no bicubic", [] { app_settings.renderer = 0; }, 3919, 1},
        {"GDI keeps nearest", [] { app_settings.renderer = 0; }, 3915, 0},
        {"Direct3D 11 has bicubic", [] { app_settings.renderer = 2; }, 3919, 0},
        {"a shader preset takes the scaling",
         [] {
             app_settings.renderer = 3;
             std::snprintf(app_settings.shader_preset_path, 8, "a.slangp");
         },
         3916, 1},
        {"the preset needs Direct3D 11 or 12",
         [] {
             // Same preset path as the case above with only the renderer changed, so 3916 staying
             // available shows that a preset alone does not grey the scaling.
             app_settings.renderer = 1;
             std::snprintf(app_settings.shader_preset_path, 8, "a.slangp");
         },
         3916, 0},
        {"high contrast greys Theme", [] { app_settings.follow_high_contrast = 1; }, 4042, 1},
        {"high contrast greys Style", [] { app_settings.follow_high_contrast = 1; }, 3663, 1},
        {"theme free otherwise", [] { app_settings.follow_high_contrast = 0; }, 4042, 0},
        {"region order with a fixed region", [] { core_config.region = 2; }, 4121, 1},
        {"region order on Auto", [] { core_config.region = 0; }, 4121, 0},
        {"VRR with true exclusive",
         [] {
             // Renderer 2 is set on purpose: the next case shows renderer 1 greys 396 by itself,
             // so here the grey state has to come from the fullscreen mode.
             app_settings.renderer = 2;
             app_settings.fullscreen_mode = 2;
         },
         396, 1},
        {"VRR needs Direct3D 11 or 12", [] { app_settings.renderer = 1; }, 396, 1},
        {"grid size in list view", [] { app_settings.browser_grid_view = 0; }, 3683, 1},
        {"grid size in grid view", [] { app_settings.browser_grid_view = 1; }, 3683, 0},
        {"list spacing in grid view", [] { app_settings.browser_grid_view = 1; }, 2606, 1},
    };
    for (const Case &k : cases) {
        // The defaults must come before the setter. The other way round they would wipe the
        // setting under test, and without them a renderer chosen by one case would carry over into
        // the next.
        settings_defaults();
        k.set();
        EXPECT_EQ(menu_item_greyed(k.id, &c), k.greyed) << k.what;
    }
}

TEST_F(MenuMarks, RecordingItemsFollowTheRecorder)
{
    c.game = 1;
    // R: 0 none, 1 audio, 2 video, 3 GIF; columns: 181 video, 182 audio, 187 GIF, 2694 VGM, 183 stop.
    struct {
        // `r` and `v` go into the context, and the g columns are the expected grey states. A
        // running recording keeps its own item available and greys the other kinds: with r = 2,
        // 181 is 0 while 182, 187 and 2694 are 1. VGM logging differs, as it greys 2694 as well
        // and leaves only 183 to end it.
        int r, v, g181, g182, g187, g2694, g183;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 1}, {1, 0, 1, 0, 1, 1, 0}, {2, 0, 0, 1, 1, 1, 0},
        {3, 0, 1, 1, 0, 1, 0}, {0, 1, 1, 1, 1, 1, 0},
    };
    for (const auto &k : cases) {
        c.recording = k.r;
        c.vgm = k.v;
        EXPECT_EQ(menu_item_greyed(181, &c), k.g181) << k.r << k.v;
        EXPECT_EQ(menu_item_greyed(182, &c), k.g182) << k.r << k.v;
        EXPECT_EQ(menu_item_greyed(187, &c), k.g187) << k.r << k.v;
        EXPECT_EQ(menu_item_greyed(2694, &c), k.g2694) << k.r << k.v;
        EXPECT_EQ(menu_item_greyed(183, &c), k.g183) << k.r << k.v;
    }
    // `vgm` is still 1 from the last row, so this also shows that the mark on 181 follows
    // `recording` even while a VGM log is on.
    c.recording = 2;
    EXPECT_EQ(menu_item_checked(181, &c), 1);
    EXPECT_EQ(menu_item_checked(182, &c), 0);
}

TEST_F(MenuMarks, ThirtyTwoXGamesGreyTheirUnavailableItems)
{
    c.game = c.lib32x_game = 1;
    for (int id : {230, 510, 562, 2720, 3651}) EXPECT_EQ(menu_item_greyed(id, &c), 1) << id;
    EXPECT_EQ(menu_item_greyed(201, &c), 0);
    EXPECT_EQ(menu_item_greyed(2509, &c), 0);  // PWM mute only for 32X games
    // Only the 32X flag is cleared and `game` stays 1, so 2509 turns grey because the game is not
    // a 32X one, not because no game is loaded.
    c.lib32x_game = 0;
    EXPECT_EQ(menu_item_greyed(510, &c), 0);
    EXPECT_EQ(menu_item_greyed(2509, &c), 1);
}

TEST_F(MenuMarks, OnlyOneItemOfEachRadioGroupIsChecked)
{
    struct Group {
        // Both ends are inclusive, and every id in between must be a radio item, so a range may
        // not span an unrelated command.
        int first, last;
    };
    const Group groups[] = {
        {120, 129},   {210, 214}, {220, 228},   {300, 309},   {313, 316},   {331, 335},
        {340, 343},   {445, 448}, {2611, 2613}, {2700, 2703}, {3520, 3523}, {3680, 3686},
        {4104, 4107}, {410, 414}, {420, 422},   {510, 522},   {550, 562},
    };
    // Captures by reference, so each call sees the current context and settings. Exactly one mark
    // is required per group: a value that no item stands for fails with 0, and two items claiming
    // the same value fail with 2.
    auto check = [&](const char *what) {
        for (const Group &g : groups) {
            int marked = 0;
            for (int id = g.first; id <= g.last; id++) {
                EXPECT_TRUE(menu_item_is_radio(id)) << id;
                marked += menu_item_checked(id, &c) == 1;
            }
            EXPECT_EQ(marked, 1) << what << ": group " << g.first;
        }
    };
    check("defaults");
    // These values sit at the ends of their ranges or outside them, where a group is most likely
    // to lose its mark. The group check runs first, then single ids pin down which item took it.
    app_settings.scale = 10;
    app_settings.stereo_width = 9;  // out of range shows Normal
    app_settings.bass_boost = 9;    // out of range shows Off
    app_settings.scanline_pct = 100;
    core_config.console = 0x21;
    core_config.lcd_ghosting = 200;
    c.speed_percent = 25;
    check("changed");
    EXPECT_EQ(menu_item_checked(309, &c), 1);
    EXPECT_EQ(menu_item_checked(2701, &c), 1);
    EXPECT_EQ(menu_item_checked(3520, &c), 1);
    EXPECT_EQ(menu_item_checked(335, &c), 1);
    EXPECT_EQ(menu_item_checked(226, &c), 1);
    EXPECT_EQ(menu_item_checked(448, &c), 1);
    EXPECT_EQ(menu_item_checked(2612, &c), 1);
    // 0x21 marked 226 above. A code no item stands for falls back to 220, the first of the group,
    // so the group still has its mark.
    core_config.console = 0x55;  // unknown console code
    EXPECT_EQ(menu_item_checked(220, &c), 1);
}

TEST_F(MenuMarks, LcdGhostingBands)
{
    // Each band is tested at its edges: 0 alone is 445, 1 to 128 is 446, 129 to 160 is 447, and
    // from 161 up it is 448.
    struct {
        int value, id;
    } cases[] = {{0, 445}, {1, 446}, {128, 446}, {129, 447}, {160, 447}, {161, 448}};
    for (const auto &k : cases) {
        core_config.lcd_ghosting = (uint8_t)k.value;
        EXPECT_EQ(menu_item_checked(k.id, &c), 1) << k.value;
    }
}

TEST_F(MenuMarks, ConsoleModelShowsTheRememberedPresetWhileItStillMatches)
{
    core_config.ym3438 = 1;
    app_settings.nuked_ym2612 = 1;
    core_config.low_pass_filter = 1;
    core_config.lowpass_factor = 0x9999;
    // The remembered index is 1, and the four settings above still match that preset, so 2861 gets
    // the mark.
    c.sound_preset = 1;
    EXPECT_EQ(menu_item_checked(2861, &c), 1);
    core_config.low_pass_filter = 0;  // now preset 0 matches, not the remembered one
    EXPECT_EQ(menu_item_checked(2860, &c), 1);
    EXPECT_EQ(menu_item_checked(2861, &c), 0);
    // No preset matches now, and none is marked. Unlike the radio groups above, these items may
    // all be unmarked at once.
    core_config.ym3438 = 0;
    for (int id = 2860; id <= CMD_CONSOLE_MODEL_2; id++) EXPECT_EQ(menu_item_checked(id, &c), 0);
}

// high_contrast_apply takes the system state and returns 1 only when it changed the look, either
// by forcing or by restoring it. While forcing, app_settings holds the forced values and the
// high_contrast_user_ functions return the user's own.
TEST(HighContrast, ForcesTheLookAndKeepsTheUsersOwn)
{
    settings_defaults();
    // The state is global, so a look kept by an earlier test has to be cleared first.
    high_contrast_state = HighContrastState{};
    app_settings.theme_mode = 4;
    app_settings.ui_style = 1;
    app_settings.accent = 7;
    app_settings.follow_high_contrast = 1;
    EXPECT_EQ(high_contrast_apply(0), 0);
    ASSERT_EQ(high_contrast_apply(1), 1);
    EXPECT_EQ(app_settings.theme_mode, 1);
    EXPECT_EQ(app_settings.ui_style, 0);
    EXPECT_EQ(app_settings.accent, 0);
    EXPECT_EQ(high_contrast_active, 1);
    EXPECT_EQ(high_contrast_user_theme_mode(), 4);
    EXPECT_EQ(high_contrast_user_ui_style(), 1);
    EXPECT_EQ(high_contrast_user_accent(), 7);
    // A second call must not save again: the current values are the forced 1, 0, 0, and keeping
    // those would lose the user's 4, 1, 7.
    EXPECT_EQ(high_contrast_apply(1), 0) << "already forcing";
    EXPECT_EQ(high_contrast_user_theme_mode(), 4) << "the kept look is not overwritten by the forced one";
    ASSERT_EQ(high_contrast_apply(0), 1);
    EXPECT_EQ(high_contrast_active, 0);
    EXPECT_EQ(app_settings.theme_mode, 4);
    EXPECT_EQ(app_settings.ui_style, 1);
    EXPECT_EQ(app_settings.accent, 7);
    // Turning following off while the system stays in high contrast restores too.
    ASSERT_EQ(high_contrast_apply(1), 1);
    app_settings.follow_high_contrast = 0;
    // The system state is still 1, but the return value is 1 because the look was restored.
    // Changing the setting does nothing until apply is called again.
    ASSERT_EQ(high_contrast_apply(1), 1);
    EXPECT_EQ(app_settings.theme_mode, 4);
    EXPECT_EQ(high_contrast_state.forcing, 0);
}

TEST(RecentFiles, NumbersAndAccessKeys)
{
    // Numbers below 10 get an `&` access key and five spaces, 10 gets no key and three. The
    // console follows a tab, cut before the slash, and an empty or null console leaves out the tab
    // too.
    struct {
        int n;
        const char *name, *console, *text;
    } cases[] = {
        {1, "Sonic.md", "Mega Drive / Genesis", "&1.     Sonic.md\tMega Drive"},
        {9, "Alex Kidd.sms", "", "&9.     Alex Kidd.sms"},
        {10, "Columns.gg", nullptr, "10.   Columns.gg"},
        {10, "X.bin", "Game Gear", "10.   X.bin\tGame Gear"},
    };
    for (const auto &k : cases) {
        char out[600];
        menu_recent_item_text(k.n, k.name, k.console, out, sizeof out);
        EXPECT_STREQ(out, k.text);
    }
}

TEST(RecentFiles, DisplayNameKeepsTheFileNameWithAmpersandsDoubled)
{
    // The name starts after the last separator of either kind, so a backslash inside a directory
    // name does not matter when a slash follows it. A path ending in a separator gives an empty
    // name.
    struct {
        const char *path, *name;
    } cases[] = {
        {"C:\\Games\\Tom & Jerry.md", "Tom && Jerry.md"},
        {"/home/u/roms/mix\\ed/a.sms", "a.sms"},
        {"plain.gg", "plain.gg"},
        {"C:\\Games\\", ""},
    };
    for (const auto &k : cases) {
        char out[600];
        menu_recent_display_name(k.path, out, sizeof out);
        EXPECT_STREQ(out, k.name) << k.path;
    }
    // A doubled '&' is never split at the end of the buffer.
    char small[4];
    // "ab", the doubled "&&" and the terminator need 5 bytes and there are 4. The pair is dropped
    // whole and the text ends there, so the "c" is not moved up into the free byte.
    menu_recent_display_name("ab&c", small, sizeof small);
    EXPECT_STREQ(small, "ab");
    std::string longname(700, 'n');
    char big[1024];
    menu_recent_display_name(longname.c_str(), big, sizeof big);
    // The buffer has 1024 bytes, so the cut at 510 is the function's own limit. The 47 bytes in
    // the next test are likewise below its 64-byte buffer.
    EXPECT_EQ(std::string(big).size(), 510u);
}

TEST(RecentFiles, ConsoleNameIsCutBeforeTheSlashAndTo47Bytes)
{
    char out[64];
    menu_console_short_name("Mega CD / Sega CD", out, sizeof out);
    EXPECT_STREQ(out, "Mega CD");
    std::string long_name(80, 'c');
    menu_console_short_name(long_name.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out).size(), 47u);
}

TEST(RenderFilters, GroupsGatherTheirFiltersAndEntriesSortByName)
{
    const char *names[] = {"xBRZ 2x", "Scale2x", "hq2x", "Blur", "xBRZ 3x", "hq3x", "AdvMAME"};
    const char *groups[] = {"xBRZ", nullptr, "HQx", "", "xBRZ", "HQx", nullptr};
    int order[96], group_of[96], ng = 0;
    const char *group_names[24];
    // An `order` entry of 0 or more is a filter index, and a negative one is group -1 - entry, so
    // -1 is group 0 and -2 is group 1. Seven filters become five entries: 0 and 4 fold into xBRZ,
    // 2 and 5 into HQx, and a null or empty group name leaves a filter at the top level.
    int n = menu_render_filter_layout(7, names, groups, order, group_of, group_names, &ng);
    ASSERT_EQ(ng, 2);
    std::vector<std::string> shown;
    for (int i = 0; i < n; i++) shown.push_back(order[i] >= 0 ? names[order[i]] : group_names[-1 - order[i]]);
    EXPECT_EQ(shown, (std::vector<std::string>{"AdvMAME", "Blur", "HQx", "Scale2x", "xBRZ"}));
    EXPECT_EQ(group_of[0], group_of[4]);
    EXPECT_EQ(group_of[2], group_of[5]);
    EXPECT_EQ(group_of[1], -1);
}

TEST(RenderFilters, GroupsPastTheLimitBecomeTopLevelFilters)
{
    std::vector<std::string> gname, fname;
    std::vector<const char *> names, groups;
    for (int i = 0; i < 30; i++) {
        gname.push_back("G" + std::to_string(100 + i));
        fname.push_back("F" + std::to_string(100 + i));
    }
    // The pointers are taken in a second loop, once both string vectors have stopped growing. A
    // push_back can move the strings, which would leave earlier c_str() pointers dangling.
    for (int i = 0; i < 30; i++) {
        names.push_back(fname[i].c_str());
        groups.push_back(gname[i].c_str());
    }
    int order[96], group_of[96], ng = 0;
    const char *group_names[24];
    int n = menu_render_filter_layout(30, names.data(), groups.data(), order, group_of, group_names, &ng);
    EXPECT_EQ(ng, 24);
    // 24 groups plus the six filters 24 to 29, whose groups found no room, make 30 top-level
    // entries.
    EXPECT_EQ(n, 30);
    EXPECT_EQ(group_of[23], 23);
    EXPECT_EQ(group_of[24], -1);
    // Equal names keep their order.
    const char *same[] = {"A", "a", "A"};
    // "A" and "a" count as equal, so the comparison ignores case, and a null `groups` means no
    // filter has a group.
    n = menu_render_filter_layout(3, same, nullptr, order, group_of, group_names, &ng);
    EXPECT_EQ(std::vector<int>(order, order + n), (std::vector<int>{0, 1, 2}));
}

// The overseas name is tried first, then the domestic one. A name starting with a space is passed
// over, trailing spaces are trimmed, and when neither qualifies the result is 0 with an empty
// string.
TEST(Title, HeaderNamesQualifyWhenTheyStartWithText)
{
    struct {
        const char *overseas, *domestic;
        int found;
        const char *name;
    } cases[] = {
        {"SONIC THE HEDGEHOG    ", "SONIC", 1, "SONIC THE HEDGEHOG"},
        {"   ", "DOMESTIC NAME  ", 1, "DOMESTIC NAME"},
        {" LEADING", " ALSO", 0, ""},
        {"", "", 0, ""},
    };
    for (const auto &k : cases) {
        char out[128];
        EXPECT_EQ(header_title_name(k.overseas, k.domestic, out, sizeof out), k.found);
        EXPECT_STREQ(out, k.name);
    }
    std::string longname(90, 'N');
    char out[128];
    header_title_name(longname.c_str(), nullptr, out, sizeof out);
    EXPECT_EQ(std::string(out).size(), 63u);
}

// Stands in for the toolbar callback in WindowSizeInput with a fixed 40, so the expected sizes do
// not depend on a real toolbar.
int toolbar_40(int) { return 40; }

TEST(WindowSize, ToolbarWidthAndTallerPicture)
{
    struct Case {
        const char *what;
        WindowSizeInput in;
        int w, h;
    };
    // Without a game the width is at least 480 at 96 dpi, which scales to 480 * 144 / 96 = 720.
    // With a 900 wide toolbar the 640x448 picture grows in proportion to 448 * 900 / 640 = 630. At
    // 1910 the width stops at 1904, and the matching height of about 1333 exceeds the screen, so
    // it stays 448. On the 800 high screen 630 is refused too, so the limit for the picture is
    // lower than the screen height.
    const Case cases[] = {
        {"1x, no game, normal UI", {320, 224, 1, 0, 96, 0, 0, 1920, 1080, toolbar_40}, 480, 224},
        {"1x, a game keeps the picture width", {320, 224, 1, 0, 96, 1, 0, 1920, 1080, toolbar_40}, 320, 224},
        {"1x, no toolbar", {320, 224, 0, 0, 96, 0, 0, 1920, 1080, toolbar_40}, 320, 224},
        {"144 dpi", {320, 224, 1, 0, 144, 0, 0, 1920, 1080, toolbar_40}, 720, 224},
        {"large UI", {320, 224, 1, 1, 96, 0, 0, 1920, 1080, toolbar_40}, 564, 224},
        {"large UI toolbar wider", {640, 448, 1, 1, 96, 1, 900, 1920, 1080, toolbar_40}, 900, 630},
        {"large UI toolbar past the screen", {640, 448, 1, 1, 96, 1, 1910, 1920, 1080, toolbar_40}, 1904, 448},
        {"taller picture does not fit", {640, 448, 1, 1, 96, 1, 900, 1920, 800, toolbar_40}, 900, 448},
    };
    for (const Case &k : cases) {
        int w = 0, h = 0;
        window_size_for_picture(&k.in, &w, &h);
        EXPECT_EQ(w, k.w) << k.what;
        EXPECT_EQ(h, k.h) << k.what;
    }
}

TEST(WindowSize, CorrectionGrowsByWhatTheClientMisses)
{
    // The arguments are the window size, the client size it got and the client size wanted. Each
    // side grows by its own shortfall: 341 - 321 adds 20 to the height, 484 - 470 adds 14 to the
    // width. A client larger than wanted, 490 against 484, returns 0 and is not shrunk.
    int w = 0, h = 0;
    // A menu bar wrapped onto two lines took 20 px of client height.
    ASSERT_EQ(window_size_correct(500, 400, 484, 321, 484, 341, &w, &h), 1);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 420);
    ASSERT_EQ(window_size_correct(500, 400, 470, 341, 484, 341, &w, &h), 1);
    EXPECT_EQ(w, 514);
    EXPECT_EQ(h, 400);
    EXPECT_EQ(window_size_correct(500, 400, 490, 341, 484, 341, &w, &h), 0);
    int widths[] = {30, 40};
    // The bar is a base of 40 plus each item's width with padding, 44 per item when the last
    // argument is 1 and 40 when it is 0. No items leaves the base alone.
    EXPECT_EQ(menu_bar_width_of(widths, 2, 1), 40 + 74 + 84);
    EXPECT_EQ(menu_bar_width_of(widths, 2, 0), 40 + 70 + 80);
    EXPECT_EQ(menu_bar_width_of(nullptr, 0, 0), 40);
}

}  // namespace
