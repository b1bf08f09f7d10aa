// The game list's side of the shell: the consoles of game files and the play history for
// the game session, the [history] section for the settings file.
#include "base/app_settings.h"
#include "console_naming.h"
#include "ops/history_ops.h"
#include "play_history.h"

namespace {

uint32_t last_played(const char *path) { return (uint32_t)history_last_played(path); }
void add_loaded(const char *path, uint32_t time) { history_add_loaded(path, time); }

int saved_item(int index, const char **path, uint32_t *time)
{
    if (index < 0 || index >= history_count()) return 0;
    *path = history_path(index);
    *time = (uint32_t)history_time(index);
    return 1;
}

}  // namespace

void history_ops_bind(void)
{
    history_ops.system_name_of_file = system_name_of_file;
    history_ops.last_played = last_played;
    history_ops.remove = history_remove;
    history_ops.touch = history_touch;
    history_ops.game_closed = history_on_game_closed;
    settings_host.history_add_loaded = add_loaded;
    settings_host.history_count = history_count;
    settings_host.history_item = saved_item;
}
