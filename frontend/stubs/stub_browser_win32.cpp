// Stand-in game browser: no list, no toolbar, an empty play history.
#include <cstdlib>

#include "stubs/browser.h"

#define WEAK

WEAK void browser_create(void *) {}
WEAK void browser_show(int) {}
WEAK int browser_is_shown(void) { return 0; }
WEAK void browser_layout(int, int, int, int) {}
WEAK void browser_stop_cover_threads(void) {}
WEAK int browser_handle_command(int, int) { return 0; }
WEAK int browser_play_on_enter(void) { return 0; }
WEAK int browser_focus_on_letter_key(void *) { return 0; }
WEAK int browser_context_menu(void *, int, int) { return 0; }
WEAK int toolbar_visible_height(void) { return 0; }
WEAK void toolbar_layout(void) {}
WEAK void history_load(void) {}
WEAK void *browser_ctlcolor(void *, void *) { return nullptr; }
WEAK int browser_custom_draw(void *, long long *) { return 0; }
WEAK int browser_on_list_notify(void *, long long *) { return 0; }
WEAK void browser_on_pico_check_result(void *block) { free(block); }
WEAK void browser_redraw_items(void) {}
WEAK void browser_relayout(void) {}
WEAK int toolbar_paint_button(void *) { return 0; }

// An empty play history: entries read from the settings are dropped.
WEAK void history_add_loaded(const char *, uint32_t) {}
WEAK int history_saved_count(void) { return 0; }
WEAK int history_saved_item(int, const char **, uint32_t *) { return 0; }
