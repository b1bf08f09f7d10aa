// The play history: when each of the last 100 games was started.
#pragma once
#include <cstdint>

constexpr int HISTORY_MAX = 100;

void history_load(void);
void history_add_loaded(const char *path, uint64_t time);
void history_touch(const char *path);
void history_remove(const char *path);
void history_clear(void);
int history_count(void);
const char *history_path(int index);
uint64_t history_time(int index);
uint64_t history_last_played(const char *path);
void history_on_game_closed(void);
// The slot for a new path (the oldest one when full); -1 when none can be had.
int history_take_slot(const char *path);
