// Seeds for a fuzz target's corpus, and the scratch files of targets that read files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes each input as a file into the corpus folder named on the command line (the
// first argument that is not an option) when that folder is empty, so that a run starts
// from inputs the targets understand.
void fuzz_seed_corpus(int argc, char **argv, const std::vector<std::vector<uint8_t>> &seeds);

// The folder of this process's scratch files (in memory where the system offers /dev/shm),
// made on first use; ends with '/'.
const std::string &fuzz_scratch_folder(void);
// Writes the bytes as the named file of the scratch folder; its full path.
std::string fuzz_scratch_file(const char *name, const uint8_t *data, size_t size);
// Writes the bytes as the file at path, replacing what it held; false when it cannot be
// made. A target's input goes through the system's calls alone: a stream's buffer, made
// and filled for every input, costs more under AddressSanitizer than the write.
bool fuzz_write_file(const std::string &path, const uint8_t *data, size_t size);
// The file's bytes into v (its room kept from call to call); false when it is missing.
bool fuzz_read_file(const std::string &path, std::vector<uint8_t> &v);
