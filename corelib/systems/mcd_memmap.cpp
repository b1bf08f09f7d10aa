// The Mega CD's gate array and both CPUs' maps of it: the register files, the program-RAM
// window, word RAM in 2M and 1M with its pixel and cell views, write protection, backup
// RAM, the RAM cartridge and the sub CPU's PCM page.
#include <cstring>

#include "carthw_mappers.h"
#include "fm68k.h"
#include "lumo.h"
#include "lumo_host.h"
#include "mcd.h"
#include "mcd_cd.h"
#include "megasd.h"
#include "memmap.h"

// Routes memory accesses of both Mega CD CPUs to RAM, registers or handler functions, and rebuilds
// those routes when a register changes ownership or layout. LumoMemSetupCD lays the base maps
// first; later writes to mode register 3 go through write_a12003 (main side) or sub_mode_write
// (sub side), which work out the new value and call remap_word_ram and, for a main-side bank
// change, remap_prg_window. Both CPUs share one register file in Lumo_mcd, so the main side brings
// the sub CPU up to date before it changes what the sub CPU can see. A changed register then wakes
// the other CPU if it was idling in a polling loop on that register. The save-state and DMA
// helpers at the end derive their view from the same mode register.
static inline uint8_t *regs(void) { return Lumo_mcd->s68k_regs; }
static inline McdMisc &misc(void) { return Lumo_mcd->m; }

// The byte at a 68000 address of host-order 16-bit words.
static inline uint8_t &byte_at(uint16_t *words, uint32_t a) { return reinterpret_cast<uint8_t *>(words)[a ^ 1]; }

// Fetch goes through read16 on pages that a handler serves.
static void no_fetch(Fm68kContext *c, uint32_t start, uint32_t end)
{
    // Both ends are inclusive and rounded to whole 64 KB pages, so the range has to cover full
    // pages. A stale fetch pointer left here would let the CPU run code from the old memory and
    // bypass the handler.
    for (uint32_t p = start >> 16; p <= end >> 16; p++) {
        c->fetch_pages[p] = 0;
        c->fetch_limit[p] = 0;
    }
}

// Word RAM layouts ----------------------------------------------------------------------------
void wram_2M_to_1M(uint16_t *area)
{
    // The pointers count words, so bank 0 starts halfway through the 2M area and the two overlap.
    // Even words go to bank 0 and odd words to bank 1: words 0, 1, 2, 3 become bank0[0], bank1[0],
    // bank0[1], bank1[1]. Working downwards keeps the unread low words intact, and both words are
    // loaded before either store because at the last index the bank 0 slot is itself the second
    // source word.
    uint16_t *bank0 = area + MCD_WRAM_BANK / 2;
    uint16_t *bank1 = area + MCD_WRAM_BANK;
    for (int j = 0xFFFF; j >= 0; j--) {
        uint16_t w0 = area[2 * j], w1 = area[2 * j + 1];
        bank0[j] = w0;
        bank1[j] = w1;
    }
}

void wram_1M_to_2M(uint16_t *area)
{
    // The exact reverse of wram_2M_to_1M, so it has to run upwards: the output index 2 * j + 1
    // catches up with the bank 0 source only at the last step, where that word has already been
    // loaded.
    const uint16_t *bank0 = area + MCD_WRAM_BANK / 2;
    const uint16_t *bank1 = area + MCD_WRAM_BANK;
    for (int j = 0; j <= 0xFFFF; j++) {
        uint16_t w0 = bank0[j], w1 = bank1[j];
        area[2 * j] = w0;
        area[2 * j + 1] = w1;
    }
}

// Sub CPU access paths: a long access is two word accesses through the first word's page.
uint8_t s68k_read8(uint32_t a)
{
    a &= 0xFFFFFF;
    return (uint8_t)cpu68k_entry_read8(s68k_read8_map[a >> 16], a);
}

uint16_t s68k_read16(uint32_t a)
{
    a &= 0xFFFFFE;
    return cpu68k_entry_read16(s68k_read16_map[a >> 16], a);
}

uint32_t s68k_read32(uint32_t a)
{
    a &= 0xFFFFFE;
    // The page entry is looked up once and serves both halves. A long read at 0xFFFFFE therefore
    // wraps its second word to address 0 but still goes through the entry of page 0xFF.
    LumoMapEntry e = s68k_read16_map[a >> 16];
    uint32_t hi = cpu68k_entry_read16(e, a);
    return hi << 16 | cpu68k_entry_read16(e, (a + 2) & 0xFFFFFE);
}

void s68k_write8(uint32_t a, uint8_t d)
{
    a &= 0xFFFFFF;
    cpu68k_entry_write8(s68k_write8_map[a >> 16], a, d);
}

void s68k_write16(uint32_t a, uint16_t d)
{
    a &= 0xFFFFFE;
    cpu68k_entry_write16(s68k_write16_map[a >> 16], a, d);
}

void s68k_write32(uint32_t a, uint32_t d)
{
    a &= 0xFFFFFE;
    LumoMapEntry e = s68k_write16_map[a >> 16];
    cpu68k_entry_write16(e, a, (uint16_t)(d >> 16));
    cpu68k_entry_write16(e, (a + 2) & 0xFFFFFE, (uint16_t)d);
}

static uint32_t s68k_unmapped_read(uint32_t) { return 0; }
static void s68k_unmapped_write(uint32_t, uint32_t) {}

static void sub_unmap(uint32_t start, uint32_t end)
{
    // The final argument 1 selects the sub CPU's maps and 0 the main CPU's, here and in the other
    // mapping calls. Reads of an unmapped range give 0 and writes are dropped.
    cpu68k_map_all_funcs(start, end, s68k_unmapped_read, s68k_unmapped_read, s68k_unmapped_write, s68k_unmapped_write,
                         1);
    no_fetch(&LumoCpuFS68k, start, end);
}

static void main_unmap(uint32_t start, uint32_t end)
{
    m68k_map_unmap(start, end);
    no_fetch(&LumoCpuFM68k, start, end);
}

