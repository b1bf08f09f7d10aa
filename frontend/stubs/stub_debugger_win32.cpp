// Stand-in until the debugger's windows are built: no tool window is open.
#include "stubs/debugger.h"

int cheat_search_dialog_message(void *) { return 0; }
int memview_pretranslate(void *) { return 0; }
int debugger_pretranslate(void *) { return 0; }
void *cheat_search_window(void) { return nullptr; }
void *memview_window(void) { return nullptr; }
int debugger_owns_window(void *) { return 0; }
void cheat_search_enable(int) {}
void memview_enable(int) {}
void debugger_enable_all(int) {}
