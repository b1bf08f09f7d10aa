// The keyboard shortcuts on the main window: its accelerator table and the shortcut
// part of the menu texts, both made from the hotkey table.
#include <windows.h>

#include <cstring>

#include "devices/hotkeys.h"
#include "hotkey_menus.h"
#include "main_window.h"

namespace {

// Shortcut texts of one menu and its submenus. Item texts are read and written as wide
// text so translated menus keep their characters; the keys themselves are ASCII.
void apply_menu_texts(HMENU menu)
{
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
        if (!GetMenuItemInfoW(menu, (UINT)i, TRUE, &info)) continue;
        if (info.hSubMenu) {
            apply_menu_texts(info.hSubMenu);
            continue;
        }
        if (info.fType & (MFT_SEPARATOR | MFT_OWNERDRAW)) continue;
        wchar_t text[160];
        info.fMask = MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 160;
        if (!GetMenuItemInfoW(menu, (UINT)i, TRUE, &info)) continue;
        text[159] = 0;
        // The item's text is cut at its tab; only the ASCII shortcut part is rebuilt.
        char shortcut[320];
        if (!hotkey_menu_text("", (int)info.wID, shortcut, sizeof shortcut)) continue;
        wchar_t *tab = wcschr(text, L'\t');
        if (tab) *tab = 0;
        size_t len = wcslen(text);
        for (const char *s = shortcut; *s && len < 159; s++) text[len++] = (wchar_t)(unsigned char)*s;
        text[len] = 0;
        MENUITEMINFOW set = {};
        set.cbSize = sizeof set;
        set.fMask = MIIM_STRING;
        set.dwTypeData = text;
        SetMenuItemInfoW(menu, (UINT)i, TRUE, &set);
    }
}

}  // namespace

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
    if (!main_menu) return;
    apply_menu_texts(main_menu);
    if (main_window && GetMenu(main_window) == main_menu) DrawMenuBar(main_window);
}
