// The VDP's access slots: where in a line the VDP takes an outside access, the queue of
// transfers waiting for slots, and the 68000 waits that follow from them. Positions are line
// cycles (68000 cycles since the line started); the tables are indexed by half line cycles
// and cover two lines.
#pragma once

#include <cstdint>

enum : uint32_t {
    FQ_BYTE = 0x1,   // each word takes two slots (VRAM)
    FQ_BGDMA = 0x2,  // fill or copy: runs in the background, not counted in fifo_total
    FQ_M68K_DMA = 0x4,
};

struct VdpFIFORecord {
    uint16_t fifo_data[4];  // the last four data words written
    uint16_t fifo_dx;       // running index of the last one
    uint16_t reserved;
    uint32_t fifo_queue[8];  // (slots << 3) | FQ_*
    uint32_t fifo_ql;        // index of the oldest entry
    uint32_t fifo_qx;        // entries queued
    uint32_t fifo_total;     // 68000 words still queued
    uint16_t fifo_slot;      // slots of this line used
    uint16_t fifo_maxslot;   // slots of this line; 0 until a line kind is chosen
    const uint16_t *fifo_cyc2sl;
    const uint16_t *fifo_sl2cyc;
    const uint8_t *fifo_hcounts;
};
extern VdpFIFORecord VdpFIFO;

enum : int {
    VDP_FIFO_SAVED = 56,  // bytes of VdpFIFO in the save state
    VDP_LINE_CYCLES = 488,
};

// The H counter, active slot and blank slot tables of both widths.
extern uint8_t hcounts_32[488], hcounts_40[488];
extern uint16_t vdpcyc2sl_32_ac[488], vdpcyc2sl_32_bl[488], vdpcyc2sl_40_ac[488], vdpcyc2sl_40_bl[488];
extern uint16_t vdpsl2cyc_32_ac[16 * 2 + 2], vdpsl2cyc_32_bl[166 * 2 + 2];
extern uint16_t vdpsl2cyc_40_ac[18 * 2 + 2], vdpsl2cyc_40_bl[204 * 2 + 2];

// The 68000's position in the current line.
int vdp_line_cycle(void);
// The H counter at a line cycle, from the current line kind's table.
uint8_t vdp_hcounter(int cycle);

// Builds the tables.
void LumoVideoInit(void);
// Chooses the tables of the line kind (active only outside vertical blanking); returns the
// slots of one line.
int LumoVideoFIFOMode(int active, int h40);
void LumoVideoFIFOSync(int cycles);
// Queues count words (slots for fills and copies) of kind; status = set | (status & ~clear).
// Returns the 68000's wait in cycles.
int LumoVideoFIFOWrite(int count, int kind, uint32_t clear, uint32_t set);
// Wait until at most level 68000 words are queued and no entry of a kind in mask is first.
int LumoVideoFIFODrain(int level, int cycles, int mask);
int LumoVideoFIFORead(void);
// The line-start step: the wait a queue or a read carries into the new line.
int LumoVideoFIFOHint(void);
// The busy, queued and read-wait bits brought in line with the queue.
void vdp_fifo_status(void);
