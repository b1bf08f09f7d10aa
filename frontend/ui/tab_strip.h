// The tab strip of the Settings, Controls and debugger windows: access keys chosen per
// tab, the strip's geometry and its colours, portable; the window is tab_strip_win32.h.
#pragma once

#include "theme.h"

// The tab names a strip shows when it was given none: the Settings window's tabs.
extern const char *const settings_tab_names[6];

// The lower-case access key of tab index among names (translated) and its byte position
// in that name; 0 when it has none. A tab whose name ends in a digit not yet given takes
// that digit, else the first ASCII letter or digit not yet given.
int tab_strip_access_key_of(const char *const *names, int count, int index, int *position);

// Sizes at 96 dpi, Normal and Large, scaled for dpi.
int tab_strip_height_px(int large, int dpi);
int tab_strip_padding_px(int large, int dpi);  // on each side of a name
int tab_strip_left_px(int dpi);

// The tab whose span holds x (tabs from left, widths each), -1 below the strip's height
// or past the last tab.
int tab_strip_hit_index(const int *widths, int count, int left, int height, int x, int y);

// The colours of page backgrounds, tabs and frames.
struct SettingsColors {
    ThemeColor page, tab, tab_fill, hover_fill, selected_text, text, frame;
};
// btn_face and btn_text: the system's COLOR_BTNFACE and COLOR_BTNTEXT.
SettingsColors settings_colors_of(const ThemeLook &look, ThemeColor btn_face, ThemeColor btn_text);
