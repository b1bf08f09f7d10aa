// The MegaSD's command interface for cartridge games: registers at the top of the ROM's
// first 256 KB, CD-audio tracks of a disc image beside the cartridge, played through the
// drive's audio hand-off.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint8_t {
    MSD_ENABLED = 1,
    MSD_PLAYING = 2,
    MSD_PAUSED = 4,
};

// Saved raw (2,104 bytes, little-endian).
struct MsdState {
    uint16_t data[1024];  // host order; the 68000 sees big-endian words
    uint16_t result[2];   // result words 0 and 1
    uint8_t flags;        // MSD_*
    uint8_t pad;
    int16_t track;  // 0-based, -1 none
    int32_t start;
    int32_t end;
    int32_t loop_sector;
    int32_t loop;
    int32_t current;
    uint8_t reserved[28];
};
static_assert(sizeof(MsdState) == 2104, "saved raw");
static_assert(offsetof(MsdState, flags) == 2052 && offsetof(MsdState, current) == 2072, "saved raw");

extern MsdState Lumo_msd;

// Main-CPU handlers: writes on pages 0x03 and 0x0B, reads on page 0x03 once enabled.
void msd_write8(uint32_t a, uint32_t d);
void msd_write16(uint32_t a, uint32_t d);
uint32_t msd_read8(uint32_t a);
uint32_t msd_read16(uint32_t a);
void msd_process(uint16_t command);
void msd_reset(void);
// The maps' part (a cartridge in a Mega CD machine): the write handlers, and the
// interface reset when it was in use.
void msd_setup_maps(void);
// Chunk 57, and the after-load step (tracks held to the disc, playback restarted).
void msd_state_save(uint8_t *out);
void msd_state_load(const uint8_t *data, uint32_t len);
void msd_state_loaded(void);
