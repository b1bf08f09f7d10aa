// Stand-in until the Mega CD's save-state block is built: a Mega CD state is written as a
// marker that loading refuses.
#include <cstring>

#include "megacd_state.h"

namespace {

const uint8_t kMarker[4] = {'N', 'O', 'C', 'D'};

}  // namespace

uint32_t megacd_state_size(void) { return sizeof kMarker; }

uint32_t megacd_save_state(uint8_t* buffer) {
    std::memcpy(buffer, kMarker, sizeof kMarker);
    return sizeof kMarker;
}

uint32_t megacd_stream_state_size(const uint8_t*) { return sizeof kMarker; }

// The running Mega CD cannot be put back from the marker: every Mega CD state is refused.
uint32_t megacd_load_state(const uint8_t*, uint32_t, const uint8_t*) { return 0; }
