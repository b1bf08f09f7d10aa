// The core library as a host runs it: a game for a number of frames through the entry
// points of the built library (loaded by path), with its default options and a host that
// takes the picture and the sound and answers nothing else.
#include "corelib_run.h"

#include <cstdio>
#include <cstring>

#include <libretro.h>

#include "bench.h"
#include "host_library.h"

// Plays the part of a libretro host for a library loaded at run time. The entry points are looked
// up by name, the callbacks are handed over, and only then is the library initialised, given the
// game and run frame by frame against the clock. The callbacks drop the picture, accept the sound
// and report no buttons pressed. Failures return -1 and leave the reason in bench_note.
static bool RETRO_CALLCONV bench_corelib_md_environment(unsigned command, void *data)
{
    // RGB565 is the one format accepted; a null pointer or another format gets false.
    if (command == RETRO_ENVIRONMENT_SET_PIXEL_FORMAT)
        return data && *static_cast<const enum retro_pixel_format *>(data) == RETRO_PIXEL_FORMAT_RGB565;
    // Refusing the other commands leaves the library without option values from the host.
    return false;
}
static void RETRO_CALLCONV bench_corelib_md_video(const void *, unsigned, unsigned, size_t) {}
// Returning the full count tells the library that the whole batch was taken.
static size_t RETRO_CALLCONV bench_corelib_md_audio(const int16_t *, size_t frames) { return frames; }
static void RETRO_CALLCONV bench_corelib_md_poll(void) {}
static int16_t RETRO_CALLCONV bench_corelib_md_input(unsigned, unsigned, unsigned, unsigned) { return 0; }

double bench_corelib_run(const char *game, int frames)
{
    char error[300] = "";
    void *library = host_library_open(KESTRUNE_LIBRARY, error, sizeof error);
    if (!library) {
        std::snprintf(bench_note, sizeof bench_note, "cannot load the library");
        return -1.0;
    }
    void (*set_environment)(retro_environment_t);
    void (*set_video)(retro_video_refresh_t);
    void (*set_audio)(retro_audio_sample_batch_t);
    void (*set_poll)(retro_input_poll_t);
    void (*set_input)(retro_input_state_t);
    void (*init)(void);
    void (*deinit)(void);
    bool (*load_game)(const retro_game_info *);
    void (*run)(void);
    void *slots[9];
    const char *const names[9] = {"retro_set_environment", "retro_set_video_refresh", "retro_set_audio_sample_batch",
                                  "retro_set_input_poll",  "retro_set_input_state",   "retro_init",
                                  "retro_deinit",          "retro_load_game",         "retro_run"};
    // All nine symbols must resolve before the first call; one missing name closes the library and
    // ends the run.
    for (int i = 0; i < 9; i++) {
        slots[i] = host_library_symbol(library, names[i]);
        if (!slots[i]) {
            host_library_close(library);
            std::snprintf(bench_note, sizeof bench_note, "the library lacks %s", names[i]);
            return -1.0;
        }
    }
    // The address is copied as bytes because C++ does not guarantee a cast from an object pointer
    // to a function pointer. The slot numbers must follow the order of names.
    std::memcpy(&set_environment, &slots[0], sizeof(void *));
    std::memcpy(&set_video, &slots[1], sizeof(void *));
    std::memcpy(&set_audio, &slots[2], sizeof(void *));
    std::memcpy(&set_poll, &slots[3], sizeof(void *));
    std::memcpy(&set_input, &slots[4], sizeof(void *));
    std::memcpy(&init, &slots[5], sizeof(void *));
    std::memcpy(&deinit, &slots[6], sizeof(void *));
    std::memcpy(&load_game, &slots[7], sizeof(void *));
    std::memcpy(&run, &slots[8], sizeof(void *));

    set_environment(bench_corelib_md_environment);
    set_video(bench_corelib_md_video);
    set_audio(bench_corelib_md_audio);
    set_poll(bench_corelib_md_poll);
    set_input(bench_corelib_md_input);
    init();
    // The game goes in by path alone, with no data in memory.
    retro_game_info info{game, nullptr, 0, nullptr};
    double figure = -1.0;
    if (load_game(&info)) {
        const double start = bench_now();
        for (int f = 0; f < frames; f++) run();
        const double seconds = bench_now() - start;
        // 600 frames in 2 seconds are 10 seconds of game, a figure of 5.
        figure = (frames / 60.0) / seconds;
    } else {
        std::snprintf(bench_note, sizeof bench_note, "the library refused the game");
    }
    // Needed after a refused game too, as init has run; it must come before the close, which may
    // unload its code.
    deinit();
    host_library_close(library);
    return figure;
}
