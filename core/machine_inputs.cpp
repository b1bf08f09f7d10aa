// What a program sets of the machine through calls rather than by writing its records: the
// controllers' words and the ports' kinds.
#include <cstring>

#include "core.h"

void core_set_pads(const uint16_t pad[8], const int16_t analog[8][2]) {
    std::memcpy(input_state.pad, pad, sizeof input_state.pad);
    std::memcpy(input_state.analog, analog, sizeof input_state.analog);
}

void core_set_port_kind(int port, uint8_t kind) {
    if (port == 0 || port == 1)
        input_state.system[port] = kind;
}
