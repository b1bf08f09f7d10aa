// Boards that decode low cartridge addresses or sit above the ROM: sf001, sf002, sf004,
// lk3, SMW64 and the J-Cart.
#include <cstdlib>
#include <cstring>

#include "carthw.h"
#include "carthw_mappers.h"
#include "eeprom.h"
#include "lumo.h"
#include "memmap.h"

// Emulates cartridge boards whose registers rearrange the address map. A start-up function
// installs the board's hooks and the chunk table that saves its registers; the memory-setup hook
// then puts handlers on the addresses the board decodes. A write that a mapper accepts ends in a
// stored register and a new mapping. Where a load-state hook exists, it rebuilds the mapping from
// the restored register alone, so whatever decides the map must live in the saved data. The sf
// boards share one register word, and the J-Cart maps pad ports instead of ROM banks.
static void low_write_handlers(void (*w8)(uint32_t, uint32_t), void (*w16)(uint32_t, uint32_t))
{
    // Only the two write maps change, so reads of the first 64 KB keep the mapping they had.
    cpu68k_map_set(m68k_write8_map, 0x000000, 0x00FFFF, (uintptr_t)w8, MAP_FLAG_HANDLER);
    cpu68k_map_set(m68k_write16_map, 0x000000, 0x00FFFF, (uintptr_t)w16, MAP_FLAG_HANDLER);
}

// Address bits 8-11 pick the register, so it repeats every 0x1000 bytes: 0x0E01 and 0x2E01 both
// give 0xE.
static inline uint32_t reg_select(uint32_t a) { return (a >> 8) & 0xF; }

// For sf001 and sf002 this is the last byte applied; sf004 packs its registers into bytes 0 to 2.
uint32_t carthw_sf00x_reg;

static const CarthwStateChunk sf00x_chunks[] = {
    {64, sizeof carthw_sf00x_reg, &carthw_sf00x_reg},
    {0, 0, nullptr},
};

// sf001 -----------------------------------------------------------------------------------------
enum : uint32_t {
    SF001_SRAM_WINDOW = 0x80,
    SF001_LOCK = 0x20,
};

// The window at 0x3C0000 serves the save memory's addresses from its start.
static inline uint32_t sf001_sram_address(uint32_t a) { return (a & 0xFFFF) + Lumo.sram.start; }

static uint32_t sf001_read8_sram(uint32_t a) { return LumoRead8_sram(sf001_sram_address(a)); }

static uint32_t sf001_read16_sram(uint32_t a) { return LumoRead16_sram(sf001_sram_address(a)); }

static void sf001_write8_sram(uint32_t a, uint32_t d) { LumoWrite8_sram(sf001_sram_address(a), d); }

static void sf001_write16_sram(uint32_t a, uint32_t d) { LumoWrite16_sram(sf001_sram_address(a), d); }

// Does not test the lock, which is the write handler's job: reset and state load must get through
// even when the stored register has SF001_LOCK set.
static void sf001_apply(uint32_t v)
{
    if (v & SF001_SRAM_WINDOW) {
        carthw_map_rom(0x000000, 0x03FFFF, 0x380000);
        cpu68k_map_all_funcs(0x3C0000, 0x3FFFFF, sf001_read8_sram, sf001_read16_sram, sf001_write8_sram,
                             sf001_write16_sram, 0);
    } else {
        carthw_map_rom(0x000000, 0x03FFFF, 0);
        // Takes 0x3C0000 back from the save-memory handlers that the other branch may have
        // installed.
        carthw_map_rom(0x3C0000, 0x3FFFFF, 0x3C0000, true);
    }
    carthw_sf00x_reg = v;
}

// Once a value with bit 5 is stored, later writes are ignored until a reset or a state load.
// Writing 0xA0 at 0x0E01 opens the save window and locks it in one step.
static void sf001_write8(uint32_t a, uint32_t d)
{
    if (reg_select(a) == 0xE && !(carthw_sf00x_reg & SF001_LOCK)) sf001_apply(d & 0xFF);
}

