// What the cartridge hardware needs of the machine core beyond core_services.h.
#pragma once

#include <cstdint>

// The two extra J-Cart pads (players 5 and 6) as one word for a read at $38xxxx.
uint32_t jcart_read_pads(void);
// Select-line write for both extra J-Cart pads.
void jcart_write_select(uint32_t address, uint32_t data);

// Z80 bank-window write handler that ignores the write.
void zbank_write_unused(uint32_t address, uint32_t data);
