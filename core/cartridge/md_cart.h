// Mega Drive cartridge: the ROM image, its mirroring and bank maps, the mapper
// registers and the cartridge block of the save state.
#pragma once

#include <cstdint>

#include "base/machine_globals.h"

enum : uint8_t {
    CART_SPECIAL_JCART = 0x04,
    CART_SPECIAL_LOCK_ON = 0x08,
    CART_SPECIAL_MEGASD = 0x10,
    CART_SPECIAL_MP3 = 0x20,
};

enum : uint32_t {
    MD_LOCK_ON_OFFSET = 0x400000,  // Sonic & Knuckles ROM, or the boot-block copies
    MD_SECOND_CHIP_OFFSET = 0x600000,
    MD_BANK = 0x10000,
    CART_BIOS_OFFSET = 0x400000,  // 8-bit BIOS inside the ROM buffer
};

struct CartHardwareRegs {
    uint8_t regs[4];
    uint32_t mask[4];
    uint32_t addr[4];
    uint16_t boot_block;
    uint16_t remap_on_reset;
    uint32_t (*time_read)(uint32_t address);
    void (*time_write)(uint32_t address, uint32_t data);
    uint32_t (*regs_read)(uint32_t address);
    void (*regs_write)(uint32_t address, uint32_t data);
};

struct MdCartridge {
    uint16_t *saved_bank0;
    uint32_t rom_size;
    uint32_t rom_mask;
    uint8_t special;
    CartHardwareRegs hw;
    uint8_t addon_rom[0x10000];
    uint8_t rom[MD_ROM_CAPACITY];
};

struct MdCartHwEntry {
    uint16_t header_checksum;
    uint16_t computed_checksum;
    uint8_t first_bank;
    uint8_t last_bank;
    CartHardwareRegs regs;
};

extern MdCartridge md_cart;

// The slot's ROM buffer (MD_ROM_CAPACITY bytes) and the size of the game in it (core.h).
uint8_t *cart_rom_buffer(void);
uint32_t cart_rom_size(void);
void cart_set_rom_size(uint32_t size);
uint16_t **cart_saved_bank0(void);  // where the cartridge's bank-$00 base is kept

void mdcart_init(void);
void mdcart_reset(int hard);

// No cartridge: the $A130xx handlers ignore writes and read open bus, no add-on is fitted.
// Every machine set-up starts from here, so nothing of the last game's cartridge stays.
void mdcart_hw_clear(void);
void mdcart_hw_init(void);
void mdcart_hw_reset(int hard);
// The cartridge block of a save state. Its size follows from the fitted hardware (the
// SVP, a flash chip), which a stream must share with the running game; the loader
// returns 0 and changes nothing when length is short of that size.
uint32_t mdcart_hw_state_size(void);
uint32_t mdcart_hw_save_state(uint8_t *buffer);
uint32_t mdcart_hw_load_state(const uint8_t *buffer, uint32_t length);

uint32_t mdcart_state_size(void);
uint32_t mdcart_save_state(uint8_t *buffer);
uint32_t mdcart_load_state(const uint8_t *buffer, uint32_t length);

// A byte written to $A130xx by either CPU. The extended SSF cartridge's registers are 16
// bits wide and take the byte into the half its address names; every other cartridge's
// time_write gets the byte as it is.
void cart_time_write8(uint32_t address, uint32_t data);

// $A130xx and database handlers.
void cart_time_write_default(uint32_t address, uint32_t data);
void mapper_ssf_ext_write(uint32_t address, uint32_t data);
void mapper_ssf_ext_write8(uint32_t address, uint32_t data);
void mapper_ssf2_write(uint32_t address, uint32_t data);
void mapper_bootblock_write(uint32_t address, uint32_t data);
uint32_t mapper_multi_read_bits(uint32_t address);
void mapper_multi_write_data(uint32_t address, uint32_t data);
uint32_t mapper_multi_read_addr(uint32_t address);
uint32_t mapper_multi_read_addr_sram(uint32_t address);
void mapper_16bank_write(uint32_t address, uint32_t data);
void mapper_32k_copy_write(uint32_t address, uint32_t data);
void mapper_sf001_write(uint32_t address, uint32_t data);
void mapper_sf002_write(uint32_t address, uint32_t data);
void mapper_sf004_write(uint32_t address, uint32_t data);
uint32_t mapper_sf004_time_read(uint32_t address);
void mapper_t5740_write(uint32_t address, uint32_t data);
uint32_t mapper_t5740_read8(uint32_t address);
void mapper_upper_half_write(uint32_t address, uint32_t data);
void cart_rom_write_enable(uint32_t address, uint32_t data);
uint32_t arcade_io_read(uint32_t address);
void arcade_ram_write(uint32_t address, uint32_t data);
void mapper_high_window_write(uint32_t address, uint32_t data);
uint32_t spi_eeprom_read_bit_handler(uint32_t address);
