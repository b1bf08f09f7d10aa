// What the save modules read of the machine (machine_views_bind_win32.cpp): fills
// reset_machine, state_machine, battery_machine, rewind_machine and movie_machine, and the
// netplay settings values.
#pragma once

void machine_views_bind(void);