// Program RAM: write protection and the main CPU's window ---------------------------------------
static inline bool prg_writable(uint32_t a) { return (a & 0xFFFFFF) >= (uint32_t)regs()[2] * 512; }

static void prg_protected_write8(uint32_t a, uint32_t d)
{
    // The register counts units of 512 bytes from address 0, so a value of 0x10 blocks writes
    // below 0x2000. The largest value, 0xFF, reaches 0x1FE00, which is why these handlers need to
    // cover just the first 128 KB.
    if (prg_writable(a)) byte_at(Lumo_mcd->prg_ram, a & 0x1FFFF) = (uint8_t)d;
}

static void prg_protected_write16(uint32_t a, uint32_t d)
{
    if (prg_writable(a)) Lumo_mcd->prg_ram[(a & 0x1FFFE) >> 1] = (uint16_t)d;
}

void remap_prg_window(void)
{
    uint32_t base = lmcd_base_address + 0x20000;
    // The main CPU sees program RAM only while the sub CPU is stopped; the value 1 means it is out
    // of reset with no bus request. The top two bits of register 3 pick one of four 128 KB banks,
    // so bank 3 starts at byte 0x60000. Call this after either the run state or those bits have
    // changed.
    if (misc().sub_reset_busreq != 1) {
        uint32_t bank = regs()[3] >> 6;
        cpu68k_map_all_ram(base, base + 0x1FFFF, Lumo_mcd->prg_ram + bank * (MCD_WRAM_BANK / 2), 0);
    } else {
        main_unmap(base, base + 0x1FFFF);
    }
}

// Word RAM owned by the main CPU: the sub CPU's access completes and stops it ------------------
static void sub_wram_stop(void)
{
    // The flag stays set until remap_word_ram clears it, so the sub CPU stays stopped until the
    // word RAM mapping is next rebuilt. The access that caused the stop still takes effect and is
    // not repeated.
    misc().run_flags |= MCD_RUN_SUB_WRAM_STOP;
    lmcd_cut_s68k(0);
}

static uint32_t s68k_wordram_main_read8(uint32_t a)
{
    sub_wram_stop();
    return byte_at(Lumo_mcd->word_ram2M, a & 0x3FFFF);
}

static uint32_t s68k_wordram_main_read16(uint32_t a)
{
    sub_wram_stop();
    return Lumo_mcd->word_ram2M[(a & 0x3FFFE) >> 1];
}

static void s68k_wordram_main_write8(uint32_t a, uint32_t d)
{
    byte_at(Lumo_mcd->word_ram2M, a & 0x3FFFF) = (uint8_t)d;
    sub_wram_stop();
}

static void s68k_wordram_main_write16(uint32_t a, uint32_t d)
{
    Lumo_mcd->word_ram2M[(a & 0x3FFFE) >> 1] = (uint16_t)d;
    sub_wram_stop();
}

// The 1M cell-arranged view (main CPU) ------------------------------------------------------------

template <int B> static uint32_t cell_read8(uint32_t a)
{
    // lmcd_cell_address turns an offset in the 128 KB view into the place in the bank where that
    // data is stored, so tile data kept as a linear bitmap appears in cell order. Word accesses
    // clear bit 0 first and halve the result to index words.
    return byte_at(Lumo_mcd->word_ram1M[B], lmcd_cell_address(a & 0x1FFFF));
}

template <int B> static uint32_t cell_read16(uint32_t a)
{
    return Lumo_mcd->word_ram1M[B][lmcd_cell_address(a & 0x1FFFE) >> 1];
}

template <int B> static void cell_write8(uint32_t a, uint32_t d)
{
    byte_at(Lumo_mcd->word_ram1M[B], lmcd_cell_address(a & 0x1FFFF)) = (uint8_t)d;
}

template <int B> static void cell_write16(uint32_t a, uint32_t d)
{
    Lumo_mcd->word_ram1M[B][lmcd_cell_address(a & 0x1FFFE) >> 1] = (uint16_t)d;
}

// The bank is a template parameter, so these tables are indexed by bank once, when the map is
// built, and the handlers do not have to look at the mode register on an access.
static const LumoRead8Handler m68k_cell_read8[2] = {cell_read8<0>, cell_read8<1>};
static const LumoRead16Handler m68k_cell_read16[2] = {cell_read16<0>, cell_read16<1>};
static const LumoWrite8Handler m68k_cell_write8[2] = {cell_write8<0>, cell_write8<1>};
static const LumoWrite16Handler m68k_cell_write16[2] = {cell_write16<0>, cell_write16<1>};

// The 1M pixel view (sub CPU): one 4-bit pixel per address -----------------------------------------
template <int B> static inline uint8_t &pixel_byte(uint32_t a)
{
    // Two neighbouring addresses share a byte, so the 256 KB view covers one 128 KB bank. Address
    // 0x080003 reaches byte 1 and, being odd, its low nibble; 0x080002 reaches the high nibble of
    // the same byte.
    return byte_at(Lumo_mcd->word_ram1M[B], (a >> 1) & 0x1FFFF);
}

// A pixel under the priority mode: 0 always, 1 only onto 0, 2 and 3 only when not 0.
static inline bool pixel_stores(int pm, uint32_t old, uint32_t now)
{
    switch (pm) {
    case 0: return true;
    case 1: return old == 0 && now != 0;
    default: return now != 0;
    }
}

template <int B> static uint32_t dec_read8(uint32_t a)
{
    uint8_t v = pixel_byte<B>(a);
    return (a & 1) ? v & 0xF : v >> 4;
}

template <int B> static uint32_t dec_read16(uint32_t a)
{
    uint8_t v = pixel_byte<B>(a);
    // One stored byte spreads over a word with a pixel in the low nibble of each half: 0xAB reads
    // as 0x0A0B.
    return (uint32_t)(v >> 4) << 8 | (v & 0xF);
}

