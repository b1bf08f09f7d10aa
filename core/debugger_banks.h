// The memories the debugger edits that belong to the cartridge slot and the Mega CD.
#pragma once

#include <cstdint>

// The stored bytes of a CORE_MEMORY_PRG_RAM, CORE_MEMORY_WORD_RAM or CORE_MEMORY_ROM space
// and their count, or null when the machine has none.
uint8_t *core_memory_bank(int space, uint32_t *size);
