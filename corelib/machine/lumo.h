// The machine's records (what the host sets, the machine state, the machine's memories),
// cut down to the fields the I/O chip reads and writes. Provisional: the complete records
// take the place of this header, with these fields under the same names and widths.
#pragma once

#include <cstdint>

struct LumoInRecord {
    uint16_t latched_pads[4];  // pads as latched at the start of vertical blanking
    int16_t pointer_x, pointer_y;
    int16_t analog_z;
    int16_t latched_x, latched_y;
    int16_t previous_x, previous_y;
    int16_t gun_offset_x, gun_offset_y;
    uint16_t recenter_axes;
    int16_t recenter_delay;
    int16_t recenter_percent;
};

struct LumoVideoRecord {
    uint8_t reg[32];
    uint32_t status;
    uint16_t hv_latch;
};

struct LumoMachineRecord {
    uint8_t th_phase[2];
    uint16_t scanline;
    uint8_t version;
    uint8_t pad_delay[3];
};

struct LumoRecord {
    LumoVideoRecord video;
    LumoMachineRecord m;
    uint32_t m68k_cycles;
};

struct LumoMemRecord {
    uint8_t ioports[16];
};

inline LumoInRecord LumoIn;
inline LumoRecord Lumo;
inline LumoMemRecord LumoMem;
