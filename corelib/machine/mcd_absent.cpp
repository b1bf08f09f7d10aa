// Stand-in until the Mega CD lands: no block, an acknowledge that clears the level, silent
// PCM; CD audio plays whatever stream the drive's fields hold.
#include "mcd.h"

#include "cdda.h"
#include "fm68k.h"
#include "frame_loop.h"

void* Lumo_mcd;
LumoMapEntry s68k_read8_map[256], s68k_read16_map[256];
LumoMapEntry s68k_write8_map[256], s68k_write16_map[256];
uint32_t mcd_m68k_cycle_mult, mcd_s68k_cycle_mult;
uint32_t SekCycleCntS68k, SekCycleAimS68k;

int32_t SekIntAckFS68k(int32_t)
{
    LumoCpuFS68k.pending_irq = 0;
    return 0;
}

void LumoPowerMCD(void) {}
void LumoExitMCD(void) {}
void lmcd_prepare_frame(void) {}
void lmcd_run_cpus(int cycles) { lumo_run_m68k(cycles); }  // no sub 68000 yet
void lmcd_sync_s68k(uint32_t) {}
int lmcd_dma_window(uint32_t, uint32_t*, const uint16_t**, uint32_t*) { return 0; }
void lmcd_pcm_update(int32_t*, int, int) {}
void lmcd_cdda_update(int32_t* buffer, int length, int stereo) { cdda_update(buffer, length, stereo); }
