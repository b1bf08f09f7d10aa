// Shared by the core library's fuzz targets: the input as a file of the process's own with
// a chosen extension, and the library's machine started once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes bytes as the named file of the process's scratch folder (fuzz_corpus.h); its path.
std::string fuzz_corelib_file(const std::string &name, const uint8_t *data, size_t size);
// LumoInit with the host's defaults and a stereo output of sound_rate Hz, the first time only.
void fuzz_corelib_start(int sound_rate = 44100);
// The SH-2s of the 32X at an eighth of their clock from the next start on (their ratios to
// the 68000's, which every start keeps): a program takes the same paths, a frame costs an
// eighth of the SH-2 work.
void fuzz_corelib_slow_sh2s(void);
