// Stand-in tool windows: none is open.
#include "stubs/debugger.h"

#define WEAK

WEAK int cheat_search_dialog_message(void *) { return 0; }
WEAK int memview_pretranslate(void *) { return 0; }
WEAK int debugger_pretranslate(void *) { return 0; }
WEAK void *cheat_search_window(void) { return nullptr; }
WEAK void *memview_window(void) { return nullptr; }
WEAK int debugger_owns_window(void *) { return 0; }
