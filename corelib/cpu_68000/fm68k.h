// The library's 68000 interpreter: the Mega Drive's main 68000 and the Mega CD's sub 68000.
// One record per processor; both run the same handlers through one 65,536-entry dispatch
// table indexed by the opcode word. Time is counted in 68000 clocks.
//
// Data goes through the record's six callbacks (full 32-bit addresses; the machine decodes
// 24 bits). Code is read straight from host memory through the fetch pages, one per 64 KB
// page; execution runs on through the host block of the last jump. Where it would run past
// the storage of that block (the end of its page, or the bytes fetch_limit gives for a
// smaller bank), the page is looked up again, and words without storage behind them are
// read through read16.
#pragma once

#include <cstdint>

struct Fm68kContext;
typedef void (*Fm68kHandler)(Fm68kContext *ctx);

// Bits of Fm68kContext::run_state.
enum : uint16_t {
    RUN_ACTIVE = 0x0001,         // inside fm68k_emulate
    RUN_ADDR_ERROR = 0x0002,     // an address error was entered; RTE clears it
    RUN_TRACE_PENDING = 0x0008,  // the trace exception follows this slice's instruction
    RUN_TRACE_TAKEN = 0x0010,    // the trace exception was entered; RTE clears it
    RUN_STOPPED = 0x0080,        // nothing runs until an interrupt above the mask
    RUN_BUS_WAIT = 0x0100,       // a bus cycle waits for its device: nothing runs, no interrupt
                                 // either, until the machine clears the bit
    RUN_IRQ_NEXT = 0x0200,       // a level raised during an instruction: one more runs first
    RUN_STATE_BITS = RUN_ACTIVE | RUN_ADDR_ERROR | RUN_TRACE_PENDING | RUN_TRACE_TAKEN | RUN_STOPPED | RUN_BUS_WAIT,
};

// Status register.
enum : uint16_t {
    FM68K_SR_T = 0x8000,
    FM68K_SR_S = 0x2000,
    FM68K_SR_MASK = 0x0700,
    FM68K_SR_X = 0x10,
    FM68K_SR_N = 0x08,
    FM68K_SR_Z = 0x04,
    FM68K_SR_V = 0x02,
    FM68K_SR_C = 0x01,
    FM68K_SR_BITS = 0xA71F,  // every value loaded into the status register is masked so
    FM68K_CCR_BITS = 0x1F,
};

enum : int32_t {
    FM68K_PAGES = 256,     // 64 KB pages of the 24-bit bus
    FM68K_EDGE_WORDS = 5,  // the longest instruction: opcode and four extension words
};

struct Fm68kContext {
    uint8_t (*read8)(uint32_t address);
    uint16_t (*read16)(uint32_t address);
    uint32_t (*read32)(uint32_t address);  // one call per long access
    void (*write8)(uint32_t address, uint8_t value);
    void (*write16)(uint32_t address, uint16_t value);
    void (*write32)(uint32_t address, uint32_t value);  // one call per long access
    void (*reset_cb)(void);                             // the RESET instruction; may be null
    int32_t (*irq_ack_cb)(int32_t level);               // interrupt acknowledge; result unused
    uint32_t regs[16];                                  // D0-D7, A0-A7; A7 is the active stack pointer
    uint32_t inactive_sp;                               // USP in supervisor mode, SSP in user mode
    uint32_t stored_pc;                                 // the PC while not running
    uint8_t pending_irq;                                // requested level 0-7
    uint16_t stored_sr;                                 // the SR while not running
    uint16_t run_state;                                 // RUN_* bits
    int32_t cycles_left;                                // clocks left in the slice
    uint32_t cur_opcode;                                // the opcode being executed
    int32_t held_cycles;                                // clocks set aside while the slice is cut short
    const uint16_t *pc_ptr;                             // the next instruction word in host memory
    uintptr_t pc_base;                                  // (uint32_t)(pc_ptr - pc_base) is the 68000 PC
    // The condition codes: C bit 8, V bit 7, Z when the word is 0, N bit 7, X bit 8.
    uint32_t cc_carry;
    uint32_t cc_overflow;
    uint32_t cc_nonzero;
    uint32_t cc_negative;
    uint32_t cc_extend;
    uint32_t sr_trace;  // 0 or 0x8000
    uint32_t sr_super;  // 0 or 0x2000
    uint32_t sr_mask;   // 0-7
    uint8_t dbcc_seen;  // set by every DBcc but DBT; the poll detectors read and clear it
    // Per page n: entry n + (address & 0xFFFFFF) is the host address of the word at a
    // 68000 address of that page; 0 for a page without storage behind it.
    uintptr_t fetch_pages[FM68K_PAGES];
    // Bytes of storage from the start of page n (a bank smaller than its page); 0 stands
    // for the whole 64 KB.
    uint32_t fetch_limit[FM68K_PAGES];
    // The block code runs in: an instruction starting at pc_ptr with
    // pc_ptr - block_lo <= block_room lies wholly inside the storage.
    uintptr_t block_lo;
    uintptr_t block_room;
    // The words of an instruction that lies across the end of its storage.
    uint16_t edge[FM68K_EDGE_WORDS];
};