template <int B, int PM> static void dec_write8(uint32_t a, uint32_t d)
{
    uint8_t &v = pixel_byte<B>(a);
    int shift = (a & 1) ? 0 : 4;
    uint32_t old = (v >> shift) & 0xF, now = d & 0xF;
    // The test uses the nibble being replaced, not the whole byte, and the neighbouring pixel is
    // kept. With 0x50 stored, writing 7 to the odd address under mode 1 gives 0x57, while the same
    // write to the even address changes nothing.
    if (pixel_stores(PM, old, now)) v = (uint8_t)((v & ~(0xF << shift)) | now << shift);
}

template <int B, int PM> static void dec_write16(uint32_t a, uint32_t d)
{
    uint8_t &v = pixel_byte<B>(a);
    // The two pixels are judged separately. Under mode 1, writing 0x0102 over a stored 0x05 fills
    // the empty high pixel and keeps the low one, giving 0x15.
    uint32_t hi = v >> 4, lo = v & 0xF;
    uint32_t nhi = (d >> 8) & 0xF, nlo = d & 0xF;
    // A word write under mode 1 fills each pixel that is 0.
    if (PM == 1 ? hi == 0 : pixel_stores(PM, hi, nhi)) hi = nhi;
    if (PM == 1 ? lo == 0 : pixel_stores(PM, lo, nlo)) lo = nlo;
    v = (uint8_t)(hi << 4 | lo);
}

static const LumoRead8Handler s68k_dec_read8[2] = {dec_read8<0>, dec_read8<1>};
static const LumoRead16Handler s68k_dec_read16[2] = {dec_read16<0>, dec_read16<1>};
// Indexed by bank * 4 + priority mode. Modes 2 and 3 share a handler, so the two mode bits can be
// used as they are without a range check.
static const LumoWrite8Handler s68k_dec_write8[8] = {
    dec_write8<0, 0>, dec_write8<0, 1>, dec_write8<0, 2>, dec_write8<0, 2>,
    dec_write8<1, 0>, dec_write8<1, 1>, dec_write8<1, 2>, dec_write8<1, 2>,
};
static const LumoWrite16Handler s68k_dec_write16[8] = {
    dec_write16<0, 0>, dec_write16<0, 1>, dec_write16<0, 2>, dec_write16<0, 2>,
    dec_write16<1, 0>, dec_write16<1, 1>, dec_write16<1, 2>, dec_write16<1, 2>,
};

void remap_word_ram(uint32_t mode)
{
    // Takes the mode as an argument because sub_mode_write calls it before storing register 3. In
    // 1M the RET bit is the number of the main CPU's bank and the sub CPU gets the other; in 2M it
    // tells which CPU owns the whole 256 KB. The contents must already be in the matching layout,
    // since nothing is copied here.
    McdState *mcd = Lumo_mcd;
    uint32_t base = lmcd_base_address + 0x200000;
    // A new mapping ends any stop caused by touching word RAM that the main CPU owned; the sub CPU
    // stops again if it makes another such access.
    mcd->m.run_flags &= ~MCD_RUN_SUB_WRAM_STOP;
    if (mode & MCD_MODE_1M) {
        int main_bank = mode & MCD_MODE_RET, sub_bank = main_bank ^ 1;
        int pm = (mode & MCD_MODE_PM) >> 3;
        cpu68k_map_all_ram(base, base + 0x1FFFF, mcd->word_ram1M[main_bank], 0);
        // In 1M the upper half of the main CPU's window shows the same bank as the lower half,
        // through the cell arrangement, so a write in one half is visible in the other.
        cpu68k_map_all_funcs(base + 0x20000, base + 0x3FFFF, m68k_cell_read8[main_bank], m68k_cell_read16[main_bank],
                             m68k_cell_write8[main_bank], m68k_cell_write16[main_bank], 0);
        no_fetch(&LumoCpuFM68k, base + 0x20000, base + 0x3FFFF);
        cpu68k_map_all_ram(0x0C0000, 0x0DFFFF, mcd->word_ram1M[sub_bank], 1);
        cpu68k_map_all_funcs(0x080000, 0x0BFFFF, s68k_dec_read8[sub_bank], s68k_dec_read16[sub_bank],
                             s68k_dec_write8[sub_bank * 4 + pm], s68k_dec_write16[sub_bank * 4 + pm], 1);
        no_fetch(&LumoCpuFS68k, 0x080000, 0x0BFFFF);
    } else if (!(mode & MCD_MODE_RET)) {
        // The sub CPU owns the 2M block and reaches it directly, while the main CPU finds its
        // window unmapped.
        cpu68k_map_all_ram(0x080000, 0x0BFFFF, mcd->word_ram2M, 1);
        sub_unmap(0x0C0000, 0x0DFFFF);
        main_unmap(base, base + 0x3FFFF);
    } else {
        cpu68k_map_all_ram(base, base + 0x3FFFF, mcd->word_ram2M, 0);
        // The main CPU owns the block. The sub CPU's side is served by handlers rather than
        // unmapped, so that an access can stop it until ownership changes.
        cpu68k_map_all_funcs(0x080000, 0x0BFFFF, s68k_wordram_main_read8, s68k_wordram_main_read16,
                             s68k_wordram_main_write8, s68k_wordram_main_write16, 1);
        no_fetch(&LumoCpuFS68k, 0x080000, 0x0BFFFF);
        sub_unmap(0x0C0000, 0x0DFFFF);
    }
}

// Backup RAM: one byte on each odd address -------------------------------------------------------
static inline uint8_t &bram_byte(uint32_t a) { return Lumo_mcd->bram[(a >> 1) & (MCD_BRAM_SIZE - 1)]; }

static uint32_t bram_read8(uint32_t a) { return bram_byte(a); }

static uint32_t bram_read16(uint32_t a)
{
    log_access("FIXME: s68k_bram r16: [%06x] @%06x\n", a, fm68k_get_pc(&LumoCpuFS68k));
    return bram_byte(a);
}

