// The Mega CD's record: its memories, the gate array's register file, the Mega CD time,
// stopwatch, timer and interrupt state, and the parts of the CD controller, CD drive and
// graphics ASIC. Memories hold 16-bit words in host order (byte a at offset a ^ 1).
#pragma once

#include <cstdint>

#include "cd_controller.h"
#include "cd_drive.h"
#include "gfx_asic.h"
#include "megacd.h"

enum : uint32_t {
    MEGACD_PRG_RAM_SIZE = 0x80000,
    MEGACD_WORD_RAM_SIZE = 0x40000,     // the 2M layout
    MEGACD_WORD_RAM_1M_SIZE = 0x20000,  // one bank of the 1M layout
    MEGACD_BACKUP_RAM_SIZE = 0x2000,
    MEGACD_UNITS_PER_SECOND = 50000000,
    MEGACD_TIMER_STEP = 1536,  // timer and stopwatch tick, 30.72 microseconds
    MEGACD_CPU_MAIN = 0x42,    // host-data reader codes of the CD controller
    MEGACD_CPU_SUB = 0x43,
};

struct MegaCdHardware {
    uint8_t cd_area_bank;  // first main-CPU bank of the Mega CD area: 0x00 disc boot, 0x40 cartridge boot
    // The memories are reached as 16-bit words through the CPUs' maps.
    alignas(4) uint8_t bios[MEGACD_BIOS_SIZE];
    alignas(4) uint8_t prg_ram[MEGACD_PRG_RAM_SIZE];
    alignas(4) uint8_t word_ram_1m[2][MEGACD_WORD_RAM_1M_SIZE];
    alignas(4) uint8_t word_ram_2m[MEGACD_WORD_RAM_SIZE];
    alignas(4) uint8_t backup_ram[MEGACD_BACKUP_RAM_SIZE];
    uint8_t cart_port[0x80000];  // the RAM cartridge's data
    uint8_t ram_cart_id;         // size code, 0 with a boot cartridge
    uint8_t ram_cart_write;      // bit 0: writes allowed
    uint32_t ram_cart_mask;
    // Word n is the register pair at offset 2n from $A12000 / $FF8000, high byte first on
    // the bus. Word 3 is the sub CPU's $FF8000 (LED byte, reset-status byte).
    uint16_t regs[256];
    int32_t cycles;  // Mega CD time reached in the current frame
    int32_t cycles_per_line;
    int32_t stopwatch_base;  // when the stopwatch count in regs was last brought up to date
    int32_t timer_count;     // time left to the next timer interrupt; 0 off
    uint8_t irq_pending;     // bit n: sub-CPU level n
    uint8_t dmna_request;    // the main CPU wrote DMNA 1 and the sub CPU has not answered
    uint8_t model;           // 1 Wonder Mega, 2 Wonder Mega 2, 3 CDX, 0 any other
    GraphicsAsicState gfx;
    CdcState cdc;
    CdDriveState drive;
};

extern MegaCdHardware megacd_hw;
// The Mega CD units per line from the machine's master clock; the MegaSD times its PCM
// chip by it on a cartridge-only machine too.
void megacd_line_clock_init(void);

