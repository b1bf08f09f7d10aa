// The Mega CD: its state block, the sub 68000 kept in step with the main one, the event
// queue, the sub CPU's interrupts, the gate array with both CPUs' maps of it, word RAM,
// backup RAM, the RAM cartridge, the graphics ASIC and the PCM chip.
//
// Times inside the Mega CD are sub-CPU cycles (12.5 MHz), 32-bit and wrapping; main-CPU
// times convert through the 16.16 ratios and the frame bases.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu_glue.h"
#include "lumo_map.h"
#include "lumo_systems.h"
#include "memmap.h"

enum : uint32_t {
    MCD_BIOS_SIZE = 0x20000,
    MCD_PRG_SIZE = 0x80000,
    MCD_WRAM_SIZE = 0x40000,  // word RAM in the 2M layout
    MCD_WRAM_AREA = 0x60000,  // the area that holds either layout
    MCD_WRAM_BANK = 0x20000,  // one 1M bank
    MCD_PCM_RAM_SIZE = 0x10000,
    MCD_BRAM_SIZE = 0x2000,
    MCD_PCM_MIX_PAIRS = 652,   // a PAL frame at 32,552 Hz
    MCD_TICK_CYCLES = 166666,  // the drive's 75 Hz tick
    MCD_TIMER_UNIT = 384,      // sub cycles per timer step and per PCM sample
    MCD_MAX_LAG = 5000,        // the sub CPU never lags further behind
    MCD_RAMCART_BUFFER = 0x12000,
    MCD_RAMCART_DATA = 0x2000,  // where the RAM cartridge's 64 KB start in its buffer
};

// Bits of McdMisc::run_flags.
enum : uint32_t {
    MCD_RUN_RESET_HELD = 1u << 0,
    MCD_RUN_SYNC = 1u << 1,
    MCD_RUN_SUB_WRAM_STOP = 1u << 2,  // the sub CPU touched word RAM the main CPU owns
    MCD_RUN_SUB_POLL = 1u << 4,
    MCD_RUN_MAIN_POLL = 1u << 5,
    MCD_RUN_DRIVE_WAIT = 1u << 6,  // a READ or SEEK waits for the next tick
    MCD_RUN_IFL2 = 1u << 8,
    MCD_RUN_SUB_IDLE = MCD_RUN_SUB_WRAM_STOP | MCD_RUN_SUB_POLL,
};

// Bits of the memory mode byte $FF8003.
enum : uint8_t {
    MCD_MODE_RET = 0x01,
    MCD_MODE_DMNA = 0x02,
    MCD_MODE_1M = 0x04,
    MCD_MODE_PM = 0x18,
    MCD_MODE_BANK = 0xC0,
};

// Event slots, in tie-break order.
enum : int {
    MCD_EV_TICK = 0,
    MCD_EV_TIMER = 1,
    MCD_EV_GFX = 2,
    MCD_EV_DMA = 3,
    MCD_EV_COUNT = 4,
};

// Scheduling and gate-array state, saved raw (64 bytes, little-endian).
struct McdMisc {
    uint16_t hint_vector_copy;  // the boot ROM word at 0x72
    uint8_t sub_reset_busreq;   // bit 0 out of reset, bit 1 bus requested; runs only at 1
    uint8_t sub_irq_pending;    // bit n = level n
    uint32_t run_flags;         // MCD_RUN_*
    uint32_t stopwatch_origin;
    uint16_t main_poll_reg;
    uint16_t main_poll_count;
    uint16_t sub_poll_reg;
    uint16_t sub_poll_count;
    uint32_t sub_poll_time;
    uint8_t ramcart_write_enable;
    uint8_t wram_2m_bits;  // RET and DMNA of 2M mode, kept while 1M is on
    uint8_t legacy_sync_flag;
    uint8_t pad27;
    uint32_t main_poll_time;
    uint32_t audio_sector_phase;
    uint8_t reserved[28];
};
static_assert(sizeof(McdMisc) == 64, "saved raw");
static_assert(offsetof(McdMisc, main_poll_time) == 28, "saved raw");

// One PCM channel: its registers and its play address (16.11 fixed point, 27 bits).
struct McdPcmChannel {
    uint8_t regs[8];  // envelope, pan, step low, step high, loop low, loop high, start
    uint32_t addr;
    uint32_t pad;
};

// The PCM chip, saved raw (136 bytes).
struct McdPcm {
    uint8_t control;  // the last register 7 value; bit 7 on
    uint8_t enabled;  // bit n: channel n plays
    uint8_t cur_ch;
    uint8_t bank;    // the 4 KB wave-RAM bank of the window
    uint32_t clock;  // sub time up to which samples are made
    McdPcmChannel ch[8];
};
static_assert(sizeof(McdPcm) == 136, "saved raw");

