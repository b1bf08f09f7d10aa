// 8-bit cartridge slots and mappers: every bank switch rewrites the Z80's 1 KB page
// pointers, so ordinary accesses are a table lookup.
#include "sms_mappers.h"

#include <cstring>

#include "backup_ram.h"
#include "base/config.h"
#include "base/host.h"
#include "base/machine_globals.h"
#include "base/state_io.h"
#include "cart_machine.h"
#include "eeprom.h"
#include "md_cart.h"
#include "z80.h"

// Maps the Z80's 64 KB as 64 pages of 1 KB, so that a bank switch only moves pointers. Set-up
// picks a mapper kind and a bank count for the cartridge and the BIOS, and reset then loads
// power-on registers and selects one of the two into the shared slot. Mapping the slot fills the
// page tables, replays the registers and installs the kind's memory handlers. From then on those
// handlers turn certain writes into bank calls, which store the register and redirect pages.
// Set-up must come before reset, because the register defaults depend on the kind it chose.
EightBitRomHw eightbit_cart_hw;
EightBitRomHw eightbit_bios_hw;
// The ROM on the bus. regs points into the selected EightBitRomHw, so bank writes last there
// across slot switches, while mapper and pages are copies taken at selection.
EightBitSlot eightbit_slot;
EightBitHooks eightbit_hooks;

namespace {

const uint32_t KB = 0x400;

uint8_t *rom_base(void) { return cart_rom_buffer(); }
uint8_t *bios_base(void) { return cart_rom_buffer() + CART_BIOS_OFFSET; }
// Writes aimed at ROM land in this page, so the write handlers need no ROM check.
uint8_t *sink_page(void) { return cart_rom_buffer() + EIGHTBIT_SCRATCH_OFFSET; }
// Reads of empty areas come from this page. It keeps its 0xFF fill because the mappings here send
// such writes to the sink page instead.
uint8_t *ff_page(void) { return cart_rom_buffer() + EIGHTBIT_SCRATCH_OFFSET + KB; }

void pages_changed(void)
{
    if (eightbit_hooks.pages_changed) eightbit_hooks.pages_changed();
}

// Moves the read side only. Write pointers stay where map_rom or map_ram last put them, so a bank
// switch over ROM keeps its writes in the sink.
void map_read(uint32_t first, uint32_t count, uint8_t *base)
{
    for (uint32_t i = 0; i < count; i++) z80_bus.read_pages[first + i] = base + i * KB;
}

void map_rom(uint32_t first, uint32_t count, uint8_t *base)
{
    for (uint32_t i = 0; i < count; i++) {
        z80_bus.read_pages[first + i] = base + i * KB;
        z80_bus.write_pages[first + i] = sink_page();
    }
}

// Repeats a RAM smaller than its window. With size 0x2000 and 16 pages, page 8 wraps to offset 0,
// so $E000 shows the same bytes as $C000.
void map_ram(uint32_t first, uint32_t count, uint8_t *base, uint32_t size)
{
    for (uint32_t i = 0; i < count; i++) {
        uint8_t *p = base + (i * KB) % size;
        z80_bus.read_pages[first + i] = p;
        z80_bus.write_pages[first + i] = p;
    }
}

void map_unmapped(uint32_t first, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        z80_bus.read_pages[first + i] = ff_page();
        z80_bus.write_pages[first + i] = sink_page();
    }
}

// Does no range check: callers reduce the bank modulo the slot's pages first. bank8 below does
// that reduction itself.
uint8_t *bank16(uint32_t bank) { return eightbit_slot.rom + bank * 0x4000; }
uint8_t *bank8(uint8_t value) { return eightbit_slot.rom + (value % eightbit_slot.pages) * 0x2000u; }

// Rounds up, so a partly filled last bank still counts: 0x8001 bytes in 0x4000 units give 3. Size
// 0 gives 0, which marks an empty slot.
uint16_t bank_count(uint32_t size, uint32_t unit)
{
    uint32_t n = (size + unit - 1) / unit;
    return n > 0xFFFF ? 0xFFFF : (uint16_t)n;
}

// Kinds below 0x10 must be sorted out first. After that bit 5 means 8 KB and bit 6 means 32 KB,
// and what remains is 16 KB.
uint32_t unit_of(uint8_t kind)
{
    if (kind < 0x10) return KB;
    if (kind & 0x20) return 0x2000;
    if (kind & 0x40) return 0x8000;
    return 0x4000;
}

// Copies mapper and pages but shares the registers. A later change to hw->pages does not reach the
// slot until it is selected again.
void select_slot(EightBitRomHw *hw, uint8_t *rom)
{
    eightbit_slot.rom = rom;
    eightbit_slot.regs = hw->regs;
    eightbit_slot.mapper = hw->mapper;
    eightbit_slot.pages = hw->pages;
}

// Loads the power-on banks for the cartridge's kind. For 8 KB kinds the indexes stand for $8000,
// $A000, $4000 and $6000, so the 3, 2, 1, 0 of kind 0x25 equals a write of 0 to its register at
// $8000.
void reset_cart_regs(void)
{
    static const uint8_t plain[4] = {0, 0, 1, 0};
    static const uint8_t sega[4] = {0, 0, 1, 2};
    static const uint8_t m1b[4] = {0, 0, 1, 1};
    static const uint8_t zero[4] = {0, 0, 0, 0};
    static const uint8_t m25[4] = {3, 2, 1, 0};
    const uint8_t *r = plain;
    uint8_t k = eightbit_cart_hw.mapper;
    if (k == 0x10 || k == 0x11) r = sega;
    else if (k == 0x1B) r = m1b;
    else if (k == 0x1D || (k >= 0x20 && k <= 0x24)) r = zero;
    else if (k == 0x25) r = m25;
    memcpy(eightbit_cart_hw.regs, r, 4);
}

