// The 32X system: its register record and memory block, the event queue, the scheduler
// that keeps both SH-2s in step with the 68000, poll detection and wake-up, the 32X
// interrupt lines, the frame loop, start-up and shutdown, and the save-state chunks.
//
// Times are 68000 cycles of the current frame. An SH-2 keeps its own position in that
// time base (m68k_time) plus the SH-2 cycles of its running slice.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lumo_systems.h"
#include "pwm.h"
#include "sh2.h"

// Adapter control, regs[0].
enum : uint16_t {
    P32X_ADEN = 0x1,  // adapter enabled
    P32X_RES = 0x2,   // 1: SH-2s running, 0: held in reset
    P32X_REN = 0x80,
    P32X_FM = 0x8000,  // the SH-2s own the VDP
};
// DREQ control, regs[3].
enum : uint16_t {
    P32X_DREQ_RV = 0x1,
    P32X_DREQ_68S = 0x4,
    P32X_DREQ_FULL = 0x80,
};
// The DREQ FIFO: two blocks of four words.
enum : uint32_t {
    P32X_DREQ_BLOCK = 4,
    P32X_DREQ_FIFO_WORDS = 8,
};
// sh2_regs[0]: the SH-2 side's shared adapter bits.
enum : uint16_t {
    P32X_SH2_ADEN = 0x200,
    P32X_SH2_NO_CART = 0x100,
    P32X_SH2_HEN = 0x80,
};
// vdp_regs[0] and vdp_regs[5].
enum : uint16_t {
    P32X_VDP_MODE = 0x3,
    P32X_VDP_PRI = 0x80,  // vdp_regs[0]: the 32X pixel has priority when its bit 15 differs
    P32X_VDP_SFT = 0x1,   // vdp_regs[1]: the picture shifted by one pixel
    P32X_VDP_NOT_PAL = 0x8000,
    P32X_FB_FS = 0x1,
    P32X_FB_FEN = 0x2,
    P32X_FB_PEN = 0x2000,
    P32X_FB_HBLK = 0x4000,
    P32X_FB_VBLK = 0x8000,
};
// irq_mask bits; irq_pending holds them shifted left by 3, V-reset in bit 7.
enum : uint8_t {
    P32X_INT_PWM = 0x1,
    P32X_INT_CMD = 0x2,
    P32X_INT_H = 0x4,
    P32X_INT_V = 0x8,
    P32X_PEND_PWM = 0x08,
    P32X_PEND_CMD = 0x10,
    P32X_PEND_H = 0x20,
    P32X_PEND_V = 0x40,
    P32X_PEND_VRES = 0x80,
};
// emu_flags.
enum : uint32_t {
    P32X_EMU_68K_POLL = 0x1,  // the 68000 polls a comm register and is halted
    P32X_EMU_68K_VPOLL = 0x2,
    P32X_EMU_Z80_WROTE = 0x80,  // the Z80 wrote the register page through its bank window
};

