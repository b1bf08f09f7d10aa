// Manage Save States: the ten slots of the running game as buttons with their thumbnails
// and save times; what a click, a double-click and the slot menu do. Portable; the dialog
// is manage_states_win32.h.
#pragma once

#include <cstddef>

constexpr int MANAGE_STATES_SLOTS = 10;

// A slot's caption: "Slot %d\nEmpty" without a file, else the slot with the time and the
// date of time_text ("hh:mm:ss  dd/mm/yyyy"), or the slot alone when that text is short.
void manage_states_caption(int slot, int file_exists, const char *time_text, char *out, size_t size);
// The thumbnail's size inside a button's client area (8 pixels less each way): 1 and the
// size when that is larger than 32 x 24, 0 when the picture is shown unscaled.
int manage_states_thumb_size(int client_width, int client_height, int *width, int *height);

enum ManageStatesAction {
    MANAGE_STATES_NOTHING,
    MANAGE_STATES_LOAD_AND_CLOSE,
    MANAGE_STATES_SAVE,  // save into the slot and redraw it
};
// A slot button's notification (0 click, 5 double-click, as BN_CLICKED, BN_DOUBLECLICKED).
ManageStatesAction manage_states_on_button(int notification, int slot_full);

// The slot menu: 1 Save to This Slot, 3 Save This Slot As..., 2 Delete (the last two only
// for a full slot).
constexpr int MANAGE_STATES_MENU_SAVE = 1, MANAGE_STATES_MENU_DELETE = 2, MANAGE_STATES_MENU_EXPORT = 3;
int manage_states_menu_enabled(int item, int slot_full);
// The name Save This Slot As proposes.
void manage_states_export_name(const char *game, int slot, char *out, size_t size);
