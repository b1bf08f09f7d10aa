// The RAM Search pane (class VTRLRamSearch): the virtual result list, the memory, size,
// mode, compare-to and operator choices, and the search buttons over the search's model.
#pragma once

#include <windows.h>

// Creates the pane as a child of debugger_embed_parent (left in debugger_embed_child).
void ram_search_open(HWND parent);
int ram_search_pretranslate(MSG *msg);
void ram_search_close(void);
void ram_search_enable(int enable);
HWND ram_search_window(void);