// The register record, saved raw (its layout is a file format; little-endian host).
struct Lumo32xState {
    uint16_t regs[0x20];  // 0xA15100-0xA1513F as the 68000 sees them
    uint16_t vdp_regs[0x10];
    uint16_t sh2_regs[3];     // adapter bits, unused, H count
    uint8_t fb_swap_pending;  // the buffer an FS write asked for, taken at VBLANK
    uint8_t pal_dirty;
    uint32_t emu_flags;
    uint8_t irq_mask[2];       // master, slave
    uint8_t irq_pending[2];    // raised on the CPU's interrupt line
    uint8_t dreq_block_words;  // words the 68000 has put into the block it is filling (0-3)
    uint8_t irq_held[2];       // H and V that came while the CPU masked them
    uint8_t reserved0;
    uint16_t dreq_fifo[8];
    uint16_t dreq_held;  // the 68000's write that waits for room (dreq_fifo_count 9)
    uint8_t reserved1[14];
    uint32_t dreq_fifo_count;  // 0-8 words, 9 while a write waits
    uint16_t fbcr_read_count;
    uint16_t wdt_remainder[2];
    uint8_t pwm_irq_count;
    uint8_t reserved2;
    uint16_t pwm_fifo_level[2];  // 0-3
    uint32_t pwm_cycle_pos;
    uint32_t hint_fraction;  // sixteenths of a 68000 cycle
    uint32_t rendered_lines;
    uint8_t reserved3[16];
};
static_assert(sizeof(Lumo32xState) == 192, "the record is saved whole");
static_assert(offsetof(Lumo32xState, emu_flags) == 0x68, "saved layout");
static_assert(offsetof(Lumo32xState, irq_held) == 0x71, "saved layout");
static_assert(offsetof(Lumo32xState, dreq_fifo) == 0x74, "saved layout");
static_assert(offsetof(Lumo32xState, dreq_held) == 0x84, "saved layout");
static_assert(offsetof(Lumo32xState, dreq_fifo_count) == 0x94, "saved layout");
static_assert(offsetof(Lumo32xState, pwm_fifo_level) == 0xA0, "saved layout");
static_assert(offsetof(Lumo32xState, rendered_lines) == 0xAC, "saved layout");
extern Lumo32xState Lumo32x;

// The memory block (16-bit words in host order).
struct Lumo32xMemory {
    uint16_t sdram[0x20000];
    uint16_t dram[2][0x10000];
    uint16_t m68k_rom[0x8000];  // 256 built-in bytes, then the cartridge's 0x100-0xFFFF
    uint16_t sh2_rom_m[0x400];
    uint16_t sh2_rom_s[0x200];
    uint16_t pal[0x100];
    uint16_t pal_native[0x100];
    int16_t pwm_fifo[1024 * 2];
    uint8_t pwm_tail[24];  // the PWM channels' FIFOs and ring positions
};
static_assert(sizeof(Lumo32xMemory) == 0x92018, "the block's layout");
extern Lumo32xMemory *Lumo32xMem;

// Event slots, in tie-break order.
enum : int {
    P32X_EVENT_PWM,
    P32X_EVENT_FILLEND,
    P32X_EVENT_HINT,
    P32X_EVENT_M_WDT,
    P32X_EVENT_S_WDT,
    P32X_EVENT_COUNT,
};
extern uint32_t q32x_event_times[P32X_EVENT_COUNT];  // absolute, odd; 0 empty
extern uint32_t event_time_next;                     // the earliest, 0 when none

// The 68000's comm poll.
struct Q32xM68kPoll {
    uint32_t addr1, addr2;  // the register watched and the one before
    uint32_t last_time;
    uint32_t count;
};
extern Q32xM68kPoll m68k_poll;

// Watchdog bookkeeping per SH-2.
extern uint32_t timer_last_cycle[2];
extern uint32_t timer_tick_shift[2];

// Idle (held or polling) and polling state_flags.
enum : uint32_t {
    SH2_IDLE_STATES = 0x1E,
    SH2_POLL_STATES = 0x1C,
};

// ADEN and RES both set.
inline bool q32x_running(void) { return (Lumo32x.regs[0] & (P32X_ADEN | P32X_RES)) == (P32X_ADEN | P32X_RES); }

// Start-up, shutdown and the machine's steps. The memory block is made on first use
// (lumo32x_mem_reserve: 0 when it cannot be, logged).
int lumo32x_mem_reserve(void);
void Lumo32xStartup(void);  // on failure (no memory) the 32X stays off
void Lumo32xShutdown(void);
void LumoUnload32x(void);
void LumoPower32x(void);
void LumoReset32x(void);
void Lumo32xPrepare(void);
void LumoFrame32x(void);
void q32x_reset_sh2s(void);

