// Stand-in until the hotkey table and the controls profiles are built (input_start
// and input_stop come from devices/input_win32.h).
#pragma once
#include <cstdint>

void *hotkey_build_accelerators(void);  // HACCEL, null when no shortcut is bound
void hotkey_refresh_menus(void);
int controls_load_profile(const char *name);

// The keyboard and gamepad hotkey tables the settings file reads and writes.
const char *hotkey_name(int row);
int hotkey_default_key(int row);
void hotkey_ini_key(int row, char *out, int size);
uint64_t pad_hotkey_default_button(int row);
void pad_hotkey_ini_key(int row, char *out);
