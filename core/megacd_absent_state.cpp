// The Mega CD block of the core save state when no Mega CD hardware is built in: a
// four-byte marker, and a loader that accepts only that marker.
#include <cstring>

#include "megacd_state.h"

namespace {

const uint8_t kAbsentMarker[4] = {'N', 'O', 'C', 'D'};

}  // namespace

uint32_t megacd_state_size(void) { return sizeof kAbsentMarker; }

uint32_t megacd_save_state(uint8_t* buffer) {
    std::memcpy(buffer, kAbsentMarker, sizeof kAbsentMarker);
    return sizeof kAbsentMarker;
}

uint32_t megacd_stream_state_size(const uint8_t*) { return sizeof kAbsentMarker; }

uint32_t megacd_load_state(const uint8_t* buffer, uint32_t length, const uint8_t*) {
    if (!buffer || length < sizeof kAbsentMarker || std::memcmp(buffer, kAbsentMarker, sizeof kAbsentMarker) != 0)
        return 0;
    return sizeof kAbsentMarker;
}
