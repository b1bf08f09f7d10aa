// Stand-in until the VDP's ports and access FIFO land: the ports read 0 and take nothing,
// the FIFO never waits. Tests see the queued entries in vdp_absent_fifo.
#include "vdp.h"

#include "vdp_absent.h"

VdpAbsentFifo vdp_absent_fifo;
uint32_t SATaddr, SATmask;

void LumoVideoInit(void) {}
void LumoVideoReset(void) {}
uint32_t LumoVideoRead(uint32_t) { return 0; }
void LumoVideoWrite(uint32_t, uint16_t) {}
uint32_t LumoVideoRead8DataH(int) { return 0; }
uint32_t LumoVideoRead8DataL(int) { return 0; }
uint32_t LumoVideoRead8CtlH(void) { return 0; }
uint32_t LumoVideoRead8CtlL(void) { return 0; }
uint32_t LumoVideoRead8HV_H(void) { return 0; }
uint32_t LumoVideoRead8HV_L(void) { return 0; }
int LumoVideoFIFOMode(int, int) { return 0; }
void LumoVideoFIFOSync(int) {}

int LumoVideoFIFOWrite(int count, int kind, uint32_t clear, uint32_t set)
{
    vdp_absent_fifo.writes++;
    vdp_absent_fifo.count = count;
    vdp_absent_fifo.kind = kind;
    vdp_absent_fifo.clear = clear;
    vdp_absent_fifo.set = set;
    return 0;
}

void LumoDrawSync(int, int, int) {}
