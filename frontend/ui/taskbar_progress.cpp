/*
 * Passes the wanted progress from one thread to another and turns it into few taskbar calls.
 * Recording a request drops repeats and publishes the rest through atomics; a worker step first
 * honours a reset, then makes the taskbar object if it has none, reads the request and compares it
 * with what it last showed. Both init functions must run before the records are used. The rest
 * derives a shortcut's name and command line from a game's path.
 */
#include "taskbar_progress.h"

#include <cstdio>
#include <cstring>

namespace {

// pack(1, 50) is 0x0000000100000032. State -1 fills the upper half with ones and is read back as
// -1 through int32_t.
uint64_t pack(int state, int percent) { return (uint64_t)(uint32_t)state << 32 | (uint32_t)percent; }

}  // namespace

void taskbar_request_init(TaskbarRequest *r)
{
    r->state_percent.store(pack(-1, 0));
    r->window.store(nullptr);
    r->reset.store(0);
    r->last_state = r->last_percent = -1;
}

int taskbar_request_record(TaskbarRequest *r, void *window, int state, int percent)
{
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    if (!window) return 0;
    // The percent counts in the percentage state alone: busy at 10, then busy at 20, is a repeat.
    if (state == r->last_state && (state != TASKBAR_PROGRESS_PERCENT || percent == r->last_percent)) return 0;
    r->last_state = state;
    r->last_percent = percent;
    // Stored before the pair, so a worker that sees the new pair finds its window too.
    r->window.store(window);
    r->state_percent.store(pack(state, percent));
    return 1;
}

void taskbar_request_reapply(TaskbarRequest *r)
{
    r->last_state = r->last_percent = -1;
    r->reset.store(1);
}

void taskbar_worker_init(TaskbarWorker *w)
{
    w->taskbar = nullptr;
    w->state = w->percent = -1;
}

void taskbar_worker_step(TaskbarWorker *w, TaskbarRequest *r, const TaskbarApi *api)
{
    // The exchange takes and clears the flag in one step, so a reset asked for after it waits for
    // the next wake-up.
    if (r->reset.exchange(0)) {
        if (w->taskbar) api->release(w->taskbar);
        w->taskbar = nullptr;
        w->state = w->percent = -1;
    }
    if (!w->taskbar) w->taskbar = api->create();
    if (!w->taskbar) return;
    uint64_t both = r->state_percent.load();
    int state = (int)(int32_t)(both >> 32), percent = (int)(uint32_t)both;
    if (state < 0) return;  // nothing asked yet
    void *window = r->window.load();
    if (state == w->state) {
        if (state == TASKBAR_PROGRESS_PERCENT && percent != w->percent) {
            api->set_state(w->taskbar, window, TASKBAR_PROGRESS_PERCENT);
            api->set_value(w->taskbar, window, percent);
        }
    } else if (state == TASKBAR_PROGRESS_NONE || state == TASKBAR_PROGRESS_BUSY) {
        api->set_state(w->taskbar, window, state);
    } else {
        api->set_state(w->taskbar, window, TASKBAR_PROGRESS_PERCENT);
        api->set_value(w->taskbar, window, percent);
    }
    w->state = state;
    w->percent = percent;
}

void game_shortcut_name(const char *game_path, char *out, size_t size)
{
    if (!size) return;
    const char *name = std::strrchr(game_path, '\\');
    name = name ? name + 1 : game_path;
    std::snprintf(out, size < 160 ? size : 160, "%s", name);
    // Cuts at the last dot, so "game.v1.zip" becomes "game.v1".
    if (char *dot = std::strrchr(out, '.')) *dot = 0;
    for (char *p = out; *p; p++)
        if (std::strchr("\\/:*?\"<>|", *p)) *p = '_';
}

void game_shortcut_arguments(const char *game_path, char *out, size_t size)
{
    if (size) std::snprintf(out, size, "--fullscreen \"%s\"", game_path);
}
