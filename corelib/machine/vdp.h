// The VDP's ports, its access FIFO and the renderer's catch-up, as the machine side calls
// them.
#pragma once

#include <cstdint>

// The sprite table's VRAM address and the address bits that select it.
extern uint32_t SATaddr, SATmask;

void LumoVideoInit(void);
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
// Slots in the line for the line kind.
int LumoVideoFIFOMode(int active, int h40);
void LumoVideoFIFOSync(int cycles);
// Queues an entry; status = set | (status & ~clear). Returns the 68000's wait.
int LumoVideoFIFOWrite(int count, int kind, uint32_t clear, uint32_t set);
// Draws the lines not yet drawn up to line to.
void LumoDrawSync(int to, int blank_from, int blank_until);
