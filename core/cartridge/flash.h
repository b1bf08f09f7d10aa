// Parallel flash chip with the unlock-sequence command set. One 64 KiB bank at a
// time (the data window) lives in backup_ram.data; the other banks are the ROM image.
#pragma once

#include <cstdint>

enum FlashMode : uint32_t {
    FLASH_READ_ARRAY,
    FLASH_UNLOCKED,
    FLASH_AUTOSELECT,
    FLASH_PROGRAM,
    FLASH_ERASE_SETUP,
    FLASH_ERASE_UNLOCKED,
    FLASH_CFI_QUERY,
    FLASH_SECURED,
    FLASH_SECURED_EXIT_UNLOCKED,
};

struct FlashChipState {
    uint32_t last_address;
    uint32_t last_data;
    uint32_t mode;
    const uint8_t *cfi;   // bytes for word addresses 0x10-0x50
    const uint16_t *ids;  // 16 identification words
    uint8_t id_mask;
    uint8_t secured[256];
};

enum : uint32_t { FLASH_STATE_SIZE = 12 };

extern FlashChipState flash_chip;

uint32_t flash_init(uint32_t kind, const uint8_t *secured_block);
void flash_command(uint32_t word_address, uint32_t data);
uint32_t flash_read(uint32_t word_address);
// Makes bank the data window, writing the old window back into the ROM image.
void flash_move_window(uint32_t bank);
// The chip's save-state block: last address, last data and command mode, 32 bits each.
uint32_t flash_state_size(void);
uint32_t flash_save_state(uint8_t *buffer);
uint32_t flash_load_state(const uint8_t *buffer, uint32_t length);

uint32_t flash_bus_read8(uint32_t address);
uint32_t flash_bus_read16(uint32_t address);
void flash_bus_write8(uint32_t address, uint32_t data);
void flash_bus_write16(uint32_t address, uint32_t data);
