// The 32X's two SH-2 processors (master and slave): one instruction interpreter over the
// processor record, its read maps and write tables, interrupts between instructions and
// the 108-byte register block of the save state.
//
// Read maps: 128 entries per width, one per 32 MB region (address bits 31-25). An entry
// is either host memory (the host address of SH-2 address 0 of the region, read at
// base + (address & mask): a byte at that address XOR 1, a word in host order, a long as
// two host-order words, high half first) or a handler called with (address, record).
// Write tables: 128 handlers per width, called with (address, value, record).
// Store maps: 128 entries per width beside the write tables, for the writes the run loop
// makes into plain memory without a call: an entry with host memory takes a write whose
// address has none of its handler bits set (and, for a byte, whose value is not zero
// unless the entry says so), stored in the read maps' layout; every other write goes to
// the write table's handler. An entry must store exactly what its handler would.
#pragma once

#include <cstdint>

#include "lumo_map.h"

struct Sh2Context;

typedef uint32_t (*Sh2ReadHandler)(uint32_t address, Sh2Context *sh2);
typedef void (*Sh2WriteHandler)(uint32_t address, uint32_t value, Sh2Context *sh2);
typedef int32_t (*Sh2IrqAck)(Sh2Context *sh2, int32_t level);
typedef int32_t (*Sh2RunFn)(Sh2Context *sh2, int32_t cycles);

struct Sh2MapEntry {
    LumoMapEntry base;  // lumo_map_memory(region host memory, 0) or lumo_map_handler(h)
    uint32_t mask;      // address bits kept for a memory entry
};

struct Sh2StoreEntry {
    uint8_t *base;          // host memory of SH-2 address 0 of the region, or null: the handler
    uint32_t mask;          // address bits kept
    uint32_t handler_bits;  // an address with one of these goes to the handler
    uint32_t zero_byte;     // bytes only, 0: a zero byte goes to the handler
};

enum : int32_t { SH2_MAP_ENTRIES = 128 };

// Status register bits.
constexpr uint32_t SH2_SR_T = 0x001;
constexpr uint32_t SH2_SR_S = 0x002;
constexpr uint32_t SH2_SR_IMASK = 0x0F0;
constexpr uint32_t SH2_SR_Q = 0x100;
constexpr uint32_t SH2_SR_M = 0x200;
constexpr uint32_t SH2_SR_BITS = 0x3F3;  // the bits an SH-2 keeps

// state_flags bits.
enum : uint32_t {
    SH2_STATE_RUN = 0x01,    // inside run_fn
    SH2_STATE_SLEEP = 0x02,  // held by a DMA transfer
    SH2_STATE_CPOLL = 0x04,  // polling a comm, system or on-chip register
    SH2_STATE_VPOLL = 0x08,  // polling the VDP or the cs0 area
    SH2_STATE_RPOLL = 0x10,  // polling memory
};

// Exception vector numbers.
enum : int32_t {
    SH2_VECTOR_ILLEGAL = 4,
    SH2_VECTOR_SLOT_ILLEGAL = 6,
};

struct Sh2Context {
    uint32_t r[16];
    uint32_t pc;
    uint32_t exec_pc;  // the instruction being executed
    uint32_t pr;
    uint32_t sr;
    uint32_t gbr, vbr;
    uint32_t mach, macl;

    const Sh2MapEntry *read8_map;
    const Sh2MapEntry *read16_map;
    const Sh2MapEntry *read32_map;
    const Sh2WriteHandler *write8_map;
    const Sh2WriteHandler *write16_map;
    const Sh2WriteHandler *write32_map;
    const Sh2StoreEntry *store8_map;  // sh2_init: every write to its handler
    const Sh2StoreEntry *store16_map;
    const Sh2StoreEntry *store32_map;

    uint8_t *boot_rom_ptr;
    uint8_t *data_array_ptr;
    uint8_t *sdram_ptr;
    uint8_t *rom_ptr;
    uint8_t *dram_ptr;

    uint32_t state_flags;
    uint32_t poll_address;
    uint32_t poll_time;
    uint32_t poll_count;
    uint32_t poll_suppress;  // set by DT: the next poll candidate read is not counted

    int32_t cycles_left;
    uint32_t eff_addr;
    uint32_t delay_slot_pc;  // the delay slot still to execute, 0 when none
    uint32_t irq_check;
    int32_t irq_level;
    int32_t ext_irq_level;
    int32_t int_irq_level;
    int32_t int_irq_vector;
    Sh2IrqAck irq_ack;

    int32_t cpu_index;  // 0 master, 1 slave
    uint32_t slice_cycles;
    Sh2Context *other;
    Sh2RunFn run_fn;

    uint32_t m68k_time;
    uint32_t m68k_to_sh2_ratio;  // x 1024
    uint32_t sh2_to_m68k_ratio;  // x 1024

    alignas(4) uint8_t data_array[0x1000];
    uint32_t peri_regs[128];
};

// Master first, slave second.
extern Sh2Context sh2s[2];
// Counted up by whoever changes an entry of a read map while the SH-2s may run (the run
// loop keeps fetching from a region across a write only while it is unchanged).
extern uint32_t sh2_map_generation;

enum : uint32_t { SH2_STATE_BLOCK_SIZE = 108 };

// Clears the record except its clock ratios, sets cpu_index and other and points the
// store maps at entries that send every write to its handler.
void sh2_init(Sh2Context *sh2, int32_t cpu_index, Sh2Context *other);
// PC and R15 from the long words at 0 and 4, SR = 0xF0, VBR = 0, no on-chip interrupt.
void sh2_reset(Sh2Context *sh2);
// Runs for cycles SH-2 cycles; returns what is left (0 or less), or cycles itself when
// it is 0 or less.
int32_t sh2_execute_interpreter(Sh2Context *sh2, int32_t cycles);
// The external interrupt line at level; returns whether the interrupt is taken. Taken and
// not deferred: delivered at once; deferred: the running interpreter takes it after its
// current instruction.
int32_t sh2_irl_irq(Sh2Context *sh2, int32_t level, int32_t deferred);
// Reads through the record's maps from outside the run loop.
uint32_t sh2_map_read8(Sh2Context *sh2, uint32_t a);
uint32_t sh2_map_read16(Sh2Context *sh2, uint32_t a);
uint32_t sh2_map_read32(Sh2Context *sh2, uint32_t a);
// An on-chip interrupt request (one slot: the newest request replaces an older one).
void sh2_internal_irq(Sh2Context *sh2, int32_t level, int32_t vector);
// The 32X acknowledge (also used when a record has none installed): the 32X interrupt
// when it is above the on-chip one, else the on-chip one, consumed; returns the vector.
int32_t sh2_irq_cb(Sh2Context *sh2, int32_t level);
// The interrupt entry: pushes SR (masked with 0x3F3) and PC, sets the mask to level,
// jumps through VBR + vector x 4; 13 cycles.
void sh2_do_irq(Sh2Context *sh2, int32_t level, int32_t vector);
// The 108-byte register block, little-endian.
void sh2_pack(const Sh2Context *sh2, uint8_t *block);
void sh2_unpack(Sh2Context *sh2, const uint8_t *block);

// One line of assembler text for opcode at address: at most 36 characters and the NUL
// (out holds at least 37 bytes). Returns 0.
int DasmSH2(char *out, uint32_t address, uint16_t opcode);
