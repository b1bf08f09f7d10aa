// Stand-in for the Mega CD's drive and data controller until they land: a drive that
// reports itself idle and hands no audio to the player, a controller that returns 0.
#include "mcd.h"
#include "cdda.h"
#include "mcd_cd.h"

void cdd_update(void) {}
void cdd_process(void) {}

void cdd_reset(void)
{
    if (!Lumo_mcd)
        return;
    Lumo_mcd->cdda.stream = nullptr;
    Lumo_mcd->s68k_regs[0x36] = 1;
}

void cdd_unload(void)
{
    cdd_toc_close();
    cdd.loaded = 0;
}

void cdc_init(void) {}

void cdc_reset(void)
{
    if (Lumo_mcd)
        Lumo_mcd->s68k_regs[0x05] = 0;
}

uint16_t cdc_host_r(int) { return 0; }
uint8_t cdc_reg_r(void) { return 0; }
void cdc_reg_w(uint8_t) {}
void cdc_dma_update(void) {}
void cdd_play_audio(int, int) {}
