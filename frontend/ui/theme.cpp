// The look decision, the colour tables and rules, the window-manager colours and the
// Modern font sizes.
#include "theme.h"

// Entry 0 stands for Default and is a filler: the functions below index the table with 1 to 20.
const ThemeColor accent_colors[THEME_ACCENT_COUNT] = {
    0,        0xB85F2A, 0x33527A, 0x3A1FA8, 0x007CA6, 0x555555, 0x3E763A, 0xA84F3F, 0x238E6B, 0x8F2FA0, 0x8F3F1F,
    0x1F6B6B, 0x306294, 0x784592, 0x924A62, 0x404090, 0xB57F1F, 0x7A7A2A, 0xB82F7B, 0x0098B8, 0x3F8F0E,
};
// In the same order as accent_colors: entry n is the Classic or Modern selection colour when
// accent n is chosen.
const ThemeColor accent_light_colors[THEME_ACCENT_COUNT] = {
    0,        0xF0A06C, 0x6084B0, 0x7860E0, 0x3AB8E0, 0x808080, 0x6CA868, 0xD88A7C, 0x5ACCA4, 0xC870D8, 0xD88060,
    0x58B8B8, 0x5890C4, 0xA572C0, 0xC07890, 0x7070C0, 0xE8B85C, 0xA8A855, 0xE880B0, 0x40D8F0, 0x98E858,
};
// Sapphire, Ruby, Emerald, Amethyst, Amber, Aquamarine, Diamond.
const GemThemeColors gem_theme_colors[7] = {
    {0x361808, 0xA85C00, 0xCF8900, 0xE89B1E}, {0x140E2C, 0x2E1F9A, 0x5A48E0, 0x5C4BE5},
    {0x1C260A, 0x466217, 0x8ECB3F, 0x669322}, {0x34101E, 0xB83D6A, 0xF080A8, 0xF078A0},
    {0x0A1E2C, 0x00508A, 0x30A8F0, 0x1070B0}, {0x2A2608, 0x6C660B, 0xD0D42D, 0x968F13},
    {0x302A28, 0x4C3F38, 0xBEAFA6, 0x625148},
};

namespace {

int32_t own_mode, own_style, own_large, own_accent, own_icons, own_fullscreen;

// Serves until theme_system_color is set. 0xD77800 is red 0, green 120, blue 215.
ThemeColor default_system_color(int index) { return index == THEME_SYS_HIGHLIGHT ? 0xD77800 : 0; }

constexpr ThemeColor modern_light = 0xC06700, modern_dark = 0xFF9A4C;

int red(ThemeColor c) { return (int)(c & 0xFF); }
int green(ThemeColor c) { return (int)((c >> 8) & 0xFF); }
int blue(ThemeColor c) { return (int)((c >> 16) & 0xFF); }
ThemeColor rgb(int r, int g, int b) { return (ThemeColor)r | ((ThemeColor)g << 8) | ((ThemeColor)b << 16); }
int clamp_byte(int x) { return x < 0 ? 0 : x > 255 ? 255 : x; }

const GemThemeColors *gem_of(const ThemeLook &l)
{
    // The range test keeps the index within 0 to 6; mode 5, for example, reads entry 2, Emerald.
    return theme_look_is_gem(l) ? &gem_theme_colors[l.theme_mode - THEME_MODE_SAPPHIRE] : nullptr;
}

// Steps 3 and 4 of the accent rule: the style's default when no accent applies.
ThemeColor default_accent(const ThemeLook &l, int dark)
{
    const GemThemeColors *gem = gem_of(l);
    // A gem theme wins over dark and light in both styles. Without one, Modern has its own pair of
    // colours, while Classic takes the system highlight when light.
    if (l.ui_style == 1) return gem ? gem->modern_accent : dark ? modern_dark : modern_light;
    return gem ? gem->accent : dark ? 0x906040 : l.system_highlight;
}

bool accent_chosen(const ThemeLook &l) { return l.accent >= 1 && l.accent <= 20; }

}  // namespace

ThemeSettingsFields theme_settings = {&own_mode, &own_style, &own_large, &own_accent, &own_icons, &own_fullscreen};
int32_t high_contrast_active;
int32_t windows_apps_dark;
int32_t theme_system_dark_mode;
ThemeColor (*theme_system_color)(int index) = default_system_color;