void set_bios_regs(void)
{
    static const uint8_t r[4] = {0, 0, 1, 2};
    memcpy(eightbit_bios_hw.regs, r, 4);
}

// Without a BIOS, a game that disables its cartridge and enables the BIOS goes on
// running from a copy of itself in the BIOS place.
void relocate_cart(void)
{
    uint32_t size = cart_rom_size();
    // A ROM over 1 MB is not copied, and then both slot records stay unchanged too.
    if (size > 0x100000) return;
    memmove(bios_base(), rom_base(), size);
    // The copy takes over kind, bank count and current registers, so it resumes with the same
    // banks. Zero pages then mark the cartridge slot as empty.
    eightbit_bios_hw = eightbit_cart_hw;
    eightbit_cart_hw.pages = 0;
}

// Swaps nibbles, then bit pairs, then neighbouring bits: 0x01 becomes 0x10, then 0x40, then 0x80.
uint8_t bit_reverse(uint8_t v)
{
    v = (uint8_t)((v & 0xF0) >> 4 | (v & 0x0F) << 4);
    v = (uint8_t)((v & 0xCC) >> 2 | (v & 0x33) << 2);
    return (uint8_t)((v & 0xAA) >> 1 | (v & 0x55) << 1);
}

// Write handlers of the mapper kinds --------------------------------------------

void write_sega(uint32_t a, uint8_t v)
{
    // The bank switch comes before the store, so a write to $FFFC that changes what $C000-$FFFF
    // shows puts its byte in the newly mapped RAM.
    if (a >= 0xFFFC) eightbit_bank16k_write(a & 3, v);
    eightbit_write_page(a, v);
}

// While the EEPROM is enabled, writes to $8000 go to the chip alone. $FFFC drives only the chip,
// with bit 3 enabling it and bit 7 initialising it, so it leaves the banks alone; $FFFD-$FFFF pick
// banks 1 to 3.
void write_eeprom(uint32_t a, uint8_t v)
{
    if (a == 0x8000 && eeprom93c.enabled) {
        eeprom93c_write(v);
        return;
    }
    if (a == 0xFFFC) {
        eeprom93c.enabled = (v >> 3) & 1;
        if (v & 0x80) eeprom93c_init();
    } else if (a >= 0xFFFD) {
        eightbit_bank16k_write(a & 3, v);
    }
    eightbit_write_page(a, v);
}

void write_codemasters(uint32_t a, uint8_t v)
{
    if (a == 0x0000) eightbit_bank16k_write(1, v);
    else if (a == 0x4000) eightbit_bank16k_write(2, v);
    else if (a == 0x8000) eightbit_bank16k_write(3, v);
    else eightbit_write_page(a, v);
}

void write_4pak(uint32_t a, uint8_t v)
{
    // The third window takes bits 4 and 5 of the first register as an offset: with 0x10 there,
    // writing 2 to $BFFF selects bank 0x12. A new first register moves that window only at the
    // next $BFFF write.
    if (a == 0x3FFE) eightbit_bank16k_write(1, v);
    else if (a == 0x7FFF) eightbit_bank16k_write(2, v);
    else if (a == 0xBFFF) eightbit_bank16k_write(3, (uint8_t)(v + (eightbit_slot.regs[1] & 0x30)));
    else eightbit_write_page(a, v);
}

void write_korean_a000(uint32_t a, uint8_t v)
{
    if (a == 0xA000) eightbit_bank16k_write(3, v);
    else eightbit_write_page(a, v);
}

void write_codemasters_sega(uint32_t a, uint8_t v)
{
    if (a == 0x4000) {
        eightbit_bank16k_write(2, v);
    } else if (a == 0x8000) {
        eightbit_bank16k_write(3, v);
    } else {
        if (a >= 0xFFFC) eightbit_bank16k_write(a & 3, v);
        eightbit_write_page(a, v);
    }
}

void write_multi_fffe(uint32_t a, uint8_t v)
{
    if (a != 0xFFFE) {
        eightbit_write_page(a, v);
        return;
    }
    uint8_t *r = eightbit_slot.regs;
    // The mode must be stored before the bank writes, because eightbit_bank16k_write reads it at
    // index 2 to decide what $8000-$BFFF shows. Example: 0x25 gives mode 1, bank 0 at $0000, bank
    // 5 at $4000 and a mirror above.
    r[0] = (v >> 5) & 3;
    uint8_t stored;
    if (v & 0x40) {
        stored = v & 0x1E;
        eightbit_bank16k_write(1, stored);
        eightbit_bank16k_write(2, (uint8_t)(stored + 1));
    } else {
        stored = v & 0x1F;
        eightbit_bank16k_write(1, 0);
        eightbit_bank16k_write(2, stored);
    }
    // RAM receives the reduced bank number, so reading $FFFE back gives that and not the byte
    // written.
    eightbit_write_page(a, stored);
}

