// Stand-in until dropped state files are told from games: every file dropped on the
// window (or handed over by a second copy) but a cheat file is opened as a game.
#pragma once

void game_open_dropped(const char *path);
