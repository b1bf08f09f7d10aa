// The Paprium cartridge's controller, at the level of its command interface: a 64 KB RAM
// window at $000000 through which it unpacks ROM data, builds sprite and DMA lists, plays
// an MP3 soundtrack and sampled sound effects with an echo, and keeps save slots.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    PAPRIUM_BLOCK_BYTES = 171716,    // the saved part of the controller's state
    PAPRIUM_WINDOW = 0x00000,        // RAM window, 64 KB
    PAPRIUM_STREAM = 0x10000,        // stream buffer, 64 KB
    PAPRIUM_PICTURE = 0x20000,       // 64 x 64 pixels, one per byte
    PAPRIUM_PATTERN = 0x21000,       // the current music's pattern data, 32 KB
    PAPRIUM_SPRITES2 = 0x29000,      // sprite entries 80 and above
    PAPRIUM_VOICES = 0x29070,        // eight voices of 100 bytes
    PAPRIUM_CHANNELS = 0x29390,      // 26 pattern channels of 100 bytes
    PAPRIUM_OBJECT_BYTES = 0x80000,  // the unpacked object data
    PAPRIUM_ECHO_LENGTH = 8000,
};

// 32-bit host values of the block from 0x29000 on.
enum : uint32_t {
    PAP_TICK = 0x29DB8,
    PAP_FRAME = 0x29DBC,
    PAP_ROW = 0x29DC0,
    PAP_LAST_LEFT = 0x29DC4,
    PAP_LAST_RIGHT = 0x29DC8,
    PAP_FLAGS88 = 0x29DCC,
    PAP_MASTER_VOLUME = 0x29DD0,
    PAP_MUSIC_VOLUME = 0x29DD4,
    PAP_STREAM_MODE = 0x29DD8,
    PAP_STREAM_POS = 0x29DDC,
    PAP_STREAM_LEFT = 0x29DE0,
    PAP_ALLOC_RAM = 0x29DE4,
    PAP_ALLOC_VRAM = 0x29DE8,
    PAP_FRAME_PTRS = 0x29DEC,
    PAP_ECHO_POS = 0x29EB0,
    PAP_ECHO_SIDE = 0x29EB4,
    PAP_MUSIC = 0x29EB8,
    PAP_MUSIC_POS = 0x29EBC,
    PAP_MUSIC_FRAC = 0x29EC0,
};

// Voice fields (32-bit, offsets within a voice).
enum : uint32_t {
    PAP_V_VOLUME = 0,
    PAP_V_PAN = 4,
    PAP_V_FLAGS = 8,
    PAP_V_FORMAT = 12,
    PAP_V_REMAINING = 16,
    PAP_V_POSITION = 20,
    PAP_V_PHASE = 24,
    PAP_V_LOOP = 28,
    PAP_V_ECHO_SIDE = 32,
    PAP_V_NIBBLE = 36,
    PAP_V_CLEARED = 40,
    PAP_V_AGE = 44,
    PAP_V_START = 48,
    PAP_V_NUMBER = 52,
    PAP_V_PARAM = 56,
};

enum : uint32_t {
    PAP_VOICE_FLAG_LOUDER = 0x0100,
    PAP_VOICE_FLAG_HALF_RATE = 0x2000,
    PAP_VOICE_FLAG_ECHO = 0x4000,
    PAP_VOICE_FLAG_LOWER = 0x8000,
};

struct PapriumState {
    uint8_t block[PAPRIUM_BLOCK_BYTES];
    uint32_t gfx_table, sfx_table, music_table;  // ROM offsets, kept from the last reset
    uint8_t objects[PAPRIUM_OBJECT_BYTES];
};

extern PapriumState paprium_state;

int paprium_is_active(void);
extern uint32_t paprium_random_seed;  // 1 at start, kept for the whole run

// Set-up at every reset: the handlers, a fresh RAM window from the ROM, the table offsets
// and the object data; the handlers alone after a state load.
void paprium_install(void);
void paprium_install_handlers(void);
uint32_t paprium_read8(uint32_t address);
uint32_t paprium_read16(uint32_t address);
void paprium_write8(uint32_t address, uint32_t data);
void paprium_write16(uint32_t address, uint32_t data);
uint32_t paprium_ctrl_read8(uint32_t address);
void paprium_ctrl_write8(uint32_t address, uint32_t data);
// Unpacks the ROM data at offset into destination (capacity bytes, byte n at n XOR 1).
// Returns the format byte for an unknown format, 0 for run-length data, the output length
// for LZ data, -1 when the data reached outside the ROM or its destination.
int32_t paprium_decompress(uint32_t offset, uint8_t *destination, uint32_t capacity);
void paprium_command(uint16_t word);
void paprium_music_select(uint32_t music, int reset_position);
void paprium_mix(int samples);
// Decodes the four tracks kept across resets, when not yet decoded.
void paprium_load_kept_tracks(void);
void paprium_free_tracks(void);
uint32_t paprium_save_state(uint8_t *out);
// Reads a block; bad values are brought into range. Both echo lines restart empty.
uint32_t paprium_load_state(const uint8_t *in, uint32_t length);
// The soundtrack file name of a music number, null for a number without one.
const char *paprium_track_name(uint32_t music);