static void bram_write8(uint32_t a, uint32_t d)
{
    // Writes to even addresses are ignored, while reads drop bit 0 and return the same byte for
    // both addresses of a pair. The changed flag is raised with every stored byte so that the save
    // data is known to be modified.
    if (a & 1) {
        bram_byte(a) = (uint8_t)d;
        Lumo.sram.changed = 1;
    }
}

static void bram_write16(uint32_t a, uint32_t d)
{
    log_access("s68k_bram w16: [%06x] %04x @%06x\n", a, d, fm68k_get_pc(&LumoCpuFS68k));
    bram_byte(a) = (uint8_t)d;
    Lumo.sram.changed = 1;
}

// The RAM cartridge (no cartridge in the slot) ------------------------------------------------------
static inline bool ramcart_on(void) { return (LumoIn.option_word & OPT_RAM_CART) && Lumo.rom_size == 0; }

static uint32_t ramcart_read8(uint32_t a)
{
    if (!ramcart_on() || !(a & 1)) return 0;
    // Bits 20 to 23 of the address choose the function, and the read has already been limited to
    // odd addresses. Data at 0x600001 comes from offset 0, 0x600003 from offset 1, and the 64 KB
    // repeats every 128 KB of address space. Without a save buffer the cartridge reads as 0.
    switch ((a >> 20) & 0xF) {
    case 4: return Lumo.sram.data ? 3 : 0;
    case 6: return Lumo.sram.data ? Lumo.sram.data[MCD_RAMCART_DATA + ((a >> 1) & 0xFFFF)] : 0;
    case 7: return misc().ramcart_write_enable;
    default: return 0;
    }
}

static void ramcart_write8(uint32_t a, uint32_t d)
{
    if (!ramcart_on() || !(a & 1)) return;
    switch ((a >> 20) & 0xF) {
    case 6:
        // Bit 0 of the byte last written to the 7 area unlocks the data. The whole byte is kept,
        // because reading that area returns it unchanged.
        if ((misc().ramcart_write_enable & 1) && Lumo.sram.data) {
            Lumo.sram.data[MCD_RAMCART_DATA + ((a >> 1) & 0xFFFF)] = (uint8_t)d;
            Lumo.sram.changed = 1;
        }
        break;
    case 7: misc().ramcart_write_enable = (uint8_t)d; break;
    default: break;
    }
}

static uint32_t ramcart_read16(uint32_t a)
{
    log_access("ramcart r16: [%06x] @%06x\n", a, fm68k_get_pc(&LumoCpuFM68k));
    // The data sits on the odd byte, so a word access is forced there; passing the even address on
    // would read 0.
    return ramcart_read8(a | 1);
}

static void ramcart_write16(uint32_t a, uint32_t d)
{
    log_access("ramcart w16: [%06x] %04x @%06x\n", a, d, fm68k_get_pc(&LumoCpuFM68k));
    ramcart_write8(a | 1, d & 0xFF);
}

// Main-CPU gate-array registers ----------------------------------------------------------------
static void wake_sub_polling(uint32_t reg)
{
    McdMisc &m = misc();
    // The XOR is 0 or 1 only when both numbers lie in the same register pair, so a write to 0x11
    // wakes a CPU polling 0x10, but a write to 0x12 does not.
    if ((reg ^ m.sub_poll_reg) <= 1) {
        m.run_flags &= ~MCD_RUN_SUB_POLL;
        m.sub_poll_count = 0;
    }
}

static void wake_main_polling(uint32_t reg)
{
    McdMisc &m = misc();
    if ((reg ^ m.main_poll_reg) <= 1) {
        m.run_flags &= ~MCD_RUN_MAIN_POLL;
        m.main_poll_count = 0;
        // The sub CPU made this change in the middle of its run, so the run is also cut short to
        // let the main CPU see the new value soon.
        lmcd_cut_s68k(8);
    }
}

// Runs the sub CPU up to the main CPU's present time. Reads need it to see what the sub CPU has
// written by now, and writes need it so that the sub CPU does not see a value before it was
// written.
static void sync_now(void) { lmcd_sync_s68k(lumo_m68k_now()); }

static uint32_t m68k_reg_read16(uint32_t o)
{
    uint8_t *r = regs();
    switch (o) {
    case 0x00:
        sync_now();
        // The level 2 interrupt enable, bit 2 of register 0x33, moves up to bit 15; bit 8 tells
        // whether that interrupt is still flagged, and the low bits hold the reset and bus request
        // state.
        return (uint32_t)(r[0x33] & 4) << 13 | ((misc().run_flags & MCD_RUN_IFL2) ? 0x100 : 0) |
               misc().sub_reset_busreq;
    // The mask 0xC7 hides bits 3 to 5 from the main CPU, which takes out the pixel priority mode;
    // the sub CPU's own read hides the program-RAM bank bits instead.
    case 0x02: m68k_comm_check(2); return (uint32_t)r[2] << 8 | (r[3] & 0xC7);
    case 0x04: sync_now(); return (uint32_t)r[4] << 8;
    // This register has no storage of its own: it is the low word of the 68000's level 4 interrupt
    // vector at 0x70, held in the BIOS image, so a write here redirects the interrupt at once.
    case 0x06: return Lumo_mcd->bios_image[0x72 / 2];
    case 0x08: return cdc_host_r(0);
    case 0x0C: sync_now(); return lmcd_stopwatch_read(0);
    default:
        if (o >= 0x0E && o < 0x30) {
            m68k_comm_check(o);
            return (uint32_t)r[o] << 8 | r[o + 1];
        }
        return 0;
    }
}