// Takes a snapshot, reading the bound fields anew at each call. Code that makes several decisions
// from one snapshot gets answers that agree with each other.
ThemeLook theme_look(void)
{
    ThemeLook l = {};
    l.theme_mode = *theme_settings.theme_mode;
    l.ui_style = *theme_settings.ui_style;
    l.large_ui = *theme_settings.large_ui;
    l.accent = *theme_settings.accent;
    l.fullscreen = *theme_settings.fullscreen;
    l.high_contrast_active = high_contrast_active;
    l.windows_apps_dark = windows_apps_dark;
    l.system_highlight = theme_system_color(THEME_SYS_HIGHLIGHT);
    l.system_dark_mode = theme_system_dark_mode;
    return l;
}

int theme_look_is_dark(const ThemeLook &l)
{
    // High contrast comes first and beats even the Dark mode. Modes from 2 up, the gems included,
    // are dark; just 0 and below follow Windows.
    if (l.high_contrast_active || l.theme_mode == THEME_MODE_LIGHT) return 0;
    if (l.theme_mode >= THEME_MODE_DARK) return 1;
    return l.windows_apps_dark != 0;
}

int theme_look_is_gem(const ThemeLook &l)
{
    return l.theme_mode >= THEME_MODE_SAPPHIRE && l.theme_mode <= THEME_MODE_DIAMOND;
}

int theme_look_draws_dark_itself(const ThemeLook &l) { return theme_look_is_dark(l) && !l.system_dark_mode; }

ThemeColor theme_look_tint(const ThemeLook &l, ThemeColor c)
{
    const GemThemeColors *gem = gem_of(l);
    if (!gem) return c;
    int x[3] = {red(c), green(c), blue(c)};
    int lo = x[0], hi = x[0];
    for (int v : x) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    // Near-greys, with channels at most 40 apart, are levelled to their mean first, so that they
    // take on the gem's hue; stronger colours keep their own.
    if (hi - lo <= 40) x[0] = x[1] = x[2] = (x[0] + x[1] + x[2]) / 3;
    int t[3] = {red(gem->tint), green(gem->tint), blue(gem->tint)};
    // Moves each channel by the tint's distance from 32, less the brighter it is. Grey 0x202020
    // lands exactly on the tint: Sapphire's red is 8, and 32 + (8 - 32) * 223 / 223 = 8. A channel
    // of 255 stays 255.
    for (int i = 0; i < 3; i++) x[i] = clamp_byte(x[i] + (t[i] - 32) * (255 - x[i]) / 223);
    return rgb(x[0], x[1], x[2]);
}

ThemeColor theme_shade_color(ThemeColor c, int p)
{
    int x[3] = {red(c), green(c), blue(c)};
    // Negative p darkens towards 0, positive p lightens towards 255: a channel of 200 gives 100 at
    // -50 and 227 at 50. Keep p within -100 to 100; beyond that the mask wraps the value.
    for (int &v : x) v = (p < 0 ? v + p * v / 100 : v + (255 - v) * p / 100) & 0xFF;
    return rgb(x[0], x[1], x[2]);
}

ThemeColor theme_look_accent(const ThemeLook &l)
{
    if (l.high_contrast_active) return l.system_highlight;
    if (accent_chosen(l)) return accent_colors[l.accent];
    return default_accent(l, theme_look_is_dark(l));
}

ThemeColor theme_look_selection(const ThemeLook &l)
{
    if (l.high_contrast_active) return l.system_highlight;
    if (accent_chosen(l)) return accent_light_colors[l.accent];
    // Modern selects with its default accent, so the lighter gem colour below is for Classic.
    if (l.ui_style == 1) return default_accent(l, theme_look_is_dark(l));
    const GemThemeColors *gem = gem_of(l);
    if (gem) return gem->light_accent;
    return theme_look_is_dark(l) ? 0xC09070 : l.system_highlight;
}

ThemeColor theme_look_tab_accent(const ThemeLook &l)
{
    // Any accent above 0 goes through theme_look_accent, which gives the system highlight in high
    // contrast. With accent 0, high contrast instead ends in the gem's colour or the light Modern
    // one.
    if (l.accent > 0) return theme_look_accent(l);
    const GemThemeColors *gem = gem_of(l);
    if (gem) return gem->modern_accent;
    return l.high_contrast_active || !theme_look_is_dark(l) ? modern_light : modern_dark;
}

