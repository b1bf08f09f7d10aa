// The I/O chip at 0xA10000-0xA1001F: the version register, three data ports with their
// control registers and the serial registers.
#pragma once

#include <cstdint>

// Register (address >> 1) & 0xF.
uint32_t io_ports_read(uint32_t address);
void io_ports_write(uint32_t address, uint32_t value);
