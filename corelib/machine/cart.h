// Cartridge images: reading one into its block (copier interleave undone, host word
// order), inserting it (save RAM, the database, memory maps, power-on), taking it out, and
// the block itself.
#pragma once

#include <cstdint>

struct LmFile;

extern int LumoGameLoaded;

// The cartridge hardware's hooks into the machine, set by the running module when it starts.
extern void (*LumoResetHook)(void);       // called first at every reset, or NULL
extern void (*LumoCartMemSetup)(void);    // called after the memory map is built, or NULL
extern void (*LumoLoadStateHook)(void);   // called after a state's chunks are read, or NULL
extern void (*LumoCartUnloadHook)(void);  // called once when the cartridge goes, or NULL
// A DMA source the cartridge serves itself: nonzero (the source word address to use) with
// its window's base and byte mask, or 0 to leave the source to the memory map.
extern uint32_t (*LumoDmaHook)(uint32_t src_byte, int length, const uint16_t **base, uint32_t *mask);

// One save-state chunk of the running module (ids 64 and up); a table ends at the first
// row without data.
struct CarthwStateChunk {
    int32_t id;
    int32_t size;
    void *ptr;
};
extern const CarthwStateChunk *carthw_chunks;

// The cartridge goes: the unload hook runs (once), then every hook and the chunk table are
// cleared, the line hook with them.
void carthw_clear_hooks(void);

// Cartridge byte n of an image kept as 16-bit words in host order, and the big-endian long
// at n.
uint8_t cart_byte(const void *image, uint32_t n);
uint32_t cart_long(const void *image, uint32_t n);  // 1 while a cartridge is inserted

// Reads the image from the handle, or from data when given, into a new block: 0 with the
// image and its size, 1 nothing to read, 2 out of memory, 3 read failed. 8-bit images stay
// in file order; others become 16-bit words in host order.
int LumoCartLoad(LmFile *f, const uint8_t *data, int data_size, uint8_t **image, uint32_t *size, int is_sms);
// Makes the image (a block of LumoCartLoad or LumoCartAlloc) the running cartridge and
// powers the machine on. Always 0.
int LumoCartInsert(uint8_t *image, uint32_t size, const char *carthw_cfg);
void LumoCartUnload(void);
// A block for an image of size bytes, sized as LumoCartLoad sizes it; NULL on failure.
uint8_t *LumoCartAlloc(int size, int is_sms);
// Moves the running cartridge's block to new_size bytes, contents kept: 0, or -1 with
// nothing changed.
int LumoCartResize(int new_size);
