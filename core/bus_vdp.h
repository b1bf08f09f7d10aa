// The video chip's byte ports as the 68000's bus decodes them ($C00000 and its mirrors;
// only address bits 0-7 count). The 68000 and the Z80, through its bank window, meet the
// same decode; a Side says what differs: whose clock times the access, what the bus
// reads where nothing drives it, and whose lock-up a port that does not answer causes.
//   struct Side { static uint32_t time(void); static uint32_t open_byte(uint32_t address);
//                 static void lockup(void); };
#pragma once

#include <cstdint>

#include "bus.h"
#include "vdp.h"

// A word to the video chip's control port, with the Paprium's rule for its DMA.
void paprium_vdp_control_write(uint32_t data);

template <class Side> inline uint32_t vdp_bus_read8(uint32_t address)
{
    switch (address & 0xFF) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03: return byte_of(vdp.read_data_68k(), address);
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07: {
        // Bits 10-15 of the status word are not driven.
        uint32_t open = Side::open_byte(address);
        uint32_t status = vdp_read_status_68k(Side::time());
        if (address & 1) return status & 0xFF;
        return (open & 0xFC) | ((status >> 8) & 3);
    }
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F: return byte_of(vdp_read_hv_counter(Side::time()), address);
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x1B:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F: return Side::open_byte(address);
    default:  // the PSG is write-only; nothing answers above $1F
        Side::lockup();
        return Side::open_byte(address);
    }
}

template <class Side> inline void vdp_bus_write8(uint32_t address, uint32_t data)
{
    data &= 0xFF;
    switch (address & 0xFF) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03: vdp.write_data_68k(data | (data << 8)); return;
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07: paprium_vdp_control_write(data | (data << 8)); return;
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17:
        if (address & 1) bus_psg_write(Side::time(), data);
        return;
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x1B:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F: return;
    default:  // HV counter and everything above $1F
        Side::lockup();
        return;
    }
}