static void write_a12001(uint32_t d)
{
    McdMisc &m = misc();
    uint32_t now = d & 3;
    if (now == m.sub_reset_busreq) return;
    sync_now();
    // Bit 0 at zero holds the sub CPU in reset, and the flag remembers it until the CPU can really
    // run. For the writes 0, 3, 1, the second releases reset but still requests the bus, so the
    // reset is carried out on the third.
    if (!(d & 1)) {
        m.run_flags |= MCD_RUN_RESET_HELD;
    } else if (now == 1 && (m.run_flags & MCD_RUN_RESET_HELD)) {
        m.run_flags &= ~(MCD_RUN_RESET_HELD | MCD_RUN_SUB_IDLE);
        SekResetS68k();
        SekCycleCntS68k += 40;
    }
    bool was_running = m.sub_reset_busreq == 1;
    m.sub_reset_busreq = (uint8_t)now;
    if (was_running != (now == 1)) remap_prg_window();
}

static void write_a12003(uint32_t d)
{
    McdMisc &m = misc();
    uint8_t *r = regs();
    uint32_t old = r[3], now;
    // wram_2m_bits keeps the 2M ownership bits even while 1M is in force, so a later return to 2M
    // has a valid owner. Setting DMNA hands the block to the sub CPU by clearing RET.
    if (d & MCD_MODE_DMNA) m.wram_2m_bits = (uint8_t)((m.wram_2m_bits & ~1u) | 2);
    // In 1M a 0 written to bit 1 sets that bit in the register and a 1 leaves it as it was;
    // sub_mode_write clears it when it swaps the banks. With 0x05 in the register, writing 0 gives
    // 0x07.
    if (old & MCD_MODE_1M) now = ((d & 0xC2) ^ 2) | (old & 0x1F);
    else now = m.wram_2m_bits | (d & 0xC0) | (old & 0x1C);
    if (now == old) return;
    // The sub CPU catches up under the old mapping.
    sync_now();
    // The register has to be stored before remap_prg_window runs, since that function takes the
    // bank number from it.
    r[3] = (uint8_t)now;
    if ((old ^ now) & MCD_MODE_BANK) remap_prg_window();
    if ((old ^ now) & 0x1F) remap_word_ram(now);
    SekCycleCntS68k += 24;
    wake_sub_polling(2);
}

static void m68k_reg_write8(uint32_t o, uint32_t d)
{
    McdMisc &m = misc();
    uint8_t *r = regs();
    d &= 0xFF;
    m.run_flags &= ~MCD_RUN_MAIN_POLL;
    m.main_poll_count = 0;
    switch (o) {
    case 0x00:
        sync_now();
        // The interrupt is raised only if the sub CPU has enabled level 2; any other write here
        // withdraws the request.
        if ((d & 1) && (r[0x33] & 4)) {
            m.run_flags |= MCD_RUN_IFL2;
            lmcd_irq_s68k(2, 1);
        } else {
            lmcd_irq_s68k(2, 0);
        }
        return;
    case 0x01: write_a12001(d); return;
    case 0x02:
        // An unchanged value skips the catch-up and leaves the polling state alone, so rewriting
        // the same value does not wake the sub CPU.
        if (r[2] != d) {
            sync_now();
            r[2] = (uint8_t)d;
            wake_sub_polling(2);
        }
        return;
    case 0x03: write_a12003(d); return;
    case 0x06:
    case 0x07: byte_at(Lumo_mcd->bios_image, 0x72 + (o & 1)) = (uint8_t)d; return;
    case 0x08:
    case 0x09: cdc_host_r(0); return;
    case 0x0E:
    case 0x0F:
        if (r[0x0E] != d) {
            sync_now();
            r[0x0E] = (uint8_t)d;
            wake_sub_polling(0x0E);
        }
        return;
    default:
        // The main CPU may write 0x10 to 0x1F and the sub CPU 0x20 to 0x2F. Writes to the other
        // side's half are dropped here and in s68k_reg_write8.
        if (o >= 0x10 && o < 0x20 && r[o] != d) {
            sync_now();
            r[o] = (uint8_t)d;
            wake_sub_polling(o);
        }
        return;
    }
}

static void m68k_reg_write16(uint32_t o, uint32_t d)
{
    // Both byte addresses of this pair store into 0x0E, so splitting the word would let the low
    // byte overwrite the high one. Register 8 is also sent once, to keep a word write from calling
    // cdc_host_r twice.
    if (o == 0x0E) {
        m68k_reg_write8(0x0E, d >> 8);
    } else if (o == 0x08) {
        m68k_reg_write8(0x08, 0);
    } else {
        m68k_reg_write8(o, d >> 8);
        m68k_reg_write8(o + 1, d);
    }
}

// The main CPU's I/O page with the Mega CD -------------------------------------------------------
static inline bool is_gate_array(uint32_t a) { return (a & 0xFF00) == 0x2000; }

uint32_t LumoRead8_mcd_io(uint32_t a)
{
    if (is_gate_array(a)) {
        uint32_t d = m68k_reg_read16(a & 0x3E);
        // A byte read performs the whole word read and then picks a half, so it has the side
        // effects of the word read whichever half is asked for.
        return (a & 1) ? d & 0xFF : d >> 8;
    }
    return LumoRead8_io(a);
}

uint32_t LumoRead16_mcd_io(uint32_t a)
{
    if (is_gate_array(a)) return m68k_reg_read16(a & 0x3E);
    return LumoRead16_io(a);
}

void LumoWrite8_mcd_io(uint32_t a, uint32_t d)
{
    if (is_gate_array(a)) m68k_reg_write8(a & 0x3F, d);
    else if (carthw_ssf2_active) carthw_ssf2_write8(a, d);
    else LumoWrite8_io(a, d);
}

void LumoWrite16_mcd_io(uint32_t a, uint32_t d)
{
    uint32_t o = a & 0xFFFF;
    if (is_gate_array(a)) {
        m68k_reg_write16(a & 0x3E, d);
        return;
    }
    LumoWrite16_io(a, d);
    // The ordinary I/O write comes first; the mapper then gets the low byte at the odd address of
    // the word.
    if (carthw_ssf2_active && o >= 0x30F0 && o <= 0x30FF) carthw_ssf2_write8(a + 1, d & 0xFF);
}

