// The table builders, the main 68000's access paths and what unmapped pages answer.
#include "memmap.h"

#include "cz80.h"
#include "fm68k.h"
#include "lumo.h"

// Fills the page tables that lead the CPUs to memory or to handlers, and carries the main 68000's
// accesses through them. The 68000 builders all end in cpu68k_map_set, which writes the table
// entries and, for memory, the CPU's instruction-fetch pages as well. An access masks its address
// to 24 bits, takes the entry for the top eight bits and leaves it to the inline entry functions
// to call a handler or touch memory. Unmapped pages are ordinary handler entries, and their
// open-bus reads advance a noise value shared through Lumo.m.
LumoMapEntry m68k_read8_map[256], m68k_read16_map[256];
LumoMapEntry m68k_write8_map[256], m68k_write16_map[256];
LumoMapEntry s68k_read8_map[256], s68k_read16_map[256];
LumoMapEntry s68k_write8_map[256], s68k_write16_map[256];

// Table builders ---------------------------------------------------------------------------
void cpu68k_map_set(LumoMapEntry *map, uint32_t start, uint32_t end, uintptr_t value, int flags)
{
    bool handler = (flags & MAP_FLAG_HANDLER) != 0;
    bool refused = true;
    if ((start & 0xFFFF) != 0 || (end & 0xFFFF) != 0xFFFF)
        log_event("xmap_set: tried to map bad range: %06x-%06x\n", start, end);
    else if (value & 1) log_event("xmap_set: ptr is not aligned: %08lx\n", (unsigned long)value);
    else refused = false;
    // 0x200000-0x3FFFFF gives entries 0x20 to 0x3F. Clamping the end keeps the index within 256
    // entries, and a start above 0xFFFFFF leaves both loops empty.
    uint32_t first = start >> 16, last = (end > 0xFFFFFF ? 0xFFFFFF : end) >> 16;
    if (!refused) {
        LumoMapEntry entry = handler ? lumo_map_handler(value) : lumo_map_memory((const void *)value, start);
        for (uint32_t p = first; p <= last; p++) map[p] = entry;
    }
    // Handler ranges leave the fetch pages as they were, so code fetches there still follow the
    // last memory mapping.
    if (!handler) {
        Fm68kContext *ctx = (flags & MAP_FLAG_SUB) ? &LumoCpuFS68k : &LumoCpuFM68k;
        for (uint32_t p = first; p <= last; p++) {
            // The base is lowered by the start address, so a full address can be added to it: with
            // start 0x200000, address 0x200010 lands at value + 0x10. This is why one value serves
            // all pages of the range.
            ctx->fetch_pages[p] = value - (start & ~0xFFFFu);
            ctx->fetch_limit[p] = 0;
        }
    }
}

// The four tables of a CPU: byte read, word read, byte write, word write.
static LumoMapEntry *table(int is_sub, int which)
{
    static LumoMapEntry *const tables[2][4] = {
        {m68k_read8_map, m68k_read16_map, m68k_write8_map, m68k_write16_map},
        {s68k_read8_map, s68k_read16_map, s68k_write8_map, s68k_write16_map},
    };
    return tables[is_sub ? 1 : 0][which];
}

static int mem_flags(int is_sub) { return is_sub ? MAP_FLAG_SUB : 0; }

// The write tables are not touched, so writes to the range go wherever they went before.
void cpu68k_map_read_mem(uint32_t start, uint32_t end, void *ptr, int is_sub)
{
    cpu68k_map_set(table(is_sub, 0), start, end, (uintptr_t)ptr, mem_flags(is_sub));
    cpu68k_map_set(table(is_sub, 1), start, end, (uintptr_t)ptr, mem_flags(is_sub));
}

void cpu68k_map_all_ram(uint32_t start, uint32_t end, void *ptr, int is_sub)
{
    for (int t = 0; t < 4; t++) cpu68k_map_set(table(is_sub, t), start, end, (uintptr_t)ptr, mem_flags(is_sub));
}

void cpu68k_map_read_funcs(uint32_t start, uint32_t end, LumoRead8Handler r8, LumoRead16Handler r16, int is_sub)
{
    // No sub flag is needed: the table already belongs to the right CPU, and the flag matters only
    // for fetch pages.
    cpu68k_map_set(table(is_sub, 0), start, end, (uintptr_t)r8, MAP_FLAG_HANDLER);
    cpu68k_map_set(table(is_sub, 1), start, end, (uintptr_t)r16, MAP_FLAG_HANDLER);
}

void cpu68k_map_all_funcs(uint32_t start, uint32_t end, LumoRead8Handler r8, LumoRead16Handler r16,
                          LumoWrite8Handler w8, LumoWrite16Handler w16, int is_sub)
{
    cpu68k_map_read_funcs(start, end, r8, r16, is_sub);
    cpu68k_map_set(table(is_sub, 2), start, end, (uintptr_t)w8, MAP_FLAG_HANDLER);
    cpu68k_map_set(table(is_sub, 3), start, end, (uintptr_t)w16, MAP_FLAG_HANDLER);
}

