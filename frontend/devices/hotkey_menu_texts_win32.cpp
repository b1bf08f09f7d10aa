// The shortcut part of menu item texts: cut at the tab, then the keys of the item's
// command. Owner-drawn items keep their text as item data (a heap copy, replaced here).
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "hotkey_windows_win32.h"
#include "hotkeys.h"
#include "frontend/ui/theme_menus.h"

namespace {

// The item's text with its shortcut part rebuilt, as wide text (translated menus keep
// their characters; the keys themselves are ASCII). 0 when no row has the command.
int rebuilt_text(const wchar_t *text, int command, wchar_t *out, int size)
{
    char shortcut[320];
    if (!hotkey_menu_text("", command, shortcut, sizeof shortcut)) return 0;
    int len = 0;
    for (; text[len] && text[len] != L'\t' && len < size - 1; len++) out[len] = text[len];
    for (const char *s = shortcut; *s && len < size - 1; s++) out[len++] = (wchar_t)(unsigned char)*s;
    out[len] = 0;
    return 1;
}

void apply_owner_drawn(HMENU menu, int position, int command, const char *old)
{
    if (!old) return;
    wchar_t wide[160], rebuilt[160];
    if (!MultiByteToWideChar(CP_UTF8, 0, old, -1, wide, 160)) return;
    wide[159] = 0;
    if (!rebuilt_text(wide, command, rebuilt, 160)) return;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, rebuilt, -1, nullptr, 0, nullptr, nullptr);
    char *copy = bytes > 0 ? (char *)std::malloc((size_t)bytes) : nullptr;
    if (!copy) return;
    WideCharToMultiByte(CP_UTF8, 0, rebuilt, -1, copy, bytes, nullptr, nullptr);
    MENUITEMINFOA set = {};
    set.cbSize = sizeof set;
    set.fMask = MIIM_DATA;
    set.dwItemData = (ULONG_PTR)copy;
    if (SetMenuItemInfoA(menu, (UINT)position, TRUE, &set)) {
        theme_menu_item_rekey(old, copy);
        std::free((void *)old);
    } else {
        std::free(copy);
    }
}

}  // namespace

void hotkey_menu_texts_apply(HMENU menu)
{
    if (!menu) return;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_DATA;
        if (!GetMenuItemInfoW(menu, (UINT)i, TRUE, &info)) continue;
        if (info.hSubMenu) {
            hotkey_menu_texts_apply(info.hSubMenu);
            continue;
        }
        if (info.fType & MFT_SEPARATOR) continue;
        if (info.fType & MFT_OWNERDRAW) {
            apply_owner_drawn(menu, i, (int)info.wID, (const char *)info.dwItemData);
            continue;
        }
        wchar_t text[160], rebuilt[160];
        info.fMask = MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 160;
        if (!GetMenuItemInfoW(menu, (UINT)i, TRUE, &info)) continue;
        text[159] = 0;
        if (!rebuilt_text(text, (int)info.wID, rebuilt, 160)) continue;
        MENUITEMINFOW set = {};
        set.cbSize = sizeof set;
        set.fMask = MIIM_STRING;
        set.dwTypeData = rebuilt;
        SetMenuItemInfoW(menu, (UINT)i, TRUE, &set);
    }
}
