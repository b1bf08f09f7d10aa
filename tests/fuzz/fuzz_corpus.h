// Seeds for a fuzz target's corpus, and the scratch files of targets that read files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes each input as a file into the corpus folder named on the command line (the
// first argument that is not an option) when that folder is empty, so that a run starts
// from inputs the targets understand.
void fuzz_seed_corpus(int argc, char** argv, const std::vector<std::vector<uint8_t>>& seeds);

// The folder of this process's scratch files (in memory where the system offers /dev/shm),
// made on first use; ends with '/'.
const std::string& fuzz_scratch_folder(void);
// Writes the bytes as the named file of the scratch folder; its full path.
std::string fuzz_scratch_file(const char* name, const uint8_t* data, size_t size);
