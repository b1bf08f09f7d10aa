// Looks for the theme tests, built from plain values.
#pragma once

#include "frontend/ui/theme.h"

constexpr ThemeColor test_highlight = 0xD77800;

inline ThemeLook look(int mode, int style = 0, int accent = 0, int high_contrast = 0, int apps_dark = 0,
                      ThemeColor highlight = test_highlight)
{
    ThemeLook l = {};
    l.theme_mode = mode;
    l.ui_style = style;
    l.accent = accent;
    l.high_contrast_active = high_contrast;
    l.windows_apps_dark = apps_dark;
    l.system_highlight = highlight;
    return l;
}