// A word write acts as a byte write at the odd address; sf001_write8 then keeps only the low byte
// of the word.
static void sf001_write16(uint32_t a, uint32_t d) { sf001_write8(a + 1, d); }

static void sf001_mem_setup(void) { low_write_handlers(sf001_write8, sf001_write16); }

// sf001 and sf002: reset applies 0, a state its saved register.
static void (*sf00x_apply)(uint32_t v);

static void sf00x_reset(void) { sf00x_apply(0); }

static void sf00x_statef(void) { sf00x_apply(carthw_sf00x_reg); }

static void sf00x_start(void (*apply)(uint32_t), void (*mem_setup)(void))
{
    // Must be set before either hook can run, since both call through it.
    sf00x_apply = apply;
    LumoCartMemSetup = mem_setup;
    LumoResetHook = sf00x_reset;
    LumoLoadStateHook = sf00x_statef;
    carthw_chunks = sf00x_chunks;
}

void carthw_sf001_startup(void) { sf00x_start(sf001_apply, sf001_mem_setup); }

// sf002 -----------------------------------------------------------------------------------------
static void sf002_apply(uint32_t v)
{
    // Bit 7 shows the start of the ROM in this window; with it clear the window shows the ROM at
    // its own address.
    carthw_map_rom(0x200000, 0x3BFFFF, (v & 0x80) ? 0 : 0x200000);
    carthw_sf00x_reg = v;
}

static void sf002_write8(uint32_t a, uint32_t d)
{
    if (reg_select(a) == 0xE) sf002_apply(d & 0xFF);
}

static void sf002_write16(uint32_t a, uint32_t d) { sf002_write8(a + 1, d); }

static void sf002_mem_setup(void) { low_write_handlers(sf002_write8, sf002_write16); }

void carthw_sf002_startup(void) { sf00x_start(sf002_apply, sf002_mem_setup); }

// sf004 -----------------------------------------------------------------------------------------
static inline uint32_t sf004_byte(int n) { return (carthw_sf00x_reg >> (8 * n)) & 0xFF; }

// Replaces one byte and keeps the others: byte 1 set to 0x80 turns 0xFF00FF00 into 0xFF008000.
static inline void sf004_set_byte(int n, uint32_t v)
{
    carthw_sf00x_reg = (carthw_sf00x_reg & ~(0xFFu << (8 * n))) | (v & 0xFF) << (8 * n);
}

// Eight 256 KB windows over 0x000000-0x1FFFFF.
static void sf004_remap(void)
{
    // Bits 4-6 of byte 0 give the bank, so 0x30 selects bank 3.
    uint32_t bank = (sf004_byte(0) >> 4) & 7;
    bool in_order = (sf004_byte(1) & 0x40) != 0;
    for (uint32_t i = 0; i < 8; i++) {
        // With bank 3, in-order windows show banks 3, 4, 5, 6, 7, 0, 1, 2; otherwise all eight
        // show bank 3.
        uint32_t b = in_order ? (bank + i) & 7 : bank;
        carthw_map_rom(i * 0x40000, i * 0x40000 + 0x3FFFF, b * 0x40000);
    }
}

static inline void set_sram_mapped(uint32_t on)
{
    Lumo.m.sram_control = (uint8_t)((Lumo.m.sram_control & ~SRAM_CTL_MAPPED) | (on ? SRAM_CTL_MAPPED : 0));
}

static void sf004_write8(uint32_t a, uint32_t d)
{
    // Bit 7 of byte 1 enables writes. Storing a byte 1 without it shuts all three registers until
    // a reset or a state load sets it again.
    if (!(sf004_byte(1) & 0x80)) return;
    d &= 0xFF;
    switch (reg_select(a)) {
    case 0xF:
        sf004_set_byte(0, d);
        sf004_remap();
        break;
    case 0xE:
        sf004_set_byte(1, d);
        sf004_remap();
        break;
    case 0xD:
        sf004_set_byte(2, d);
        set_sram_mapped(d & 0x80);
        break;
    default: break;
    }
}

static void sf004_write16(uint32_t a, uint32_t d) { sf004_write8(a + 1, d); }

