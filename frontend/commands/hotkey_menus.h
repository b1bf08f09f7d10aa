// The keyboard shortcuts on the main window (Windows): the accelerator table and the
// shortcut texts of the main menu, both from the hotkey table (devices/hotkeys.h).
#pragma once

void *hotkey_build_accelerators(void);  // HACCEL, null when no row qualifies
void hotkey_refresh_menus(void);
