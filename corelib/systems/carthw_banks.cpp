// Bank mappers of the I/O area and of the top of the cartridge space: SSF2, X-in-1, Radica,
// Realtec and Pier Solar.
#include <cstdlib>
#include <cstring>

#include "carthw.h"
#include "carthw_mappers.h"
#include "eeprom.h"
#include "fm68k.h"
#include "lumo.h"
#include "memmap.h"

// Runs five bank mappers, each a set of hooks that its start-up installs. Writes, or for Radica
// word reads, reach a handler placed in the 68000's map; it records the selection and shows the
// bank through carthw_map_rom. Since the maps aren't saved, each mapper with a state chunk has a
// load hook that rebuilds its windows from the restored registers. Handlers in the I/O area pass
// on accesses that aren't theirs, because they replace the normal ones for that whole range.
static inline uint32_t m68k_pc(void) { return fm68k_get_pc(&LumoCpuFM68k); }

// A bank value times its unit lies within the ROM (no 32-bit wrap for word values).
static inline bool bank_in_rom(uint32_t value, uint32_t unit) { return (uint64_t)value * unit < Lumo.rom_size; }

// Takes byte and word writes of the whole 0xA10000 to 0xA1FFFF range, so w8 and w16 must forward
// what they don't use.
static void io_write_handlers(void (*w8)(uint32_t, uint32_t), void (*w16)(uint32_t, uint32_t))
{
    cpu68k_map_set(m68k_write8_map, 0xA10000, 0xA1FFFF, (uintptr_t)w8, MAP_FLAG_HANDLER);
    cpu68k_map_set(m68k_write16_map, 0xA10000, 0xA1FFFF, (uintptr_t)w16, MAP_FLAG_HANDLER);
}

// SSF2 ------------------------------------------------------------------------------------------
uint8_t carthw_ssf2_banks[8];
int carthw_ssf2_active;

static void ssf2_map(int n)
{
    // Slot n is the 512 KB at n x 0x80000: bank 10 in slot 1 shows ROM offset 0x500000 at
    // 0x080000.
    uint32_t start = 0x80000u * (uint32_t)n;
    carthw_map_rom(start, start + 0x7FFFF, carthw_ssf2_banks[n] * 0x80000u);
}

static void ssf2_bank_write(uint32_t a, uint32_t d)
{
    // Address bits 1 to 3 are the slot: 0xA130F3 selects slot 1.
    int n = (int)((a & 0x0E) >> 1);
    if (carthw_ssf2_banks[n] == d) return;
    // A bank past the ROM is refused before it is recorded, so the register and the window still
    // agree.
    if (!bank_in_rom(d, 0x80000)) {
        log_event("carthw: missing bank @ %06x\n", (uint32_t)((uint64_t)d * 0x80000));
        return;
    }
    carthw_ssf2_banks[n] = (uint8_t)d;
    ssf2_map(n);
}

void carthw_ssf2_write8(uint32_t a, uint32_t d)
{
    uint32_t o = a & 0xFFFF;
    // Matches the odd addresses 0x30F3 to 0x30FF. 0x30F1 is left to the normal I/O write, so slot
    // 0 stays on the start of the ROM.
    if ((o & 0xFFF1) == 0x30F1 && o != 0x30F1) ssf2_bank_write(a, d & 0xFF);
    else LumoWrite8_io(a, d);
}

void carthw_ssf2_write16(uint32_t a, uint32_t d)
{
    uint32_t o = a & 0xFFFF;
    // A word write acts as one to the odd byte, but its full 16-bit value is checked as the bank:
    // 0x0101 is not taken for bank 1.
    if (o >= 0x30F2 && o <= 0x30FE) ssf2_bank_write(a + 1, d & 0xFFFF);
    else LumoWrite16_io(a, d);
}

// Windows that show a bank other than their own are put back after a map rebuild.
static void ssf2_remap_changed(void)
{
    for (int n = 1; n < 8; n++) {
        if (carthw_ssf2_banks[n] != n) ssf2_map(n);
    }
}

static void ssf2_mem_setup(void)
{
    io_write_handlers(carthw_ssf2_write8, carthw_ssf2_write16);
    ssf2_remap_changed();
}

static void ssf2_statef(void)
{
    for (int n = 1; n < 8; n++) {
        // A state can name a bank this ROM lacks; the slot then goes back to its own number.
        if (!bank_in_rom(carthw_ssf2_banks[n], 0x80000)) {
            log_event("carthw: missing bank @ %06x\n", carthw_ssf2_banks[n] * 0x80000u);
            carthw_ssf2_banks[n] = (uint8_t)n;
        }
        // Tested again, because in a small ROM the slot's own bank can be missing too, and then
        // the slot isn't remapped.
        if (bank_in_rom(carthw_ssf2_banks[n], 0x80000)) ssf2_map(n);
    }
}

