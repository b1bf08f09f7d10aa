// Cartridge hardware's hooks into the machine, the table of its save-state chunks, and the
// ROM windows the mappers build.
#pragma once

#include <cstdint>

extern void (*LumoResetHook)(void);       // called first at every reset, or NULL
extern void (*LumoCartMemSetup)(void);    // called after the memory map is built, or NULL
extern void (*LumoLoadStateHook)(void);   // called after a state's chunks are read, or NULL
extern void (*LumoCartUnloadHook)(void);  // called once when the cartridge goes, or NULL
// A DMA source the cartridge serves itself: nonzero (the source word address to use) with
// its window's base and byte mask, or 0 to leave the source to the memory map.
extern uint32_t (*LumoDmaHook)(uint32_t src_byte, int length, const uint16_t** base, uint32_t* mask);

// One save-state chunk of the running module (ids 64 and up); a table ends at the first
// row without data.
struct CarthwStateChunk {
    int32_t id;
    int32_t size;
    void* ptr;
};
extern const CarthwStateChunk* carthw_chunks;

// The cartridge goes: the unload hook runs (once), then every hook and the chunk table are
// cleared, the line hook with them.
void carthw_clear_hooks(void);

// A chunk with an id above 61 from a state: 1 when read into the start of its row (a size
// other than the row's is logged), 0 when no row has that id (logged; skip it), -1 when the
// chunk is longer than its row (nothing read; the load fails).
int carthw_chunk_load(int id, const uint8_t* data, uint32_t len);

// The start-up for a cartridge database "hw" name, or NULL for a name no module has.
typedef void (*CarthwStartup)(void);
CarthwStartup carthw_startup_of(const char* hw);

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
