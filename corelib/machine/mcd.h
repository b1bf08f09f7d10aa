// The Mega CD as the Mega Drive side reaches it.
#pragma once

#include <cstdint>

#include "lumo_map.h"

extern void* Lumo_mcd;  // the Mega CD block, NULL until it is made
extern LumoMapEntry s68k_read8_map[256], s68k_read16_map[256];
extern LumoMapEntry s68k_write8_map[256], s68k_write16_map[256];
extern uint32_t mcd_m68k_cycle_mult, mcd_s68k_cycle_mult;  // 16.16 clock ratios
extern uint32_t SekCycleCntS68k, SekCycleAimS68k;         // the sub 68000's count and aim

int32_t SekIntAckFS68k(int32_t level);
void LumoPowerMCD(void);
void LumoExitMCD(void);        // closes the disc and unmaps the block
void lmcd_prepare_frame(void); // the cycle bases of the frame
// A DMA source in the Mega CD's BIOS, PRG-RAM or word RAM: nonzero with the window's base
// and byte mask (and the source word address to use in *source), else 0.
// The main 68000 for a segment of a line with the sub 68000 beside it, and the sub 68000
// brought to a main 68000 time.
void lmcd_run_cpus(int cycles);
void lmcd_sync_s68k(uint32_t m68k_target);
int lmcd_dma_window(uint32_t src_byte, uint32_t* source, const uint16_t** base, uint32_t* mask);
// The PCM chip's output for the frame added into the 32-bit mix, and the CD-audio step
// (it plays only while a track is open and the drive is not paused).
void lmcd_pcm_update(int32_t* buffer, int length, int stereo);
void lmcd_cdda_update(int32_t* buffer, int length, int stereo);
