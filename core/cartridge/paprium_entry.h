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

// The source path the next recognition keeps; what the last game's cartridge kept is freed.
void paprium_set_source_path(const char *path);
void paprium_release(void);
// After a game's load (load_result as the loader gave it): the Paprium is known by its
// header's product code and a ROM over 1 MB.
void paprium_recognize(int load_result, const char *path);

void paprium_vdp_control_write(uint32_t data);
