// The memory maps of the library's CPUs: the 68000's four tables of 64 KB pages and the
// Z80's two tables of 1 KB pages (lumo_map.h gives the entry form), the operations that
// build them, the 68000's access paths and the Mega Drive's layout.
#pragma once

#include <cstdint>

#include "lumo_map.h"

// Handlers of the 68000 tables: the full 24-bit address (even for words), the value.
typedef uint32_t (*LumoRead8Handler)(uint32_t a);
typedef uint32_t (*LumoRead16Handler)(uint32_t a);
typedef void (*LumoWrite8Handler)(uint32_t a, uint32_t d);
typedef void (*LumoWrite16Handler)(uint32_t a, uint32_t d);

enum : int {
    MAP_FLAG_HANDLER = 1,  // cpu68k_map_set: the value is a handler
    MAP_FLAG_SUB = 2,      // cpu68k_map_set: the sub 68000's fetch pages
};

// One access through a table entry: its handler, or the memory it maps (byte a of a page
// of host-order words at host byte a ^ 1).
inline uint32_t cpu68k_entry_read8(LumoMapEntry e, uint32_t a)
{
    if (lumo_map_is_handler(e)) return reinterpret_cast<LumoRead8Handler>(lumo_map_base(e))(a) & 0xFF;
    return *reinterpret_cast<const uint8_t *>(lumo_map_base(e) + (a ^ 1));
}

inline uint16_t cpu68k_entry_read16(LumoMapEntry e, uint32_t a)
{
    if (lumo_map_is_handler(e)) return (uint16_t) reinterpret_cast<LumoRead16Handler>(lumo_map_base(e))(a);
    return *reinterpret_cast<const uint16_t *>(lumo_map_base(e) + a);
}

inline void cpu68k_entry_write8(LumoMapEntry e, uint32_t a, uint8_t d)
{
    if (lumo_map_is_handler(e)) reinterpret_cast<LumoWrite8Handler>(lumo_map_base(e))(a, d);
    else *reinterpret_cast<uint8_t *>(lumo_map_base(e) + (a ^ 1)) = d;
}

inline void cpu68k_entry_write16(LumoMapEntry e, uint32_t a, uint16_t d)
{
    if (lumo_map_is_handler(e)) reinterpret_cast<LumoWrite16Handler>(lumo_map_base(e))(a, d);
    else *reinterpret_cast<uint16_t *>(lumo_map_base(e) + a) = d;
}

extern LumoMapEntry m68k_read8_map[256], m68k_read16_map[256];
extern LumoMapEntry m68k_write8_map[256], m68k_write16_map[256];
// The Mega CD's sub 68000 (the builders take both CPUs' tables).
extern LumoMapEntry s68k_read8_map[256], s68k_read16_map[256];
extern LumoMapEntry s68k_write8_map[256], s68k_write16_map[256];

// The Mega CD's 1M cell-arranged view of a word RAM bank: the bank byte address of a
// main-CPU cell-view address (within the 128 KB range). The VDP's DMA and the Mega CD's
// own map read through it.
inline uint32_t lmcd_cell_address(uint32_t a)
{
    uint32_t c, r;
    switch ((a >> 14) & 7) {
    case 4:
    case 5:
        c = a >> 9;
        r = ((a >> 2) & 0x7F) | 0x100;
        break;
    case 6:
        c = a >> 8;
        r = ((a >> 2) & 0x3F) | 0x180;
        break;
    case 7:
        c = a >> 7;
        r = ((a >> 8) & 0x1E0) | ((a >> 2) & 0x1F);
        break;
    default:
        c = a >> 10;
        r = (a >> 2) & 0xFF;
        break;
    }
    return (r << 8) | ((c << 2) & 0xFF) | (a & 3);
}

// Table builders. Ranges are inclusive byte addresses of whole pages; a bad range or an
// odd memory pointer is logged and writes no entry (the fetch pages of a memory range are
// set all the same).
void cpu68k_map_set(LumoMapEntry *map, uint32_t start, uint32_t end, uintptr_t value, int flags);
void cpu68k_map_read_mem(uint32_t start, uint32_t end, void *ptr, int is_sub);
void cpu68k_map_all_ram(uint32_t start, uint32_t end, void *ptr, int is_sub);
void cpu68k_map_read_funcs(uint32_t start, uint32_t end, LumoRead8Handler r8, LumoRead16Handler r16, int is_sub);
void cpu68k_map_all_funcs(uint32_t start, uint32_t end, LumoRead8Handler r8, LumoRead16Handler r16,
                          LumoWrite8Handler w8, LumoWrite16Handler w16, int is_sub);
void m68k_map_unmap(uint32_t start, uint32_t end);
void z80_map_set(LumoMapEntry *map, uint32_t start, uint32_t end, uintptr_t value, int is_handler);

// The main 68000's memory callbacks.
uint8_t m68k_read8(uint32_t a);
uint16_t m68k_read16(uint32_t a);
uint32_t m68k_read32(uint32_t a);
void m68k_write8(uint32_t a, uint8_t d);
void m68k_write16(uint32_t a, uint16_t d);
void m68k_write32(uint32_t a, uint32_t d);

// Unmapped pages: 0 below 0x400000, else the open-bus value (0 with the Mega CD outside
// page 0xA1); writes are ignored.
uint32_t m68k_unmapped_read8(uint32_t a);
uint32_t m68k_unmapped_read16(uint32_t a);
void m68k_unmapped_write8(uint32_t a, uint32_t d);
void m68k_unmapped_write16(uint32_t a, uint32_t d);
// The next open-bus word: the generator in Lumo.m noise steps by 0x41.
uint32_t lumo_open_bus(void);
// The open-bus word for other hardware's maps (no 0x400000 test).
uint32_t LumoRead16_floating(uint32_t a);

// Save RAM pages (falling back to the ROM).
uint32_t LumoRead8_sram(uint32_t a);
uint32_t LumoRead16_sram(uint32_t a);
void LumoWrite8_sram(uint32_t a, uint32_t d);
void LumoWrite16_sram(uint32_t a, uint32_t d);
// Page 0xA1: the I/O chip, the Z80's control registers, the save-RAM switch, the 32X's.
uint32_t LumoRead8_io(uint32_t a);
uint32_t LumoRead16_io(uint32_t a);
void LumoWrite8_io(uint32_t a, uint32_t d);
void LumoWrite16_io(uint32_t a, uint32_t d);
// The VDP pages.
uint32_t LumoRead8_vdp(uint32_t a);
uint32_t LumoRead16_vdp(uint32_t a);
void LumoWrite8_vdp(uint32_t a, uint32_t d);
void LumoWrite16_vdp(uint32_t a, uint32_t d);

// The Mega Drive layout of both CPUs.
void LumoMemSetup(void);
// A PSG byte from the 68000 side: the PSG is caught up to the present first; from either
// side at a Z80 time.
void psg_write_68k(uint32_t d);
void lumo_psg_write(uint32_t z80_time, uint32_t d);

// The 68000's Z80 control registers (only bit 0 counts).
void ctl_write_z80busreq(uint32_t d);
void ctl_write_z80reset(uint32_t d);
// 1 while the 68000 cannot use the Z80's bus: the Z80 runs, is held in reset, or has run
// past the 68000's present.
int z80_bus_busy(void);
// The Z80's time now inside its own run.
uint32_t z80_cycles_now(void);
// The Mega Drive Z80 map (built by LumoMemSetup).
void z80_mem_setup(void);
