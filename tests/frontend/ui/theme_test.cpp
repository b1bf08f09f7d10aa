/*
 * Checks the decisions behind the program's looks as plain arithmetic: whether a look is dark or a
 * gem theme, and which colours, window frame attributes and font heights follow from it. Nearly
 * everything is a ThemeLook built by look() and handed straight to one function, so no window is
 * opened. The parameterised suites run one test per table row. The last test alone goes through
 * the shared theme_settings, which it points at its own variables and must put back. Colours are
 * written blue, green, red from the high byte down, as in a COLORREF.
 */
#include <gtest/gtest.h>

#include "frontend/ui/theme.h"
#include "test_cases.h"
#include "theme_looks.h"

namespace {

constexpr ThemeColor highlight = test_highlight;

// The apps setting counts only for modes 0 and below: mode 0 with apps_dark 1 expects dark, while
// mode 1 with the same 1 stays light. Mode 10, past the last gem, expects plain dark without a
// tint.
struct LookCase {
    const char *name;
    int mode, apps_dark, dark, dark_with_high_contrast, gem;
};
VANTREL_PRINT_CASE_BY_NAME(LookCase)

const LookCase look_cases[] = {
    {"below 0 light apps", -1, 0, 0, 0, 0},
    {"below 0 dark apps", -1, 1, 1, 0, 0},
    {"System light apps", 0, 0, 0, 0, 0},
    {"System dark apps", 0, 1, 1, 0, 0},
    {"Light", 1, 1, 0, 0, 0},
    {"Dark", 2, 0, 1, 0, 0},
    {"Sapphire", 3, 0, 1, 0, 1},
    {"Diamond", 9, 0, 1, 0, 1},
    {"above 9", 10, 0, 1, 0, 0},
};

class ThemeLookDecision : public ::testing::TestWithParam<LookCase> {};

TEST_P(ThemeLookDecision, FollowsModeAppsAndHighContrast)
{
    const LookCase &c = GetParam();
    EXPECT_EQ(theme_look_is_dark(look(c.mode, 0, 0, 0, c.apps_dark)), c.dark);
    // High contrast overrides the mode: even Dark and the gem rows expect 0 here.
    EXPECT_EQ(theme_look_is_dark(look(c.mode, 1, 0, 1, c.apps_dark)), c.dark_with_high_contrast);
    EXPECT_EQ(theme_look_is_gem(look(c.mode)), c.gem);
    // Only a gem theme tints.
    EXPECT_EQ(theme_look_tint(look(c.mode), 0x202020) != 0x202020, c.gem == 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, ThemeLookDecision, ::testing::ValuesIn(look_cases), case_name<LookCase>);

TEST(ThemeTint, SapphireRowsAndIdentityOutsideGemThemes)
{
    ThemeLook sapphire = look(3);
    EXPECT_EQ(theme_look_tint(sapphire, 0x202020), 0x361808u);
    // The dark grey above takes the full tint but white stays white, so adding a fixed offset to
    // each channel would fail.
    EXPECT_EQ(theme_look_tint(sapphire, 0xFFFFFF), 0xFFFFFFu);
    EXPECT_EQ(theme_look_tint(sapphire, 0x2A2D28), 0x3F2314u);  // made 0x2A2A2A first
    EXPECT_EQ(theme_look_tint(sapphire, 0x0000FF), 0x1900FFu);  // a strong colour keeps its hue
    // Mode 3 pairs with entry 0 and mode 9 with entry 6, so the order of gem_theme_colors must
    // follow the mode numbers.
    for (int i = 0; i < 7; i++) EXPECT_EQ(theme_look_tint(look(3 + i), 0x202020), gem_theme_colors[i].tint);
    // Outside the gem themes even the levelling to 0x2A2A2A must not happen. Mode 0 is given dark
    // apps so that it is tried as a dark look.
    for (int mode : {0, 1, 2}) EXPECT_EQ(theme_look_tint(look(mode, 0, 0, 0, 1), 0x2A2D28), 0x2A2D28u);
}

TEST(ThemeShade, DarkensAndLightensPerChannel)
{
    // Minus 30 takes 30 percent off each channel, the step cut to a whole number: 0xC0 is 192,
    // 57.6 becomes 57, and 135 is 0x87.
    EXPECT_EQ(theme_shade_color(0xC06700, -30), 0x874900u);
    // Plus 40 goes 40 percent of the way to 255: 0x9A is 154, 101 remain, 40.4 becomes 40, and 194
    // is 0xC2. A full channel stays at 0xFF.
    EXPECT_EQ(theme_shade_color(0xFF9A4C, 40), 0xFFC293u);
    EXPECT_EQ(theme_shade_color(0x123456, 0), 0x123456u);
}

// One look and the three colours it must give. They are separate because Classic looks split them:
// Classic dark expects a different value for each, while Modern rows use one colour for all three.
// Accent numbers outside the range, such as 21 and -1, must give the same colours as accent 0.
struct AccentCase {
    const char *name;
    ThemeLook look;
    ThemeColor accent, selection, tab;
};
VANTREL_PRINT_CASE_BY_NAME(AccentCase)

const AccentCase accent_cases[] = {
    {"hidden accent", look(1, 0, 20), 0x3F8F0E, 0x98E858, 0x3F8F0E},
    {"accent 21 is Default", look(1, 1, 21), 0xC06700, 0xC06700, 0xC06700},
    {"accent below 0 is Default", look(2, 1, -1), 0xFF9A4C, 0xFF9A4C, 0xFF9A4C},
    {"Classic light", look(1), highlight, highlight, 0xC06700},
    {"Classic dark", look(2), 0x906040, 0xC09070, 0xFF9A4C},
    {"Modern light", look(1, 1), 0xC06700, 0xC06700, 0xC06700},
    {"Modern dark", look(2, 1), 0xFF9A4C, 0xFF9A4C, 0xFF9A4C},
    {"Classic Sapphire", look(3), 0xA85C00, 0xCF8900, 0xE89B1E},
    {"Modern Sapphire", look(3, 1), 0xE89B1E, 0xE89B1E, 0xE89B1E},
    {"Sapphire with Yellow", look(3, 0, 19), 0x0098B8, 0x40D8F0, 0x0098B8},
    {"high contrast with an accent", look(1, 0, 19, 1), highlight, highlight, highlight},
    {"high contrast without one", look(1, 0, 0, 1), highlight, highlight, 0xC06700},
};

class ThemeAccentRules : public ::testing::TestWithParam<AccentCase> {};

TEST_P(ThemeAccentRules, AccentSelectionAndTab)
{
    const AccentCase &c = GetParam();
    EXPECT_EQ(theme_look_accent(c.look), c.accent);
    EXPECT_EQ(theme_look_selection(c.look), c.selection);
    EXPECT_EQ(theme_look_tab_accent(c.look), c.tab);
}

INSTANTIATE_TEST_SUITE_P(Looks, ThemeAccentRules, ::testing::ValuesIn(accent_cases), case_name<AccentCase>);

TEST(ThemeAccentPreview, SwatchesIgnoreHighContrast)
{
    // A swatch shows the accent passed as the argument, not the one in the look, so 19 keeps its
    // own colour although theme_look_accent would give the highlight here.
    ThemeLook hc = look(2, 1, 0, 1);
    EXPECT_EQ(theme_look_accent_preview(hc, 19), 0x0098B8u);
    EXPECT_EQ(theme_look_accent_preview(hc, 0), 0xC06700u);  // high contrast counts as light
    EXPECT_EQ(theme_look_accent_preview(look(2, 1), 0), 0xFF9A4Cu);
    EXPECT_EQ(theme_look_accent_preview(look(2), 21), 0x906040u);
}

// The dark flag is passed beside the look and not derived from it, which lets a gem look be tried
// with a light frame. In the wanted colours 0xFFFFFFFF leaves the system default and 0xFFFFFFFE
// means no border; corner 0 is the default, 1 square and 2 round.
struct DwmCase {
    const char *name;
    ThemeLook look;
    int dark, main_window;
    ThemeDwmColors want;
};
VANTREL_PRINT_CASE_BY_NAME(DwmCase)

ThemeLook fullscreen(ThemeLook l)
{
    l.fullscreen = 1;
    return l;
}

// Fullscreen squares the corners and drops the border of the main window only; the same look on
// another window expects the ordinary Classic row. Caption and text still follow the style.
const DwmCase dwm_cases[] = {
    {"Modern high contrast", look(1, 1, 0, 1), 0, 0, {2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE}},
    {"Modern dark Sapphire", look(3, 1), 1, 0, {2, 0x361808, 0xF1F0EF, 0xFFFFFFFE}},
    {"Modern dark", look(2, 1), 1, 0, {2, 0x202020, 0xF0F0F0, 0xFFFFFFFE}},
    {"Modern light", look(1, 1), 0, 0, {2, 0xF3F3F3, 0x1B1B1B, 0xFFFFFFFE}},
    {"Classic no gem", look(2), 1, 0, {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
    {"Classic gem high contrast", look(3, 0, 0, 1), 0, 0, {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
    {"Classic gem dark", look(3), 1, 0, {0, 0x361808, 0xF1F0EF, 0xFFFFFFFF}},
    {"Classic gem light", look(3), 0, 0, {0, 0xF3F3F3, 0x311303, 0xFFFFFFFF}},
    {"fullscreen main Modern", fullscreen(look(1, 1)), 0, 1, {1, 0xF3F3F3, 0x1B1B1B, 0xFFFFFFFE}},
    {"fullscreen main Classic", fullscreen(look(2)), 1, 1, {1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE}},
    {"fullscreen other window", fullscreen(look(2)), 1, 0, {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
};

class ThemeDwmRows : public ::testing::TestWithParam<DwmCase> {};

TEST_P(ThemeDwmRows, CornerCaptionTextBorder)
{
    const DwmCase &c = GetParam();
    ThemeDwmColors d = theme_dwm_colors(c.look, c.dark, c.main_window);
    EXPECT_EQ(d.corner, c.want.corner);
    EXPECT_EQ(d.caption, c.want.caption);
    EXPECT_EQ(d.text, c.want.text);
    EXPECT_EQ(d.border, c.want.border);
}

INSTANTIATE_TEST_SUITE_P(Rows, ThemeDwmRows, ::testing::ValuesIn(dwm_cases), case_name<DwmCase>);

// Dark looks expect 2 and light ones 3. The apps setting turns mode 0 to 2 but leaves Light at 3,
// and high contrast takes Sapphire back to 3.
TEST(ThemeStartup, PreferredAppMode)
{
    EXPECT_EQ(theme_startup_app_mode(look(0)), 3);
    EXPECT_EQ(theme_startup_app_mode(look(0, 0, 0, 0, 1)), 2);
    EXPECT_EQ(theme_startup_app_mode(look(1, 0, 0, 0, 1)), 3);
    EXPECT_EQ(theme_startup_app_mode(look(3)), 2);
    EXPECT_EQ(theme_startup_app_mode(look(3, 0, 0, 1)), 3);
}

TEST(ThemeFonts, ModernAndMenuHeightsRoundHalvesAwayFromZero)
{
    // 50 * 103 = 5150: exactly half.
    const int modern[][2] = {{-12, -12}, {-16, -16}, {-50, -52}, {50, 52}, {-17, -18}, {-100, -103}, {0, 0}};
    for (const auto &r : modern) EXPECT_EQ(theme_modern_height(r[0]), r[1]) << r[0];
    // Menu heights are scaled by 17/18 and keep their sign: -27 gives -25.5 and so -26.
    const int menu[][2] = {{-9, -9}, {-18, -17}, {-27, -26}, {27, 26}, {-15, -14}};  // 27 * 17 / 18 = 25.5
    for (const auto &r : menu) EXPECT_EQ(theme_menu_height(r[0]), r[1]) << r[0];
    EXPECT_EQ(theme_px(16, 144), 24);
    EXPECT_EQ(theme_px(5, 120), 6);  // 6.25
    // A dpi of 0 must leave the size unscaled.
    EXPECT_EQ(theme_px(2, 0), 2);
}

// Stands in for the real font maker: it numbers its results from 1000 and counts the calls, so the
// test can tell a cached answer from a new one. The results are never used as fonts.
void *make_font(void *context, ThemeFontKey)
{
    int *made = (int *)context;
    return (void *)(intptr_t)(1000 + (*made)++);
}

TEST(ThemeFonts, SubstitutesAreCachedByHeightWeightItalicUpTo32)
{
    ThemeFontCache cache = {};
    int made = 0;
    void *first = theme_font_substitute(&cache, {-12, 400, 0}, (void *)1, make_font, &made);
    EXPECT_EQ(first, (void *)1000);
    // Another face of the same size shares the substitute.
    EXPECT_EQ(theme_font_substitute(&cache, {-12, 400, 0}, (void *)2, make_font, &made), first);
    EXPECT_NE(theme_font_substitute(&cache, {-12, 400, 1}, (void *)3, make_font, &made), first);
    // Thirty distinct heights, -22 to -51, join the upright and italic entries and fill the cache
    // to exactly 32.
    for (int i = 2; i < 32; i++) theme_font_substitute(&cache, {-20 - i, 700, 0}, (void *)4, make_font, &made);
    EXPECT_EQ(cache.count, 32);
    EXPECT_EQ(made, 32);
    void *own = (void *)77;
    // With no slot free the caller's own font comes back and the maker is not called, so no font
    // is made that the cache could not hold.
    EXPECT_EQ(theme_font_substitute(&cache, {-90, 400, 0}, own, make_font, &made), own);  // the 33rd
    EXPECT_EQ(made, 32);
    // A full cache must still find its old entries, so the lookup has to come before the check for
    // room.
    EXPECT_EQ(theme_font_substitute(&cache, {-12, 400, 0}, own, make_font, &made), first);
}

TEST(ThemeState, CurrentLookReadsBoundSettings)
{
    int32_t mode = 3, style = 1, large = 0, accent = 0, icons = 1, full = 0;
    // theme_settings holds pointers, and those set below die with this function. The copy must be
    // put back at the end or later users would read dead variables.
    ThemeSettingsFields saved = theme_settings;
    theme_settings = {&mode, &style, &large, &accent, &icons, &full};
    EXPECT_EQ(theme_tint_color(0x202020), 0x361808u);
    EXPECT_EQ(theme_accent_color(), 0xE89B1Eu);
    // Setting the mode has to write through the bound pointer, which the local variable shows.
    theme_set_mode(1);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(theme_is_dark(), 0);
    theme_set_mode(2);
    theme_set_high_contrast(1);
    EXPECT_EQ(theme_is_dark(), 0);
    // The mode was left at 2, so dark returns by itself. This also clears a flag that restoring
    // theme_settings would not.
    theme_set_high_contrast(0);
    EXPECT_EQ(theme_is_dark(), 1);
    theme_settings = saved;
}

}  // namespace
