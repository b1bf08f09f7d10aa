// Stand-in until the hotkey table and the controls profiles are built.
#include "stubs/input.h"

void *hotkey_build_accelerators(void) { return nullptr; }
void hotkey_refresh_menus(void) {}
int controls_load_profile(const char *) { return 0; }

// No hotkey rows until the hotkey table is linked.
const char *hotkey_name(int) { return ""; }
int hotkey_default_key(int) { return 0; }
void hotkey_ini_key(int, char *out, int size)
{
    if (out && size > 0) out[0] = 0;
}
uint64_t pad_hotkey_default_button(int) { return 0; }
void pad_hotkey_ini_key(int, char *out)
{
    if (out) out[0] = 0;
}
