// The handlers of a bank where nothing answers.
#include "bus_banks.h"

// Each 68000 read takes its value afresh from the program counter's bank, Z80 reads give a
// constant, and the writes change no state.
uint32_t mem68k_read8_open_bus(uint32_t address) { return bus_open_bus_byte(address); }
uint32_t mem68k_read16_open_bus(uint32_t address) { return bus_open_bus_word(); }
void mem68k_write8_unused(uint32_t address, uint32_t data) {}
void mem68k_write16_unused(uint32_t address, uint32_t data) {}

uint32_t zbank_read_unused(uint32_t address) { return 0xFF; }
void zbank_write_unused(uint32_t address, uint32_t data) {}
