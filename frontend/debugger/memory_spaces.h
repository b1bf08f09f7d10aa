// The debugger's view of the machine's memories: each memory named by a kind, read and
// written one byte at a time at offsets of the processor's big-endian view. Writes have
// the effects the video chip's own data port would have (pattern cache, sprite table
// cache, palette entries, register side effects).
#pragma once

#include <cstdint>

enum MemoryKind : int {
    MEM_RAM = 0,  // 68000 work RAM, or the 8-bit consoles' RAM
    MEM_Z80_RAM = 1,
    MEM_VRAM = 2,
    MEM_CRAM = 3,
    MEM_VSRAM = 4,
    MEM_ROM = 5,
    MEM_PRG_RAM = 6,   // Mega CD
    MEM_WORD_RAM = 7,  // Mega CD: the whole 2M RAM, or the 1M bank the main CPU sees
    MEM_32X_RAM = 8,   // a 32X game's 68000 RAM, ROM and SDRAM
    MEM_32X_ROM = 9,
    MEM_32X_SDRAM = 10,
    MEM_68K_REGS = 11,  // register snapshots, rebuilt at every lookup
    MEM_Z80_REGS = 12,
    MEM_VDP_REGS = 13,
    MEMORY_KIND_COUNT = 14,
};

struct MemorySpace {
    uint8_t *base;         // null when the kind is not present now
    uint32_t size;         // 0 when not present
    uint8_t byte_swapped;  // 16-bit host-order words: offset o is stored at o ^ 1
    uint8_t writable;
};

// A 32X game runs in the 32X core library (the main core idles).
bool memory_game_32x(void);
// Values of several bytes are big-endian: the Mega Drive family and 32X games.
bool memory_big_endian(void);

MemorySpace memory_space_get(int kind);
// The byte at offset, or -1 when the kind is absent or the offset out of range.
int memory_space_read(int kind, int64_t offset);
void memory_space_write(int kind, int64_t offset, int value);
uint32_t memory_space_size(int kind);
const char *memory_kind_name(int kind);  // "" for no kind
uint32_t memory_kind_base_address(int kind);
// Marks the row of the pattern holding a VRAM address for the renderer to convert again.
void pattern_cache_mark_dirty(uint32_t address);

// Processors by number: 0 the 68000, 1 the Z80, 2 the master SH-2, 3 the slave SH-2.
enum : int { REGS_CPU_68K = 0, REGS_CPU_Z80 = 1, REGS_CPU_SH2_MASTER = 2, REGS_CPU_SH2_SLAVE = 3 };
enum : int { CPU_REGISTERS_ROOM = 24 };
// The processor's registers into out (room for 24): the 68000's D0-D7, A0-A7, PC, SR; the
// Z80's PC, SP, AF, BC, DE, HL, IX, IY, AF', BC', DE', HL', R, I, IM, IFF1, IFF2, HALT;
// the SH-2's R0-R15, PC, PR, SR, GBR, VBR, MACH, MACL. The count written, or -1 when the
// running game has no such processor or its registers cannot be read.
int cpu_registers_read(int cpu, uint32_t *out);
// A video-register write with all the chip's side effects, as the game's own would be.
void vdp_set_register(int reg, int value);
