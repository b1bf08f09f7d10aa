// The gate array's register file as the sub CPU sees it at $FF8000 (bank 15 from $8000,
// with the PCM chip below), the sub CPU's interrupt acknowledge and the word RAM
// switching the sub CPU asks for.
#pragma once

#include <cstdint>

uint32_t mcd_sub_reg_read8(uint32_t address);
uint32_t mcd_sub_reg_read16(uint32_t address);
void mcd_sub_reg_write8(uint32_t address, uint32_t data);
void mcd_sub_reg_write16(uint32_t address, uint32_t data);
// A sub-CPU write of v to the memory mode register ($03).
void mcd_sub_memory_mode_write(uint32_t v);
