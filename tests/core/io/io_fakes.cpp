/*
 * Stands in for the cartridge, sound and interrupt calls that the I/O code makes, and defines the
 * global state it works on. The recording functions append their argument to lists in io_fakes,
 * which the tests then inspect. io_test_machine empties those lists, fills in the model, region
 * and port settings, and only then runs io_wire_ports and io_reset, so both see the new settings.
 */
#include "io_fakes.h"

#include <cstring>

#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "io_chip.h"
#include "machine.h"
#include "vdp.h"

IoFakes io_fakes;
VdpState vdp;
Cpu68kState cpu68k_main_state;
Z80State z80_state;

uint8_t *cart_special_byte(void) { return &io_fakes.special_flags; }
void eightbit_cart_memory_control(uint8_t mode) { io_fakes.memory_control_calls.push_back(mode); }
void sn76489_configure(uint32_t, int, uint8_t mask) { io_fakes.stereo_masks.push_back(mask); }
void cpu68k_main_raise_irq_level(int level) { io_fakes.irq_levels.push_back(level); }

void io_test_set_time(uint32_t cycles)
{
    cpu68k_main_state.cycles = cycles;
    z80_state.cycles = cycles;
}

void io_test_machine(uint8_t model, uint8_t region, uint8_t port1, uint8_t port2)
{
    io_fakes.special_flags = 0;
    io_fakes.memory_control_calls.clear();
    io_fakes.stereo_masks.clear();
    io_fakes.irq_levels.clear();
    // A simple H counter: one step every 16 master clocks.
    for (int i = 0; i < 3420; i++) io_fakes.hcount[i] = (uint8_t)(i / 16);
    std::memset(&vdp, 0, sizeof vdp);
    // Set after the memset, which would wipe both the table pointer and register 12.
    vdp.hcount_table = io_fakes.hcount;
    vdp.regs[12] = 0x81;
    core_config_set_defaults(&core_config);
    console_model = model;
    detected_model = model;
    region_bits = region;
    bios_state = 0;
    std::memset(&rom_header_info, 0, sizeof rom_header_info);
    frame_bitmap.viewport.w = 320;
    frame_bitmap.viewport.h = 224;
    std::memset(&input_state, 0, sizeof input_state);
    input_state.system[0] = port1;
    input_state.system[1] = port2;
    io_test_set_time(0);
    io_wire_ports();
    io_reset();
}