// The open CD-audio stream the CD-audio player shares with the drive.
struct McdCddaHandoff {
    void *stream;
    int32_t type;
    int32_t skip;
#if UINTPTR_MAX == 0xFFFFFFFFu
    uint32_t pad;
#endif
};
static_assert(sizeof(McdCddaHandoff) == 16, "block layout");

struct McdPcmMix {
    int32_t pairs[MCD_PCM_MIX_PAIRS * 2];
    int32_t fill;
    uint8_t has_data;
    uint8_t regs_written;
};

// The Mega CD block: one mapping, kept until the library exits. The memories are 16-bit
// words in host order (the byte at an even 68000 address is the high byte of its word).
struct McdState {
    uint16_t bios_image[MCD_BIOS_SIZE / 2];
    uint16_t prg_ram[MCD_PRG_SIZE / 2];
    union {
        uint16_t word_ram2M[MCD_WRAM_SIZE / 2];
        struct {
            uint16_t unused[MCD_WRAM_BANK / 2];
            uint16_t word_ram1M[2][MCD_WRAM_BANK / 2];  // at 128 KB and 256 KB of the area
        };
        uint8_t word_ram_area[MCD_WRAM_AREA];
    };
    uint8_t pcm_ram[MCD_PCM_RAM_SIZE];
    uint8_t s68k_regs[0x200];  // $FF80nn at index nn, big-endian within each register
    uint8_t bram[MCD_BRAM_SIZE];
    McdMisc m;
    McdPcm pcm;
    McdCddaHandoff cdda;
    McdPcmMix pcm_mix;
};

extern McdState *Lumo_mcd;                                 // NULL until it is made
extern uint32_t mcd_m68k_cycle_mult, mcd_s68k_cycle_mult;  // 16.16 clock ratios
extern uint32_t mcd_m68k_cycle_base, mcd_s68k_cycle_base;  // both CPUs' aims at the frame start
extern uint32_t lmcd_event_times[MCD_EV_COUNT];            // 0 = empty; set times are odd
extern uint32_t lmcd_event_time_next;                      // the earliest, 0 when none
extern uint32_t lmcd_base_address;  // the main CPU's Mega CD windows: 0, or 0x400000 with a cartridge

// The Mega CD's group of the machine's hooks.
void LumoBindMCD(void);

// Life cycle. LumoCreateMCD maps and clears the block and copies at most 128 KB of the
// boot ROM (16-bit host words); 0, or -1 with nothing made (logged).
int LumoCreateMCD(const uint16_t *bios, uint32_t size);
void LumoInitMCD(void);
void SekResetS68k(void);
void LumoPowerMCD(void);
void LumoExitMCD(void);         // closes the disc and unmaps the block
void LumoMCDPrepare(void);      // the clock ratios of the region
void lmcd_prepare_frame(void);  // the cycle bases of the frame

// The main 68000 for a slice of a line with the sub 68000 beside it, and the sub 68000
// brought to a main 68000 time (returns the sub cycles still short of it).
void lmcd_run_cpus(int cycles);
int32_t lmcd_sync_s68k(uint32_t m68k_target);
// The sub CPU's present.
uint32_t lmcd_s68k_now(void);
uint32_t lmcd_cycles_m68k_to_s68k(uint32_t c);

// Events: slot time = (now + after) | 1, or 0 when both are 0. The _s68k form takes the
// sub CPU's now and cuts its running slice so that it stops at the event.
typedef void (*McdEventHandler)(uint32_t scheduled);
void lmcd_event_schedule(uint32_t now, int slot, uint32_t after);
void lmcd_event_schedule_s68k(int slot, uint32_t after);
void lmcd_run_events(uint32_t until);

// Sub-CPU interrupts: raising sets the pending level without the mask; clearing and
// acknowledging recompute it under the mask.
void lmcd_irq_s68k(int level, int on);
void SekInterruptS68k(int level);
void SekInterruptClearS68k(int level);
int32_t SekIntAckFS68k(int32_t level);

// Busy-wait detection on both sides, the stopwatch, the peripheral reset, the timer period.
void m68k_comm_check(uint32_t reg);
uint32_t s68k_poll_detect(uint32_t reg, uint32_t value);
uint32_t lmcd_stopwatch_read(int from_sub);
void lmcd_soft_reset(void);
void lmcd_timer_write(uint32_t period);
// Cuts the running slice of a CPU to at most n cycles, keeping its present.
void lmcd_cut_s68k(int32_t n);
void lmcd_cut_m68k(int32_t n);

