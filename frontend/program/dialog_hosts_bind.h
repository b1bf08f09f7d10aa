// Binds the host records of the program's own dialogs (Game Information, Picture
// Adjustments, Manage Save States, Keyboard Shortcuts, About, Audio Levels and Latency) to
// the loaded game and the shell.
#pragma once

void dialog_hosts_bind(void);
