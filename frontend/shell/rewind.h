// Rewind history: the newest frame (state, picture, viewport, sound) kept whole, every
// older frame kept in a ring as a backward delta of 16-bit words against the frame after it.
#pragma once

#include <cstdint>

enum {
    REWIND_PICTURE_BYTES = 720 * 576 * 2,
    REWIND_VIEWPORT_FIELDS = 7,
    REWIND_SOUND_FRAMES = 1024,
    REWIND_SNAPSHOT_32X = 0x1FD000,
    REWIND_SNAPSHOT_PAPRIUM = 0x13D000,
    REWIND_SNAPSHOT_MAIN = 0xFD000,
};

// The machine as the history sees it, filled in by the game session (tests give fakes).
struct RewindMachine {
    int (*snapshot_size)(void);                          // S for the running game
    int (*recording_allowed)(void);                      // a game runs, no netplay session
    int (*state_save)(uint8_t *buffer, int capacity);    // bytes written, 0 on failure
    int (*state_load)(const uint8_t *buffer, int size);  // 1 loaded, 0 refused
    void (*after_restore)(void);                         // renderer choice, Double Field reset, sound flush, cheats
    uint16_t *picture;                                   // the frame bitmap, 720 x 576 RGB565
    // The viewport's fields: x, y, width, height, previous width and height, flags.
    void (*viewport_get)(int32_t fields[REWIND_VIEWPORT_FIELDS]);
    void (*viewport_set)(const int32_t fields[REWIND_VIEWPORT_FIELDS]);
};
extern RewindMachine rewind_machine;

// Frame record size R and worst-case entry size W for a snapshot size S.
int64_t rewind_record_size(int64_t snapshot);
int64_t rewind_worst_entry(int64_t snapshot);
// Ring size in MiB for the settings index 0-3 (anything else 256).
int rewind_size_for_index(int index);

void rewind_init(void);
int rewind_set_size(int mib);
void rewind_enable(int on);
bool rewind_is_ready(void);
int rewind_count(void);
void rewind_reset_for_game(void);
void rewind_push(const int16_t *sound, int sample_frames);
int rewind_pop(void);
const int16_t *rewind_frame_sound(int *count);

// The ring's bytes and the newest entry's start, for checks of damaged entries.
uint8_t *rewind_ring_bytes(int64_t *size);
int64_t rewind_newest_entry(void);
