// Stand-in until the debugger is built: its tool windows (and Cheat Search), which
// the message loop offers messages to.
#pragma once

int cheat_search_dialog_message(void *msg);
int memview_pretranslate(void *msg);
int debugger_pretranslate(void *msg);
void *cheat_search_window(void);
void *memview_window(void);
int debugger_owns_window(void *window);
// Disable (0) or enable (1) the modeless tool windows while a tool dialog runs.
void cheat_search_enable(int enable);
void memview_enable(int enable);
void debugger_enable_all(int enable);
