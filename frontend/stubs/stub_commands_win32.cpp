// Stand-in for the reset of the running game until the state-slot module has it.
#include "commands_win32.h"

#define WEAK

WEAK void game_reset(int) {}
