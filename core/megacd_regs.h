// The Mega CD gate array as the main 68000 sees it at $A12000-$A1203F: sub-CPU reset,
// halt and level-2 request, the PRG-RAM window, the word RAM hand-over, the
// communication registers, and the polling park and wake that keep both CPUs in step.
#pragma once

#include <cstdint>

enum : uint32_t {
    MEGACD_PRG_RAM_SIZE = 0x80000,
    MEGACD_WORD_RAM_SIZE = 0x40000,
    MEGACD_CPU_MAIN = 0x42,  // host-data reader codes of the CD controller
    MEGACD_CPU_SUB = 0x43,
};

// A CD controller DMA destination writer: moves n bytes.
typedef void (*CdDmaWriter)(uint32_t n);

// The gate array's record, shared by the main and the sub side.
struct MegaCdHardware {
    // Register file: word n is the register pair at offset 2n (high byte first on the
    // bus), held as a host-order word. Main side words 0-0x17, sub side the whole file.
    uint16_t regs[256];
    uint8_t pending_irq;        // bit n: sub-CPU level n pending
    uint8_t word_ram_request;   // main CPU wrote DMNA 1; the sub side clears it
    uint32_t sub_units_per_line;
    uint32_t stopwatch_base;    // sub time when word 6 was last brought up to date
    CdDmaWriter dma_writer;
    CdDmaWriter dma_writer_stash;  // paused while its memory belongs to the main CPU
    uint32_t dma_time;
    uint32_t graphics_time;
    uint8_t prg_ram[MEGACD_PRG_RAM_SIZE];
    uint8_t word_ram[MEGACD_WORD_RAM_SIZE];  // 2M layout, host-order words
};

extern MegaCdHardware megacd_hw;

// Register bytes and words the main side uses, as indexes into regs.
enum : uint32_t {
    MCD_REG_RESET = 0,       // $A12000 level-2 request / $A12001 reset and bus request
    MCD_REG_MEMORY = 1,      // $A12002 write protect / $A12003 memory mode
    MCD_REG_CDC_MODE = 2,    // $A12004
    MCD_REG_STOPWATCH = 6,   // $A1200C
    MCD_REG_FLAGS = 7,       // $A1200E main flags / $A1200F sub flags
    MCD_REG_IRQ_MASK = 0x19, // sub $FF8033 (low byte): bit n enables level n
    MCD_REG_GFX = 0x2C,      // sub $FF8058: bit 15 graphics operation running
};

// Present sub time: the main CPU's cycles in sub-CPU units.
uint32_t megacd_present_sub_time(void);

// Catches the sub CPU up to the present, unless it is stopped or already running.
void megacd_sync_sub(void);
// Polling detection for a main-CPU read of a register that only the sub side changes;
// the mask names the register by bits 8 and up.
void megacd_main_poll(uint32_t mask);
// Before a main-CPU write that the sub CPU may wait for.
void megacd_wake_sub(uint32_t mask);

// $A120xx accesses of the main 68000 (the full address is passed). On every model but
// the Mega CD the page reads as open bus and ignores writes.
uint32_t megacd_regs_read8(uint32_t address);
uint32_t megacd_regs_read16(uint32_t address);
void megacd_regs_write8(uint32_t address, uint32_t data);
void megacd_regs_write16(uint32_t address, uint32_t data);
