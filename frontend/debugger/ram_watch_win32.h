// The RAM Watch pane (class VTRLRamWatch): the watch list with its eleven buttons, the
// red marks of changed values, .wch files, and the watch editor (class VTRLWatchEdit).
#pragma once

#include <windows.h>

#include <cstdint>

// Creates the pane as a child of debugger_embed_parent (left in debugger_embed_child).
void ram_watch_open(HWND parent);
// RAM Search's Add Watch: the pane is created when missing, without changing the tab.
void ram_watch_add(uint32_t address, int bytes, int display);
int ram_watch_pretranslate(MSG *msg);
// The game closes: the window goes and the list is emptied.
void ram_watch_close(void);
void ram_watch_enable(int enable);
HWND ram_watch_window(void);