void write_multi_bffc(uint32_t a, uint8_t v)
{
    if (a != 0xBFFC) {
        eightbit_write_page(a, v);
        return;
    }
    uint8_t *r = eightbit_slot.regs;
    // The top two bits are the mode, set first because the index 2 bank write tests it. Mode 0
    // shows an even and odd pair, mode 1 one bank twice, and modes 2 and 3 keep bank 0x20 at
    // $0000.
    r[0] = v >> 6;
    if (r[0] == 0) {
        eightbit_bank16k_write(1, v & 0x3E);
        eightbit_bank16k_write(2, (uint8_t)((v & 0x3E) + 1));
    } else if (r[0] == 1) {
        eightbit_bank16k_write(1, v & 0x3F);
        eightbit_bank16k_write(2, v & 0x3F);
    } else {
        eightbit_bank16k_write(1, 0x20);
        eightbit_bank16k_write(2, v & 0x3F);
    }
}

void write_multi_bfef(uint32_t a, uint8_t v)
{
    eightbit_write_page(a, v);
    uint8_t *r = eightbit_slot.regs;
    // Address bits 4 and 14 are ignored, so $FFFE acts as $BFEE and $FFFF as $BFEF.
    uint32_t m = a & 0xBFEF;
    // A game whose base lies below bank 0x20 can reach 16 banks from it, the others 32.
    uint8_t mask = r[0] < 0x20 ? 0x0F : 0x1F;
    if (m == 0xBFE5) {
        // The value counts 32 KB blocks and the register keeps a 16 KB base: 3 gives base 6, with
        // banks 6, 7 and 7 in the three windows. Later writes add to that base.
        r[0] = (uint8_t)(v * 2);
        eightbit_bank16k_write(1, r[0]);
        eightbit_bank16k_write(2, (uint8_t)(r[0] + 1));
        eightbit_bank16k_write(3, (uint8_t)(r[0] + 1));
    } else if (m == 0xBFEE) {
        eightbit_bank16k_write(2, (uint8_t)(r[0] + (v & mask)));
    } else if (m == 0xBFEF) {
        eightbit_bank16k_write(3, (uint8_t)(r[0] + (v & mask)));
    }
}

void write_multi_fff0(uint32_t a, uint8_t v)
{
    eightbit_write_page(a, v);
    uint8_t *r = eightbit_slot.regs;
    if (a == 0xFFF0) {
        // The value counts 32 KB blocks: 3 gives base 6 and shows banks 6, 7 and 6. Writes to
        // $FFFE and $FFFF then add their low four bits to the base.
        r[0] = (uint8_t)(v * 2);
        eightbit_bank16k_write(1, r[0]);
        eightbit_bank16k_write(2, (uint8_t)(r[0] + 1));
        eightbit_bank16k_write(3, r[0]);
    } else if (a == 0xFFFE) {
        eightbit_bank16k_write(2, (uint8_t)((v & 0x0F) + r[0]));
    } else if (a == 0xFFFF) {
        eightbit_bank16k_write(3, (uint8_t)((v & 0x0F) + r[0]));
    }
}

void write_multi_0000(uint32_t a, uint8_t v)
{
    if (a != 0x0000) {
        eightbit_write_page(a, v);
        return;
    }
    // The high nibble is inverted and doubled into an even bank: 0xE0 gives 2, so banks 2 and 3
    // are shown. 0xF0 gives 0 and shows bank 1 twice, which is also the power-on state.
    uint8_t n = ((v ^ 0xF0) >> 3) & 0x1E;
    if (n) {
        eightbit_bank16k_write(2, n);
        eightbit_bank16k_write(3, (uint8_t)(n + 1));
    } else {
        eightbit_bank16k_write(2, 1);
        eightbit_bank16k_write(3, 1);
    }
}

void write_multi_2000(uint32_t a, uint8_t v)
{
    if (a != 0x2000) {
        eightbit_write_page(a, v);
        return;
    }
    eightbit_bank16k_write(2, (v & 1) ? 3 : 1);
    eightbit_bank16k_write(3, (v & 1) ? 4 : 2);
}

void write_korean_8000(uint32_t a, uint8_t v)
{
    if (a >= 0x8000 && a < 0xC000) eightbit_bank16k_write(3, v);
    else eightbit_write_page(a, v);
}

void write_bitrev(uint32_t a, uint8_t v)
{
    switch (a) {
    case 0x4000: eightbit_bank8k_write(2, v); return;
    case 0x6000: eightbit_bank8k_write(3, v); return;
    case 0x8000: eightbit_bank8k_write(0, v); return;
    case 0xA000: eightbit_bank8k_write(1, v); return;
    case 0xFFFE:
        // One 16 KB bank number becomes two 8 KB ones: 3 gives 6 and 7. Doubling also moves bit 6
        // of the value into bit 7 of the register, where eightbit_read_bitrev takes it as the
        // reversal flag.
        eightbit_bank8k_write(2, (uint8_t)(v * 2));
        eightbit_bank8k_write(3, (uint8_t)(v * 2 + 1));
        break;
    case 0xFFFF:
        eightbit_bank8k_write(0, (uint8_t)(v * 2));
        eightbit_bank8k_write(1, (uint8_t)(v * 2 + 1));
        break;
    default: break;
    }
    eightbit_write_page(a, v);
}

void write_8k_0000(uint32_t a, uint8_t v)
{
    if (a <= 3) eightbit_bank8k_write((uint8_t)a, v);
    else eightbit_write_page(a, v);
}

