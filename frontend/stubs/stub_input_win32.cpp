// Stand-in input start-up, hotkey table and controls profiles.
#include "stubs/input.h"

#define WEAK

WEAK void input_start(void) {}
WEAK void input_stop(void) {}
WEAK void input_devices_changed(void) {}
WEAK void *hotkey_build_accelerators(void) { return nullptr; }
WEAK void hotkey_refresh_menus(void) {}
WEAK int controls_load_profile(const char *) { return 0; }
