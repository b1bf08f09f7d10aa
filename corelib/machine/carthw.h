// Cartridge hardware's hooks into the machine.
#pragma once

#include <cstdint>

extern void (*LumoResetHook)(void);     // called first at every reset, or NULL
extern void (*LumoCartMemSetup)(void);  // called after the memory map is built, or NULL
// A DMA source the cartridge serves itself: nonzero (the source word address to use) with
// its window's base and byte mask, or 0 to leave the source to the memory map.
extern uint32_t (*LumoDmaHook)(uint32_t src_byte, int length, const uint16_t** base, uint32_t* mask);
// The serial EEPROM's 16-bit line word, and driving its lines.
uint32_t EEPROM_read(void);
void EEPROM_write16(uint32_t d);