// Memory maps and the gate array.
void LumoMemSetupCD(void);
void remap_prg_window(void);
void remap_word_ram(uint32_t mode);
void wram_2M_to_1M(uint16_t *area);
void wram_1M_to_2M(uint16_t *area);
void lmcd_state_loaded_mem(void);
uint8_t s68k_read8(uint32_t a);
uint16_t s68k_read16(uint32_t a);
uint32_t s68k_read32(uint32_t a);
void s68k_write8(uint32_t a, uint8_t d);
void s68k_write16(uint32_t a, uint16_t d);
void s68k_write32(uint32_t a, uint32_t d);
uint32_t LumoRead8_mcd_io(uint32_t a);
uint32_t LumoRead16_mcd_io(uint32_t a);
void LumoWrite8_mcd_io(uint32_t a, uint32_t d);
void LumoWrite16_mcd_io(uint32_t a, uint32_t d);

// A VDP DMA source in the boot ROM, the program-RAM window or word RAM: MCD_DMA_WINDOW
// with the window's base and byte mask (and the source word address to use in *source);
// MCD_DMA_CELL_VIEW for the 1M cell-arranged view, with the bank as base, its words to be
// read through lmcd_cell_address (memmap.h); else 0.
int lmcd_dma_window(uint32_t src_byte, uint32_t *source, const uint16_t **base, uint32_t *mask);

// The graphics ASIC. Its pointers are byte offsets into the word RAM area (2M layout).
struct McdGfx {
    uint32_t dot_mask;       // valid position bits, 13.11 fixed point
    uint32_t stamp_mask;     // valid stamp-number bits
    uint32_t trace_off;      // the next trace vector
    uint32_t map_off;        // the stamp map
    uint8_t stamp_shift;     // position bits below the stamp index
    uint8_t map_shift;       // log2 of the map's width in stamps
    uint16_t buffer_offset;  // nibbles from a cell row's last dot to the next cell's
    uint32_t buffer_start;   // nibble address of the line's first dot
    uint32_t lines_per_step;
    uint8_t prio_table[4][16][16];  // by priority mode, old dot, new dot
    uint8_t dot_table[512];         // dot row x 64 + dot column x 8 + orientation
    uint16_t cell_table[2][128];    // 16 and 32 dot stamps: cell row x 32 + column x 8 + orientation
};
extern McdGfx gfx;
enum : uint32_t { MCD_GFX_CONTEXT_SIZE = 28 };

void lmcd_gfx_init(void);
void gfx_start(uint32_t trace_base);
void gfx_update(uint32_t scheduled);

// The PCM chip: register write, play-address readback, catch-up, and the frame's output
// added into the 32-bit mix.
void lmcd_pcm_write(uint32_t reg, uint32_t value);
// The wave RAM (64 KB) and the window's bank register, NULL without the block.
uint8_t *lmcd_pcm_ram(void);
uint8_t *lmcd_pcm_bank(void);
uint32_t lmcd_pcm_read(uint32_t reg);
void lmcd_pcm_sync(uint32_t to);
void lmcd_pcm_update(int32_t *buffer, int length, int stereo);
// The CD-audio frame step (it plays only while a track is open and the drive is not paused).
void lmcd_cdda_update(int32_t *buffer, int length, int stereo);

// Save-state chunks of the Mega CD, for the library's state writer and reader.
enum : uint32_t {
    MCD_CONTEXT_LIMIT = 67936,  // the longest context chunk (19, 21, 51-53) a reader takes
};
struct McdChunkInfo {
    uint8_t id;
    const char *name;  // what the writer reports, NULL for the unnamed ones
    uint32_t size;
    const char *size_name;  // for the length message of a fixed-size chunk, else NULL
};
// The chunks in the order they are written (12-18, 23, 50-53, 57).
extern const McdChunkInfo lmcd_chunks[13];
// The chunk's data into out (its size from the table); returns the bytes written. Word RAM
// goes out in the 2M layout whatever the mode.
uint32_t lmcd_chunk_save(int id, uint8_t *out);
// Every chunk of the table written to the stream through work (STATE_CHUNK_MAX bytes): 0,
// or -1 when a write came up short.
int lmcd_state_save(uint8_t *work, void *stream);
// Before the first chunk of a load: both queues empty, no sub-CPU record kept.
void lmcd_state_load_begin(void);
// The whole-stream check: 1 a Mega CD chunk that can be read, 0 not the Mega CD's, -1 the
// load must fail (logged).
int lmcd_chunk_check(int id, uint32_t len, uint32_t offset);
// Reads a chunk that passed the check; a short fixed-size chunk fills the start of its
// area. The sub CPU's record is kept for lmcd_state_loaded.
void lmcd_chunk_load(int id, const uint8_t *data, uint32_t len);
// After the last chunk: the sub CPU's record, memories and maps, the mixing buffer, the
// clocks and the events.
void lmcd_state_loaded(void);
uint32_t gfx_context_save(uint8_t *out);
void gfx_context_load(const uint8_t *in);
