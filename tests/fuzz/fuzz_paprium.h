// The Paprium controller for the fuzz targets: a 1 MiB ROM of the given bytes (the rest
// zero) in the cartridge slot, the controller set up on it with an add-on sound buffer.
#pragma once

#include <cstddef>
#include <cstdint>

void fuzz_paprium_setup(const uint8_t *rom, size_t size);
