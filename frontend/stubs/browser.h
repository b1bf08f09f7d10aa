// Stand-in until the game browser is built: the services of the game list, the
// toolbar and the play history the shell calls.
#pragma once
#include <cstdint>

void browser_create(void *main_window);
void browser_show(int show);
int browser_is_shown(void);
void browser_layout(int left, int top, int right, int bottom);
void browser_stop_cover_threads(void);
int browser_handle_command(int id, int code);
int browser_play_on_enter(void);
int browser_focus_on_letter_key(void *msg);
int browser_context_menu(void *window, int x, int y);
int toolbar_visible_height(void);
void toolbar_layout(void);
void history_load(void);
void *browser_ctlcolor(void *control, void *device_context);  // HBRUSH or null
int browser_custom_draw(void *notify, long long *result);      // 1 when answered
int browser_on_list_notify(void *notify, long long *result);   // 1 when answered
void browser_on_pico_check_result(void *block);
void browser_redraw_items(void);
void browser_relayout(void);
int toolbar_paint_button(void *draw_item);

// The play history as the settings file reads and writes it.
void history_add_loaded(const char *path, uint32_t time);
int history_saved_count(void);
int history_saved_item(int index, const char **path, uint32_t *time);
