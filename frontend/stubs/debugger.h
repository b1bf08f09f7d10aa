// Debugger and cheat tool windows the message loop offers messages to
// (stand-in until frontend/debugger lands).
#pragma once

int cheat_search_dialog_message(void *msg);
int memview_pretranslate(void *msg);
int debugger_pretranslate(void *msg);
void *cheat_search_window(void);
void *memview_window(void);
int debugger_owns_window(void *window);