void write_8k_addr(uint32_t a, uint8_t v)
{
    // Address bits 8 and 9 choose the window: $0000 sets $8000, $0100 sets $4000, $0200 sets $A000
    // and $0300 sets $6000.
    static const uint8_t index_of[4] = {0, 2, 1, 3};
    eightbit_write_page(a, v);
    if (a < 0x400) eightbit_bank8k_write(index_of[(a >> 8) & 3], v);
}

void write_8k_xor_2000(uint32_t a, uint8_t v)
{
    if (a != 0x2000) {
        eightbit_write_page(a, v);
        return;
    }
    // The inverted value makes the four windows run upward from $4000: 0x1F shows banks 0, 1, 2, 3
    // and 0x1B shows 4, 5, 6, 7.
    eightbit_bank8k_write(2, v ^ 0x1F);
    eightbit_bank8k_write(3, v ^ 0x1E);
    eightbit_bank8k_write(0, v ^ 0x1D);
    eightbit_bank8k_write(1, v ^ 0x1C);
}

void write_8k_xor_8000(uint32_t a, uint8_t v)
{
    if (a != 0x8000) {
        eightbit_write_page(a, v);
        return;
    }
    // This tests the register left by the previous write, so it must run before index 3 is
    // rewritten below.
    if (eightbit_slot.regs[3] == 0xFF) v ^= 0x22;
    eightbit_bank8k_write(2, v ^ 1);
    eightbit_bank8k_write(3, v);
    eightbit_bank8k_write(0, v ^ 3);
    eightbit_bank8k_write(1, v ^ 2);
}

void write_32k_2000(uint32_t a, uint8_t v)
{
    if (a == 0x2000) eightbit_bank32k_write(v);
    else eightbit_write_page(a, v);
}

void write_32k_layouts(uint32_t a, uint8_t v)
{
    uint8_t *r = eightbit_slot.regs;
    uint8_t w = v;
    if (a == 0xFFF3) {
        // Two addresses share the state: $FFF3 gives bit 0 of the layout and the low five bank
        // bits, $FFFC gives layout bits 1 to 3 and bank bit 5. Each keeps the other's bits. The
        // layout must be stored before the bank call, which reads it.
        r[1] = (uint8_t)((r[1] & 0x0E) | (v & 1));
        w = (uint8_t)((r[0] & 0x20) | ((v >> 1) & 0x1F));
        eightbit_bank32k_write(w);
    } else if (a == 0xFFFC) {
        r[1] = (uint8_t)(((v >> 4) & 0x0E) | (r[1] & 1));
        // Example: 0x90 at $FFFC sets layout 8 or 9, depending on the kept bit, and adds 32 to the
        // bank.
        w = (uint8_t)(((v << 1) & 0x20) | (r[0] & 0x1F));
        eightbit_bank32k_write(w);
    }
    eightbit_write_page(a, w);
}

void write_32k_ffff(uint32_t a, uint8_t v)
{
    if (a == 0xFFFF) eightbit_bank32k_write(v);
    eightbit_write_page(a, v);
}

struct KindHandlers {
    uint8_t kind;
    uint8_t (*read)(uint32_t address);
    void (*write)(uint32_t address, uint8_t data);
};

// Kinds without a row, such as the plain ROM and RAM ones, keep the page handlers that
// install_handlers sets first.
const KindHandlers kind_handlers[] = {
    {0x01, eightbit_read_tablet, eightbit_write_tablet},
    {0x10, eightbit_read_page, write_sega},
    {0x11, eightbit_read_page, write_sega},
    {0x12, eightbit_read_eeprom, write_eeprom},
    {0x13, eightbit_read_page, write_codemasters},
    {0x14, eightbit_read_page, write_4pak},
    {0x15, eightbit_read_page, write_korean_a000},
    {0x16, eightbit_read_page, write_codemasters_sega},
    {0x17, eightbit_read_page, write_multi_fffe},
    {0x18, eightbit_read_page, write_multi_bffc},
    {0x19, eightbit_read_page, write_multi_bfef},
    {0x1A, eightbit_read_page, write_multi_fff0},
    {0x1B, eightbit_read_page, write_multi_0000},
    {0x1C, eightbit_read_page, write_multi_2000},
    {0x1D, eightbit_read_page, write_korean_8000},
    {0x20, eightbit_read_bitrev, write_bitrev},
    {0x21, eightbit_read_page, write_8k_0000},
    {0x22, eightbit_read_page, write_8k_0000},
    {0x23, eightbit_read_page, write_8k_addr},
    {0x24, eightbit_read_page, write_8k_xor_2000},
    {0x25, eightbit_read_page, write_8k_xor_8000},
    {0x40, eightbit_read_page, write_32k_2000},
    {0x41, eightbit_read_page, write_32k_layouts},
    {0x42, eightbit_read_page, write_32k_ffff},
};

void install_handlers(uint8_t kind)
{
    z80_bus.read_memory = eightbit_read_page;
    z80_bus.write_memory = eightbit_write_page;
    for (const KindHandlers &h : kind_handlers) {
        if (h.kind == kind) {
            z80_bus.read_memory = h.read;
            z80_bus.write_memory = h.write;
        }
    }
}

void map_work_ram(void)
{
    // The smaller RAMs repeat through $C000-$FFFF: 1 KB is seen 16 times, 2 KB eight times and 8
    // KB twice.
    uint32_t size = console_model == MODEL_SG1000 ? 0x400 : console_model == MODEL_SG1000_II ? 0x800 : 0x2000;
    map_ram(48, 16, work_ram, size);
}

