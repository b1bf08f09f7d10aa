// The look of every window: the theme, style, accent and high-contrast state, the colour
// tables, the tint that turns the dark look's greys into a gem theme's colours, the
// window-manager colours and the Modern fonts' sizes. Portable: every decision is a
// function of a ThemeLook value; the Windows side (theme_win32.h) reads the system.
#pragma once

#include <cstdint>

// Colours are COLORREF values, 0x00BBGGRR.
typedef uint32_t ThemeColor;

constexpr int THEME_MODE_SYSTEM = 0, THEME_MODE_LIGHT = 1, THEME_MODE_DARK = 2, THEME_MODE_SAPPHIRE = 3,
              THEME_MODE_DIAMOND = 9;
constexpr int THEME_ACCENT_COUNT = 21;  // 0 Default, 1-20

// Everything the look depends on, as plain values.
struct ThemeLook {
    int32_t theme_mode;  // ThemeMode: below 0 acts as System, above 9 as Dark without a tint
    int32_t ui_style;    // 0 Classic, 1 Modern
    int32_t large_ui;
    int32_t accent;      // 0 Default, 1-20
    int32_t fullscreen;  // the main window is in borderless fullscreen
    int32_t high_contrast_active;
    int32_t windows_apps_dark;
    ThemeColor system_highlight;  // COLOR_HIGHLIGHT
    int32_t system_dark_mode;     // the visual styles give menus and controls a dark look
};

struct GemThemeColors {
    ThemeColor tint, accent, light_accent, modern_accent;
};
extern const ThemeColor accent_colors[THEME_ACCENT_COUNT];
extern const ThemeColor accent_light_colors[THEME_ACCENT_COUNT];
extern const GemThemeColors gem_theme_colors[7];

// The settings fields the look is kept in, bound by the program to its settings record
// (each points at storage of this module until then).
struct ThemeSettingsFields {
    int32_t *theme_mode, *ui_style, *large_ui, *accent, *color_icons, *fullscreen;
};
extern ThemeSettingsFields theme_settings;
extern int32_t high_contrast_active;
extern int32_t windows_apps_dark;
// 1 when the visual-styles library has its dark-mode entry (Windows 10 from 1809 on); set
// by theme_init.
extern int32_t theme_system_dark_mode;
// The system's colour of an index (COLOR_HIGHLIGHT ...); the Windows side sets it.
extern ThemeColor (*theme_system_color)(int index);
constexpr int THEME_SYS_HIGHLIGHT = 13;

// The look as the settings and globals hold it now.
ThemeLook theme_look(void);

int theme_look_is_dark(const ThemeLook &l);
int theme_look_is_gem(const ThemeLook &l);
// The dark look without the system's dark mode (Wine, Windows before 10): the menus and push
// buttons the system would have drawn dark are drawn by the program, as in Modern.
int theme_look_draws_dark_itself(const ThemeLook &l);
ThemeColor theme_look_tint(const ThemeLook &l, ThemeColor c);
ThemeColor theme_look_accent(const ThemeLook &l);
ThemeColor theme_look_selection(const ThemeLook &l);
ThemeColor theme_look_tab_accent(const ThemeLook &l);
ThemeColor theme_look_accent_preview(const ThemeLook &l, int index);
ThemeColor theme_shade_color(ThemeColor c, int percent);

// The same decisions over the current look.
void theme_set_mode(int mode);
int theme_get_mode(void);
void theme_set_high_contrast(int on);
int theme_is_dark(void);
int theme_is_gem(void);
int theme_draws_dark_itself(void);
ThemeColor theme_tint_color(ThemeColor c);
ThemeColor theme_accent_color(void);
ThemeColor theme_selection_color(void);
ThemeColor theme_tab_accent_color(void);
ThemeColor theme_accent_preview_color(int index);

// Window-manager attributes 33 (corner), 35 (caption), 36 (caption text), 34 (border).
constexpr uint32_t THEME_DWM_DEFAULT = 0xFFFFFFFF, THEME_DWM_NONE = 0xFFFFFFFE;
struct ThemeDwmColors {
    uint32_t corner, caption, text, border;
};
ThemeDwmColors theme_dwm_colors(const ThemeLook &l, int dark, int is_main_window);

// The preferred app mode for the visual-styles entry (2 dark, 3 light) at start-up.
int theme_startup_app_mode(const ThemeLook &l);

// A size given at 96 dpi in device pixels (dpi 0 or less counts as 96), rounded as MulDiv.
int theme_px(int size, int dpi);
// n * num / den rounded to the nearest integer, halves away from zero.
int theme_scale_round(int n, int num, int den);
inline int theme_modern_height(int height) { return theme_scale_round(height, 103, 100); }
inline int theme_menu_height(int height) { return theme_scale_round(height, 17, 18); }

// The Modern substitutes, keyed by the replaced font's (height, weight, italic); the face
// is no part of the key. Full at 32 entries: further fonts keep their own.
constexpr int THEME_FONT_CACHE_SIZE = 32;
struct ThemeFontKey {
    int32_t height, weight, italic;
};
struct ThemeFontCache {
    ThemeFontKey keys[THEME_FONT_CACHE_SIZE];
    void *fonts[THEME_FONT_CACHE_SIZE];
    int count;
};
// The cached substitute of key, else make(context, key) added under it; font itself
// when the cache is full or make fails (null).
void *theme_font_substitute(ThemeFontCache *cache, ThemeFontKey key, void *font,
                            void *(*make)(void *context, ThemeFontKey key), void *context);