static void ssf2_unload(void)
{
    std::memset(carthw_ssf2_banks, 0, sizeof carthw_ssf2_banks);
    carthw_ssf2_active = 0;
}

static const CarthwStateChunk ssf2_chunks[] = {
    {64, sizeof carthw_ssf2_banks, carthw_ssf2_banks},
    {0, 0, nullptr},
};

void carthw_ssf2_startup(void)
{
    log_event("SSF2 mapper startup\n");
    // Each slot starts on its own bank, which is the plain layout, so ssf2_remap_changed has
    // nothing to do until the game writes.
    for (int n = 0; n < 8; n++) carthw_ssf2_banks[n] = (uint8_t)n;
    carthw_ssf2_active = 1;
    LumoCartMemSetup = ssf2_mem_setup;
    LumoLoadStateHook = ssf2_statef;
    LumoCartUnloadHook = ssf2_unload;
    carthw_chunks = ssf2_chunks;
}

// X-in-1 and Radica -------------------------------------------------------------------------------
uint32_t carthw_Xin1_baddr;

// The ROM from base at 0 on, up to its end rounded to whole pages; pages above stay.
static void xin1_map_from(uint32_t base)
{
    if (base >= Lumo.rom_size) {
        log_event("X-in-1: missing bank @ %06x\n", base);
        return;
    }
    // With 0x180000 bytes of ROM and base 0x40000, the pages from 0 to 0x13FFFF are filled. The
    // cap at 0xA00000 keeps the window below the I/O area.
    uint32_t len = (Lumo.rom_size - base + 0xFFFF) & ~0xFFFFu;
    if (len > 0xA00000) len = 0xA00000;
    carthw_map_rom(0, len - 1, base);
}

// The address carries the bank and the data is ignored: 0xA13004 gives 2 x 128 KB, offset 0x40000.
// The address is kept for the state even when the bank is missing.
static void xin1_select(uint32_t a)
{
    carthw_Xin1_baddr = a;
    xin1_map_from(((a >> 1) & 0x1F) * 0x20000);
}

// Same scheme with 64 KB units and 6 bits: 0xA13004 gives offset 0x20000.
static void radica_select(uint32_t a)
{
    carthw_Xin1_baddr = a;
    xin1_map_from(((a >> 1) & 0x3F) * 0x10000);
}

static inline bool in_a130(uint32_t a) { return (a & 0xFFFF00) == 0xA13000; }

static void xin1_write8(uint32_t a, uint32_t d)
{
    if (in_a130(a)) xin1_select(a);
    else LumoWrite8_io(a, d);
}

static void xin1_write16(uint32_t a, uint32_t d)
{
    if (in_a130(a)) xin1_select(a + 1);
    else LumoWrite16_io(a, d);
}

// Here a word read does the selecting, and the value read is 0.
static uint32_t radica_read16(uint32_t a)
{
    if (!in_a130(a)) return LumoRead16_io(a);
    radica_select(a);
    return 0;
}

static void xin1_mem_setup(void) { io_write_handlers(xin1_write8, xin1_write16); }

static void radica_mem_setup(void)
{
    cpu68k_map_set(m68k_read16_map, 0xA10000, 0xA1FFFF, (uintptr_t)radica_read16, MAP_FLAG_HANDLER);
}

static void xin1_reset(void)
{
    // The address that selects bank 0, so a state saved before the first selection restores the
    // same mapping.
    carthw_Xin1_baddr = 0xA13000;
    xin1_map_from(0);
}

// A saved address outside the select range selects within it by its low byte.
static uint32_t xin1_saved_address(void) { return 0xA13000 | (carthw_Xin1_baddr & 0xFF); }

// Repeats the saved selection, which remaps the ROM as the game's own access did.
static void xin1_statef(void) { xin1_select(xin1_saved_address()); }

static void radica_statef(void) { radica_select(xin1_saved_address()); }

static const CarthwStateChunk xin1_chunks[] = {
    {64, sizeof carthw_Xin1_baddr, &carthw_Xin1_baddr},
    {0, 0, nullptr},
};

void carthw_Xin1_startup(void)
{
    log_event("X-in-1 mapper startup\n");
    LumoCartMemSetup = xin1_mem_setup;
    LumoResetHook = xin1_reset;
    LumoLoadStateHook = xin1_statef;
    carthw_chunks = xin1_chunks;
}

