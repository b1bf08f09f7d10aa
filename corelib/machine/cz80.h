// The library's Z80 interpreter: the Mega Drive's sound CPU and the main CPU of the
// Master System, Game Gear and SG-1000. Time is counted in Z80 cycles (T-states).
//
// Data goes through the page tables z80_read_map and z80_write_map (the machine fills
// them); code is read straight from host memory through the fetch pages, which only
// Cz80_Set_Fetch sets. Execution runs on linearly through the host block chosen by the
// last jump, call or return, across 1 KB pages; where it runs past the end of that
// block it picks up the block of the page it reached.
#pragma once

#include <cstdint>

#include "lumo_map.h"

// Flag bits of F.
enum : uint8_t {
    CZ80_SF = 0x80,
    CZ80_ZF = 0x40,
    CZ80_YF = 0x20,
    CZ80_HF = 0x10,
    CZ80_XF = 0x08,
    CZ80_PF = 0x04,  // P/V
    CZ80_NF = 0x02,
    CZ80_CF = 0x01,
};

// Bits of Cz80Context::status.
enum : uint8_t {
    CZ80_IRQ_PENDING = 0x01,
    CZ80_NMI_PENDING = 0x02,
    CZ80_HALTED = 0x04,
    // The next instruction runs before any interrupt is taken: a chain of DD/FD prefixes
    // or of EI/DI was cut where the run's budget ran out, and goes on in the next run.
    CZ80_RESUME = 0x08,
};

// iff1 and iff2 hold 0 or this (the P/V bit, which LD A,I and LD A,R copy into F).
enum : uint8_t { CZ80_IFF = 0x04 };

enum : int32_t {
    CZ80_NMI_LINE = 127,     // Cz80_Set_IRQ's line number of the NMI
    CZ80_PAGE_SIZE = 0x400,  // fetch and data pages
    CZ80_PAGES = 64,
};

// Register numbers of Cz80_Get_Reg and Cz80_Set_Reg.
enum : int32_t {
    CZ80_PC = 1,
    CZ80_SP,
    CZ80_AF,
    CZ80_BC,
    CZ80_DE,
    CZ80_HL,
    CZ80_IX,
    CZ80_IY,
    CZ80_AF2,
    CZ80_BC2,
    CZ80_DE2,
    CZ80_HL2,
    CZ80_R,
    CZ80_I,
    CZ80_IM,
    CZ80_IFF1,
    CZ80_IFF2,
    CZ80_HALT,
    CZ80_IRQ,
};

typedef uint8_t (*Cz80InPort)(uint16_t port);
typedef void (*Cz80OutPort)(uint16_t port, uint8_t value);
typedef int32_t (*Cz80IrqCallback)(int32_t line);
// Handlers of the page tables.
typedef uint8_t (*Cz80ReadHandler)(uint16_t address);
typedef void (*Cz80WriteHandler)(uint16_t address, uint8_t value);
// Memory callbacks the record keeps for the machine; the core never calls them.
typedef uint8_t (*Cz80ReadB)(uint32_t address);
typedef void (*Cz80WriteB)(uint32_t address, uint8_t value);

struct Cz80Context {
    uint16_t bc;  // C low, B high
    uint16_t de;
    uint16_t hl;
    uint16_t af;  // A in the LOW byte, F in the high byte
    uint16_t ix;
    uint16_t iy;
    uint16_t sp;
    uint16_t bc2;
    uint16_t de2;
    uint16_t hl2;
    uint16_t af2;  // A' low, F' high
    uint8_t r;     // advanced at every opcode byte fetched
    uint8_t r7;    // bit 7 of R as LD R,A set it
    uint8_t iff1;  // 0 or CZ80_IFF
    uint8_t iff2;
    uint8_t i;
    uint8_t im;
    uint8_t status;        // CZ80_IRQ_PENDING, CZ80_NMI_PENDING, CZ80_HALTED, CZ80_RESUME
    int32_t irq_line;      // handed to irq_callback
    int32_t irq_state;     // 0 clear; non-zero asserted; 2 for one acceptance only
    int32_t icount;        // cycles left in the run
    int32_t extra_cycles;  // cycles still to be charged at the next interrupt check
    uintptr_t base_pc;     // host address standing for Z80 address 0 of the current block
    const uint8_t *pc;     // next code byte; the PC is pc - base_pc
    // Per 1 KB page p: host address of the page's memory - p x 1024.
    uintptr_t fetch[CZ80_PAGES];
    uint8_t *reg8[8];    // B, C, D, E, H, L, F, A (opcode field order)
    uint16_t *reg16[4];  // BC, DE, HL, AF
    Cz80ReadB read_byte;
    Cz80WriteB write_byte;
    Cz80InPort in_port;
    Cz80OutPort out_port;
    Cz80IrqCallback irq_callback;
    // The host block each fetch page belongs to (start and length), as Cz80_Set_Fetch
    // gave it, and the block code runs in now: an instruction of up to 4 bytes starting
    // at pc with pc - block_lo <= block_room lies inside it.
    uintptr_t fetch_lo[CZ80_PAGES];
    uint32_t fetch_len[CZ80_PAGES];
    uintptr_t block_lo;
    uintptr_t block_room;
    // The bytes of an instruction that runs over the end of its block.
    uint8_t edge[8];
};

extern Cz80Context CZ80;
// 1,024 bytes of 0xFF: the fetch pages of unmapped code (RST 38h).
extern uint8_t cz80_bad_address[CZ80_PAGE_SIZE];
// The Z80's data page tables, one entry per 1 KB page (the machine's memory layouts
// write them).
extern LumoMapEntry z80_read_map[CZ80_PAGES];
extern LumoMapEntry z80_write_map[CZ80_PAGES];

// Clears the record, points every fetch page at cz80_bad_address, builds the flag
// tables and the register pointers; IX = IY = 0xFFFF. No PC until a reset.
void Cz80_Init(Cz80Context *cz);
// PC 0, IM 0, interrupts off, nothing pending, R 0; the register pairs are kept.
void Cz80_Reset(Cz80Context *cz);
// Runs for a budget of cycles; returns the cycles executed, which may exceed the budget.
int32_t Cz80_Exec(Cz80Context *cz, int32_t cycles);
// Line CZ80_NMI_LINE raises (state != 0) or drops the NMI; any other line is the
// interrupt request.
void Cz80_Set_IRQ(Cz80Context *cz, int32_t line, int32_t state);
uint32_t Cz80_Get_Reg(Cz80Context *cz, int32_t number);
void Cz80_Set_Reg(Cz80Context *cz, int32_t number, uint32_t value);
// The fetch pages low >> 10 to high >> 10 read the one host block host, whose first byte
// is Z80 address low & 0xFC00 and which covers those pages whole.
void Cz80_Set_Fetch(Cz80Context *cz, uint32_t low, uint32_t high, const void *host);
void Cz80_Set_ReadB(Cz80Context *cz, Cz80ReadB read_byte);
void Cz80_Set_WriteB(Cz80Context *cz, Cz80WriteB write_byte);
void Cz80_Set_INPort(Cz80Context *cz, Cz80InPort in_port);
void Cz80_Set_OUTPort(Cz80Context *cz, Cz80OutPort out_port);
void Cz80_Set_IRQ_Callback(Cz80Context *cz, Cz80IrqCallback callback);
// The default acknowledge: 0xFF (RST 38h in mode 0, vector low byte 0xFF in mode 2).
int32_t Cz80_Interrupt_Callback(int32_t line);
