// Stand-in until the chip views are built.
#include "stubs/debugger_panes.h"

void chip_view_open(int) {}
void *chip_view_window(int) { return nullptr; }
int chip_view_page_count(int) { return 0; }
const char *chip_view_page_name(int, int) { return ""; }
int chip_view_current_page(int) { return -1; }
void chip_view_select_page(int, int) {}
