// The machine's whole save state through a stream over a byte vector of the test's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// state_save into a new vector (the save's result in *result when given).
std::vector<uint8_t> state_stream_save(int *result = nullptr);
// state_load from bytes; true when it returned 0.
bool state_stream_load(const std::vector<uint8_t> &bytes);
// The ids of a state's records in their order; where record id's data starts in *data_at.
std::vector<int> state_stream_ids(const std::vector<uint8_t> &bytes, int id = -1, size_t *data_at = nullptr);
