// Binds the Game Information dialog's host record to the loaded game.
#pragma once

void game_info_bind(void);
