// The Mega CD block of the core save state when no Mega CD hardware is built in: a
// four-byte marker, and a loader that accepts only that marker.
#include <cstring>

#include "core_state.h"

uint32_t megacd_save_state(uint8_t* buffer) {
    std::memcpy(buffer, "NOCD", 4);
    return 4;
}

uint32_t megacd_load_state(const uint8_t* buffer, const uint8_t* signature) {
    return std::memcmp(buffer, "NOCD", 4) == 0 ? 4 : 0;
}