ThemeColor theme_look_accent_preview(const ThemeLook &l, int index)
{
    // Shows a numbered accent as it is, even in high contrast; other indexes show what Default
    // would give.
    if (index >= 1 && index <= 20) return accent_colors[index];
    return default_accent(l, !l.high_contrast_active && theme_look_is_dark(l));
}

void theme_set_mode(int mode) { *theme_settings.theme_mode = mode; }
int theme_get_mode(void) { return *theme_settings.theme_mode; }
void theme_set_high_contrast(int on) { high_contrast_active = on ? 1 : 0; }
int theme_is_dark(void) { return theme_look_is_dark(theme_look()); }
int theme_is_gem(void) { return theme_look_is_gem(theme_look()); }
int theme_draws_dark_itself(void) { return theme_look_draws_dark_itself(theme_look()); }
ThemeColor theme_tint_color(ThemeColor c) { return theme_look_tint(theme_look(), c); }
ThemeColor theme_accent_color(void) { return theme_look_accent(theme_look()); }
ThemeColor theme_selection_color(void) { return theme_look_selection(theme_look()); }
ThemeColor theme_tab_accent_color(void) { return theme_look_tab_accent(theme_look()); }
ThemeColor theme_accent_preview_color(int index) { return theme_look_accent_preview(theme_look(), index); }

ThemeDwmColors theme_dwm_colors(const ThemeLook &l, int dark, int is_main_window)
{
    ThemeDwmColors d = {};
    bool modern = l.ui_style == 1;
    // The window manager's corner preference: 0 leaves it to the system, 1 is square, 2 is round.
    d.corner = modern ? 2 : 0;
    d.border = modern ? THEME_DWM_NONE : THEME_DWM_DEFAULT;
    // Classic without a gem theme leaves the caption to the system, as does high contrast.
    if (l.high_contrast_active || (!modern && !theme_look_is_gem(l))) {
        d.caption = d.text = THEME_DWM_DEFAULT;
    } else if (dark) {
        d.caption = theme_look_tint(l, 0x202020);
        d.text = theme_look_tint(l, 0xF0F0F0);
    } else {
        d.caption = 0xF3F3F3;
        d.text = theme_look_tint(l, 0x1B1B1B);
    }
    // Comes last because it overrides the style: a fullscreen main window has square corners and
    // no border line in Classic too.
    if (is_main_window && l.fullscreen) {
        d.corner = 1;
        d.border = THEME_DWM_NONE;
    }
    return d;
}

int theme_startup_app_mode(const ThemeLook &l)
{
    // The opposite of theme_look_is_dark, and the two must stay in step. Mode 0 with dark Windows
    // apps gives 2.
    bool light = l.high_contrast_active || l.theme_mode == THEME_MODE_LIGHT ||
                 (l.theme_mode <= THEME_MODE_SYSTEM && !l.windows_apps_dark);
    return light ? 3 : 2;
}

int theme_scale_round(int n, int num, int den)
{
    long long p = (long long)n * num;
    // Adds half of den before a division that truncates, and mirrors negative products: 5 / 2
    // gives 3 and -5 / 2 gives -3. den must be positive. The 64-bit product keeps n * num from
    // overflowing.
    long long q = p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den);
    return (int)q;
}

int theme_px(int size, int dpi) { return theme_scale_round(size, dpi > 0 ? dpi : 96, 96); }

void *theme_font_substitute(ThemeFontCache *cache, ThemeFontKey key, void *font,
                            void *(*make)(void *context, ThemeFontKey key), void *context)
{
    for (int i = 0; i < cache->count; i++) {
        const ThemeFontKey &k = cache->keys[i];
        // Italic is compared as a truth value, so 1 and 255 find the same font.
        if (k.height == key.height && k.weight == key.weight && (k.italic != 0) == (key.italic != 0))
            return cache->fonts[i];
    }
    // Tested after the search, so a full cache still serves the keys it holds.
    if (cache->count >= THEME_FONT_CACHE_SIZE) return font;
    void *made = make(context, key);
    // A failure is not stored, so the next call with this key tries again.
    if (!made) return font;
    cache->keys[cache->count] = key;
    cache->fonts[cache->count++] = made;
    return made;
}
