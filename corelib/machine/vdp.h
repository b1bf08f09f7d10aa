// The VDP's ports as the 68000 and the Z80 see them, its DMA and the sprite-table cache.
#pragma once

#include <cstdint>

// The sprite table's VRAM address and the address bits that select it.
extern uint32_t SATaddr, SATmask;
// A copy of the sprite table, 8 bytes a sprite, as the sprite parser reads it.
extern uint16_t VdpSATCache[512];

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
// The command word into the access type, the address and its bit 16.
void CommandChange(void);
// Draws the lines not drawn yet; skip > 0 leaves the current line for the new state.
void LumoVideoSync(int skip);
// Recomputes the sprite table's address; reload copies the table from VRAM.
void LumoVideoCacheSAT(int reload);
// The VDP's extra block of the save state (the queue and the cached sprite table);
// LumoVideoLoad takes a block of size bytes, 0 for a state without one.
enum : uint32_t { VDP_EXTRA_SIZE = 376 };
uint32_t LumoVideoSave(uint8_t *block);
void LumoVideoLoad(const uint8_t *block, uint32_t size);
// Latches the H counter of beam position x (in pixels of the line plus the gun's offset) on
// the given line and raises the external interrupt when enabled.
void LumoVideoTriggerTH(int x, int line);

// Where a mid-line display switch happened: the line (or -1) and the line cycle (0: from
// the line's start).
extern int lineenabled, linedisabled, lineoffset;