// Sub-CPU gate-array registers --------------------------------------------------------------------
static uint32_t font_word(uint32_t k)
{
    uint8_t *r = regs();
    // Each of the four words takes four font bits, starting from the top, and turns every bit into
    // a 4-bit colour. With colours 0xA3 and font bits 0x9000, word 0 sees 1001 and becomes 0xA33A.
    uint32_t bits = ((uint32_t)r[0x4E] << 8 | r[0x4F]) >> (12 - 4 * k);
    uint32_t fg = r[0x4D] >> 4, bg = r[0x4D] & 0xF, w = 0;
    for (int i = 0; i < 4; i++) w |= (((bits >> (3 - i)) & 1) ? fg : bg) << (12 - 4 * i);
    return w;
}

static uint32_t s68k_reg_read16(uint32_t o)
{
    uint8_t *r = regs();
    uint32_t stored = (uint32_t)r[o] << 8 | r[o + 1];
    switch (o) {
    case 0x00: return (uint32_t)(r[0] & 3) << 8 | 1;
    case 0x02: return s68k_poll_detect(2, (uint32_t)r[2] << 8 | (r[3] & 0x1F));
    case 0x04: return (uint32_t)r[4] << 8 | (r[5] & 0x1F);
    case 0x06: return cdc_reg_r();
    case 0x08: return cdc_host_r(1);
    case 0x0C: return lmcd_stopwatch_read(1);
    case 0x30: return r[0x31];
    case 0x34: return 0;
    case 0x50:
    case 0x52:
    case 0x54:
    case 0x56: return font_word((o - 0x50) / 2);
    case 0x58: return s68k_poll_detect(0x58, stored);
    default:
        if (o >= 0x0E && o < 0x30) return s68k_poll_detect(o, stored);
        return stored;
    }
}

static void sub_mode_write(uint32_t d)
{
    McdMisc &m = misc();
    uint8_t *r = regs();
    uint32_t old = r[3];
    // The sub CPU controls bits 0, 2, 3 and 4; DMNA and the program-RAM bank bits are carried over
    // from the old value.
    uint32_t now = (d & 0x1D) | (old & 0xC2);
    if (d & MCD_MODE_RET) m.wram_2m_bits = (uint8_t)((m.wram_2m_bits & ~2u) | 1);
    if (now & MCD_MODE_1M) {
        // The contents are rearranged only when the mode really changes, and before the new map is
        // built. Doing it on a write that stays in 1M would scramble both banks.
        if (!(old & MCD_MODE_1M)) wram_2M_to_1M(Lumo_mcd->word_ram2M);
        // Entering 1M or flipping RET completes a bank swap, and clearing DMNA is how the main CPU
        // sees that its request was met.
        if ((old ^ now) & (MCD_MODE_RET | MCD_MODE_1M)) now &= ~(uint32_t)MCD_MODE_DMNA;
    } else {
        if (old & MCD_MODE_1M) wram_1M_to_2M(Lumo_mcd->word_ram2M);
        // In 2M the owner comes from wram_2m_bits, not from the written value. The sub CPU can
        // give the block away by writing RET as 1, but writing 0 does not take it back; only the
        // main CPU's DMNA write does.
        now = (now & ~3u) | m.wram_2m_bits;
    }
    if ((old ^ now) & 0x1F) remap_word_ram(now);
    if (now != old) {
        r[3] = (uint8_t)now;
        wake_main_polling(2);
    }
}

static void interrupt_mask_write(uint32_t d)
{
    McdMisc &m = misc();
    uint8_t *r = regs();
    uint32_t old = r[0x33];
    r[0x33] = (uint8_t)(d & 0x7E);
    // Level 4 needs both this enable bit and bit 2 of register 0x37. The write that completes the
    // pair raises the interrupt, so the same test stands in the 0x37 case with the roles
    // exchanged.
    if (!(old & 0x10) && (d & 0x10) && (r[0x37] & 4)) lmcd_irq_s68k(4, 1);
    if ((old & 4) && !(d & 4)) {
        m.sub_irq_pending = (uint8_t)(m.sub_irq_pending & ~4u);
        m.run_flags &= ~MCD_RUN_IFL2;
        // Once level 2 is withdrawn, the CPU's pending level has to be worked out again as the
        // highest one left. With pending bits 0x14 and an old mask of 0x14, bit 4 remains and the
        // level becomes 4.
        uint32_t left = m.sub_irq_pending & old, level = 0;
        for (int i = 1; i < 8; i++)
            if (left & (1u << i)) level = (uint32_t)i;
        LumoCpuFS68k.pending_irq = (uint8_t)level;
    }
}

// The graphics ASIC's registers take words, with the bits each keeps.
static void gfx_reg_write16(uint32_t o, uint32_t d)
{
    uint8_t *r = regs();
    switch (o) {
    case 0x58: r[0x59] = (uint8_t)(d & 7); return;
    case 0x5A: d &= 0xFFE0; break;
    case 0x5C: r[0x5D] = (uint8_t)(d & 0x1F); return;
    case 0x5E: d &= 0xFFF8; break;
    case 0x60: r[0x61] = (uint8_t)(d & 0x3F); return;
    case 0x62: d &= 0x1FF; break;
    case 0x64: r[0x65] = (uint8_t)d; return;
    case 0x66:
        d &= 0xFFFE;
        r[0x66] = (uint8_t)(d >> 8);
        r[0x67] = (uint8_t)d;
        // Writing this register starts the operation, so its bytes are stored first and the other
        // graphics registers should be set before it.
        gfx_start(d);
        return;
    default: break;
    }
    r[o] = (uint8_t)(d >> 8);
    r[o + 1] = (uint8_t)d;
}

