// The MegaSD add-on: a command port with 2 KB of overlay RAM at $03F7F6-$03FFFF that
// plays CD audio tracks of the disc image beside the cartridge (fades, volume, loops) and
// reads its data sectors; a ROM write enable; and a mapper of 512 KB windows with
// writable ROM, battery RAM or the PCM chip in the top window. On a cartridge-only
// machine it drives the Mega CD's CD drive and PCM chip on their own.
#pragma once

#include <cstdint>

struct MegaSdState {
    uint8_t enhanced;       // the enhanced mapper mode is on
    uint8_t bank0_page;     // page of the first window in enhanced mode (always 0)
    uint8_t mode;           // $A130xF: 0x80 battery RAM, 0x81 PCM chip, else the top window's ROM page
    uint8_t write_enable;   // 0x20 while the ROM area is writable
    uint8_t overlay_on;     // the port and its RAM are visible at $03F7F6-$03FFFF
    uint8_t loop_mode;      // 0 play once, else loop
    uint8_t loop_track;     // 0-based track where a loop restarts
    uint8_t end_track;      // 0-based track where playback ends
    uint16_t status;        // the word at $03F7FC
    uint16_t fade_volume;   // volume at the start of a fade-out (0-1024)
    uint32_t fade_length;   // samples
    int32_t fade_left;      // samples of the fade still to play; 0 when none runs
    int32_t track_left;     // samples before the current end
    int32_t loop_start;     // sector where a loop restarts
    int32_t end_sector;     // sector where playback of end_track ends
    uint8_t overlay[2048];  // $03F800-$03FFFF, big-endian words
};

enum : uint32_t {
    MEGASD_BLOCK_BYTES = 2080,
    MEGASD_SECTOR_SAMPLES = 588,
};

extern MegaSdState megasd_state;

void megasd_reset(void);

// Bank $03 (and the Z80 bank window's read of it).
uint32_t megasd_read8(uint32_t address);
uint32_t megasd_read16(uint32_t address);
void megasd_write8(uint32_t address, uint32_t data);
void megasd_write16(uint32_t address, uint32_t data);

// $A13000-$A130FF handlers: the enhanced mapper, and the ROM write enable of "SEGA MEGASD"
// cartridges of at most 4 MB.
void megasd_mapper_write(uint32_t address, uint32_t data);
void megasd_rom_write_enable(uint32_t address, uint32_t data);

// The PCM chip on the odd bytes of the top window.
uint32_t megasd_pcm_read8(uint32_t address);
uint32_t megasd_pcm_read16(uint32_t address);
void megasd_pcm_write8(uint32_t address, uint32_t data);
void megasd_pcm_write16(uint32_t address, uint32_t data);

// The frame's CD audio: that many 44,100 Hz samples, with fades, track ends and loops.
void megasd_update_audio(int samples);

// The block inside the cartridge's: the record, then outside the Mega CD the CD drive
// block, the PCM block and the byte holding the CD-audio stop bit. The loader returns 0
// and changes nothing when length is short or the drive block does not fit the disc.
uint32_t megasd_state_size(void);
bool megasd_state_fits(const uint8_t *buffer, uint32_t length);
uint32_t megasd_save_state(uint8_t *buffer);
uint32_t megasd_load_state(const uint8_t *buffer, uint32_t length);
