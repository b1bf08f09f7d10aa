// What the Mega CD's scheduler and gate array call of the CD drive, the CD data controller
// and the MegaSD.
#pragma once

#include <cstdint>

// The drive: its 75 Hz update, the command in $FF8042-$FF804B, reset, closing the disc.
void cdd_update(void);
void cdd_process(void);
void cdd_reset(void);
void cdd_unload(void);
// The data controller: its state cleared (power-on), its registers' reset values, the host
// data port (for the sub CPU or the main one), its register file, the DMA step.
void cdc_init(void);
void cdc_reset(void);
uint16_t cdc_host_r(int from_sub);
uint8_t cdc_reg_r(void);
void cdc_reg_w(uint8_t value);
void cdc_dma_update(void);
// The MegaSD's 75 Hz step.
void msd_update(void);

// The disc as the media loader opens it: the first track of the sheet at path (a cue
// sheet, or with chd set a CHD's track list): 1 with its file (malloc'd; the caller frees
// it) and its type, 0 when path is no sheet; an image opened (0, or -1); the drive started
// with the image's sector size.
int cd_sheet_first_track(const char* path, int chd, char** file, int* type);
int load_cd_image(const char* path, int type);
void cdd_load(int sector_size);