static uint32_t sf004_io_read8(uint32_t a)
{
    // The handler covers the whole 64 KB I/O range, so accesses outside 0xA13000-0xA130FF have to
    // be passed on.
    if ((a & 0xFFFF00) == 0xA13000) return sf004_byte(0) & 0xF0;
    return LumoRead8_io(a);
}

static uint32_t sf004_io_read16(uint32_t a)
{
    if ((a & 0xFFFF00) == 0xA13000) return sf004_byte(0) & 0xF0;
    return LumoRead16_io(a);
}

static void sf004_mem_setup(void)
{
    low_write_handlers(sf004_write8, sf004_write16);
    cpu68k_map_set(m68k_read8_map, 0xA10000, 0xA1FFFF, (uintptr_t)sf004_io_read8, MAP_FLAG_HANDLER);
    cpu68k_map_set(m68k_read16_map, 0xA10000, 0xA1FFFF, (uintptr_t)sf004_io_read16, MAP_FLAG_HANDLER);
}

static void sf004_reset(void)
{
    carthw_sf00x_reg = 0xFF00FF00;
    Lumo.m.sram_control &= (uint8_t)~3u;
    sf004_remap();
    // Leaves writes enabled and bit 6 clear, so the map after a reset shows bank 0 in all eight
    // windows.
    sf004_set_byte(1, 0x80);
    sf004_remap();
}

static void sf004_statef(void)
{
    uint32_t saved = sf004_byte(1);
    set_sram_mapped(sf004_byte(2) & 0x80);
    sf004_set_byte(1, 0xFF);
    sf004_remap();
    // The saved byte goes back before the last remap, so both the register word and the final
    // windows are those of the state.
    sf004_set_byte(1, saved);
    sf004_remap();
}

void carthw_sf004_startup(void)
{
    LumoCartMemSetup = sf004_mem_setup;
    LumoResetHook = sf004_reset;
    LumoLoadStateHook = sf004_statef;
    carthw_chunks = sf00x_chunks;
}

// lk3 ---------------------------------------------------------------------------------------------
// The ROM seen through (address | base) in 0x000000-0x0FFFFF; pages whose address bits
// overlap the base are assembled in a buffer of sixteen 64 KB slots.
struct Lk3State {
    uint32_t base;
    uint32_t reserved;
};
static Lk3State lk3_state;
// Owned here: 1 MB allocated at start-up, kept if start-up runs again, and freed by lk3_unload.
static uint8_t *lk3_buffer;
// The base each slot was last assembled for. LK3_SLOT_EMPTY matches no real base, as the largest
// is 0x7F8000.
static uint32_t lk3_slot_base[16];
enum : uint32_t { LK3_SLOT_EMPTY = 0xFFFFFFFFu };

static const CarthwStateChunk lk3_chunks[] = {
    {64, sizeof lk3_state, &lk3_state},
    {0, 0, nullptr},
};

// False when the base leaves less than a page of ROM after it.
static bool lk3_base_fits(uint32_t base) { return (uint64_t)base + 0x10000 < Lumo.rom_size; }

static void lk3_remap(uint32_t base)
{
    const uint8_t *rom = reinterpret_cast<const uint8_t *>(Lumo.rom);
    for (uint32_t i = 0; i < 16; i++) {
        uint32_t p = i << 16;
        // Without shared bits, p | base equals p + base and the page is a plain run of ROM. Base
        // 0x020000 maps page 0x010000 straight to 0x030000, but page 0x020000 needs a slot.
        if ((base & 0xFFFF) == 0 && (p & base) == 0) {
            carthw_map_rom(p, p + 0xFFFF, p + base);
            continue;
        }
        uint8_t *slot = lk3_buffer + p;
        // A slot stays valid while its page is mapped directly, so returning to an earlier base
        // may need no copy.
        if (lk3_slot_base[i] != base) {
            // Bases step by 32 KB, so each half page is looked up separately. With base 0x8000
            // both halves of page 0 come from 0x8000.
            std::memcpy(slot, rom + carthw_rom_offset(p | base), 0x8000);
            std::memcpy(slot + 0x8000, rom + carthw_rom_offset((p + 0x8000) | base), 0x8000);
            lk3_slot_base[i] = base;
        }
        cpu68k_map_read_mem(p, p + 0xFFFF, slot, 0);
    }
}