void map_small_kind(void)
{
    const uint8_t kind = eightbit_slot.mapper;
    const uint32_t pages = eightbit_slot.pages;
    // Needs a non-zero page count, which eightbit_map_slot has checked. The modulo repeats a small
    // ROM through the lower 32 KB, and the RAM of kind 0x04 is then laid over $2000-$3FFF, so this
    // must come first.
    for (uint32_t p = 0; p < 32; p++) map_rom(p, 1, eightbit_slot.rom + (p % pages) * KB);
    if (kind == 0x04) map_ram(8, 8, work_ram + 0x2000, 0x2000);
    if (kind == 0x03) {
        map_ram(32, 16, work_ram + 0x2000, 0x2000);
    } else if (kind == 0x02) {
        map_ram(32, 16, work_ram + 0x2000, 0x800);
    } else if (pages <= 32 && kind == 0x00) {
        // A plain ROM of up to 32 KB is selected over the whole cartridge area and ignores
        // the address lines above its size: $8000-$BFFF shows what $0000-$3FFF shows.
        for (uint32_t p = 32; p < 48; p++) map_rom(p, 1, eightbit_slot.rom + (p % pages) * KB);
    } else if (pages <= 32) {
        map_unmapped(32, 16);
    } else {
        // Only the part above 32 KB repeats here. With 40 pages, $8000 shows page 32 and $A000
        // shows page 32 again.
        for (uint32_t p = 32; p < 48; p++) map_rom(p, 1, eightbit_slot.rom + ((p % (pages - 32)) + 32) * KB);
    }
    install_handlers(kind);
}

}  // namespace

// CRC-32 ------------------------------------------------------------------------

uint32_t eightbit_crc32(const uint8_t *data, uint32_t size)
{
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        // The table is built once, on the first call, and the reflected polynomial shifts bits out
        // at the low end.
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < size; i++) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

const EightBitGameEntry *eightbit_game_lookup(uint32_t crc)
{
    // Searching from the end lets a later row win over an earlier one with the same CRC.
    for (int i = EIGHTBIT_GAME_DB_ROWS - 1; i >= 0; i--) {
        if (eightbit_game_db[i].crc == crc) return &eightbit_game_db[i];
    }
    return nullptr;
}

// Memory handlers ------------------------------------------------------------------

uint8_t eightbit_read_page(uint32_t address)
{
    address &= 0xFFFF;
    // The top six address bits pick the page and the low ten the byte: $8123 is page 32, offset
    // 0x123.
    return z80_bus.read_pages[address >> 10][address & 0x3FF];
}

void eightbit_write_page(uint32_t address, uint8_t data)
{
    address &= 0xFFFF;
    z80_bus.write_pages[address >> 10][address & 0x3FF] = data;
}

uint8_t eightbit_read_open_bus(uint32_t address)
{
    // With no ROM mapped, reads below $C000 return the bus value, but work RAM above it must still
    // answer.
    if ((address & 0xFFFF) < 0xC000) return z80_bus.open_bus;
    return eightbit_read_page(address);
}

uint8_t eightbit_read_bitrev(uint32_t address)
{
    address &= 0xFFFF;
    uint8_t v = eightbit_read_page(address);
    const uint8_t *r = eightbit_slot.regs;
    // Bit 7 of register 2 covers all of $4000-$7FFF and that of register 0 all of $8000-$BFFF. The
    // flags in registers 1 and 3 have no effect here.
    if ((address >= 0x4000 && address < 0x8000 && (r[2] & 0x80)) ||
        (address >= 0x8000 && address < 0xC000 && (r[0] & 0x80)))
        return bit_reverse(v);
    return v;
}

uint8_t eightbit_read_tablet(uint32_t address)
{
    address &= 0xFFFF;
    if (address == 0x8000) return (uint8_t)(cart_machine_hooks.tablet_read() >> 8);
    if (address == 0xA000) return (uint8_t)cart_machine_hooks.tablet_read();
    return eightbit_read_page(address);
}

void eightbit_write_tablet(uint32_t address, uint8_t data)
{
    if ((address & 0xFFFF) == 0x6000) {
        cart_machine_hooks.tablet_select_axis(data);
        return;
    }
    eightbit_write_page(address, data);
}

uint8_t eightbit_read_eeprom(uint32_t address)
{
    if ((address & 0xFFFF) == 0x8000 && eeprom93c.enabled) return (uint8_t)eeprom93c_read();
    return eightbit_read_page(address);
}

// Bank writes -------------------------------------------------------------------------

