/*
 * Sets up a machine for a bus test and stands in for the 68000 and the FM chip around it. The
 * m68k_ accessors call a bank's handler if it has one, and otherwise use its memory directly. An
 * FmRecorder diverts the global FM hooks into its own lists until it is destroyed.
 */
#include "bus_test_util.h"

#include <cstring>

#include "sound_chips/soundchips.h"

namespace {

FmRecorder *active_recorder;

void record_write(uint32_t time, uint32_t address, uint32_t data)
{
    active_recorder->writes.push_back({time, address, data});
}

uint32_t record_read(uint32_t time, uint32_t address)
{
    active_recorder->reads.push_back({time, address, 0});
    // Differs from the 0xFF of an unanswered port, so a test can tell that the read reached this
    // hook.
    return 0x5D;
}

}  // namespace

FmRecorder::FmRecorder() : saved_write(fm_write), saved_read(fm_read)
{
    // The hooks carry no context pointer, so only one recorder may be alive at a time.
    active_recorder = this;
    fm_write = record_write;
    fm_read = record_read;
}

FmRecorder::~FmRecorder()
{
    fm_write = saved_write;
    fm_read = saved_read;
    active_recorder = nullptr;
}

void bus_test_machine(uint8_t model, uint8_t region)
{
    core_config_set_defaults(&core_config);
    core_config.console = model;
    console_model = model;
    region_bits = region;
    pal_mode = 0;
    bios_state = 0;

    uint8_t *rom = cart_rom_buffer();
    const uint32_t size = 0x20000;
    std::memset(rom, 0, size);
    if (model_is_md_family(model)) {
        // Stack at $FFFE00, entry at $200: a branch to itself.
        uint16_t *w = reinterpret_cast<uint16_t *>(rom);
        w[0] = 0x00FF;
        w[1] = 0xFE00;
        w[2] = 0x0000;
        w[3] = 0x0200;
        w[0x100] = 0x60FE;
    }
    cart_set_rom_size(size);

    core_init();
    core_reset();
    console_model = model;  // the 8-bit game database must not move the test's model

    // Byte offset $1000 of work RAM is word 0x800.
    reinterpret_cast<uint16_t *>(work_ram)[(TEST_PC & 0xFFFF) >> 1] = TEST_OPEN_WORD;
    cpu68k_main_state.pc = TEST_PC;
    cpu68k_main_state.stopped = 0;
    cpu68k_main_state.run_target = 0;
}

uint32_t m68k_r8(uint32_t address)
{
    const Cpu68kMapEntry &e = cpu68k_main_state.memory_map[(address >> 16) & 0xFF];
    if (e.read8) return e.read8(address) & 0xFF;
    uint16_t w = e.base[(address & 0xFFFF) >> 1];
    // Words hold the even byte in their high half: $A5C3 gives $A5 at the even address, $C3 at the
    // odd one.
    return (address & 1) ? (w & 0xFF) : (w >> 8);
}

uint32_t m68k_r16(uint32_t address)
{
    const Cpu68kMapEntry &e = cpu68k_main_state.memory_map[(address >> 16) & 0xFF];
    if (e.read16) return e.read16(address) & 0xFFFF;
    return e.base[(address & 0xFFFF) >> 1];
}

void m68k_w8(uint32_t address, uint32_t data)
{
    Cpu68kMapEntry &e = cpu68k_main_state.memory_map[(address >> 16) & 0xFF];
    if (e.write8) {
        e.write8(address, data & 0xFF);
        return;
    }
    uint16_t &w = e.base[(address & 0xFFFF) >> 1];
    // Only the addressed half changes: $5A written to the odd byte of $A5C3 leaves $A55A.
    w = (address & 1) ? (uint16_t)((w & 0xFF00) | (data & 0xFF)) : (uint16_t)((w & 0xFF) | ((data & 0xFF) << 8));
}

void m68k_w16(uint32_t address, uint32_t data)
{
    Cpu68kMapEntry &e = cpu68k_main_state.memory_map[(address >> 16) & 0xFF];
    if (e.write16) {
        e.write16(address, data & 0xFFFF);
        return;
    }
    e.base[(address & 0xFFFF) >> 1] = (uint16_t)data;
}
