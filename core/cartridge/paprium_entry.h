// Paprium recognition: decided once per game while it loads.
#pragma once

#include <cstdint>

struct PapriumRecognition {
    uint8_t recognized;
    char source_path[512];   // where the game really came from
    char archive_path[512];  // the source path when it is a .zip or .7z
    char folder[512];        // the source path cut before its last separator
};

extern PapriumRecognition paprium_recognition;

// Where the game really came from (the archive or the file); the load itself, positive on
// success; freeing what the last game's cartridge kept (core.h).
void paprium_set_source_path(const char* path);
int paprium_open_game(const char* path);
void paprium_release(void);
