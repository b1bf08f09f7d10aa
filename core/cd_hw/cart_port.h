// The Mega CD's cartridge port: the 512 KB RAM cartridge when the disc boots, or a
// cartridge that boots the system with the Mega CD area at $400000.
#pragma once

#include <cstdint>

#include "core.h"

enum : uint32_t {
    MCD_RAM_CART_ID = 6,        // size code of 512 KB
    MCD_RAM_CART_WRITABLE = 1,  // write-enable bit
};

// Maps the cartridge area of the main CPU (the banks beside the Mega CD area).
void mcd_cart_port_init(void);

uint32_t mcd_ram_cart_read8(uint32_t address);
uint32_t mcd_ram_cart_read16(uint32_t address);
void mcd_ram_cart_write8(uint32_t address, uint32_t data);
void mcd_ram_cart_write16(uint32_t address, uint32_t data);
uint32_t mcd_ram_cart_id_read8(uint32_t address);
uint32_t mcd_ram_cart_id_read16(uint32_t address);
uint32_t mcd_ram_cart_wp_read8(uint32_t address);
uint32_t mcd_ram_cart_wp_read16(uint32_t address);
void mcd_ram_cart_wp_write8(uint32_t address, uint32_t data);
void mcd_ram_cart_wp_write16(uint32_t address, uint32_t data);
