// Stand-in until the slot popups of the main window are labelled.
#include "stubs/slot_menus.h"

void menu_write_slot_labels(void *, int) {}
