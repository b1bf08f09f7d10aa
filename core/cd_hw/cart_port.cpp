// The cartridge port beside the Mega CD. With a disc booting, the RAM cartridge: its size
// code at $400000-$5FFFFF, its data on the odd bytes of $600000-$6FFFFF and its write
// enable at $700000-$7FFFFF. With a boot cartridge, the cartridge's own set-up maps it at
// $000000-$3FFFFF.
#include "cart_port.h"

#include <cstring>

#include "base/bus_banks.h"
#include "megacd_hw.h"

// Puts either a RAM cartridge or a boot cartridge beside the Mega CD, as mcd_cart_port_init
// decides from cd_area_bank. For the RAM cartridge it maps the size code and the write-enable
// register, then calls write_enable to map the data. Write protection lives in the bank map: each
// write to the enable register installs the data banks again with or without write handlers.
static_assert(sizeof megacd_hw.cart_port == MCD_RAM_CART_SIZE, "the RAM cartridge's store");

namespace {

// Dropping bit 0 packs the odd bytes together, so $600001 is byte 0 and $600003 is byte 1. The
// mask must be a power of two less one.
uint8_t &data_byte(uint32_t address) { return megacd_hw.cart_port[(address >> 1) & megacd_hw.ram_cart_mask]; }

void install_data_area(bool writable)
{
    // Reads stay mapped in both cases; only the write handlers change, for the 68000 and the Z80
    // alike.
    for (uint32_t bank = 0x60; bank < 0x70; bank++)
        bus_set_bank(bank, mcd_ram_cart_read8, mcd_ram_cart_read16,
                     writable ? mcd_ram_cart_write8 : mem68k_write8_unused,
                     writable ? mcd_ram_cart_write16 : mem68k_write16_unused,
                     Z80BankHandler{mcd_ram_cart_read8, writable ? mcd_ram_cart_write8 : zbank_write_unused});
}

void write_enable(uint32_t value)
{
    // The whole byte is kept for reading back, although only its lowest bit decides whether the
    // data can be written.
    megacd_hw.ram_cart_write = (uint8_t)value;
    install_data_area((value & MCD_RAM_CART_WRITABLE) != 0);
}

}  // namespace

uint32_t mcd_ram_cart_read8(uint32_t address) { return (address & 1) ? data_byte(address) : 0xFF; }
uint32_t mcd_ram_cart_read16(uint32_t address) { return 0xFF00u | data_byte(address); }
void mcd_ram_cart_write8(uint32_t address, uint32_t data)
{
    if (address & 1) data_byte(address) = (uint8_t)data;
}
// A word write stores its low byte, the one on the odd address; the high byte is dropped.
void mcd_ram_cart_write16(uint32_t address, uint32_t data) { data_byte(address) = (uint8_t)data; }

uint32_t mcd_ram_cart_id_read8(uint32_t address) { return (address & 1) ? megacd_hw.ram_cart_id : 0xFF; }
uint32_t mcd_ram_cart_id_read16(uint32_t) { return 0xFF00u | megacd_hw.ram_cart_id; }

uint32_t mcd_ram_cart_wp_read8(uint32_t address) { return (address & 1) ? megacd_hw.ram_cart_write : 0xFF; }
uint32_t mcd_ram_cart_wp_read16(uint32_t) { return 0xFF00u | megacd_hw.ram_cart_write; }
void mcd_ram_cart_wp_write8(uint32_t address, uint32_t data)
{
    if (address & 1) write_enable(data & 0xFF);
}
void mcd_ram_cart_wp_write16(uint32_t, uint32_t data) { write_enable(data & 0xFF); }

uint8_t *mcd_ram_cart(void) { return megacd_hw.cd_area_bank ? nullptr : megacd_hw.cart_port; }

void mcd_cart_port_init(void)
{
    MegaCdHardware &hw = megacd_hw;
    // The boot cartridge does its own mapping, and a size code of 0 is recorded in place of the
    // RAM cartridge's.
    if (hw.cd_area_bank) {
        hw.ram_cart_id = 0;
        mcd_cart_hooks.init();
        return;
    }
    mcd_cart_hooks.clear_backup_ram();
    // The RAM cartridge starts out zeroed at every set-up, so contents to be kept must be restored
    // afterwards.
    std::memset(hw.cart_port, 0, sizeof hw.cart_port);
    hw.ram_cart_mask = MCD_RAM_CART_SIZE - 1;
    hw.ram_cart_id = MCD_RAM_CART_ID;
    for (uint32_t bank = 0x40; bank < 0x60; bank++)
        bus_set_bank(bank, mcd_ram_cart_id_read8, mcd_ram_cart_id_read16, mem68k_write8_unused, mem68k_write16_unused,
                     Z80BankHandler{mcd_ram_cart_id_read8, zbank_write_unused});
    for (uint32_t bank = 0x70; bank < 0x80; bank++)
        bus_set_bank(bank, mcd_ram_cart_wp_read8, mcd_ram_cart_wp_read16, mcd_ram_cart_wp_write8,
                     mcd_ram_cart_wp_write16, Z80BankHandler{mcd_ram_cart_wp_read8, mcd_ram_cart_wp_write8});
    // This call also maps the data banks for the first time; without it $600000-$6FFFFF would keep
    // its earlier handlers.
    write_enable(MCD_RAM_CART_WRITABLE);
}
