// The keyboard shortcuts on the main window: its accelerator table and the shortcut
// part of the menu texts, both made from the hotkey table.
#include <windows.h>

#include "browser/browser_win32.h"
#include "devices/hotkey_windows_win32.h"
#include "devices/hotkeys.h"
#include "hotkey_menus.h"
#include "ui/program_windows_win32.h"

void *hotkey_build_accelerators(void)
{
    HotkeyAccelerator entries[HOTKEY_MAX_ACCELERATORS];
    int n = hotkey_accelerators(entries, HOTKEY_MAX_ACCELERATORS);
    if (n <= 0) return nullptr;
    ACCEL table[HOTKEY_MAX_ACCELERATORS];
    for (int i = 0; i < n; i++) {
        table[i].fVirt = entries[i].flags;
        table[i].key = entries[i].key;
        table[i].cmd = entries[i].command;
    }
    return CreateAcceleratorTableA(table, n);
}

void hotkey_refresh_menus(void)
{
    browser_update_bar_tooltips();
    if (!main_menu) return;
    hotkey_menu_texts_apply(main_menu);
    if (main_window && GetMenu(main_window) == main_menu) DrawMenuBar(main_window);
}
