// Input movies (.vnm): the game's state when recording began, then per frame the eight
// pad words and analog pairs the emulated controllers saw; playing one loads that state
// and feeds the recorded input back in place of the controllers.
#pragma once

#include <cstdint>

enum {
    MOVIE_SLOTS = 8,
    MOVIE_RECORD_BYTES = 48,
    MOVIE_VERSION = 2,
    MOVIE_MAX_STATE = 67108864,
};

// The game session as movies see it, filled in at start-up (tests give fakes).
struct MovieMachine {
    int (*game_running)(void);
    int (*netplay_active)(void);
    uint32_t (*rom_crc32)(void);
    int (*state_save_to_file)(const char *path);    // 1 written; notifies itself
    int (*state_load_from_file)(const char *path);  // 1 loaded; notifies itself
    const char *(*temp_folder)(void);               // ends with a path separator
};
extern MovieMachine movie_machine;

int movie_record_start(const char *path);
int movie_play_start(const char *path, char *reason, int reason_size);
void movie_stop(void);
bool movie_active(void);
// The per-frame hook after the input layer filled the pad words and analog pairs:
// recording appends them, playing replaces them.
void movie_frame_input(uint16_t pad[MOVIE_SLOTS], int16_t analog[MOVIE_SLOTS][2]);
