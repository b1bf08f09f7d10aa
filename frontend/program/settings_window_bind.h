// Binds the Settings window's host record to the program.
#pragma once

void settings_window_bind(void);
