// Recorders for the neighbours of the main-side Mega CD registers.
#pragma once

#include <cstdint>

enum : uint32_t {
    FAKE_OPEN_BUS_BYTE = 0x5A,
    FAKE_OPEN_BUS_WORD = 0x4E71,
    FAKE_HOST_WORD = 0x12345678,
};

struct MegaCdFakes {
    int open_bus_reads;
    int unused_writes;
    int host_reads;
    int host_reader;  // cpu code of the last host read
    int dma_updates;
    uint32_t dma_update_time;
    uint8_t boot_cartridge;  // 0x40: the Mega CD area starts at $400000
};

extern MegaCdFakes mcd_fakes;
void mcd_fakes_clear(void);
