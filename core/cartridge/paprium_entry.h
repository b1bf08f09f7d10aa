// Paprium recognition: decided once per game while it loads.
#pragma once

#include <cstdint>

#include "core.h"

struct PapriumRecognition {
    uint8_t recognized;
    char source_path[512];   // where the game really came from
    char archive_path[512];  // the source path when it is a .zip or .7z
    char folder[512];        // the source path cut before its last separator
};

extern PapriumRecognition paprium_recognition;

void paprium_vdp_control_write(uint32_t data);
