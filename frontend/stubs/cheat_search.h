// Stand-in until Cheat Search's window is built: the message loop offers it messages and
// the dialog runner disables it around modal dialogs.
#pragma once

int cheat_search_dialog_message(void *msg);
void *cheat_search_window(void);
// Disable (0) or enable (1) the window while a tool dialog runs.
void cheat_search_enable(int enable);
