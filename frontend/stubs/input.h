// Input services the shell calls that frontend/devices does not provide yet.
#pragma once

void input_start(void);
void input_stop(void);
void *hotkey_build_accelerators(void);  // HACCEL, null when no shortcut is bound
void hotkey_refresh_menus(void);
int controls_load_profile(const char *name);

// The keyboard and gamepad hotkey tables (declared with the settings record).
#include "app_settings.h"