void eightbit_bank16k_write(uint8_t index, uint8_t value)
{
    const uint32_t pages = eightbit_slot.pages;
    // An empty slot is left alone, which also keeps the modulo below from dividing by zero.
    if (pages == 0 || index > 3) return;
    uint8_t *r = eightbit_slot.regs;
    const uint8_t kind = eightbit_slot.mapper;
    uint32_t b = value % pages;
    // The low two bits of register 0 shift the banks by multiples of 8 for kind 0x10 alone. With
    // 32 pages and shift bits 3, value 2 selects bank 10.
    if (kind == 0x10 && (r[0] & 3)) b = (b + (4 - (r[0] & 3)) * 8) % pages;
    // The raw value is kept, not the reduced bank, because later calls test its flag bits.
    r[index] = value;

    switch (index) {
    case 0:
        if (value & 8) {
            // Bit 2 picks the 16 KB half of the save RAM: 4 * 4096 is 0x4000.
            map_ram(32, 16, backup_ram.data + (value & 4) * 4096, 0x4000);
        } else {
            // Here value is the control byte, so the ROM bank to bring back must be worked out
            // again from register 3.
            uint32_t bank = r[3] % pages;
            if (kind == 0x10 && (value & 3)) bank = (bank + (4 - (value & 3)) * 8) % pages;
            map_rom(32, 16, bank16(bank));
        }
        if (value & 0x10) map_ram(48, 16, backup_ram.data, 0x4000);
        else map_ram(48, 16, work_ram, 0x2000);
        break;
    case 1:
        if (kind >= 0x13) map_read(0, 16, bank16(b));
        else map_read(1, 15, bank16(b) + KB);
        break;
    case 2:
        map_read(16, 16, bank16(b));
        if (kind == 0x13) {
            if (value & 0x80) map_ram(40, 8, backup_ram.data + 0x2000, 0x2000);
            else map_rom(40, 8, bank16(r[3] % pages) + 0x2000);
        } else if (kind == 0x17 || kind == 0x18) {
            if (r[0] == (kind == 0x17 ? 1 : 3)) {
                for (int i = 0; i < 8; i++) {
                    // The mirror has its 8 KB halves exchanged: $8000 shows $6000 and $A000 shows
                    // $4000. It copies pointers, so the $4000 window must be mapped first.
                    z80_bus.read_pages[32 + i] = z80_bus.read_pages[24 + i];
                    z80_bus.read_pages[40 + i] = z80_bus.read_pages[16 + i];
                }
            } else {
                for (int i = 32; i < 48; i++) z80_bus.read_pages[i] = ff_page();
            }
        }
        break;
    case 3:
        // RAM covers the window, so only the register changes. The bank appears when register 0 is
        // next written with bit 3 clear.
        if ((kind == 0x10 || kind == 0x11) && (r[0] & 8)) break;
        map_read(32, 8, bank16(b));
        // With the RAM of kind 0x13 switched in, $A000-$BFFF must stay on it while the lower half
        // changes.
        if (!(kind == 0x13 && (r[2] & 0x80))) map_read(40, 8, bank16(b) + 0x2000);
        break;
    }
    pages_changed();
}

void eightbit_bank8k_write(uint8_t index, uint8_t value)
{
    if (eightbit_slot.pages == 0 || index > 3) return;
    // Indexes 0 to 3 mean $8000, $A000, $4000 and $6000, not ascending addresses.
    static const uint8_t first_page[4] = {32, 40, 16, 24};
    const uint8_t kind = eightbit_slot.mapper;
    eightbit_slot.regs[index] = value;
    uint8_t *bank = bank8(value);
    map_read(first_page[index], 8, bank);
    if (kind == 0x23 && index == 1) map_read(8, 8, bank);
    // Registers 0 and 1 also control $0000 and $2000 here: with bit 7 set the same bank shows
    // there too, otherwise bank 60, reduced to the ROM's size.
    if (kind == 0x25 && index <= 1) map_read(index * 8, 8, (value & 0x80) ? bank : bank8(60));
    pages_changed();
}

void eightbit_bank32k_write(uint8_t value)
{
    if (eightbit_slot.pages == 0) return;
    eightbit_slot.regs[0] = value;
    uint8_t *b = eightbit_slot.rom + (value % eightbit_slot.pages) * 0x8000u;
    if (eightbit_slot.mapper != 0x41) {
        map_read(0, 32, b);
        // $8000-$BFFF repeats the first 16 KB of the chosen bank.
        map_read(32, 16, b);
        pages_changed();
        return;
    }
    uint8_t *first = b;
    uint8_t *second = b + 0x4000;
    // These places are fixed offsets from the ROM's start: 1 MB in, then the last 16 KB and the
    // last 8 KB of a 2 MB image. The bank number does not move them.
    uint8_t *rom_1m = eightbit_slot.rom + 0x100000;
    uint8_t *end16 = eightbit_slot.rom + 0x1FC000;
    uint8_t *end8 = eightbit_slot.rom + 0x1FE000;
    // Windows at $0000, $4000 and $8000; null marks the mirrored last 8 KB.
    uint8_t *w[3];
    bool swap8000 = false;
    switch (eightbit_slot.regs[1] & 0x0F) {
    case 0:
        w[0] = first;
        w[1] = first;
        w[2] = nullptr;
        break;
    case 1:
        w[0] = second;
        w[1] = second;
        w[2] = nullptr;
        break;
    case 2:
    case 3:
        w[0] = first;
        w[1] = second;
        w[2] = nullptr;
        break;
    case 4:
        w[0] = rom_1m;
        w[1] = first;
        w[2] = nullptr;
        break;
    case 5:
        w[0] = rom_1m;
        w[1] = second;
        w[2] = nullptr;
        break;
    case 6:
        w[0] = rom_1m;
        w[1] = end16;
        w[2] = first;
        break;
    case 7:
        w[0] = rom_1m;
        w[1] = end16;
        w[2] = second;
        break;
    case 8:
        w[0] = rom_1m;
        w[1] = first;
        w[2] = first;
        swap8000 = true;
        break;
    case 9:
        w[0] = rom_1m;
        w[1] = second;
        w[2] = second;
        swap8000 = true;
        break;
    case 10:
        w[0] = rom_1m;
        w[1] = first;
        w[2] = second;
        break;
    case 11:
        w[0] = rom_1m;
        w[1] = second;
        w[2] = first;
        break;
    default:
        w[0] = nullptr;
        w[1] = nullptr;
        w[2] = nullptr;
        break;
    }
    for (int i = 0; i < 3; i++) {
        if (!w[i]) {
            map_read(i * 16, 8, end8);
            map_read(i * 16 + 8, 8, end8);
        } else if (i == 2 && swap8000) {
            // Layouts 8 and 9 show the 16 KB with its halves exchanged, the upper 8 KB first.
            map_read(32, 8, w[2] + 0x2000);
            map_read(40, 8, w[2]);
        } else {
            map_read(i * 16, 16, w[i]);
        }
    }
    pages_changed();
}

