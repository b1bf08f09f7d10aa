// What a program sets of the machine through calls rather than by writing its records: the
// controllers' words and the ports' kinds, the region, the boot ROM, the Pico's page.
#include <cstring>

#include "core.h"

void core_set_pads(const uint16_t pad[8], const int16_t analog[8][2])
{
    std::memcpy(input_state.pad, pad, sizeof input_state.pad);
    std::memcpy(input_state.analog, analog, sizeof input_state.analog);
}

void core_set_port_kind(int port, uint8_t kind)
{
    if (port == 0 || port == 1) input_state.system[port] = kind;
}

void core_set_region(uint8_t region, uint8_t pal, uint32_t clock_hz)
{
    region_bits = region;
    pal_mode = pal;
    system_clock_hz = clock_hz;
}

void core_set_boot_rom(const uint8_t *rom, int present)
{
    std::memcpy(boot_rom, rom, sizeof boot_rom);
    bios_state = present ? BIOS_MD_BOOT_ROM : 0;
}

void core_set_pico_page(uint8_t page) { pico_page = page; }

void core_set_mix_end(uint32_t time) { line_start_cycle = time; }
