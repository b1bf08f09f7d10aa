// Cartridge hardware's hooks into the machine.
#pragma once

#include <cstdint>

extern void (*LumoResetHook)(void);     // called first at every reset, or NULL
extern void (*LumoCartMemSetup)(void);  // called after the memory map is built, or NULL
// The serial EEPROM's 16-bit line word, and driving its lines.
uint32_t EEPROM_read(void);
void EEPROM_write16(uint32_t d);
