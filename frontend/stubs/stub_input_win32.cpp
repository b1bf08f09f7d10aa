// Stand-in input start-up, hotkey table and controls profiles.
#include "stubs/input.h"

#define WEAK

WEAK void *hotkey_build_accelerators(void) { return nullptr; }
WEAK void hotkey_refresh_menus(void) {}
WEAK int controls_load_profile(const char *) { return 0; }

// No hotkey rows until the hotkey table is linked.
WEAK const char *hotkey_name(int) { return ""; }
WEAK int hotkey_default_key(int) { return 0; }
WEAK void hotkey_ini_key(int, char *out, int size)
{
    if (out && size > 0) out[0] = 0;
}
WEAK uint64_t pad_hotkey_default_button(int) { return 0; }
WEAK void pad_hotkey_ini_key(int, char *out)
{
    if (out) out[0] = 0;
}
