// Stand-in until Cheat Search's window is built: it is never open.
#include "stubs/cheat_search.h"

int cheat_search_dialog_message(void *) { return 0; }
void *cheat_search_window(void) { return nullptr; }
void cheat_search_enable(int) {}