extern Fm68kContext LumoCpuFM68k;  // the Mega Drive's 68000
extern Fm68kContext LumoCpuFS68k;  // the Mega CD's sub 68000 (TAS writes memory only here)

extern Fm68kHandler JumpTable[0x10000];
extern int initialised;
extern const int32_t exception_cycle_table[256];

// Builds the dispatch table the first time; later calls change nothing.
void fm68k_init(void);
// 1 while the processor runs (nothing changes); else nothing pending, run_state 0, the
// supervisor at mask 7 with T clear and the condition codes kept, A7 = read32(0), then
// PC = read32(4); 0.
int fm68k_reset(Fm68kContext *ctx);
// The PC of the running instruction stream (behind the words fetched so far), or stored_pc.
uint32_t fm68k_get_pc(Fm68kContext *ctx);
// pending_irq when it is above the mask, else 0.
int fm68k_would_interrupt(Fm68kContext *ctx);
// A device raised pending_irq during the instruction now running. An unmasked level is
// taken in this slice: after this instruction when it is a MOVE.L (its second word goes out
// after the first changed the level), else after the instruction that follows. Outside a
// slice nothing changes: the next slice takes it at its start.
void fm68k_irq_raised(Fm68kContext *ctx);
// Runs for a budget of clocks; returns the clocks used (budget - cycles_left), which may
// exceed the budget by the last instruction's overshoot.
int32_t fm68k_emulate(Fm68kContext *ctx, int32_t budget);

// Idle-loop detection: watched short backward BRA, BNE and BEQ are judged once each and
// rewritten in memory to marker opcodes (line 7 with bit 8 set); a wait-loop marker ends the
// slice whenever its branch is taken. Install and remove switch the 30 table entries; both
// return 0.
int fm68k_idle_install(void);
int fm68k_idle_remove(void);

// What the detector asks of the machine, which fills all four fields when its scheme
// starts. While the record is empty no scheme runs: nothing is judged, recorded or restored.
struct Fm68kIdleHost {
    // Ends the scheme and restores what it patched (the illegal-instruction handler too).
    void (*finish)(void);
    // Whether the scheme's start frame has been reached.
    int (*ready)(void);
    // Rates a loop body (host memory, length in bytes): non-zero for a wait loop.
    int (*judge)(const uint16_t *body, int length);
    // Records the branch at a 68000 address before its marker is written: 0 recorded,
    // 1 refused, 2 refused and the opcode is not to be watched.
    int (*record_patch)(uint32_t address, int opcode, int marker, Fm68kContext *ctx);
};
extern Fm68kIdleHost fm68k_idle_host;
