// Stand-in until the debugger is built: its tool windows (and Cheat Search), which
// the message loop offers messages to.
#pragma once

int cheat_search_dialog_message(void *msg);
int memview_pretranslate(void *msg);
int debugger_pretranslate(void *msg);
void *cheat_search_window(void);
void *memview_window(void);
int debugger_owns_window(void *window);
