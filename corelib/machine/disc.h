// The Mega CD disc side as the media loader reaches it: the first track of a cue sheet or
// CHD, the Mega CD block with its BIOS, the memory map with the Mega CD, and the drive's
// disc.
#pragma once

#include <cstdint>

// The first track of the sheet at path (a cue sheet, or with chd set a CHD's track list):
// 1 with its file (malloc'd; the caller frees it) and its type, 0 when path is no sheet.
int cd_sheet_first_track(const char* path, int chd, char** file, int* type);
// Makes the Mega CD block (when there is none) and copies the BIOS image into it.
void LumoCreateMCD(const uint8_t* bios, uint32_t size);
void LumoMemSetupCD(void);
// The drive: the disc closed; a disc image opened (0, or -1); the drive started with the
// image's sector size.
void cdd_unload(void);
int load_cd_image(const char* path, int type);
void cdd_load(int sector_size);

// The Mega CD PCM chip: its 64 KiB wave RAM and bank register (NULL without the Mega CD
// block), and a register write.
uint8_t* lmcd_pcm_ram(void);
uint8_t* lmcd_pcm_bank(void);
void lmcd_pcm_write(uint32_t a, uint32_t d);