void m68k_map_unmap(uint32_t start, uint32_t end)
{
    cpu68k_map_all_funcs(start, end, m68k_unmapped_read8, m68k_unmapped_read16, m68k_unmapped_write8,
                         m68k_unmapped_write16, 0);
}

void z80_map_set(LumoMapEntry *map, uint32_t start, uint32_t end, uintptr_t value, int is_handler)
{
    bool refused = true;
    if ((start & 0x3FF) != 0 || (end & 0x3FF) != 0x3FF)
        log_event("xmap_set: tried to map bad range: %06x-%06x\n", start, end);
    else if (value & 1) log_event("xmap_set: ptr is not aligned: %08lx\n", (unsigned long)value);
    else refused = false;
    // 0x2000-0x3FFF gives entries 8 to 15 of the 64.
    uint32_t first = (start >> 10) & 63, last = (end > 0xFFFF ? 0xFFFF : end) >> 10;
    if (!refused) {
        LumoMapEntry entry = is_handler ? lumo_map_handler(value) : lumo_map_memory((const void *)value, start);
        for (uint32_t p = first; p <= last; p++) map[p] = entry;
    }
    if (!is_handler) Cz80_Set_Fetch(&CZ80, start, end, (const void *)value);
}

// Access paths -------------------------------------------------------------------------------
uint8_t m68k_read8(uint32_t a)
{
    a &= 0xFFFFFF;
    return (uint8_t)cpu68k_entry_read8(m68k_read8_map[a >> 16], a);
}

uint16_t m68k_read16(uint32_t a)
{
    // An odd address is rounded down, so 0x1001 reads the word at 0x1000; no address error is
    // raised here.
    a &= 0xFFFFFE;
    return cpu68k_entry_read16(m68k_read16_map[a >> 16], a);
}

uint32_t m68k_read32(uint32_t a)
{
    a &= 0xFFFFFE;
    LumoMapEntry e = m68k_read16_map[a >> 16];
    // The second address wraps at the top of the address space: a long at 0xFFFFFE takes its low
    // word from 0x000000.
    uint32_t b = (a + 2) & 0xFFFFFE;
    // The last word of a page takes its second word through the next page's entry.
    LumoMapEntry e2 = (a & 0xFFFF) == 0xFFFE ? m68k_read16_map[b >> 16] : e;
    return (uint32_t)cpu68k_entry_read16(e, a) << 16 | cpu68k_entry_read16(e2, b);
}

void m68k_write8(uint32_t a, uint8_t d)
{
    a &= 0xFFFFFF;
    cpu68k_entry_write8(m68k_write8_map[a >> 16], a, d);
}

void m68k_write16(uint32_t a, uint16_t d)
{
    a &= 0xFFFFFE;
    cpu68k_entry_write16(m68k_write16_map[a >> 16], a, d);
}

void m68k_write32(uint32_t a, uint32_t d)
{
    a &= 0xFFFFFE;
    LumoMapEntry e = m68k_write16_map[a >> 16];
    uint32_t b = (a + 2) & 0xFFFFFE;
    // A long at 0x20FFFE puts its second word through entry 0x21, which may be a handler while the
    // first is memory.
    LumoMapEntry e2 = (a & 0xFFFF) == 0xFFFE ? m68k_write16_map[b >> 16] : e;
    // The high word goes out first, to the lower address. Handlers see this order, which matters
    // for ports that take a command in two halves, such as the VDP's control port.
    cpu68k_entry_write16(e, a, (uint16_t)(d >> 16));
    cpu68k_entry_write16(e2, b, (uint16_t)d);
}

// Unmapped pages and the open bus -------------------------------------------------------------
uint32_t lumo_open_bus(void)
{
    // From a noise of 0 the step gives 0x41, and 0x0041 ^ 0x0820 ^ 0x4100 returns 0x4961. The step
    // is odd, so the byte passes through all 256 values before it repeats.
    Lumo.m.noise = (uint8_t)(Lumo.m.noise + 0x41);
    uint32_t n = Lumo.m.noise;
    return (n ^ (n << 5) ^ (n << 8)) & 0xFFFF;
}

uint32_t LumoRead16_floating(uint32_t a)
{
    // This return leaves the noise unchanged, so such reads do not shift the values that later
    // open-bus reads get.
    if ((LumoIn.hardware & HW_MCD) && ((a >> 16) & 0xFF) != 0xA1) return 0;
    return lumo_open_bus();
}

uint32_t m68k_unmapped_read16(uint32_t a)
{
    if ((a & 0xFFFFFF) < 0x400000) return 0;
    return LumoRead16_floating(a);
}

// Takes the low byte for even and odd addresses alike.
uint32_t m68k_unmapped_read8(uint32_t a) { return m68k_unmapped_read16(a) & 0xFF; }

void m68k_unmapped_write8(uint32_t, uint32_t) {}
void m68k_unmapped_write16(uint32_t, uint32_t) {}
