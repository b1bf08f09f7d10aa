// The SVP cartridge chip: an SSP1601 DSP with instruction RAM, 128 KB of DRAM shared with
// the 68000, and programmable memory registers that stream ROM and DRAM words.
#pragma once

#include <cstddef>
#include <cstdint>

// General register indices.
enum : uint8_t {
    SSP_DUMMY = 0,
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
    SSP_R13,
    SSP_PMC,
    SSP_AL,
};

// Emulation status bits. Any of 0xF000 stops the DSP until the 68000 acts.
enum : uint32_t {
    SSP_PMC_HALF = 0x0001,     // PMC holds the low word only
    SSP_PMC_SET = 0x0002,      // the next blind PM access takes PMC as its set-up
    SSP_WAIT_XST = 0x2000,     // waiting for the 68000 to write XST
    SSP_WAIT_30FE06 = 0x4000,  // waiting for a non-zero word at $30FE06
    SSP_WAIT_30FE08 = 0x8000,  // waiting for a non-zero word at $30FE08
    SSP_WAIT_MASK = 0xF000,
};

// Saved field by field in the cartridge state block, each where this layout puts it.
struct Ssp1601State {
    uint16_t ram[512];  // RAM0 words 0-255, RAM1 words 256-511
    uint32_t gr[16];    // 16-bit registers in the upper half; A and P use all 32 bits
    uint8_t r[8];       // pointers: r0-r3 into RAM0, r4-r7 into RAM1
    uint16_t stack[6];
    uint32_t pm_read[6];   // programmable-memory read set-ups
    uint32_t pm_write[6];  // programmable-memory write set-ups
    uint32_t emu_status;
    uint8_t reserved[120];
};

struct SvpRecord {
    uint16_t program[0x10000];  // words 0-0x3FF instruction RAM, then the ROM copy
    uint16_t dram[0x10000];     // host order
    Ssp1601State ssp;
};

static_assert(sizeof(Ssp1601State) == 0x500, "DSP state block is 1,280 bytes");
static_assert(offsetof(Ssp1601State, gr) == 0x400 && offsetof(Ssp1601State, r) == 0x440 &&
                  offsetof(Ssp1601State, stack) == 0x448 && offsetof(Ssp1601State, pm_read) == 0x454 &&
                  offsetof(Ssp1601State, pm_write) == 0x46C && offsetof(Ssp1601State, emu_status) == 0x484,
              "DSP state layout");
static_assert(sizeof(SvpRecord) == 0x40500, "SVP record size");

enum : uint32_t { SVP_RECORD_OFFSET = 0x200000 };  // inside the cartridge ROM buffer

// Null without an SVP cartridge; otherwise an SvpRecord.
extern void *svp_record;

inline SvpRecord *svp(void) { return static_cast<SvpRecord *>(svp_record); }

// Places and clears the record and maps the DRAM into the 68000 and Z80 bank maps.
void svp_init(void);
// Copies the ROM's words 0x400-0xFFFF into program memory and resets the DSP.
void svp_reset(void);
void svp_dsp_run(int32_t cycles);

// The chip's part of the cartridge block, SVP_STATE_BYTES bytes in stored order: the
// instruction RAM and the DRAM, host-order words stored low byte first, then the DSP's
// fields (the reserved tail as zeros).
enum : uint32_t { SVP_IRAM_BYTES = 0x800, SVP_STATE_BYTES = SVP_IRAM_BYTES + 0x20000 + 0x500 };
struct StateIO;
void svp_state_fields(StateIO &io, SvpRecord &chip);

void svp_dram_write16(uint32_t address, uint32_t data);
uint32_t svp_dram_cell_read1(uint32_t address);
uint32_t svp_dram_cell_read2(uint32_t address);
