// The SVP: an SSP1601 DSP with its IRAM, 128 KB of DRAM shared with the 68000 and the
// programmable-memory registers that stream the cartridge ROM. Its block lies behind the
// ROM image in the cartridge buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// SSP1601 register numbers.
enum : int {
    SSP_GR0 = 0,
    SSP_X,
    SSP_Y,
    SSP_A,
    SSP_ST,
    SSP_STACK,
    SSP_PC,
    SSP_P,
    SSP_PM0,
    SSP_PM1,
    SSP_PM2,
    SSP_XST,
    SSP_PM4,
    SSP_GR13,
    SSP_PMC,
    SSP_AL,
};
// Bits of Ssp1601::emu_status.
enum : uint32_t {
    SSP_PMC_HAVE_ADDR = 0x0001,
    SSP_PMC_SET = 0x0002,
    SSP_WAIT_PM0 = 0x2000,
    SSP_WAIT_30FE06 = 0x4000,
    SSP_WAIT_30FE08 = 0x8000,
    SSP_WAIT_MASK = 0xE000,
};

// The DSP's context; the first 0x488 bytes are saved (little-endian hosts).
struct Ssp1601 {
    uint16_t ram[2][256];
    uint32_t gr[16];  // registers in the high half (A and P whole, PMC mode << 16 | address)
    uint8_t r[8];     // pointer registers; r3 and r7 are not stored
    uint16_t stack[6];
    uint32_t pmac_read[6];
    uint32_t pmac_write[6];
    uint32_t emu_status;
    uint8_t reserved[0x28];
};
static_assert(offsetof(Ssp1601, gr) == 0x400, "the context is saved raw");
static_assert(offsetof(Ssp1601, emu_status) == 0x484, "the context is saved raw");
static_assert(sizeof(Ssp1601) == 0x4B0, "the context is saved raw");

struct SvpBlock {
    uint16_t iram_rom[0x10000];  // IRAM (words 0-0x3FF), then the ROM's words 0x400-0xFFFF
    uint16_t dram[0x10000];
    Ssp1601 ssp;
};
static_assert(sizeof(SvpBlock) == 0x404B0, "the block's size");

extern SvpBlock *svp;  // NULL while the SVP is off

void LumoSVPStartup(void);
void LumoSVPReset(void);
void LumoSVPLine(void);
void LumoSVPMemSetup(void);
uint32_t LumoSVPDma(uint32_t source, int length, const uint16_t **base, uint32_t *mask);
void LumoWrite16_dram(uint32_t a, uint32_t d);
// Runs the DSP for a budget of cycles, or until it waits for the 68000.
void ssp1601_run(int cycles);
