// Stand-in until the game browser's windows are built: no list window, no toolbar. It
// binds the empty list area shown in place of the picture.
#include <windows.h>

#include "game_session.h"
#include "main_window.h"
#include "ops/history_ops.h"
#include "stubs/browser.h"
#include "ui/dialogs_win32.h"

void browser_create(void *) {}
void browser_show(int) {}
// The real list is shown while no game runs.
int browser_is_shown(void) { return !game_is_running(); }
void browser_layout(int, int, int, int) {}
void browser_stop_cover_threads(void) {}
int browser_handle_command(int, int) { return 0; }
int browser_play_on_enter(void) { return 0; }
int browser_focus_on_letter_key(void *) { return 0; }
int browser_context_menu(void *, int, int) { return 0; }
int toolbar_visible_height(void) { return 0; }
void toolbar_layout(void) {}
void *browser_ctlcolor(void *, void *) { return nullptr; }
int browser_custom_draw(void *, long long *) { return 0; }
int browser_on_list_notify(void *, long long *) { return 0; }
void browser_redraw_items(void) {}
void browser_relayout(void) {}
int toolbar_paint_button(void *) { return 0; }
int browser_pick_scan_folder(void *owner, const char *title, char *path, int size)
{
    return pick_folder_dialog((HWND)owner, title, path, size) == 1;
}

static void show_browser(int show)
{
    if (show) {
        RECT r;
        main_window_browser_rect(&r);
        browser_layout(r.left, r.top, r.right, r.bottom);
    }
    browser_show(show);
    if (show && main_window) InvalidateRect(main_window, nullptr, TRUE);
}

void browser_stand_in_bind(void) { history_ops.show = show_browser; }

void *load_logo_bitmap(int, int *width)
{
    if (width) *width = 0;
    return nullptr;
}
