// A netplay session of vantrel_headless: host on a port or join an address, then run the
// frames in lockstep, the local script as this side's player.
#pragma once

#include <cstdio>

#include "headless_files.h"

struct HeadlessNetplay {
    int host_port;             // > 0: host on this port
    const char *join_address;  // else join this address ...
    int join_port;             // ... at this port
    const char *code_file;     // the session code's file (first line), or null for none
    int delay;                 // the host's input delay, 1 to 8
    bool quiet;                // no picture CRC lines
};

enum {
    HEADLESS_NETPLAY_FAILED = 4,  // no session, or it ended before the frames were run
    HEADLESS_NETPLAY_TIMEOUT = 5,
};

// Reads the code file into code (at most 63 characters). 1, or 0 with the reason.
int headless_netplay_read_code(const char *path, char *code, int size, char *error, int error_size);
// Runs the session for frames frames: prints each frame's picture CRC (unless quiet) and,
// after every 60th frame, "hash FRAME HASH" with the machine's state hash. 0 or an exit code above.
int headless_netplay_run(const HeadlessNetplay &options, unsigned long frames, const HeadlessInputScript &script,
                         FILE *out);
