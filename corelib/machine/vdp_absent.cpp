// Stand-in until the VDP's ports land: the ports read 0 and take nothing; a reset empties
// the access queue.
#include "vdp.h"

#include <cstring>

#include "lumo.h"
#include "vdp_fifo.h"

uint32_t SATaddr, SATmask;

void LumoVideoReset(void)
{
    std::memset(&VdpFIFO, 0, sizeof VdpFIFO);
    LumoVideoFIFOMode(0, vdp_is_h40(Lumo.video));
}
uint32_t LumoVideoRead(uint32_t) { return 0; }
void LumoVideoWrite(uint32_t, uint16_t) {}
uint32_t LumoVideoRead8DataH(int) { return 0; }
uint32_t LumoVideoRead8DataL(int) { return 0; }
uint32_t LumoVideoRead8CtlH(void) { return 0; }
uint32_t LumoVideoRead8CtlL(void) { return 0; }
uint32_t LumoVideoRead8HV_H(void) { return 0; }
uint32_t LumoVideoRead8HV_L(void) { return 0; }
