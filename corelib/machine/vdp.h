// The VDP's ports as the 68000 and the Z80 see them.
#pragma once

#include <cstdint>

// The sprite table's VRAM address and the address bits that select it.
extern uint32_t SATaddr, SATmask;

void LumoVideoReset(void);
// A 16-bit port access; (a & 0x1C) selects the port.
uint32_t LumoVideoRead(uint32_t a);
void LumoVideoWrite(uint32_t a, uint16_t d);
// Byte reads of the data port (flag: skip the FIFO wait), the status and the HV counter.
uint32_t LumoVideoRead8DataH(int flag);
uint32_t LumoVideoRead8DataL(int flag);
uint32_t LumoVideoRead8CtlH(void);
uint32_t LumoVideoRead8CtlL(void);
uint32_t LumoVideoRead8HV_H(void);
uint32_t LumoVideoRead8HV_L(void);
