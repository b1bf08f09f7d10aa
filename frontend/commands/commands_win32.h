// The program side of the dispatcher.
#pragma once

// Sets command_host to the program's services (done before main runs).
void commands_install_hooks(void);
// What Open Game does with the chosen file; as_32x_disc when the dialog's
// "Mega CD 32X" type was chosen.
void commands_open_game_file(const char *path, int as_32x_disc);
