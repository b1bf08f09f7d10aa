// The chunk table's reader, ROM windows and the start-up of each database name.
#include "carthw.h"

#include <cstring>

#include "carthw_mappers.h"
#include "lumo.h"
#include "memmap.h"
#include "svp.h"

// Connects cartridge mappers to the machine and gives them shared tools. A database name leads
// through carthw_startup_of to a start-up routine, which installs its hooks and may set
// carthw_chunks; carthw_chunk_load later fills the rows of that table from a state. Mappers show
// banks through carthw_map_rom, which takes each page's place from carthw_rom_offset.
void LumoBindCarthw(void)
{
    LumoSystems.carthw = LumoCarthwHooks{carthw_startup_of, carthw_ssf2_startup, LumoSVPStartup};
}

int carthw_chunk_load(int id, const uint8_t *data, uint32_t len)
{
    const CarthwStateChunk *row = carthw_chunks;
    // A row with a null pointer ends the table, and a null table counts as empty.
    for (; row && row->ptr; row++) {
        if (row->id == id) break;
    }
    if (!row || !row->ptr) {
        log_event("load_state: skipping unknown chunk %i of size %i\n", id, (int)len);
        return 0;
    }
    if (len != (uint32_t)row->size) log_event("unexpected len %i, wanted %i (%s)\n", (int)len, row->size, "chwc->size");
    // Tested before the copy, so nothing is written past the row. A shorter chunk leaves the end
    // of the row as it was.
    if (len > (uint32_t)row->size) return -1;
    std::memcpy(row->ptr, data, len);
    return 1;
}

CarthwStartup carthw_startup_of(const char *hw)
{
    static const struct {
        const char *name;
        CarthwStartup startup;
    } modules[] = {
        {"ssf2_mapper", carthw_ssf2_startup},      {"x_in_1_mapper", carthw_Xin1_startup},
        {"radica_mapper", carthw_radica_startup},  {"realtec_mapper", carthw_realtec_startup},
        {"piersolar_mapper", carthw_pier_startup}, {"sf001_mapper", carthw_sf001_startup},
        {"sf002_mapper", carthw_sf002_startup},    {"sf004_mapper", carthw_sf004_startup},
        {"lk3_mapper", carthw_lk3_startup},        {"smw64_mapper", carthw_smw64_startup},
        {"j_cart", carthw_jcart_startup},
    };
    // The match is exact, including case, and hw must not be null.
    for (const auto &m : modules) {
        if (std::strcmp(m.name, hw) == 0) return m.startup;
    }
    return nullptr;
}

uint32_t carthw_rom_offset(uint32_t offset)
{
    uint32_t pages = (Lumo.rom_size + 0xFFFF) >> 16;
    if (pages == 0) return 0;
    uint32_t p = offset >> 16;
    // A 3 MB ROM has 48 pages in a span of 64. Page 80 becomes 16 in the first step; page 52 stays
    // 52, is past the image, and becomes 20 in the second. Half the span is always below the page
    // count, so the second step lands inside.
    if (p >= pages) {
        uint32_t span = 1;
        while (span < pages) span <<= 1;
        p &= span - 1;
        if (p >= pages) p &= (span >> 1) - 1;
    }
    return p << 16 | (offset & 0xFFFF);
}

void carthw_map_rom(uint32_t start, uint32_t end, uint32_t offset, bool writable)
{
    // end is the last byte, not the one after it, so a 512 KB window at 0 ends at 0x7FFFF. The
    // limit of 0xFFFFFF also keeps the loop's address from wrapping.
    if ((start & 0xFFFF) != 0 || (end & 0xFFFF) != 0xFFFF || end > 0xFFFFFF || (offset & 0xFFFF) != 0) {
        log_event("xmap_set: tried to map bad range: %06x-%06x\n", start, end);
        return;
    }
    if (!Lumo.rom || Lumo.rom_size == 0) return;
    for (uint32_t a = start; a < end; a += 0x10000) {
        uint8_t *host = reinterpret_cast<uint8_t *>(Lumo.rom) + carthw_rom_offset(offset + (a - start));
        if (writable) cpu68k_map_all_ram(a, a + 0xFFFF, host, 0);
        else cpu68k_map_read_mem(a, a + 0xFFFF, host, 0);
    }
}

bool carthw_grow_rom(uint32_t size)
{
    if (Lumo.rom_alloc_size >= size) return true;
    // A buffer of unknown size cannot be moved.
    void *grown = Lumo.rom_alloc_size ? plat_mremap(Lumo.rom, Lumo.rom_alloc_size, size) : nullptr;
    if (!grown) return false;
    // The block may have moved: pointers taken from Lumo.rom earlier, including those in the
    // memory maps, must be set again. Lumo.rom_size stays the size of the image.
    Lumo.rom = static_cast<uint16_t *>(grown);
    Lumo.rom_alloc_size = size;
    return true;
}
