// Shared by the core library's fuzz targets: the input as a file of the process's own with
// a chosen extension, and the library's machine started once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes bytes to /tmp/vantrel_fuzz_<pid>_<name>; the path, or "" when it cannot.
std::string fuzz_corelib_file(const std::string& name, const uint8_t* data, size_t size);
// LumoInit with the host's defaults and a 44.1 kHz stereo output, the first time only.
void fuzz_corelib_start(void);
