// The seeds of a fuzz target's corpus.
#pragma once

#include <cstdint>
#include <vector>

// Writes each input as a file into the corpus folder named on the command line (the
// first argument that is not an option) when that folder is empty, so that a run starts
// from inputs the targets understand.
void fuzz_seed_corpus(int argc, char** argv, const std::vector<std::vector<uint8_t>>& seeds);
