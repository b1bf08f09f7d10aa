// Cartridge hardware beyond ROM: the reading of its save-state chunks, the start-up of each
// database name, and the ROM windows the mappers build. Its hooks into the machine and its
// chunk table are the machine's (cart.h).
#pragma once

#include <cstdint>

#include "cart.h"
#include "lumo_systems.h"

// The cartridge hardware's group of the machine's hooks.
void LumoBindCarthw(void);

// A chunk with an id above 61 from a state: 1 when read into the start of its row (a size
// other than the row's is logged), 0 when no row has that id (logged; skip it), -1 when the
// chunk is longer than its row (nothing read; the load fails).
int carthw_chunk_load(int id, const uint8_t *data, uint32_t len);

// The start-up for a cartridge database "hw" name, or NULL for a name no module has.
CarthwStartup carthw_startup_of(const char *hw);

// The ROM offset a window shows for a wanted offset: the ROM repeats within its
// power-of-two size, and a page still past the image repeats within the largest power of
// two below it, so a window never shows memory past the cartridge block.
uint32_t carthw_rom_offset(uint32_t offset);
// Fills the 68000's read and fetch tables for the 64 KB pages start..end (inclusive) with
// the ROM from offset on, page by page through carthw_rom_offset. With writable the write
// tables take the same pages (the game writes into the image).
void carthw_map_rom(uint32_t start, uint32_t end, uint32_t offset, bool writable = false);

// Grows the cartridge buffer (made by plat_mmap, its size in Lumo.rom_alloc_size) to at
// least size bytes, keeping its contents; false, with the buffer unchanged, when it cannot.
bool carthw_grow_rom(uint32_t size);