static void lk3_write8(uint32_t, uint32_t d)
{
    d &= 0xFF;
    // The byte counts 32 KB steps and the address is ignored: 0x03 gives base 0x18000.
    uint32_t base = d * 0x8000;
    if (!lk3_base_fits(base)) {
        log_access("lk3_mapper: bank too large: %02x\n", d);
        return;
    }
    if (base == lk3_state.base) return;
    lk3_state.base = base;
    lk3_remap(base);
}

static void lk3_mem_setup(void)
{
    cpu68k_map_set(m68k_write8_map, 0x700000, 0x7FFFFF, (uintptr_t)lk3_write8, MAP_FLAG_HANDLER);
    // Setting up memory again would otherwise lose the selected bank, which no reset hook clears.
    if (lk3_state.base != 0) lk3_remap(lk3_state.base);
}

// A restored base passes the bank write's checks; one no write could give is base 0.
static void lk3_statef(void)
{
    uint32_t base = lk3_state.base;
    if ((base & 0x7FFF) != 0 || base > 0xFF * 0x8000u || !lk3_base_fits(base)) base = 0;
    lk3_state.base = base;
    // Remaps even for base 0, since the map may still show the bank in use before the load.
    lk3_remap(base);
}

static void lk3_unload(void)
{
    std::free(lk3_buffer);
    lk3_buffer = nullptr;
    lk3_state.base = 0;
}

void carthw_lk3_startup(void)
{
    if (!lk3_buffer) {
        lk3_buffer = static_cast<uint8_t *>(std::malloc(0x100000));
        if (!lk3_buffer) {
            log_event("OOM\n");
            // Returns before the hooks are set, so lk3_remap is not installed without a buffer to
            // write to.
            return;
        }
    }
    // The buffer can outlive a start-up, so its old contents must not pass for the current ROM's.
    for (uint32_t &b : lk3_slot_base) b = LK3_SLOT_EMPTY;
    lk3_state.base = 0;
    LumoCartMemSetup = lk3_mem_setup;
    LumoLoadStateHook = lk3_statef;
    LumoCartUnloadHook = lk3_unload;
    carthw_chunks = lk3_chunks;
}

// SMW64 --------------------------------------------------------------------------------------------
struct Smw64State {
    uint32_t base[2];  // ROM offsets of the windows at 0x600000 and 0x610000
    uint8_t reserved0[16];
    // When the low three bits are all set, writes at 0x60xxx3 move the second window.
    uint16_t mode;
    // Bit 7 lets writes at 0x67xxx1 move the first window.
    uint16_t control;
    uint16_t last_67;  // the last value written at 0x67xxx1
    uint16_t reserved1;
};
static_assert(sizeof(Smw64State) == 32, "the SMW64 registers are saved whole");
static Smw64State smw64;

static const CarthwStateChunk smw64_chunks[] = {
    {64, sizeof smw64, &smw64},
    {0, 0, nullptr},
};

static void smw64_map(int w)
{
    uint32_t start = 0x600000 + 0x10000u * (uint32_t)w;
    carthw_map_rom(start, start + 0xFFFF, smw64.base[w]);
}

static void smw64_set(int w, uint32_t v)
{
    // Bits 2-4 of the value choose one of eight 64 KB pages from 0x80000 up: 0x0C gives 0xB0000.
    smw64.base[w] = 0x80000 + ((v << 14) & 0x70000);
    smw64_map(w);
}

