// Cartridge battery RAM: the one record of the machine, its detection from the
// header and the plain-RAM bus handlers.
#pragma once

#include <cstdint>

#include "base/machine_globals.h"

enum : uint8_t {
    BACKUP_KIND_RAM = 0,
    BACKUP_KIND_I2C = 1,
    BACKUP_KIND_SPI = 2,
    BACKUP_KIND_93C46 = 3,
    BACKUP_KIND_FLASH = 4,  // 4 + flash chip kind
};

struct BackupRam {
    uint8_t detected;  // the header declares an "RA" or "FL" block
    uint8_t on;        // mapped and kept on disk
    uint8_t kind;
    uint32_t start;         // first 68000 address
    uint32_t end;           // last 68000 address
    uint8_t data[0x10000];  // cartridge byte order
};

extern BackupRam backup_ram;

void backup_ram_init(void);
// The battery RAM while it is on, else null; its first and last 68000 address (core.h).
uint8_t *backup_ram_data(void);
void backup_ram_range(uint32_t *start, uint32_t *end);

uint32_t sram_read8(uint32_t address);
uint32_t sram_read16(uint32_t address);
void sram_write8(uint32_t address, uint32_t data);
void sram_write16(uint32_t address, uint32_t data);
