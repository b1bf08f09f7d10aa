// Recorded calls and settable inputs of the fakes the I/O tests link with.
#pragma once

#include <cstdint>
#include <vector>

struct IoFakes {
    uint8_t special_flags;
    std::vector<uint8_t> memory_control_calls;
    std::vector<uint8_t> stereo_masks;
    std::vector<int> irq_levels;
    uint8_t hcount[3420];
};
extern IoFakes io_fakes;

// Puts the machine into a known state: the given model and region, every device reset
// through io_wire_ports and io_reset, the CPU counters at 0, the video chip in 40-cell mode.
void io_test_machine(uint8_t model, uint8_t region, uint8_t port1, uint8_t port2);
// Sets both CPUs' cycle counters.
void io_test_set_time(uint32_t cycles);