// The page and the low two address bits select the register. Writing 0x80 at 0x610003 and then
// 0x04 at 0x670001 shows ROM 0x90000 at 0x600000.
static void smw64_write8(uint32_t a, uint32_t d)
{
    uint32_t page = (a >> 16) & 0xFF;
    d &= 0xFFFF;
    if ((a & 3) == 1) {
        if (page == 0x60) {
            smw64.mode = (uint16_t)d;
        } else if (page == 0x67) {
            if (smw64.control & 0x80) smw64_set(0, d);
            smw64.last_67 = (uint16_t)d;
        }
    } else if ((a & 3) == 3) {
        if (page == 0x61) smw64.control = (uint16_t)d;
        else if (page == 0x60 && (smw64.mode & 7) == 7) smw64_set(1, d);
    }
}

static void smw64_write16(uint32_t a, uint32_t d) { smw64_write8(a + 1, d); }

static void smw64_mem_setup(void)
{
    // Repeats the first 512 KB of ROM here; the ROM's own data from 0x80000 is reached through the
    // two windows.
    carthw_map_rom(0x080000, 0x0FFFFF, 0);
    cpu68k_map_set(m68k_write8_map, 0x600000, 0x67FFFF, (uintptr_t)smw64_write8, MAP_FLAG_HANDLER);
    cpu68k_map_set(m68k_write16_map, 0x600000, 0x67FFFF, (uintptr_t)smw64_write16, MAP_FLAG_HANDLER);
}

// The bases are left alone, so the windows keep their pages across a reset.
static void smw64_reset(void) { smw64.mode = smw64.control = smw64.last_67 = 0; }

// Only a base a write could give (0x80000-0xF0000 in whole pages, or 0 before any) maps.
static void smw64_statef(void)
{
    for (int w = 0; w < 2; w++) {
        uint32_t b = smw64.base[w];
        if (b != 0 && (b & ~0x70000u) != 0x80000) {
            // The base is dropped and the window keeps its present mapping; 0x94000, for one, is
            // refused.
            smw64.base[w] = 0;
            continue;
        }
        smw64_map(w);
    }
}

void carthw_smw64_startup(void)
{
    log_event("SMW64 mapper startup\n");
    std::memset(&smw64, 0, sizeof smw64);
    LumoCartMemSetup = smw64_mem_setup;
    LumoResetHook = smw64_reset;
    LumoLoadStateHook = smw64_statef;
    carthw_chunks = smw64_chunks;
}

// J-Cart ----------------------------------------------------------------------------------------
// Two more pads at 0x380000 in the 3-button protocol; the write side drives their TH line.
static uint8_t jcart_th;  // 0 or 0x40

static const CarthwStateChunk jcart_chunks[] = {
    {64, sizeof jcart_th, &jcart_th},
    {0, 0, nullptr},
};

static uint32_t jcart_port(int n)
{
    uint32_t pad = LumoIn.latched_pads[n];
    uint32_t th = jcart_th & 0x40;
    // Pressed buttons read as 0. With TH low, bits 2-3 read 0 and pad bits 6-7 appear as bits 4-5,
    // so pad 0x40 gives 0x23; with TH high, pad 0x01 gives 0x7E.
    uint32_t v = th ? (~pad & 0x3F) : (~(pad & 3) & 3) | (~(pad >> 2) & 0x30);
    v |= th;
    // Bit 7 carries the EEPROM's output while save memory is mapped.
    if (Lumo.m.sram_control & SRAM_CTL_MAPPED) v |= EEPROM_read() & 0x80;
    return v;
}

static uint32_t jcart_read8(uint32_t a) { return jcart_port((a & 1) ? 3 : 2); }

static uint32_t jcart_read16(uint32_t) { return jcart_port(3) << 8 | jcart_port(2); }

// Bit 0 is stored at bit 6, where jcart_port returns it unchanged.
static void jcart_write(uint32_t, uint32_t d) { jcart_th = (uint8_t)((d & 1) << 6); }

static void jcart_mem_setup(void)
{
    cpu68k_map_all_funcs(0x380000, 0x3FFFFF, jcart_read8, jcart_read16, jcart_write, jcart_write, 0);
}

void carthw_jcart_startup(void)
{
    log_event("J-Cart startup\n");
    jcart_th = 0;
    LumoCartMemSetup = jcart_mem_setup;
    carthw_chunks = jcart_chunks;
}
