// Stand-in until the chip views and the CPU Debugger's window are built.
#include "stubs/debugger_panes.h"

void chip_view_open(int) {}
void *chip_view_window(int) { return nullptr; }
int chip_view_page_count(int) { return 0; }
const char *chip_view_page_name(int, int) { return ""; }
int chip_view_current_page(int) { return -1; }
void chip_view_select_page(int, int) {}
void cpu_debugger_open(void) {}
int cpu_debugger_pretranslate(void *) { return 0; }
void cpu_debugger_enable(int) {}
int cpu_debugger_button_width(void) { return 0; }
