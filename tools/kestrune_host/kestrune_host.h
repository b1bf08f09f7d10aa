// kestrune_host: a test host for the core library. It loads the library by path and
// drives it through the libretro entry points and the vtrl_ exports only, in the order
// the program uses, and writes what a test needs: one CRC-32 per frame picture, the last
// picture as PNG, the sound as WAV, save states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "headless_files.h"

enum : int {
    KESTRUNE_HOST_MAX_REFUSED = 32,
    // Exit status of kestrune_host_run.
    KESTRUNE_HOST_DONE = 0,
    KESTRUNE_HOST_BAD_ARGUMENTS = 1,   // arguments, settings, input script or state file
    KESTRUNE_HOST_REFUSED = 2,         // the library refused the game or a state
    KESTRUNE_HOST_OUTPUT_FAILED = 3,   // an output file could not be written
    KESTRUNE_HOST_LIBRARY_FAILED = 4,  // the library cannot be loaded or lacks an entry point
};

// How the host answers the library, beyond the command line.
struct KestruneHostSetup {
    FILE *out;                      // the frame CRCs (stdout)
    FILE *err;                      // the host's messages (stderr)
    const char *log_path;           // the library's log lines; NULL: err
    uint32_t core_options_version;  // answer to GET_CORE_OPTIONS_VERSION (2)
    uint32_t language;              // answer to GET_LANGUAGE (0, English)
    int refused_count;
    uint32_t refused[KESTRUNE_HOST_MAX_REFUSED];  // environment commands answered false
    // When set, called after each frame (0 the first) with its picture and the work RAM as
    // the library holds it (NULL and 0 when it shows none); 0 ends the run after that frame.
    int (*frame_done)(void *context, uint32_t frame, const HeadlessPicture &picture, const uint8_t *ram,
                      size_t ram_size);
    void *frame_context;
};

void kestrune_host_setup_defaults(KestruneHostSetup *setup);

// Reads KESTRUNE_HOST_REFUSE (command ids, decimal or 0x hexadecimal, joined by ','),
// KESTRUNE_HOST_OPTIONS_VERSION, KESTRUNE_HOST_LANGUAGE and KESTRUNE_HOST_LOG (a file for
// the library's log) into setup. Returns 1, or 0 with the reason in error.
int kestrune_host_setup_from_environment(KestruneHostSetup *setup, char *error, size_t error_size);

// Adds the refused commands of text (the format of KESTRUNE_HOST_REFUSE). Returns 1, or 0
// with the reason in error.
int kestrune_host_refuse(KestruneHostSetup *setup, const char *text, char *error, size_t error_size);

// The program: argv[1..] as on the command line
//   LIBRARY GAME FRAMES [--png OUT.png] [--wav OUT.wav] [--input SCRIPT] [--set KEY=VALUE]...
//   [--system DIR] [--save-state N FILE] [--load-state FILE]
// Returns the exit status (KESTRUNE_HOST_*). One run at a time.
int kestrune_host_run(int argc, const char *const *argv, const KestruneHostSetup *setup);