// Slot mapping -----------------------------------------------------------------------

void eightbit_map_slot(void)
{
    // Comes before the slot's own mapping so that a register replay can still lay save RAM over
    // $C000.
    map_work_ram();
    if (eightbit_slot.pages == 0 || !eightbit_slot.rom) {
        map_unmapped(0, 48);
        z80_bus.read_memory = eightbit_read_open_bus;
        z80_bus.write_memory = eightbit_write_page;
        return;
    }
    const uint8_t kind = eightbit_slot.mapper;
    if (kind < 0x10) {
        map_small_kind();
        return;
    }
    // Sends all ROM-area writes to the sink and gives a straight view of the first 48 KB. The bank
    // calls below mostly move read pointers only, so they rely on this.
    map_rom(0, 48, eightbit_slot.rom);
    uint8_t r[4];
    memcpy(r, eightbit_slot.regs, 4);
    if (kind & 0x20) {
        eightbit_bank8k_write(0, r[0]);
        eightbit_bank8k_write(1, r[1]);
        eightbit_bank8k_write(2, r[2]);
        eightbit_bank8k_write(3, r[3]);
        // This kind fixes $0000-$1FFF to 8 KB bank 15, at 0x1E000, which the bank calls do not
        // touch.
        if (kind == 0x22) map_read(0, 8, eightbit_slot.rom + 0x1E000);
    } else if (kind & 0x40) {
        eightbit_bank32k_write(r[0]);
    } else if (kind == 0x17 || kind == 0x18) {
        // Register 0 is a mode for these kinds, so it is not replayed as a bank. It is already in
        // place when the index 2 write reads it.
        eightbit_bank16k_write(1, r[1]);
        eightbit_bank16k_write(2, r[2]);
    } else if (kind == 0x19 || kind == 0x1A) {
        eightbit_bank16k_write(1, r[1]);
        eightbit_bank16k_write(2, r[2]);
        eightbit_bank16k_write(3, r[3]);
    } else {
        // Ascending order matters: register 0 decides whether RAM covers $8000 before register 3
        // is replayed, and for kind 0x13 register 2 does the same for $A000.
        for (uint8_t i = 0; i < 4; i++) eightbit_bank16k_write(i, r[i]);
    }
    install_handlers(kind);
}

// Set-up, reset, slot switching ----------------------------------------------------------

void eightbit_cart_init(void)
{
    uint8_t *rom = rom_base();
    const uint32_t size = cart_rom_size();
    const uint32_t crc = eightbit_crc32(rom, size);
    uint8_t *special = &md_cart.special;
    *special = 0;
    // Covers both scratch pages, the write sink and the page that reads as 0xFF.
    memset(rom + EIGHTBIT_SCRATCH_OFFSET, 0xFF, 2 * KB);

    // Without a database row, a ROM over 48 KB gets kind 0x10, as it cannot fit below work RAM at
    // $C000. Smaller ones are mapped plainly.
    uint8_t kind = size > 0xC000 ? 0x10 : 0x00;
    if (core_config.ym2413_mode & 2)
        core_config.ym2413_mode = (model_is_master_system(console_model) && region_bits == 0) ? 3 : 2;

    const EightBitGameEntry *row = eightbit_game_lookup(crc);
    if (row) {
        kind = row->mapper;
        if (row->device) {
            // -1 means nothing is saved yet, so the port kind from before the first override is
            // kept and not replaced by a later one.
            if (saved_port1_kind == -1) saved_port1_kind = input_state.system[0];
            input_state.system[0] = row->device;
        }
        *special = row->special;
        if (core_config.console == 0) console_model = row->system;
        else if (core_config.console == MODEL_GAME_GEAR && row->system == MODEL_GG_SMS) console_model = MODEL_GG_SMS;
        if (core_config.ym2413_mode & 2) core_config.ym2413_mode |= row->fm;
    }

    eightbit_cart_hw.mapper = kind;
    // The count depends on the kind's bank size, so it must wait until the database row has had
    // its say.
    eightbit_cart_hw.pages = bank_count(size, unit_of(kind));
    if (kind == 0x01) *special |= 2;
    if (kind == 0x12) eeprom93c_init();

    backup_ram_init();
    backup_ram.on = 1;

    input_state.gun_y_offset = 0;
    input_state.gun_x_offset = (crc == 0x5359762D || crc == 0x5FC74D2A) ? 16 : 20;

    if (!(core_config.bios & 1)) {
        bios_state &= (uint8_t)~0x60;
        eightbit_bios_hw.pages = 0;
        return;
    }
    int32_t bios_size = cart_machine_hooks.load_bios(console_model);
    if (bios_size > 0xC000) {
        eightbit_bios_hw.mapper = 0x10;
        eightbit_bios_hw.pages = bank_count((uint32_t)bios_size, 0x4000);
    } else if (bios_size >= 0) {
        eightbit_bios_hw.mapper = 0x00;
        eightbit_bios_hw.pages = bank_count((uint32_t)bios_size, KB);
    }
    // With a BIOS loaded and bit 1 clear, the cartridge slot is made empty and the BIOS runs
    // alone.
    if (!(core_config.bios & 2) && eightbit_bios_hw.pages) eightbit_cart_hw.pages = 0;
}

