// The I/O chip on its own: the records cleared, the data ports at their power-on 0xFF,
// the 68000 between slices (its present is the frame's cycle count), and helpers that
// write and read the chip's registers by number at a given time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "fm68k.h"
#include "io_chip.h"
#include "draw.h"
#include "vdp.h"
#include "lumo.h"

class IoChipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&LumoIn, 0, sizeof LumoIn);
        std::memset(&Lumo, 0, sizeof Lumo);
        std::memset(&LumoMem, 0, sizeof LumoMem);
        LumoCpuFM68k.cycles_left = 0;
        LumoCpuFM68k.pending_irq = 0;
        rendlines = 224;
        for (uint32_t r = IO_REG_DATA1; r < IO_REG_DATA1 + 3; r++) LumoMem.ioports[r] = 0xFF;
        port_lightgun = port_xe1ap = 0;
        LumoSetInputDevice(0, PORT_PAD_3BTN);
        LumoSetInputDevice(1, PORT_PAD_3BTN);
        LumoSetInputDevice(2, PORT_NONE);
        io_ports_reset();
    }

    static void write(uint32_t reg, uint32_t value) { io_ports_write(0xA10000 + 2 * reg + 1, value); }
    static uint32_t read(uint32_t reg) { return io_ports_read(0xA10000 + 2 * reg + 1); }
    static void wait(uint32_t cycles) { Lumo.m68k_cycles += cycles; }
    static uint32_t now() { return Lumo.m68k_cycles - (uint32_t)LumoCpuFM68k.cycles_left; }
};
