/*
 * Holds the program-wide handles and builds the interface font, keeping one scaled copy until the
 * DPI or size setting changes.
 */
#include "program_windows_win32.h"

#include "base/app_settings.h"
#include "theme_win32.h"

HINSTANCE program_instance;
HWND main_window;
HWND status_bar;
HMENU main_menu;
HACCEL accelerator_table;
int ui_dpi = 96;

HFONT ui_base_font(void)
{
    static HFONT cached;
    static int cached_dpi, cached_large = -1;
    HFONT stock = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    if (ui_dpi == 96 && !app_settings.large_ui) return stock;
    if (cached && cached_dpi == ui_dpi && cached_large == app_settings.large_ui) return cached;
    LOGFONTA lf;
    if (!GetObjectA(stock, sizeof lf, &lf)) return stock;
    if (app_settings.large_ui) lf.lfHeight = lf.lfHeight * 3 / 2;
    // For a height of -11, the large interface gives -16, and 144 DPI then makes it -24.
    lf.lfHeight = MulDiv(lf.lfHeight, ui_dpi, 96);
    lf.lfWidth = 0;
    HFONT f = CreateFontIndirectA(&lf);
    if (!f) return stock;
    // Handles returned earlier die here, so callers must fetch the font again after a change.
    if (cached) DeleteObject(cached);
    cached = f;
    cached_dpi = ui_dpi;
    cached_large = app_settings.large_ui;
    return cached;
}

HFONT ui_font(void) { return theme_modern_font(ui_base_font()); }