// Register words by offset / 2, and the bits of them that are named.
enum : uint32_t {
    MCD_REG_RESET = 0,               // $00 IEN2 / IFL2, $01 reset and bus request
    MCD_REG_MEMORY = 1,              // $02 write protect, $03 memory mode
    MCD_REG_CDC_MODE = 2,            // $04 EDT, DSR, DD; $05 CDC register address
    MCD_REG_LED = 3,                 // sub $00: LED byte, reset-status byte
    MCD_REG_HOST_DATA = 4,           // $08
    MCD_REG_DMA_ADDRESS = 5,         // $0A
    MCD_REG_STOPWATCH = 6,           // $0C
    MCD_REG_FLAGS = 7,               // $0E main flags, $0F sub flags
    MCD_REG_COMMAND = 8,             // $10-$1F
    MCD_REG_STATUS = 0x10,           // $20-$2F
    MCD_REG_TIMER = 0x18,            // $31
    MCD_REG_IRQ_MASK = 0x19,         // $33: bit n enables level n
    MCD_REG_FADER = 0x1A,            // $34
    MCD_REG_CDD_CONTROL = 0x1B,      // $36 bit 0 no CD audio, $37 bit 2 HOCK
    MCD_REG_CDD_STATUS = 0x1C,       // $38-$41
    MCD_REG_CDD_COMMAND = 0x21,      // $42-$4B
    MCD_REG_FONT_COLOUR = 0x26,      // $4C
    MCD_REG_FONT_BITS = 0x27,        // $4E
    MCD_REG_FONT_DATA = 0x28,        // $50-$57
    MCD_REG_GFX = 0x2C,              // $58: bit 15 graphics operation running
    MCD_REG_SUBCODE_POINTER = 0x34,  // $68 / $69
    MCD_REG_SUBCODE = 0x80,          // $100-$17F

    MCD_RET = 1,  // $03 bits
    MCD_DMNA = 2,
    MCD_MODE_1M = 4,
    MCD_SRES = 1,  // $01 bits
    MCD_SBRQ = 2,
    MCD_IFL2 = 0x0100,  // word 0 bits
    MCD_IEN2 = 0x8000,
    MCD_EDT = 0x8000,  // word 2 bits
    MCD_DSR = 0x4000,
    MCD_HOCK = 4,  // $37 bit
    MCD_GFX_BUSY = 0x8000,
};

// Poll groups: bits of a CPU's stop word while it sleeps on a register, and of its poll
// flag word. Communication byte k of $10-$1F or $20-$2F is bit 16 + k.
enum : uint32_t {
    MCD_POLL_MEMORY = 8,
    MCD_POLL_CDC = 0x10,
    MCD_POLL_GFX = 0x100,
    MCD_POLL_MAIN_FLAGS = 0x4000,
    MCD_POLL_SUB_FLAGS = 0x8000,
    MCD_POLL_ANY = 0xFFFFFFF8u,
};
inline uint32_t mcd_comm_byte_group(uint32_t k) { return 1u << (16 + k); }
inline uint32_t mcd_comm_word_group(uint32_t k) { return 3u << (16 + k); }

inline uint8_t mcd_reg_high(uint32_t word) { return (uint8_t)(megacd_hw.regs[word] >> 8); }
inline uint8_t mcd_reg_low(uint32_t word) { return (uint8_t)megacd_hw.regs[word]; }
inline void mcd_set_reg_high(uint32_t word, uint32_t v)
{
    megacd_hw.regs[word] = (uint16_t)((megacd_hw.regs[word] & 0x00FF) | ((v & 0xFF) << 8));
}
inline void mcd_set_reg_low(uint32_t word, uint32_t v)
{
    megacd_hw.regs[word] = (uint16_t)((megacd_hw.regs[word] & 0xFF00) | (v & 0xFF));
}
// A byte of the register file by offset (high byte at even offsets).
inline uint8_t mcd_reg_byte(uint32_t offset)
{
    return (offset & 1) ? mcd_reg_low(offset >> 1) : mcd_reg_high(offset >> 1);
}
inline void mcd_set_reg_byte(uint32_t offset, uint32_t v)
{
    if (offset & 1) mcd_set_reg_low(offset >> 1, v);
    else mcd_set_reg_high(offset >> 1, v);
}

// Sub-CPU interrupts: sets the 68000's level from the pending levels the mask lets through.
void mcd_update_irq(void);
// Raises level n when the mask enables it (level 4 is always made pending).
void mcd_raise_irq(int level);
// Main-CPU master clocks and Mega CD time.
uint32_t mcd_main_to_sub(uint32_t main_clocks);
uint32_t mcd_sub_to_main(uint32_t units);
