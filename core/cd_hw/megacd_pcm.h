// The Mega CD's PCM sound chip.
#pragma once

#include <cstdint>

void megacd_pcm_init(double clock, int rate);
void megacd_pcm_reset(void);
void megacd_pcm_update(int samples);
// Register or wave-RAM access of the sub CPU at a Mega CD time (index: address >> 1 AND 0x1FFF).
uint32_t megacd_pcm_read(uint32_t index, int32_t time);
void megacd_pcm_write(uint32_t index, uint32_t data, int32_t time);
// The wave RAM's 4 KB window the CD controller's DMA writes into.
uint8_t* megacd_pcm_wave_window(void);