void eightbit_cart_reset(void)
{
    set_bios_regs();
    reset_cart_regs();
    // Fewer than two pages means no BIOS or a 1 KB one. In both cases the cartridge fills the
    // slot.
    if (eightbit_bios_hw.pages < 2) {
        select_slot(&eightbit_cart_hw, rom_base());
        if (model_is_master_system(console_model)) work_ram[0] = 0xA8;
    } else {
        select_slot(&eightbit_bios_hw, bios_base());
    }
    eightbit_map_slot();
    // The 1 KB BIOS is laid over the cartridge's first page, after mapping, because
    // eightbit_map_slot would overwrite the pointer.
    if (eightbit_bios_hw.pages == 1) z80_bus.read_pages[0] = bios_base();
}

void eightbit_cart_memory_control(uint8_t mode)
{
    // Starts from an empty slot, so if no branch selects a ROM, eightbit_map_slot leaves
    // $0000-$BFFF unmapped. The cartridge bit is tested first and wins when both are set.
    eightbit_slot.pages = 0;
    if (mode & 0x40) {
        if (eightbit_cart_hw.pages) select_slot(&eightbit_cart_hw, rom_base());
        eightbit_map_slot();
    } else if (mode & 0x08) {
        if (eightbit_bios_hw.pages >= 2) {
            select_slot(&eightbit_bios_hw, bios_base());
            eightbit_map_slot();
        } else if (eightbit_bios_hw.pages == 1) {
            select_slot(&eightbit_cart_hw, rom_base());
            eightbit_map_slot();
            z80_bus.read_pages[0] = bios_base();
        } else {
            // Selection must precede the move: it copies the page count that relocate_cart then
            // sets to zero, so the game stays mapped.
            select_slot(&eightbit_cart_hw, rom_base());
            relocate_cart();
            eightbit_map_slot();
        }
    } else {
        // Neither ROM is enabled, so the bus goes empty, but the copy is made now for a later
        // write that enables the BIOS.
        if (eightbit_bios_hw.pages == 0) relocate_cart();
        eightbit_map_slot();
    }
}

uint8_t eightbit_cart_region(void)
{
    const uint32_t crc = eightbit_crc32(rom_base(), cart_rom_size());
    // These two games report Japan whenever the FM setting is not zero, ahead of their database
    // row.
    if (core_config.ym2413_mode != 0 && (crc == 0x22CCA9BB || crc == 0x679E1676)) return REGION_JAPAN;
    if (const EightBitGameEntry *row = eightbit_game_lookup(crc)) return row->region;
    if (core_config.console == MODEL_MARK3) region_bits = REGION_JAPAN;
    if (console_model < MODEL_SMS) return REGION_USA;
    const char *text = rom_header_info.region;
    // Only the start of the text is compared, and an empty text counts as Japan.
    if (text[0] == 0 || strncmp(text, "SMS Japan", 9) == 0 || strncmp(text, "GG Japan", 8) == 0) return REGION_JAPAN;
    return REGION_USA;
}

// State block --------------------------------------------------------------------------

namespace {

uint32_t extra_ram_size(void)
{
    // Must agree with the RAM sizes map_small_kind uses, since the extra RAM lives just above the
    // 8 KB of work RAM.
    uint8_t k = eightbit_cart_hw.mapper;
    if (k == 0x03 || k == 0x04) return 0x2000;
    if (k == 0x02) return 0x800;
    return 0;
}

}  // namespace

uint32_t eightbit_cart_state_size(void) { return 4 + extra_ram_size(); }

// The mapper registers of the ROM the bus shows (the BIOS while port $3E selects it),
// then the cartridge's extra RAM.
static EightBitRomHw &shown_rom_hw(void)
{
    // Port $3E is active low, so a set bit 6 means the cartridge is off and the BIOS registers are
    // the live ones.
    return (cart_machine_hooks.memory_control() & 0x40) ? eightbit_bios_hw : eightbit_cart_hw;
}

// Saving and loading share this list, which keeps their field order the same. Its total must match
// eightbit_cart_state_size.
static void eightbit_cart_state_fields(StateIO &io)
{
    state_bytes(io, shown_rom_hw().regs, 4);
    state_bytes(io, work_ram + 0x2000, extra_ram_size());
}

uint32_t eightbit_cart_save_state(uint8_t *out)
{
    StateIO io = state_writer(out);
    eightbit_cart_state_fields(io);
    return io.pos;
}

uint32_t eightbit_cart_load_state(const uint8_t *in, uint32_t length)
{
    // The length is checked before anything is read, so a refused block changes nothing. Loading
    // restores registers and RAM only; the page pointers follow when eightbit_map_slot replays the
    // registers.
    if (!in || length < eightbit_cart_state_size()) return 0;
    StateIO io = state_reader(in);
    eightbit_cart_state_fields(io);
    // The ROM the bus does not show starts over with its power-on registers.
    if (cart_machine_hooks.memory_control() & 0x40) reset_cart_regs();
    else set_bios_regs();
    return io.pos;
}
