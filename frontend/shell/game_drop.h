// A file dropped on the main window, or handed over by a second copy of the program: a
// state file (".vnstate", ".vn" and one digit) or a cheat file (".cht") goes to the
// running game, anything else opens as a game.
#pragma once

void game_open_dropped(const char *path);
