// The Mega CD's cartridge port: the 512 KB RAM cartridge when the disc boots, or a
// cartridge that boots the system with the Mega CD area at $400000.
#pragma once

#include <cstdint>

#include "base/machine_globals.h"

enum : uint32_t {
    MCD_RAM_CART_ID = 6,        // size code of 512 KB
    MCD_RAM_CART_WRITABLE = 1,  // write-enable bit
};

// What the Mega CD reaches of the cartridge in its slot, when that cartridge boots the
// system: its set-up, its block of the state, and the MegaSD playing the CD audio (1 when
// it took the frame's samples). With the RAM cartridge in the port, the slot's battery RAM
// is cleared and off. The cartridge hardware's table (cart_entry.cpp).
struct McdCartHooks {
    void (*init)(void);
    void (*clear_backup_ram)(void);
    uint32_t (*state_size)(void);
    uint32_t (*save_state)(uint8_t *buffer);
    uint32_t (*load_state)(const uint8_t *buffer, uint32_t length);
    int (*drive_audio)(int clocks);
};
extern const McdCartHooks mcd_cart_hooks;

// Maps the cartridge area of the main CPU (the banks beside the Mega CD area).
void mcd_cart_port_init(void);
// The RAM cartridge (MCD_RAM_CART_SIZE bytes) when one is in, else null.
uint8_t *mcd_ram_cart(void);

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
