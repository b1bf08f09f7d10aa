// The Memory Viewer pane (class VTRLMemoryViewer): the memory list, the address field with
// its Go button, the status line and the rows of 16 bytes drawn from the viewer's model.
#pragma once

#include <windows.h>

// Creates the pane as a child of debugger_embed_parent (left in debugger_embed_child); an
// open viewer is only brought forward.
void memview_open(HWND parent);
int memview_pretranslate(MSG *msg);
void memview_close(void);
void memview_enable(int enable);
HWND memview_window(void);
