/*
 * Remembers when each game file was last played, in an unsorted array that is allocated on first
 * use and searched without regard to case. Loading fills it without saving, while touching,
 * removing and clearing save the settings after the change.
 */
#include "play_history.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "browser_system.h"
#include "settings/settings_file.h"
#include "base/text_nocase.h"

namespace {

constexpr int HISTORY_ROOM = 256;

struct HistoryEntry {
    char path[512];
    uint64_t time;  // time64
};

HistoryEntry *history;
int held;

int find(const char *path)
{
    for (int i = 0; i < held; i++)
        if (same_nocase(history[i].path, path)) return i;
    return -1;
}

}  // namespace

// Gives a zeroed slot with the path set, replacing the oldest entry when the table is full, or -1
// when the allocation fails. Callers run find first, or a path could be held twice, and set the
// time themselves.
int history_take_slot(const char *path)
{
    int slot;
    if (held < HISTORY_MAX) {
        if (!history) history = (HistoryEntry *)std::calloc(HISTORY_ROOM, sizeof(HistoryEntry));
        if (!history) return -1;
        slot = held++;
    } else {
        slot = 0;
        for (int i = 1; i < held; i++)
            if (history[i].time < history[slot].time) slot = i;
    }
    std::memset(&history[slot], 0, sizeof history[slot]);
    std::strncpy(history[slot].path, path, sizeof history[slot].path - 1);
    return slot;
}

void history_load(void)
{
    held = 0;
    settings_load_history();
}

void history_add_loaded(const char *path, uint64_t time)
{
    int i = find(path);
    // With a full table whose oldest time is 100, a record of 90 or 100 is dropped and one of 150
    // replaces the oldest, so the newest survive whatever order they are loaded in.
    if (i < 0 && held == HISTORY_MAX) {
        uint64_t oldest = history[0].time;
        for (int k = 1; k < held; k++)
            if (history[k].time < oldest) oldest = history[k].time;
        if (oldest >= time) return;
    }
    if (i < 0) i = history_take_slot(path);
    if (i >= 0) history[i].time = time;
}

void history_touch(const char *path)
{
    if (!path || !path[0]) return;
    int i = find(path);
    if (i < 0) i = history_take_slot(path);
    if (i < 0) return;
    history[i].time = (uint64_t)std::time(nullptr);
    browser_system.settings_save();
}

void history_remove(const char *path)
{
    int i = path ? find(path) : -1;
    if (i < 0) return;
    // Closes the gap and keeps the order: removing index 2 of 5 moves two entries down.
    std::memmove(&history[i], &history[i + 1], sizeof(HistoryEntry) * (size_t)(held - i - 1));
    held--;
    browser_system.settings_save();
}

void history_clear(void)
{
    held = 0;
    browser_system.settings_save();
}

int history_count(void) { return held; }
// The pointer leads into the table itself, so its text can change with the next removal or
// replacement.
const char *history_path(int index) { return index >= 0 && index < held ? history[index].path : ""; }
uint64_t history_time(int index) { return index >= 0 && index < held ? history[index].time : 0; }

uint64_t history_last_played(const char *path)
{
    int i = path ? find(path) : -1;
    return i < 0 ? 0 : history[i].time;
}

// Every change is saved at once, so nothing is left to write when a game closes.
void history_on_game_closed(void) {}