static void s68k_reg_write8(uint32_t o, uint32_t d)
{
    uint8_t *r = regs();
    d &= 0xFF;
    switch (o) {
    case 0x01:
        if (!(d & 1)) lmcd_soft_reset();
        return;
    case 0x02:
    case 0x03: sub_mode_write(d); return;
    case 0x04:
        r[4] = (uint8_t)(d & 7);
        r[0x0A] = r[0x0B] = 0;
        return;
    case 0x05: r[5] = (uint8_t)(d & 0x1F); return;
    case 0x06: return;
    case 0x07: cdc_reg_w((uint8_t)d); return;
    case 0x0A:
    case 0x0B: r[0x0A] = r[0x0B] = (uint8_t)d; return;
    case 0x0C:
    case 0x0D: misc().stopwatch_origin = lmcd_s68k_now(); return;
    case 0x0E:
    case 0x0F:
        if (r[0x0F] != d) {
            r[0x0F] = (uint8_t)d;
            wake_main_polling(0x0E);
        }
        return;
    case 0x30:
    case 0x31: lmcd_timer_write(d); return;
    case 0x33: interrupt_mask_write(d); return;
    case 0x34: r[0x34] = (uint8_t)(d & 0x7F); return;
    case 0x36: return;
    case 0x37: {
        uint32_t old = r[0x37];
        r[0x37] = (uint8_t)(d & 7);
        if (!(old & 4) && (d & 4) && (r[0x33] & 0x10)) lmcd_irq_s68k(4, 1);
        return;
    }
    case 0x4B:
        // Writing the last byte of the command block hands the command to cdd_process, so the
        // preceding bytes have to be in place by then.
        r[0x4B] = 0;
        cdd_process();
        return;
    case 0x4C:
    case 0x4D: r[0x4D] = (uint8_t)d; return;
    default:
        if ((o >= 0x10 && o < 0x20) || (o >= 0x38 && o < 0x42)) return;
        if (o >= 0x20 && o < 0x30) {
            if (r[o] != d) {
                r[o] = (uint8_t)d;
                wake_main_polling(o);
            }
            return;
        }
        if (o >= 0x58 && o < 0x68) {
            gfx_reg_write16(o & ~1u, (o & 1) ? ((uint32_t)r[o - 1] << 8 | d) : (d << 8 | r[o + 1]));
            return;
        }
        r[o] = (uint8_t)d;
        return;
    }
}

static void s68k_reg_write16(uint32_t o, uint32_t d)
{
    McdMisc &m = misc();
    uint8_t *r = regs();
    d &= 0xFFFF;
    m.run_flags &= ~MCD_RUN_SUB_POLL;
    m.sub_poll_count = 0;
    if (o >= 0x20 && o < 0x30) {
        // The pair is compared and stored as one word before the wake-up, so the main CPU cannot
        // resume with just half of it updated.
        if (((uint32_t)r[o] << 8 | r[o + 1]) != d) {
            r[o] = (uint8_t)(d >> 8);
            r[o + 1] = (uint8_t)d;
            wake_main_polling(o);
        }
        return;
    }
    if (o >= 0x58 && o < 0x68) {
        gfx_reg_write16(o, d);
        return;
    }
    switch (o) {
    case 0x02:
    case 0x0E:
    case 0x30:
    case 0x4C: s68k_reg_write8(o + 1, d & 0xFF); return;
    case 0x08: cdc_host_r(1); return;
    case 0x0A:
        r[0x0A] = (uint8_t)(d >> 8);
        r[0x0B] = (uint8_t)d;
        return;
    default:
        s68k_reg_write8(o, d >> 8);
        s68k_reg_write8(o + 1, d & 0xFF);
        return;
    }
}

// The sub CPU's page 0xFF: PCM registers, play positions, wave-RAM window, gate array --------------
static inline uint8_t &pcm_window_byte(uint32_t o)
{
    // Wave RAM shows through on every second address in 4 KB banks. With bank 2 selected, offset
    // 0x2003 gives byte 1 of the bank, which is 0x2001 in wave RAM; the window repeats up to
    // 0x7FFF.
    return Lumo_mcd->pcm_ram[(Lumo_mcd->pcm.bank & 0xF) * 0x1000 + ((o >> 1) & 0xFFF)];
}

static uint32_t LumoReadS68k16_pr(uint32_t a)
{
    uint32_t o = a & 0xFFFF;
    if (o >= 0x8000) return o < 0x8200 ? s68k_reg_read16(o & 0x1FE) : 0;
    if (o >= 0x2000) return pcm_window_byte(o);
    if (o >= 0x20) return lmcd_pcm_read(o >> 1);
    return 0;
}

static uint32_t LumoReadS68k8_pr(uint32_t a)
{
    uint32_t o = a & 0xFFFF;
    if (o >= 0x8000 && o < 0x8200) {
        uint32_t r = o & 0x1FF;
        // Communication bytes go to poll detection under their own byte number; the word path
        // would report the even register with the whole word and miss which byte is being watched.
        if (r >= 0x0E && r < 0x30) return s68k_poll_detect(r, regs()[r]);
        uint32_t d = s68k_reg_read16(r & 0x1FE);
        return (r & 1) ? d & 0xFF : d >> 8;
    }
    return LumoReadS68k16_pr(a) & 0xFF;
}

static void LumoWriteS68k8_pr(uint32_t a, uint32_t d)
{
    uint32_t o = a & 0xFFFF;
    d &= 0xFF;
    if (o >= 0x8000) {
        if (o >= 0x8200) return;
        uint32_t r = o & 0x1FF;
        // A 68000 byte write drives both halves of the data bus, and these registers take words,
        // so 0x12 arrives as 0x1212 before gfx_reg_write16 masks it.
        if (r >= 0x59 && r <= 0x67) s68k_reg_write16(r & 0x1FE, d << 8 | d);
        else s68k_reg_write8(r, d);
    } else if (o >= 0x2000) {
        pcm_window_byte(o) = (uint8_t)d;
    } else if (o < 0x12) {
        lmcd_pcm_write(o >> 1, d);
    }
}

static void LumoWriteS68k16_pr(uint32_t a, uint32_t d)
{
    uint32_t o = a & 0xFFFF;
    if (o >= 0x8000) {
        if (o < 0x8200) s68k_reg_write16(o & 0x1FE, d);
    } else {
        LumoWriteS68k8_pr(a, d & 0xFF);
    }
}

