// Z80 CPU core: public interface. One instance, counting master clocks
// (one T-state is 15 master clocks), with paged fetches and handler-based
// memory and port accesses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "z80_registers.h"

enum : uint32_t {
    Z80_MCLOCKS_PER_TSTATE = 15,
    Z80_STATE_SIZE = 88,  // bytes of the saved Z80 block
};

// Register pairs keep their upper 16 bits at zero; byte registers are the two
// low bytes of a pair (A and F are the high and low bytes of af).
struct Z80State {
    uint32_t pc;
    uint32_t sp;
    uint32_t af;
    uint32_t bc;
    uint32_t de;
    uint32_t hl;
    uint32_t ix;
    uint32_t iy;
    uint32_t wz;  // internal address latch (MEMPTR)
    uint32_t af2;
    uint32_t bc2;
    uint32_t de2;
    uint32_t hl2;
    uint8_t r;   // refresh counter, all 8 bits count fetches
    uint8_t r2;  // bit 7 of the last LD R,A
    uint8_t iff1;
    uint8_t iff2;
    uint8_t halt;
    uint8_t im;
    uint8_t i;
    uint8_t nmi_line;
    uint8_t reserved0;
    uint8_t irq_line;  // level-sensitive, non-zero = asserted
    uint8_t after_ei;  // 1 from an EI until the next opcode fetch
    uint8_t reserved1;
    uint32_t cycles;  // master clocks
    uint32_t reserved2;
    void *context;
    Z80IrqAck irq_ack;
};

// The bus: one host pointer per 1 KB page of the 64 KB space. Every opcode
// and operand fetch reads through read_pages; every data access calls the
// handlers. Handlers and pages may be swapped at any time between accesses.
struct Z80Bus {
    uint8_t *write_pages[64];  // for the mappers' own write handlers; the core never uses it
    uint8_t (*read_memory)(uint32_t address);
    uint8_t *read_pages[64];
    uint8_t open_bus;  // last opcode byte fetched
    uint8_t (*read_port)(uint32_t port);
    void (*write_port)(uint32_t port, uint8_t data);
    void (*write_memory)(uint32_t address, uint8_t data);
    // While read_memory is still_read, addresses below still_below read as the byte of
    // read_pages, with no other effect, and nothing but the Z80 writes them while it runs.
    uint8_t (*still_read)(uint32_t address);
    uint32_t still_below;
};

extern Z80State z80_state;
extern Z80Bus z80_bus;

// Builds the flag tables, clears every register (F = 0x40) and installs the
// acknowledge callback, which is called with line 0 for mode 0 and mode 2.
void z80_core_init(void *context, Z80IrqAck irq_ack);

// PC, WZ, I, R, the flip-flops, HALT, IM and the EI delay to 0; the other
// registers, the lines and cycles are kept.
void z80_core_reset(void);

// Runs until cycles >= target (unsigned); the last instruction's overshoot stays.
void z80_execute_until(uint32_t target);

void z80_set_irq_line(uint8_t level);

// A rising edge takes the NMI at once, inside the call.
void z80_set_nmi_line(uint8_t level);

// The 88-byte block, little-endian: pc, sp, af, bc, de, hl, ix, iy, wz, af2,
// bc2, de2, hl2 (4 bytes each), then r, r2, iff1, iff2, halt, im, i, nmi_line,
// reserved, irq_line, after_ei, reserved (1 byte each), cycles, reserved,
// and 16 reserved bytes (written as 0). Returns Z80_STATE_SIZE.
uint32_t z80_state_size(void);
uint32_t z80_save_state(uint8_t *buffer);

// Reads bytes 0-79 of a block; the context and acknowledge callback stay as
// installed. Register pairs are masked to 16 bits and flags to their ranges.
// Returns Z80_STATE_SIZE, or 0 changing nothing when length is short of it.
uint32_t z80_load_state(const uint8_t *buffer, uint32_t length);
