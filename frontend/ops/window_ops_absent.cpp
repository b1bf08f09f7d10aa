/*
 * Default hooks for running without a main window. The queries about menus, nesting and the pause
 * menu share one zero answer, so the session isn't held up by them, and the commands do nothing.
 * After a reset, window_ops_bind must run again before the window reacts.
 */
#include "ops/window_ops.h"

#include "ops/absent.h"

namespace {

void part_none(int, const char *) {}
void taskbar_none(int, int, int) {}

constexpr WindowOps absent(void)
{
    WindowOps o{};
    o.menu_loop_active = absent_zero;
    o.nested = absent_zero;
    o.title_refresh = absent_nothing;
    o.menus_refresh = absent_nothing;
    o.recent_menu_rebuild = absent_nothing;
    o.status_part = part_none;
    o.status_refresh = absent_nothing;
    o.taskbar = taskbar_none;
    o.pause_menu_shown = absent_zero;
    o.pause_menu_pad = absent_nothing_int;
    o.pause_menu_open = absent_nothing;
    o.pause_menu_close = absent_nothing;
    o.clear_auto_pauses = absent_nothing;
    o.tick_jobs = absent_nothing;
    o.storyware_game_open = absent_nothing;
    o.storyware_close = absent_nothing;
    return o;
}

}  // namespace

WindowOps window_ops = absent();

void window_ops_reset(void) { window_ops = absent(); }
