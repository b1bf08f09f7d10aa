/*
 * Decides what the save-slot window shows and does without touching a window: the dialog passes in
 * facts such as file presence, client size and notification code, and carries out the answer.
 */
#include "manage_states.h"

#include <cstdio>
#include <cstring>

void manage_states_caption(int slot, int file_exists, const char *time_text, char *out, size_t size)
{
    if (!size) return;
    if (!file_exists) {
        std::snprintf(out, size, "Slot %d\nEmpty", slot);
    } else if (time_text && std::strlen(time_text) >= 20) {
        // "hh:mm:ss  dd/mm/yyyy": the time is characters 0-7, the date from 10 on.
        std::snprintf(out, size, "Slot %d\n%.8s\n%s", slot, time_text, time_text + 10);
    } else {
        std::snprintf(out, size, "Slot %d", slot);
    }
}

int manage_states_thumb_size(int client_width, int client_height, int *width, int *height)
{
    int w = client_width - 8, h = client_height - 8;
    // A client area of 41 x 33 gives 33 x 25 and passes; 40 pixels wide gives 32 and fails,
    // leaving width and height unwritten.
    if (w <= 32 || h <= 24) return 0;
    *width = w;
    *height = h;
    return 1;
}

ManageStatesAction manage_states_on_button(int notification, int slot_full)
{
    if (notification == 0) return slot_full ? MANAGE_STATES_LOAD_AND_CLOSE : MANAGE_STATES_NOTHING;
    if (notification == 5) return slot_full ? MANAGE_STATES_NOTHING : MANAGE_STATES_SAVE;
    return MANAGE_STATES_NOTHING;
}

int manage_states_menu_enabled(int item, int slot_full)
{
    if (item == MANAGE_STATES_MENU_SAVE) return 1;
    // Item 0 or an unknown id gives 0, so a caller can use this to reject a menu result too.
    return (item == MANAGE_STATES_MENU_EXPORT || item == MANAGE_STATES_MENU_DELETE) && slot_full;
}

void manage_states_export_name(const char *game, int slot, char *out, size_t size)
{
    if (size) std::snprintf(out, size, "%s slot %d.vnstate", game ? game : "", slot);
}
