// Stand-in until the cartridge port is built: the cartridge area reads the open bus.
#include "bus.h"
#include "bus_banks.h"
#include "cart_port.h"
#include "cpu_68000/cpu68k.h"
#include "machine.h"
#include "megacd_hw.h"

// The cartridge area beside the Mega CD's reads the open bus and ignores writes.
void mcd_cart_port_init(void) {
    const uint32_t first = megacd_hw.cd_area_bank ? 0x00 : 0x40;
    for (uint32_t bank = first; bank < first + 0x40; bank++)
        bus_set_bank(bank, mem68k_read8_open_bus, mem68k_read16_open_bus, mem68k_write8_unused, mem68k_write16_unused,
                     Z80BankHandler{zbank_read_unused, zbank_write_unused});
}