void carthw_radica_startup(void)
{
    log_event("Radica mapper startup\n");
    LumoCartMemSetup = radica_mem_setup;
    LumoResetHook = xin1_reset;
    LumoLoadStateHook = radica_statef;
    carthw_chunks = xin1_chunks;
}

// Realtec -------------------------------------------------------------------------------------------
enum : uint32_t { REALTEC_UNSET = 0x80000000u };
// Bit 31 marks a register not written since reset. Real values stay below 0x400000, so the mark
// can't be mistaken for one.
static uint32_t realtec_bank = REALTEC_UNSET, realtec_size = REALTEC_UNSET;
static uint32_t realtec_tail;  // ROM offset of the page of repeated last 8 KB

static void realtec_remap(void)
{
    // A size of 0 would also keep the loop below from advancing.
    if (realtec_size == 0) return;  // no unit to repeat by: the mapping stays
    // The bank is compared first, so the subtraction can't wrap below zero.
    if (realtec_bank > Lumo.rom_size || Lumo.rom_size - realtec_bank < realtec_size) {
        log_access("realtec: bank too large / out of range?\n");
        return;
    }
    for (uint32_t a = 0; a < 0x400000; a += realtec_size) {
        // Sizes that don't divide 4 MB are cut at the end: with 0x60000 the last copy starts at
        // 0x3C0000 and stops at 0x3FFFFF.
        uint32_t end = a + realtec_size - 1;
        carthw_map_rom(a, end > 0x3FFFFF ? 0x3FFFFF : end, realtec_bank);
    }
}

static void realtec_write8(uint32_t a, uint32_t d)
{
    d &= 0xFF;
    uint32_t bank = realtec_bank, size = realtec_size;
    // Each of the two bank registers changes its own bits and keeps the other's; an unset bank
    // counts as 0 so that the mark isn't carried along.
    uint32_t known_bank = bank & REALTEC_UNSET ? 0 : bank;
    switch (a & 0xFFFFFF) {
    // Data bits 1 and 2 become ROM address bits 20 and 21: a value of 2 gives 0x100000.
    case 0x400000: bank = ((d << 19) & 0x300000) | (known_bank & 0xE0000); break;
    // The size comes in 128 KB units, so 2 gives 0x40000.
    case 0x402000: size = (d << 17) & 0x3E0000; break;
    case 0x404000: bank = ((d << 17) & 0xE0000) | (known_bank & 0x300000); break;
    default: log_access("realtec: unexpected write [%06x] %02x @ %06x\n", a, d, m68k_pc()); return;
    }
    log_access("write [%06x] %02x @ %06x\n", a, d, m68k_pc());
    if (bank == realtec_bank && size == realtec_size) return;
    realtec_bank = bank;
    realtec_size = size;
    // The boot page stays mapped until both a bank and a size have been written.
    if ((realtec_bank & REALTEC_UNSET) || (realtec_size & REALTEC_UNSET)) return;
    log_access("realtec: new bank %06x, size %06x\n", realtec_bank, realtec_size);
    realtec_remap();
}

static void realtec_reset(void)
{
    // Worked out from Lumo.rom at each reset, as the start-up may have moved the buffer.
    uint8_t *tail = reinterpret_cast<uint8_t *>(Lumo.rom) + realtec_tail;
    // The tail page fills the whole 4 MB, so the 68000 starts from the ROM's last 8 KB wherever it
    // looks.
    for (uint32_t a = 0; a < 0x400000; a += 0x10000) cpu68k_map_read_mem(a, a + 0xFFFF, tail, 0);
    realtec_bank = realtec_size = REALTEC_UNSET;
    cpu68k_map_set(m68k_write8_map, 0x400000, 0x40FFFF, (uintptr_t)realtec_write8, MAP_FLAG_HANDLER);
}

void carthw_realtec_startup(void)
{
    log_event("Realtec mapper startup\n");
    uint32_t tail = (Lumo.rom_size + 0xFFFF) & ~0xFFFFu;
    // One extra page behind the ROM rounded up to 64 KB. Lumo.rom_size is unchanged, so
    // realtec_remap doesn't count that page as ROM.
    uint32_t need = tail + 0x10000;
    if (!carthw_grow_rom(need)) {
        log_event("OOM\n");
        // Without the tail page the reset hook is not installed, and the mapper stays off.
        return;
    }
    uint8_t *rom = reinterpret_cast<uint8_t *>(Lumo.rom);
    // For a 512 KB ROM, the 8 KB at 0x7E000 is copied eight times to 0x80000. An image under 8 KB
    // is copied from its start.
    uint32_t last = Lumo.rom_size >= 0x2000 ? Lumo.rom_size - 0x2000 : 0;
    for (uint32_t i = 0; i < 8; i++) std::memcpy(rom + tail + i * 0x2000, rom + last, 0x2000);
    realtec_tail = tail;
    LumoResetHook = realtec_reset;
}