// Scheduling.
void q32x_sync_sh2s(uint32_t m68k_target);
void q32x_event_schedule(int slot, uint32_t now, uint32_t after);
void q32x_event_schedule_sh2(Sh2Context *sh2, int slot, uint32_t after);
void q32x_run_events(uint32_t now);
void q32x_schedule_hint(Sh2Context *sh2, uint32_t now);
void q32x_sync_other_sh2(Sh2Context *sh2, uint32_t m68k_time);
void sh2s_sync_on_read(Sh2Context *sh2, uint32_t m68k_time);
// The SH-2's position in 68000 time: inside its slice, or the 68000's present when idle.
uint32_t sh2_cycles_to_m68k_now(const Sh2Context *sh2);
// Ends a running SH-2's slice at once.
void sh2_end_slice(Sh2Context *sh2);
// Cuts a running SH-2's slice so that it stops at event_time_next.
void sh2_cut_slice(Sh2Context *sh2, uint32_t now);

// Polls and wake-ups.
void q32x_sh2_poll_detect(uint32_t a, Sh2Context *sh2, uint32_t flags, uint32_t threshold);
void q32x_sh2_poll_event(uint32_t a, Sh2Context *sh2, uint32_t flags, uint32_t m68k_time);
void q32x_m68k_poll_detect(uint32_t r);
void q32x_m68k_poll_event(uint32_t a, uint32_t flags);

// Interrupt lines. Each SH-2 latches H and V on its own, whether it masks them or not;
// its mask only keeps a latched source off its line (held), so unmasking a held source
// raises it at once, and the CPU's clear register drops it either way. CMD is the 68000's
// interrupt-control bit, gated by the mask the same way; V-reset is never masked; PWM is
// latched only while the CPU enables it.
void q32x_update_irls(Sh2Context *sh2, uint32_t m68k_time);
void q32x_trigger_irq(Sh2Context *sh2, uint32_t m68k_time, uint32_t source_bits);
void q32x_update_cmd_irq(Sh2Context *sh2, uint32_t m68k_time);
// After a write of sh2's mask: its latched sources raised or held by the new mask.
void q32x_update_irq_mask(Sh2Context *sh2);
// sh2's clear register of a source (its irq_pending bit): latched nowhere any more.
void q32x_clear_irq(Sh2Context *sh2, uint8_t source_bit);

// The watchdogs counted up to the frame's end (3 SH-2 cycles per 68000 cycle).
void q32x_count_watchdogs(uint32_t frame_end);

// After a state load.
void Lumo32xStateLoaded(int flag);
void Lumo32xMemStateLoaded(void);

// Save-state chunks 26-39 (P32X_CHUNK_FIRST to P32X_CHUNK_LAST): the destination of an id,
// its size and name; NULL outside the range or without a memory block. Chunks 26, 29 and 39
// are packed through the functions below instead of a pointer.
enum : int {
    P32X_CPU_CHUNK_SIZE = 160,
    P32X_EVENT_CHUNK_SIZE = 64,
};
const char *q32x_chunk_name(int id);
uint32_t q32x_chunk_size(int id);
// Writes chunk id into out (q32x_chunk_size bytes); 0 when there is nothing to write.
uint32_t q32x_chunk_save(int id, uint8_t *out);
// Checks a chunk of len bytes without applying it: 0 when it would be refused (longer
// than its destination, logged; or no memory block can be made), else 1. A loader checks
// every chunk of a stream before it applies any, so a refused stream changes nothing.
int q32x_chunk_check(int id, uint32_t len);
// Applies a checked chunk: a short one fills what it holds, the rest keeps its value.
void q32x_chunk_load(int id, const uint8_t *data, uint32_t len);
// Every chunk written to the stream through work (STATE_CHUNK_MAX bytes); without the memory
// block (a count taken before the 32X started) they come out as zeros of their lengths. 0,
// or -1 when a write came up short.
int q32x_state_save(uint8_t *work, void *stream);

// The 32X's group of the machine's hooks.
void LumoBind32x(void);
