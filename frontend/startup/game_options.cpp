#include "game_options.h"

void game_options_apply(const CommandLineOptions *o, const GameOptionHost *h)
{
    if (o->game_path[0]) {
        int kept = *h->fullscreen_on_load;
        if (o->fullscreen_override == 0 || o->fullscreen_override == 1) *h->fullscreen_on_load = o->fullscreen_override;
        if (o->mute) *h->audio_enabled = 0;
        if (o->scale >= 1 && o->scale <= 10) *h->scale = o->scale;
        h->game_open(o->game_path, o->state_slot_given);
        *h->fullscreen_on_load = kept;
        // Each step runs only while the game still runs: a failed state load may close it.
        if (h->game_running() && o->state_file[0]) h->state_load_file(o->state_file);
        if (h->game_running() && o->paused) h->pause();
        if (h->game_running() && o->state_slot >= 0 && o->state_slot <= 9) {
            *h->state_slot = o->state_slot;
            h->load_selected_slot();
        }
        if (h->game_running()) return;
        if (o->exit_on_close) h->post_close();
    } else if (o->game_path_too_long) {
        // As a failed open: said, and with -x the program ends.
        if (h->path_too_long) h->path_too_long();
        if (o->exit_on_close) h->post_close();
    }
    h->show_browser();
}
