// Slot items of the state menus: their labels, and whether they can be chosen.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "state_slots.h"
#include "battery_save.h"
#include "paths.h"

// Refreshes ten items with consecutive ids from first_id: with first_id 2540, slot 3 is item 2543.
// Each gets a new label first and is then enabled or greyed.
void state_slot_menu_update(void *menu_handle, int first_id)
{
    HMENU menu = (HMENU)menu_handle;
    if (!menu)
        return;
    for (int slot = 0; slot < 10; slot++) {
        UINT id = (UINT)(first_id + slot);
        const char *shortcut = state_slot_shortcut_text ? state_slot_shortcut_text(first_id, slot) : nullptr;
        char text[160];
        state_slot_label(slot, shortcut, text, sizeof text);

        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_DATA;
        // An id the menu does not hold is skipped, and the other slots are still updated.
        if (!GetMenuItemInfoA(menu, id, FALSE, &info))
            continue;
        // The item data must be null or a malloc'd string, since it is freed below when replaced.
        if (info.fType & MFT_OWNERDRAW) {
            // Owner-drawn items keep their text as item data.
            char *copy = (char *)std::malloc(std::strlen(text) + 1);
            if (copy) {
                std::strcpy(copy, text);
                char *old = (char *)info.dwItemData;
                MENUITEMINFOA set{};
                set.cbSize = sizeof set;
                set.fMask = MIIM_DATA;
                set.dwItemData = (ULONG_PTR)copy;
                // The old text is freed only once the item points at the new one. If the change
                // fails, the item keeps its old text and the unused copy is freed, so exactly one
                // of the two survives.
                if (SetMenuItemInfoA(menu, id, FALSE, &set))
                    std::free(old);
                else
                    std::free(copy);
            }
        } else {
            MENUITEMINFOA set{};
            set.cbSize = sizeof set;
            set.fMask = MIIM_STRING;
            set.dwTypeData = text;
            SetMenuItemInfoA(menu, id, FALSE, &set);
        }
        bool enabled = true;
        // Items from 2540 need a running game and an existing file for their slot, with extension
        // .vn3 for slot 3. Items from 2550 need only the running game. For other values of
        // first_id the items stay enabled.
        if (first_id == 2540) {
            char path[1024];
            char ext[16];
            wsprintfA(ext, ".vn%d", slot);
            save_path("States", ext, 1, path, sizeof path);
            enabled = state_machine.game_running() && platform_file_exists(path);
        } else if (first_id == 2550) {
            enabled = state_machine.game_running() != 0;
        }
        EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    }
}
