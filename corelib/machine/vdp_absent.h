// What the VDP stand-in records: the last FIFO entry queued.
#pragma once

#include <cstdint>

struct VdpAbsentFifo {
    int writes;
    int count, kind;
    uint32_t clear, set;
};
extern VdpAbsentFifo vdp_absent_fifo;
