// Stand-in until the slot popups of the main window are labelled: their items keep
// the texts of the menu resource.
#pragma once

void menu_write_slot_labels(void *menu, int kind);