// Pier Solar --------------------------------------------------------------------------------------
uint8_t pier_regs[8];

static void pier_write8(uint32_t a, uint32_t d)
{
    if (!in_a130(a)) {
        LumoWrite8_io(a, d);
        return;
    }
    // Recorded before any check, so the register holds the written value even when the bank is
    // refused.
    pier_regs[(a >> 1) & 7] = (uint8_t)d;
    switch (a & 0x0F) {
    case 0x1: break;
    case 0x3:
    case 0x5:
    case 0x7:
        // Bit 1 of register 0 opens the three bank registers; without it a write is logged and the
        // window stays.
        if (pier_regs[0] & 2) {
            if (!bank_in_rom(d, 0x80000)) {
                log_event("carthw: missing bank @ %06x\n", (uint32_t)((uint64_t)d * 0x80000));
                break;
            }
            // Addresses ending in 3, 5 and 7 drive 512 KB windows at 0x280000, 0x300000 and
            // 0x380000.
            uint32_t start = 0x280000 + ((a & 0x0F) - 3) * 0x40000;
            carthw_map_rom(start, start + 0x7FFFF, d * 0x80000);
            break;
        }
        log_event("-- unmapped w8 [%06x] %02x @%06x\n", a, d & 0xFF, m68k_pc());
        break;
    case 0x9:
        // Set for each write to the serial EEPROM port, whether or not the byte alters the
        // contents.
        Lumo.sram.changed = 1;
        eeprom_spi_write(d);
        break;
    default: log_event("-- unmapped w8 [%06x] %02x @%06x\n", a, d & 0xFF, m68k_pc()); break;
    }
}

static void pier_write16(uint32_t a, uint32_t d)
{
    // A word goes to the odd address. The full value is checked as a bank, while the register
    // keeps the low byte.
    if (in_a130(a)) pier_write8(a + 1, d & 0xFFFF);
    else LumoWrite16_io(a, d);
}

static uint32_t pier_read8(uint32_t a)
{
    if (!in_a130(a)) return LumoRead8_io(a);
    // The EEPROM answers at the address ending in 0x0B; other reads of this page give 0.
    return (a & 0xFF) == 0x0B ? eeprom_spi_read() : 0;
}

static void pier_mem_setup(void)
{
    io_write_handlers(pier_write8, pier_write16);
    cpu68k_map_set(m68k_read8_map, 0xA10000, 0xA1FFFF, (uintptr_t)pier_read8, MAP_FLAG_HANDLER);
}

static void pier_statef(void)
{
    // The lower 2.5 MB is fixed and shows the start of the ROM.
    carthw_map_rom(0, 0x27FFFF, 0);
    uint8_t control = pier_regs[0];
    // The bank registers are replayed through the normal write, which needs the enable bit. It is
    // set for the loop and the true control value goes back afterwards, or the game would find the
    // banks open after a load.
    pier_regs[0] |= 2;
    for (uint32_t r = 1; r <= 3; r++) pier_write8(0xA13001 + 2 * r, pier_regs[r]);
    pier_regs[0] = control;
}

static void pier_reset(void)
{
    // Bit 1 is clear, so bank writes are refused until the game sets it. With banks 0, the three
    // windows show the first 512 KB of the ROM.
    pier_regs[0] = 1;
    pier_regs[1] = pier_regs[2] = pier_regs[3] = 0;
    pier_statef();
    eeprom_spi_init(nullptr);
}

static const CarthwStateChunk pier_chunks[] = {
    {64, sizeof pier_regs, pier_regs},
    {66, sizeof spi_eeprom, &spi_eeprom},
    {0, 0, nullptr},
};

void carthw_pier_startup(void)
{
    log_event("Pier Solar mapper startup\n");
    eeprom_spi_init(nullptr);
    // Replaces any save memory set up earlier with a zeroed 64 KB block. If the allocation fails
    // the size becomes 0, in step with the null pointer.
    std::free(Lumo.sram.data);
    Lumo.sram.data = static_cast<uint8_t *>(std::calloc(1, 0x10000));
    Lumo.sram.size = Lumo.sram.data ? 0x10000 : 0;
    Lumo.sram.flags = 0;
    LumoCartMemSetup = pier_mem_setup;
    LumoResetHook = pier_reset;
    LumoLoadStateHook = pier_statef;
    carthw_chunks = pier_chunks;
}
