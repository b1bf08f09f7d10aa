// Stand-in until the game browser is built: no list, no toolbar, an empty play
// history. It binds the browser's hook group with the consoles by file extension and
// the empty list area shown in place of the picture.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "main_window.h"
#include "ops/history_ops.h"
#include "stubs/browser.h"

void browser_create(void *) {}
void browser_show(int) {}
int browser_is_shown(void) { return 0; }
void browser_layout(int, int, int, int) {}
void browser_stop_cover_threads(void) {}
int browser_handle_command(int, int) { return 0; }
int browser_play_on_enter(void) { return 0; }
int browser_focus_on_letter_key(void *) { return 0; }
int browser_context_menu(void *, int, int) { return 0; }
int toolbar_visible_height(void) { return 0; }
void toolbar_layout(void) {}
void history_load(void) {}
void *browser_ctlcolor(void *, void *) { return nullptr; }
int browser_custom_draw(void *, long long *) { return 0; }
int browser_on_list_notify(void *, long long *) { return 0; }
void browser_on_pico_check_result(void *block) { free(block); }
void browser_redraw_items(void) {}
void browser_relayout(void) {}
int toolbar_paint_button(void *) { return 0; }

// An empty play history: entries read from the settings are dropped.
void history_add_loaded(const char *, uint32_t) {}
int history_saved_count(void) { return 0; }
int history_saved_item(int, const char **, uint32_t *) { return 0; }

// Game files by extension: the consoles the core plays.
static const char *system_of(const char *path)
{
    static const struct {
        const char *ext, *name;
    } types[] = {{".md", "Mega Drive"}, {".gen", "Mega Drive"}, {".bin", "Mega Drive"}, {".smd", "Mega Drive"},
                 {".sms", "Master System"}, {".gg", "Game Gear"}, {".sg", "SG-1000"}, {".sc", "SG-1000"},
                 {".32x", "32X"}, {".cue", "Mega CD"}, {".chd", "Mega CD"}, {".iso", "Mega CD"}, {".zip", "Archive"},
                 {".7z", "Archive"}};
    const char *dot = std::strrchr(path, '.');
    if (!dot) return nullptr;
    for (auto &t : types)
        if (!lstrcmpiA(dot, t.ext)) return t.name;
    return nullptr;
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

void history_ops_bind(void)
{
    history_ops.system_name_of_file = system_of;
    history_ops.show = show_browser;
}