// The maps -----------------------------------------------------------------------------------------------
void LumoMemSetupCD(void)
{
    if (!Lumo_mcd) {
        // A cartridge game with the MegaSD: a block of its own, with "SEGA" where boot ROMs
        // hold it.
        Lumo_mcd = static_cast<McdState *>(plat_mmap(0x5000000, sizeof(McdState), 0, 0));
        if (!Lumo_mcd) {
            // Without the block the Mega CD bit is cleared and the plain cartridge map is built,
            // leaving Lumo_mcd null; lmcd_dma_window tests for that.
            log_event("OOM\n");
            LumoIn.hardware &= (uint16_t)~HW_MCD;
            LumoMemSetup();
            return;
        }
        std::memset(Lumo_mcd, 0, sizeof(McdState));
        for (uint32_t i = 0; i < 4; i++) byte_at(Lumo_mcd->bios_image, 0x100 + i) = (uint8_t) "SEGA"[i];
    }
    McdState *mcd = Lumo_mcd;
    LumoMemSetup();
    // With a cartridge present its ROM keeps address 0 and the Mega CD areas move up to 0x400000;
    // without one the BIOS sits at 0.
    lmcd_base_address = Lumo.rom_size > 0 ? 0x400000 : 0;
    uint32_t base = lmcd_base_address;

    cpu68k_map_read_mem(base, base + 0x1FFFF, mcd->bios_image, 0);
    cpu68k_map_all_ram(base + 0x20000, base + 0x3FFFF, mcd->prg_ram, 0);
    if (Lumo.rom_size == 0)
        cpu68k_map_all_funcs(0x400000, 0x7FFFFF, ramcart_read8, ramcart_read16, ramcart_write8, ramcart_write16, 0);
    else msd_setup_maps();
    cpu68k_map_all_funcs(0xA10000, 0xA1FFFF, LumoRead8_mcd_io, LumoRead16_mcd_io, LumoWrite8_mcd_io, LumoWrite16_mcd_io,
                         0);

    // Order matters from here on: the whole space is unmapped first, program RAM is laid over it,
    // and then the write entries of its first 128 KB are replaced by the protected handlers. Reads
    // there stay direct.
    sub_unmap(0x000000, 0xFFFFFF);
    cpu68k_map_all_ram(0x000000, 0x07FFFF, mcd->prg_ram, 1);
    cpu68k_map_set(s68k_write8_map, 0x000000, 0x01FFFF, (uintptr_t)prg_protected_write8, MAP_FLAG_HANDLER);
    cpu68k_map_set(s68k_write16_map, 0x000000, 0x01FFFF, (uintptr_t)prg_protected_write16, MAP_FLAG_HANDLER);
    cpu68k_map_all_funcs(0xFE0000, 0xFEFFFF, bram_read8, bram_read16, bram_write8, bram_write16, 1);
    cpu68k_map_all_funcs(0xFF0000, 0xFFFFFF, LumoReadS68k8_pr, LumoReadS68k16_pr, LumoWriteS68k8_pr, LumoWriteS68k16_pr,
                         1);
    remap_word_ram(MCD_MODE_RET);

    Fm68kContext *s = &LumoCpuFS68k;
    s->read8 = s68k_read8;
    s->read16 = s68k_read16;
    s->read32 = s68k_read32;
    s->write8 = s68k_write8;
    s->write16 = s68k_write16;
    s->write32 = s68k_write32;
}

void lmcd_state_loaded_mem(void)
{
    McdState *mcd = Lumo_mcd;
    uint32_t mode = mcd->s68k_regs[3];
    // The loaded word RAM is taken to be in 2M order whatever the mode says, so the 1M banks are
    // rebuilt from it before they are mapped. The maps are not part of the data and have to be
    // derived again from register 3.
    if (mode & MCD_MODE_1M) wram_2M_to_1M(mcd->word_ram2M);
    remap_word_ram(mode);
    remap_prg_window();
    mcd->m.wram_2m_bits &= 3;
    // The interrupt vector word is patched into the BIOS image, so it has to be put back from its
    // saved copy.
    mcd->bios_image[0x72 / 2] = mcd->m.hint_vector_copy;
}

// VDP DMA sources -------------------------------------------------------------------------------------
int lmcd_dma_window(uint32_t s, uint32_t *source, const uint16_t **base, uint32_t *mask)
{
    McdState *mcd = Lumo_mcd;
    if (!mcd) return 0;
    // Returns 0 when the address is outside the Mega CD areas. For the RAM areas *source is also
    // moved back by one, which the BIOS area does not need, so a caller must use the adjusted
    // value together with *base and *mask.
    uint32_t b = lmcd_base_address, mode = mcd->s68k_regs[3];
    *mask = 0x1FFFF;
    if ((s & 0xFE0000) == b) {
        *base = mcd->bios_image;
        return MCD_DMA_WINDOW;
    }
    if ((s & 0xFE0000) == b + 0x20000) {
        *base = mcd->prg_ram + (mode >> 6) * (MCD_WRAM_BANK / 2);
        *source -= 1;
        return MCD_DMA_WINDOW;
    }
    if ((s & 0xFC0000) != b + 0x200000) return 0;
    if (!(mode & MCD_MODE_1M)) {
        *base = mcd->word_ram2M + ((s & 0x20000) >> 1);
        *source -= 1;
        return MCD_DMA_WINDOW;
    }
    *base = mcd->word_ram1M[mode & MCD_MODE_RET];
    *source -= 1;
    // In 1M both halves of the window point at the main CPU's bank, but the upper half is the cell
    // view. The separate result tells the caller that addresses still need the cell translation
    // and cannot be copied straight through.
    return (s & 0xFE0000) >= b + 0x220000 ? MCD_DMA_CELL_VIEW : MCD_DMA_WINDOW;
}
