/*
 * Stands in for the bus handlers and CD controller calls around the Mega CD registers, returning
 * fixed values and counting several of the calls so that a test can tell where an access went. The
 * counts live in the global mcd_fakes, which has to be cleared before a test relies on them.
 */
#include "megacd_fakes.h"

#include "bus.h"
#include "cd_hw/cd_controller.h"
#include "cd_hw/megacd.h"
#include "cd_hw/megacd_regs.h"

MegaCdHardware megacd_hw;  // the record alone, without the sub side

MegaCdFakes mcd_fakes;

// Value initialisation also zeroes boot_cartridge, so a test sets that after clearing.
void mcd_fakes_clear(void) { mcd_fakes = MegaCdFakes{}; }

uint32_t mem68k_read8_open_bus(uint32_t)
{
    mcd_fakes.open_bus_reads++;
    return FAKE_OPEN_BUS_BYTE;
}
uint32_t mem68k_read16_open_bus(uint32_t)
{
    mcd_fakes.open_bus_reads++;
    return FAKE_OPEN_BUS_WORD;
}
void mem68k_write8_unused(uint32_t, uint32_t) { mcd_fakes.unused_writes++; }
void mem68k_write16_unused(uint32_t, uint32_t) { mcd_fakes.unused_writes++; }
uint32_t zbank_read_unused(uint32_t) { return 0xFF; }
void zbank_write_unused(uint32_t, uint32_t) {}

uint8_t megacd_boot_cartridge(void) { return mcd_fakes.boot_cartridge; }

void cd_controller_dma_update(uint32_t sub_time)
{
    mcd_fakes.dma_updates++;
    mcd_fakes.dma_update_time = sub_time;
}
uint32_t cd_controller_host_read(int cpu)
{
    mcd_fakes.host_reads++;
    mcd_fakes.host_reader = cpu;
    return FAKE_HOST_WORD;
}
void cd_controller_dma_prg_ram(uint32_t) {}
void cd_controller_dma_word_ram_2m(uint32_t) {}
