// The VGM log's menu commands: Record VGM File (2694) and its part of Stop Recording (183).
#pragma once

// Runs the command when it is one of the two; warn shows a failure's message box.
// Returns 1 when the id was handled.
int vgm_log_command(int id, void (*warn)(const char *text));
