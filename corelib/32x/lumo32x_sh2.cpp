// Both SH-2s' address spaces: the cs0 area (boot ROM, system registers, VDP, palette),
// the cartridge ROM, the frame buffer, SDRAM, the cache data array and the on-chip
// registers; the system registers as the SH-2s see them, the poll FIFO that lets a
// lagging reader see each value written, the built-in boot programs and the DMA's bulk
// copy.
#include <cstring>
#include <initializer_list>

#include "carthw_mappers.h"
#include "draw32x.h"
#include "lumo.h"
#include "lumo32x.h"
#include "lumo32x_map.h"
#include "pwm.h"
#include "sh2_peri.h"

// Builds, for each SH-2, tables indexed by address bits 25-31 that give either host memory with a
// mask or a handler, and supplies those handlers. Accesses to cs0 are split by offset into boot
// ROM, system registers, VDP and palette. A write that changes a register shared between the CPUs
// wakes a polling CPU and is queued in poll_fifo, from which later reads take their value.
// Lumo32xSh2MemSetup resets every entry, the frame buffer's read entries included, so
// lumo32x_sh2_map_dram has to run after it. The DMA copy finds its ranges and does its writes
// through the same tables.
enum : uint32_t {
    REGION_CS0 = 0x00,
    REGION_ROM = 0x01,
    REGION_DRAM = 0x02,
    REGION_SDRAM = 0x03,
    REGION_THROUGH = 0x10,  // the cache-through alias, +0x20000000
    REGION_DATA_ARRAY = 0x60,
    REGION_PERI = 0x7F,
};

// The indexes are CPU (0 master, 1 slave), access width (0 byte, 1 word, 2 long) and address >>
// 25. Each CPU has its own set because the data array and the width of the boot ROM differ between
// them.
static Sh2MapEntry read_maps[2][3][SH2_MAP_ENTRIES];
static Sh2WriteHandler write_maps[2][3][SH2_MAP_ENTRIES];
static Sh2StoreEntry store_maps[2][3][SH2_MAP_ENTRIES];

// Memory is held as host-order 16-bit words, so the byte at big-endian address a sits at index a ^
// 1 of this view.
static inline uint8_t *bytes_of(uint16_t *w) { return reinterpret_cast<uint8_t *>(w); }
// Poll entries and event times are compared between CPUs, so SH-2 time is first converted to the
// 68000's.
static inline uint32_t now_of(Sh2Context *sh) { return sh2_cycles_to_m68k_now(sh); }
// With FM set the SH-2s hold the VDP and palette. The cs0 write handlers drop writes to both while
// it is clear; reads do not test it.
static inline bool vdp_owned(void) { return (Lumo32x.regs[0] & P32X_FM) != 0; }
static inline bool polling(const Sh2Context *sh) { return (sh->state_flags & SH2_POLL_STATES) != 0; }

// The ROM --------------------------------------------------------------------------------------
// Bytes of the cartridge buffer that may be read or written.
static uint32_t rom_limit(void)
{
    // With no cartridge the limit is 0, so rom_word returns 0 for any offset and never touches the
    // null pointer.
    if (!Lumo.rom) return 0;
    // The odd last byte of a ROM is left out when no allocation size is known, since the buffer is
    // read in whole words.
    return Lumo.rom_alloc_size ? Lumo.rom_alloc_size : (Lumo.rom_size & ~1u);
}

// The smallest power of two from 32 KB to 4 MB that holds the ROM, less one. A ROM of 0x180000
// bytes gives 0x1FFFFF, so addresses repeat every 2 MB and the part past the ROM's end depends on
// rom_limit.
static uint32_t rom_mask(void)
{
    uint32_t m = 0x8000;
    while (m < Lumo.rom_size && m < 0x400000) m <<= 1;
    return m - 1;
}

// The cartridge offset an SH-2 ROM address reads, through the SSF2 banks when active.
static uint32_t rom_offset(uint32_t a)
{
    // Eight slots of 512 KB, each with its own bank number. Address 0x02280010 falls in slot 5 and
    // reads offset carthw_ssf2_banks[5] * 0x80000 + 0x10.
    if (carthw_ssf2_active) return (uint32_t)carthw_ssf2_banks[(a >> 19) & 7] * 0x80000u + (a & 0x7FFFF);
    return a & rom_mask();
}

// Takes a byte offset and returns the word holding it, or 0 when that word is not wholly inside
// the buffer.
static uint32_t rom_word(uint32_t off)
{
    off &= ~1u;
    return off + 2 <= rom_limit() ? Lumo.rom[off >> 1] : 0;
}

static uint32_t sh2_read8_rom(uint32_t a, Sh2Context *)
{
    const uint32_t w = rom_word(rom_offset(a));
    return (a & 1) ? w & 0xFF : w >> 8;
}

static uint32_t sh2_read16_rom(uint32_t a, Sh2Context *) { return rom_word(rom_offset(a)); }

static uint32_t sh2_read32_rom(uint32_t a, Sh2Context *)
{
    // One offset serves both halves: a long aligned to 4 bytes cannot cross a 512 KB bank, so the
    // second word is always in the same slot.
    const uint32_t off = rom_offset(a & ~3u);
    return rom_word(off) << 16 | rom_word(off + 2);
}

// Only the "wwfraw_hack" cartridges write their ROM, at 0x3E0000-0x3FFFFF, and only
// inside the cartridge block.
static void sh2_write16_rom(uint32_t a, uint32_t d, Sh2Context *)
{
    // Only bits 17-21 are tested, so the cache-through alias passes as well. Byte writes never get
    // here, as the map sends them to sh2_write_ignore.
    if (!(LumoIn.quirks & QUIRK_WWFRAW) || (a & 0x3E0000) != 0x3E0000) return;
    const uint32_t off = a & 0x3FFFFE;
    if (off + 2 <= rom_limit()) Lumo.rom[off >> 1] = (uint16_t)d;
}

static void sh2_write32_rom(uint32_t a, uint32_t d, Sh2Context *sh)
{
    sh2_write16_rom(a, d >> 16, sh);
    sh2_write16_rom(a + 2, d & 0xFFFF, sh);
}

// Unmapped ---------------------------------------------------------------------------------------
static uint32_t sh2_read_unmapped(uint32_t, Sh2Context *) { return 0; }
static void sh2_write_ignore(uint32_t, uint32_t, Sh2Context *) {}

// Frame buffer, SDRAM and data array -----------------------------------------------------------------
static void sh2_write8_dram(uint32_t a, uint32_t d, Sh2Context *sh)
{
    // A zero byte leaves the frame buffer as it was, in the normal image and the overwrite image
    // alike, which is why the mask can drop bit 17.
    if (d & 0xFF) sh->dram_ptr[(a & 0x1FFFF) ^ 1] = (uint8_t)d;
}

static void sh2_write16_dram(uint32_t a, uint32_t d, Sh2Context *sh)
{
    uint16_t *w = reinterpret_cast<uint16_t *>(sh->dram_ptr) + ((a & 0x1FFFE) >> 1);
    // Bit 17 selects the overwrite image. Without it the word is stored whole, zeros included.
    if (!(a & 0x20000)) {
        *w = (uint16_t)d;
        return;
    }
    // In the overwrite image each byte lands only if it is not zero: 0x1200 written over 0xAABB
    // leaves 0x12BB.
    if (d & 0xFF00) *w = (uint16_t)((*w & 0x00FF) | (d & 0xFF00));
    if (d & 0x00FF) *w = (uint16_t)((*w & 0xFF00) | (d & 0x00FF));
}

static void sh2_write32_dram(uint32_t a, uint32_t d, Sh2Context *sh)
{
    // Split into words so that the overwrite test is made for each half; the high half belongs at
    // the lower address.
    sh2_write16_dram(a, d >> 16, sh);
    sh2_write16_dram(a + 2, d & 0xFFFF, sh);
}

static void sh2_write8_sdram(uint32_t a, uint32_t d, Sh2Context *)
{
    bytes_of(Lumo32xMem->sdram)[(a & 0x3FFFF) ^ 1] = (uint8_t)d;
}

static void sh2_write16_sdram(uint32_t a, uint32_t d, Sh2Context *)
{
    Lumo32xMem->sdram[(a >> 1) & 0x1FFFF] = (uint16_t)d;
}

static void sh2_write32_sdram(uint32_t a, uint32_t d, Sh2Context *)
{
    // The mask clears the low two address bits, so the index is even and w[1] stays inside the 256
    // KB.
    uint16_t *w = Lumo32xMem->sdram + ((a & 0x3FFFC) >> 1);
    w[0] = (uint16_t)(d >> 16);
    w[1] = (uint16_t)d;
}

static void sh2_write8_da(uint32_t a, uint32_t d, Sh2Context *sh) { sh->data_array[(a & 0xFFF) ^ 1] = (uint8_t)d; }

static void sh2_write16_da(uint32_t a, uint32_t d, Sh2Context *sh)
{
    uint16_t v = (uint16_t)d;
    std::memcpy(sh->data_array + (a & 0xFFE), &v, 2);
}

static void sh2_write32_da(uint32_t a, uint32_t d, Sh2Context *sh)
{
    // The high half goes first: the array keeps big-endian word order with host-order bytes inside
    // each word, as SDRAM does.
    const uint16_t w[2] = {(uint16_t)(d >> 16), (uint16_t)d};
    std::memcpy(sh->data_array + (a & 0xFFC), w, 4);
}

// System registers, SH-2 side ----------------------------------------------------------------------
static void log_unhandled_read(uint32_t o, Sh2Context *sh)
{
    log_access("%csh2 unhandled sysreg r16 [%02x] @%08x\n", sh->cpu_index ? 's' : 'm', o, sh->pc);
}

static void log_unhandled_write(uint32_t o, uint32_t d, Sh2Context *sh)
{
    log_access("unhandled sysreg w8  [%02x] %02x @%08x\n", o, d & 0xFF, sh->pc);
}

// Reads one system register as this SH-2 sees it. Some reads have effects: the registers other
// CPUs write count towards poll detection and sync the CPUs first, and the DREQ FIFO register
// removes a word.
uint32_t q32x_sh2reg_read16(uint32_t a, Sh2Context *sh)
{
    const uint32_t o = a & 0x3E;
    const int i = sh->cpu_index;
    switch (o) {
    // FM and sh2_regs[0] are common to both SH-2s, while the interrupt mask is the reading CPU's
    // own.
    case 0x00: return (Lumo32x.regs[0] & P32X_FM) | Lumo32x.sh2_regs[0] | Lumo32x.irq_mask[i];
    case 0x04: {
        // The order counts: poll detection, then the sync, and only then is the register loaded,
        // so that a write made during the sync is seen. The FIFO may still answer with an older
        // value this CPU has not read yet.
        q32x_sh2_poll_detect(a, sh, SH2_STATE_CPOLL, 5);
        const uint32_t now = now_of(sh);
        sh2s_sync_on_read(sh, now);
        return sh2_poll_read(o, Lumo32x.sh2_regs[2], now, sh);
    }
    // Bits 14 and 7 of the stored word are replaced by fixed ones, 1 and 0: a stored 0x8083 reads
    // as 0xC003.
    case 0x06: return (Lumo32x.regs[3] & ~0x4080u) | 0x4000;
    case 0x08:
    case 0x0A:
    case 0x0C:
    case 0x0E:
    case 0x10: return Lumo32x.regs[o >> 1];
    case 0x12: {
        // The oldest word; an empty FIFO reads the last word taken.
        uint16_t v;
        return q32x_dreq_take(&v, 1, 0) ? v : Lumo32x.regs[9];
    }
    // These are the interrupt clear registers; they act on a word write and hold nothing to read.
    case 0x14:
    case 0x16:
    case 0x18:
    case 0x1A:
    case 0x1C: return 0;
    default: break;
    }
    if (o >= 0x20 && o < 0x30) {
        q32x_sh2_poll_detect(a, sh, SH2_STATE_CPOLL, 9);
        const uint32_t now = now_of(sh);
        sh2s_sync_on_read(sh, now);
        return sh2_poll_read(o, Lumo32x.regs[o >> 1], now, sh);
    }
    if (o >= 0x30) return q32x_pwm_read16(o, sh, now_of(sh));
    log_unhandled_read(o, sh);
    return 0;
}

// A shared register written by this SH-2: the other is woken when it polls here and
// brought up to now unless it is ahead or polling.
static void shared_written(uint32_t o, uint16_t v, Sh2Context *sh)
{
    const uint32_t now = now_of(sh);
    Sh2Context *other = sh->other;
    q32x_sh2_poll_event(0x4000 | o, other, SH2_STATE_CPOLL, now);
    // The signed difference keeps the test right when the time counter wraps. A CPU more than 8
    // cycles ahead of now is left alone, and so is one still polling after the event above.
    if ((int32_t)(other->m68k_time - now) <= 8 && !polling(other)) q32x_sync_other_sh2(sh, now);
    sh2_poll_write(o, v, now, sh);
}

static void comm_write(uint32_t o, uint16_t v, Sh2Context *sh)
{
    uint16_t &r = Lumo32x.regs[o >> 1];
    // Writing the value already there does nothing: no CPU is woken and no FIFO entry is spent.
    if (r == v) return;
    r = v;
    q32x_m68k_poll_event(o, P32X_EMU_68K_POLL);
    shared_written(o, v, sh);
}

// Handles the low byte of register 0: four mask bits private to this CPU, and the HEN bit, which
// both SH-2s share through sh2_regs[0].
static void adapter_low_write(uint32_t d, Sh2Context *sh)
{
    const int i = sh->cpu_index;
    const uint8_t old = Lumo32x.irq_mask[i];
    const uint8_t mask = (uint8_t)(d & 0xF);
    // Stored before the updates below, which have to work from the new mask. Only sources whose
    // bit changed are updated, so rewriting the same mask costs nothing.
    Lumo32x.irq_mask[i] = mask;
    Lumo32x.sh2_regs[0] = (uint16_t)((Lumo32x.sh2_regs[0] & ~P32X_SH2_HEN) | (d & P32X_SH2_HEN));
    const uint8_t changed = old ^ mask;
    if (changed & (P32X_INT_H | P32X_INT_V)) q32x_update_irq_mask(sh);
    if (changed & P32X_INT_PWM) q32x_pwm_schedule_sh2(sh);
    if (changed & P32X_INT_CMD) q32x_update_cmd_irq(sh, now_of(sh));
    if (changed & P32X_INT_H) q32x_schedule_hint(sh, now_of(sh));
}

// Builds a word from a byte write. Registers 0x30 and 0x32 merge the byte with their current
// value; the ones above wait for both halves, because each word written there goes to the PWM as a
// unit.
static void pwm_byte_write(uint32_t o, uint32_t d, Sh2Context *sh)
{
    static uint16_t latch;
    uint16_t *r = Lumo32x.regs;
    uint32_t w;
    switch (o) {
    case 0x30: w = (r[24] & 0x00FF) | (d & 0xF) << 8; break;
    case 0x31: w = (r[24] & 0xFF00) | (d & 0x8F); break;
    case 0x32: w = (r[25] & 0x00FF) | (d & 0xF) << 8; break;
    case 0x33: w = (r[25] & 0xFF00) | d; break;
    default:
        if (!(o & 1)) {
            // The even byte is only kept here; the odd one completes the word. Writing 0x05 to
            // 0x34 and then 0x20 to 0x35 sends a single 0x0520 to 0x34.
            latch = (uint16_t)(d << 8);
            return;
        }
        w = latch | d;
        break;
    }
    q32x_pwm_write16(o & 0x3E, w, sh, now_of(sh));
}

void q32x_sh2reg_write8(uint32_t a, uint32_t d, Sh2Context *sh)
{
    const uint32_t o = a & 0x3F;
    d &= 0xFF;
    // A CPU that writes is doing more than waiting on a register, so its count of repeated reads
    // starts again.
    sh->poll_count = 0;
    if (o >= 0x20 && o < 0x30) {
        const uint16_t w = Lumo32x.regs[o >> 1];
        // The untouched half comes from the register, so a byte write becomes a full word write
        // and takes the same wake and FIFO path.
        comm_write(o & 0x3E, (o & 1) ? (uint16_t)((w & 0xFF00) | d) : (uint16_t)((w & 0x00FF) | d << 8), sh);
        return;
    }
    if (o >= 0x30 && o < 0x3A) {
        pwm_byte_write(o, d, sh);
        return;
    }
    switch (o) {
    // Either SH-2 may set or clear FM; bit 7 of the byte becomes bit 15 of the word, and the other
    // bits of the byte are ignored.
    case 0x00: Lumo32x.regs[0] = (uint16_t)((Lumo32x.regs[0] & ~P32X_FM) | (d & 0x80) << 8); return;
    case 0x01: adapter_low_write(d, sh); return;
    case 0x04: return;
    case 0x05:
        if (Lumo32x.sh2_regs[2] != d) {
            Lumo32x.sh2_regs[2] = (uint16_t)d;
            // Recorded under the even offset 0x04, because reads look the entry up by word offset.
            shared_written(0x04, (uint16_t)d, sh);
        }
        return;
    default: log_unhandled_write(o, d, sh); return;
    }
}

void q32x_sh2reg_write16(uint32_t a, uint32_t d, Sh2Context *sh)
{
    const uint32_t o = a & 0x3E;
    d &= 0xFFFF;
    sh->poll_count = 0;
    if (o >= 0x20 && o < 0x30) {
        comm_write(o, (uint16_t)d, sh);
        return;
    }
    if (o >= 0x30) {
        q32x_pwm_write16(o, d, sh, now_of(sh));
        return;
    }
    switch (o) {
    case 0x00:
        // The high byte carries FM and the low byte the mask and HEN, so the word is handled as
        // two byte writes.
        q32x_sh2reg_write8(o, d >> 8, sh);
        q32x_sh2reg_write8(o + 1, d, sh);
        return;
    case 0x14: q32x_clear_irq(sh, P32X_PEND_VRES); return;
    case 0x16: q32x_clear_irq(sh, P32X_PEND_V); return;
    case 0x18: q32x_clear_irq(sh, P32X_PEND_H); return;
    case 0x1A:
        // The other SH-2 is brought up to now before regs[1], which holds the command bits of both
        // CPUs, changes under it.
        q32x_sync_other_sh2(sh, now_of(sh));
        // Bit 0 belongs to the master and bit 1 to the slave; each CPU clears only its own.
        Lumo32x.regs[1] &= (uint16_t) ~(1u << sh->cpu_index);
        q32x_update_cmd_irq(sh, 0);
        return;
    case 0x1C:
        // The pending bit must go before the reschedule and the level update, which would
        // otherwise still find it set.
        Lumo32x.irq_pending[sh->cpu_index] &= (uint8_t)~P32X_PEND_PWM;
        q32x_pwm_schedule_sh2(sh);
        if (q32x_running()) q32x_update_irls(sh, 0);
        return;
    // For the other registers only the low byte counts: 0x0012 written to 0x04 acts as 0x12
    // written to 0x05.
    default: q32x_sh2reg_write8(o + 1, d, sh); return;
    }
}

// The cs0 area ------------------------------------------------------------------------------------------
static uint32_t cs0_read16(uint32_t a, Sh2Context *sh)
{
    // Charged for each 16-bit access, so a long read, made of two, costs 4 cycles.
    sh->cycles_left -= 2;
    // The boot ROM first, where its code is fetched from: the full address, so its
    // cache-through alias reads 0.
    if (a < 0x800) {
        if (sh->cpu_index == 0) return Lumo32xMem->sh2_rom_m[a >> 1];
        // The slave's program fills only 1 KB; from 0x400 to 0x7FF it reads 0.
        if (a < 0x400) return Lumo32xMem->sh2_rom_s[a >> 1];
        return 0;
    }
    const uint32_t o = a & 0x3FFFF;
    if (o >= 0x4000 && o < 0x4040) return q32x_sh2reg_read16(a, sh);
    if (o >= 0x4100 && o < 0x4110) {
        const uint32_t v = q32x_vdp_read16(o);
        q32x_sh2_poll_detect(a, sh, SH2_STATE_VPOLL, 9);
        return v;
    }
    if (o >= 0x4200 && o < 0x4400) return Lumo32xMem->pal[(o >> 1) & 0xFF];
    return 0;
}

static uint32_t sh2_read8_cs0(uint32_t a, Sh2Context *sh)
{
    const uint32_t w = cs0_read16(a & ~1u, sh);
    return (a & 1) ? w & 0xFF : w >> 8;
}

static uint32_t sh2_read16_cs0(uint32_t a, Sh2Context *sh) { return cs0_read16(a & ~1u, sh); }

static uint32_t sh2_read32_cs0(uint32_t a, Sh2Context *sh)
{
    // The halves are read in separate statements to fix their order, since reading a register can
    // have side effects.
    const uint32_t hi = cs0_read16(a & ~3u, sh);
    return hi << 16 | cs0_read16((a & ~3u) + 2, sh);
}

// Changes one of the 256 palette words, by byte or whole. The caller has already checked FM.
static void pal_write(uint32_t o, uint32_t d, bool byte, Sh2Context *sh)
{
    sh->poll_count = 0;
    uint16_t &w = Lumo32xMem->pal[(o >> 1) & 0xFF];
    const uint16_t v =
        byte ? ((o & 1) ? (uint16_t)((w & 0xFF00) | (d & 0xFF)) : (uint16_t)((w & 0xFF) | (d & 0xFF) << 8))
             : (uint16_t)d;
    // The sync comes before the store, so whatever it draws still uses the old colour. An
    // unchanged colour skips it.
    if (v != w) Lumo32xDrawSync(sh);
    w = v;
    Lumo32x.pal_dirty = 1;
}

static void sh2_write8_cs0(uint32_t a, uint32_t d, Sh2Context *sh)
{
    const uint32_t o = a & 0x3FFFF;
    if (o >= 0x4000 && o < 0x4040) {
        q32x_sh2reg_write8(o, d, sh);
    } else if (o >= 0x4100 && o < 0x4110) {
        sh->poll_count = 0;
        if (vdp_owned()) q32x_vdp_write8(o, d, sh);
    } else if (o >= 0x4200 && o < 0x4400) {
        if (vdp_owned()) pal_write(o, d, true, sh);
    }
}

static void sh2_write16_cs0(uint32_t a, uint32_t d, Sh2Context *sh)
{
    const uint32_t o = a & 0x3FFFE;
    if (o >= 0x4000 && o < 0x4040) {
        q32x_sh2reg_write16(o, d, sh);
    } else if (o >= 0x4100 && o < 0x4110) {
        sh->poll_count = 0;
        if (vdp_owned()) q32x_vdp_write16(o, d, sh);
    } else if (o >= 0x4200 && o < 0x4400) {
        if (vdp_owned()) pal_write(o, d, false, sh);
    }
}

static void sh2_write32_cs0(uint32_t a, uint32_t d, Sh2Context *sh)
{
    // The high word goes first, so two registers covered by one long write are written in address
    // order.
    sh2_write16_cs0(a & ~3u, d >> 16, sh);
    sh2_write16_cs0((a & ~3u) + 2, d & 0xFFFF, sh);
}

// The poll FIFO --------------------------------------------------------------------------------------
namespace {
// One write to a shared register, kept until the other CPUs have read it or it has grown too old.
struct PollEntry {
    uint32_t time;
    uint32_t address;
    uint16_t value;
    // A set bit means that CPU has still to see the value; at 0 the entry is dead.
    uint32_t readers;  // 1 master, 2 slave, 4 the 68000
};
// A ring running from rd to wr, empty when the two are equal, so at most three of the four entries
// are live.
struct PollQueue {
    PollEntry e[4];
    uint32_t rd, wr;
};
}  // namespace

// The queue is chosen by bits 1-3 of the register offset. Offsets 0x04 and 0x24 therefore share
// queue 2, which is why entries also carry their address.
static PollQueue poll_fifo[8];

void sh2_poll_reset(int fill)
{
    for (PollQueue &q : poll_fifo) {
        // With fill 0 the ring positions stay, but the cleared entries have no readers: reads skip
        // them and the next write to the queue drops them.
        std::memset(q.e, fill ? 0xFF : 0, sizeof q.e);
        if (fill) q.rd = q.wr = 0;
    }
}

static inline uint32_t cpu_bit(const Sh2Context *sh) { return sh ? 1u << (sh->cpu_index & 1) : 4u; }

void sh2_poll_write(uint32_t a, uint32_t value, uint32_t t, Sh2Context *sh)
{
    PollQueue &q = poll_fifo[(a >> 1) & 7];
    const uint32_t writer = cpu_bit(sh);
    for (uint32_t i = q.wr; i != q.rd;) {
        i = (i - 1) & 3;
        // The writer has just replaced a value it never read itself, so that older entry is
        // withdrawn for every reader.
        if (q.e[i].address == a && (q.e[i].readers & writer)) q.e[i].readers = 0;
    }
    while (q.rd != q.wr && !q.e[q.rd].readers) q.rd = (q.rd + 1) & 3;
    const uint32_t readers = 7 & ~writer;
    if (q.rd != q.wr) {
        PollEntry &last = q.e[(q.wr - 1) & 3];
        // Writes close together are merged, so only the last value is seen: within 4 cycles for an
        // SH-2, 30 for the 68000. After an SH-2 write at 100, one at 104 replaces it and one at
        // 105 gets its own entry.
        if (last.address == a && (int32_t)(t - last.time - (sh ? 4u : 30u)) <= 0) {
            last.value = (uint16_t)value;
            last.readers = readers;
            return;
        }
    }
    q.e[q.wr] = PollEntry{t, a, (uint16_t)value, readers};
    q.wr = (q.wr + 1) & 3;
    // wr has caught up with rd, which would look like an empty ring, so the oldest entry is given
    // up.
    if (q.wr == q.rd) q.rd = (q.rd + 1) & 3;
}

// Looks through the queue from the oldest entry and hands this reader the first value for the
// register it has not seen, once. When none fits, the current value passed in is returned.
uint32_t sh2_poll_read(uint32_t a, uint32_t value, uint32_t t, Sh2Context *sh)
{
    PollQueue &q = poll_fifo[(a >> 1) & 7];
    const uint32_t reader = cpu_bit(sh);
    const uint32_t limit = sh ? 60 : 360;
    for (uint32_t i = q.rd; i != q.wr; i = (i + 1) & 3) {
        PollEntry &e = q.e[i];
        // Entries from here on were written later than the reader's own time.
        if ((int32_t)(e.time - t) > 0) break;
        if (!(e.readers & reader)) continue;
        // Too old to matter, so it is marked as seen. For an SH-2 at time 1000 the limit is 940:
        // an entry from 939 is skipped and one from 940 is still delivered.
        if ((int32_t)(e.time - (t - limit)) < 0) {
            e.readers &= ~reader;
            continue;
        }
        if (e.address == a) {
            e.readers &= ~reader;
            return e.value;
        }
    }
    return value;
}

// Boot programs ----------------------------------------------------------------------------------------
static constexpr uint16_t master_program[] = {
    // 0x204
    0xD406,
    0xC400,
    0xC801,
    0x8B0F,
    0xD105,
    0xD206,
    0x71FF,
    0x4115,
    0x89FC,
    0x6043,
    0xC208,
    0x6822,
    0x482B,
    0x0009,
    // 0x220: "M_OK", the delay count, 0x220003E0
    0x4D5F,
    0x4F4B,
    0x0001,
    0x0000,
    0x2200,
    0x03E0,
    // 0x22C
    0xD20D,
    0xC608,
    0x3200,
    0x8BFC,
    0xE000,
    0xCF80,
    0xD80B,
    0xD30C,
    0x5B84,
    0x5A82,
    0x5081,
    0x5980,
    0x3036,
    0x8B00,
    0x6033,
    0x7820,
    0x6286,
    0x2922,
    0x7904,
    0x70FC,
    0x8800,
    0x8BF9,
    0x4B2E,
    0x6043,
    0xC208,
    0x4A2B,
    0x0009,
    0x0009,
    // 0x264: "_CD_", 0x24000018, 0x1FFE0
    0x5F43,
    0x445F,
    0x2400,
    0x0018,
    0x0001,
    0xFFE0,
};

static constexpr uint16_t slave_program[] = {
    // 0x204
    0xD106,
    0xD208,
    0xC608,
    0x3100,
    0x8BFC,
    0xC400,
    0xC801,
    0xD004,
    0x8B0A,
    0xC209,
    0x6822,
    0x482B,
    0x0009,
    0x0009,
    // 0x220: "M_OK", "S_OK", 0x220003E4
    0x4D5F,
    0x4F4B,
    0x535F,
    0x4F4B,
    0x2200,
    0x03E4,
    // 0x22C
    0xD803,
    0x5B85,
    0x5A83,
    0x4B2E,
    0xC209,
    0x4A2B,
    0x0009,
    0x0009,
    // 0x23C
    0x2400,
    0x0018,
};

// Lays out a boot ROM of the given number of words: the vector table up to 0x140, filler to 0x1FC,
// two fixed word pairs, then the program at 0x204. The n program words must fit in what is left.
static void build_boot(uint16_t *rom, uint32_t words, uint32_t sp, const uint16_t *program, uint32_t n)
{
    std::memset(rom, 0, words * 2);
    for (uint32_t v = 0; v < 0x140 / 4; v++) {
        // Vectors 0 to 3 are two pairs of start address and stack pointer, one for each kind of
        // reset, so both enter the program at 0x204. All later vectors point at 0x200.
        const uint32_t x = (v & 1) ? (v < 4 ? sp : 0x200) : (v < 4 ? 0x204 : 0x200);
        // Each vector is 32 bits and takes two words, high half first.
        rom[2 * v] = (uint16_t)(x >> 16);
        rom[2 * v + 1] = (uint16_t)x;
    }
    for (uint32_t o = 0x140; o < 0x1FC; o += 2) rom[o >> 1] = 0x0009;
    rom[0x1FC >> 1] = 0xA002;
    rom[0x1FE >> 1] = 0x0009;
    rom[0x200 >> 1] = 0xAFFE;
    rom[0x202 >> 1] = 0x0009;
    std::memcpy(rom + (0x204 >> 1), program, n * 2);
}

void q32x_build_sh2_boot(uint16_t *master, uint16_t *slave, int cd_delay)
{
    build_boot(master, 0x400, 0x06040000, master_program, sizeof master_program / 2);
    build_boot(slave, 0x200, 0x0603F800, slave_program, sizeof slave_program / 2);
    if (cd_delay) {
        // Replaces the 32-bit delay count 0x00010000 with 0x00900000, 144 times as long.
        master[0x224 >> 1] = 0x0090;
        master[0x226 >> 1] = 0x0000;
    }
}

// Map build ---------------------------------------------------------------------------------------------
static void set_read(int cpu, uint32_t region, const void *host, uint32_t mask8)
{
    // Word and long masks also drop the low address bits, so a misaligned address reads from the
    // aligned one below it.
    const uint32_t masks[3] = {mask8, mask8 & ~1u, mask8 & ~3u};
    for (int w = 0; w < 3; w++)
        for (uint32_t r : {region, region | REGION_THROUGH})
            read_maps[cpu][w][r] = Sh2MapEntry{lumo_map_memory(host, 0), masks[w]};
    sh2_map_generation++;
}

static void set_read_handlers(int cpu, uint32_t region, Sh2ReadHandler r8, Sh2ReadHandler r16, Sh2ReadHandler r32,
                              bool alias)
{
    const Sh2ReadHandler h[3] = {r8, r16, r32};
    for (int w = 0; w < 3; w++) {
        // A handler gets the full address, hence the mask of 0. The alias flag is off for regions
        // whose index has no cache-through twin.
        read_maps[cpu][w][region] = Sh2MapEntry{lumo_map_handler((uintptr_t)h[w]), 0};
        if (alias) read_maps[cpu][w][region | REGION_THROUGH] = read_maps[cpu][w][region];
    }
    sh2_map_generation++;
}

static void set_write(int cpu, uint32_t region, Sh2WriteHandler w8, Sh2WriteHandler w16, Sh2WriteHandler w32,
                      bool alias)
{
    const Sh2WriteHandler h[3] = {w8, w16, w32};
    for (int w = 0; w < 3; w++) {
        write_maps[cpu][w][region] = h[w];
        if (alias) write_maps[cpu][w][region | REGION_THROUGH] = h[w];
    }
}

// The run loop's own stores into host memory, each as its region's write handler makes
// it: handler bits[w] and zero_byte as in Sh2StoreEntry.
static void set_store(int cpu, uint32_t region, uint8_t *host, uint32_t mask8, const uint32_t (&handler_bits)[3],
                      uint32_t zero_byte, bool alias)
{
    const uint32_t masks[3] = {mask8, mask8 & ~1u, mask8 & ~3u};
    for (int w = 0; w < 3; w++) {
        const Sh2StoreEntry e{host, masks[w], handler_bits[w], zero_byte};
        store_maps[cpu][w][region] = e;
        if (alias) store_maps[cpu][w][region | REGION_THROUGH] = e;
    }
}

void lumo32x_sh2_map_dram(uint16_t *buf)
{
    // The overwrite image (+0x20000) and a long word split across two words go to the
    // handlers, and so does a zero byte, which the frame buffer never takes.
    static const uint32_t dram_handler_bits[3] = {0, 0x20000, 0x20002};
    for (int cpu = 0; cpu < 2; cpu++) {
        set_read(cpu, REGION_DRAM, buf, 0x1FFFF);
        set_store(cpu, REGION_DRAM, bytes_of(buf), 0x1FFFF, dram_handler_bits, 0, true);
        // The write handlers go through dram_ptr, so it has to change along with the maps or reads
        // and writes would reach different buffers.
        sh2s[cpu].dram_ptr = reinterpret_cast<uint8_t *>(buf);
    }
}

void Lumo32xSh2MemSetup(void)
{
    q32x_build_sh2_boot(Lumo32xMem->sh2_rom_m, Lumo32xMem->sh2_rom_s,
                        !Lumo.m.no_cartridge && (LumoIn.hardware & HW_MCD));
    for (int cpu = 0; cpu < 2; cpu++) {
        Sh2Context *sh = &sh2s[cpu];
        // Every index gets a working default first, so an address outside the regions below reads
        // 0 and ignores writes.
        for (uint32_t r = 0; r < SH2_MAP_ENTRIES; r++) {
            for (int w = 0; w < 3; w++) {
                read_maps[cpu][w][r] = Sh2MapEntry{lumo_map_handler((uintptr_t)sh2_read_unmapped), 0};
                write_maps[cpu][w][r] = sh2_write_ignore;
                store_maps[cpu][w][r] = Sh2StoreEntry{};
            }
        }
        set_read_handlers(cpu, REGION_CS0, sh2_read8_cs0, sh2_read16_cs0, sh2_read32_cs0, true);
        set_write(cpu, REGION_CS0, sh2_write8_cs0, sh2_write16_cs0, sh2_write32_cs0, true);

        // Direct ROM reads only where the buffer covers the whole mirror span.
        const uint32_t mask = rom_mask();
        // A 0x180000-byte ROM has a 2 MB mirror span, so it is read directly only if the buffer
        // holds all 0x200000 bytes. Active SSF2 banks always need the handlers, because their
        // offsets are not a plain mask.
        if (Lumo.rom && !carthw_ssf2_active && rom_limit() >= mask + 1) set_read(cpu, REGION_ROM, Lumo.rom, mask);
        else set_read_handlers(cpu, REGION_ROM, sh2_read8_rom, sh2_read16_rom, sh2_read32_rom, true);
        set_write(cpu, REGION_ROM, sh2_write_ignore, sh2_write16_rom, sh2_write32_rom, true);

        // Only the write handlers are set here; the buffer for reads and direct stores comes from
        // lumo32x_sh2_map_dram.
        set_write(cpu, REGION_DRAM, sh2_write8_dram, sh2_write16_dram, sh2_write32_dram, true);
        set_read(cpu, REGION_SDRAM, Lumo32xMem->sdram, 0x3FFFF);
        set_write(cpu, REGION_SDRAM, sh2_write8_sdram, sh2_write16_sdram, sh2_write32_sdram, true);
        static const uint32_t no_handler_bits[3] = {0, 0, 0};
        set_store(cpu, REGION_SDRAM, bytes_of(Lumo32xMem->sdram), 0x3FFFF, no_handler_bits, 1, true);

        // 4 KB private to each CPU, mapped without a cache-through alias.
        const uint32_t da_masks[3] = {0xFFF, 0xFFE, 0xFFC};
        for (int w = 0; w < 3; w++)
            read_maps[cpu][w][REGION_DATA_ARRAY] = Sh2MapEntry{lumo_map_memory(sh->data_array, 0), da_masks[w]};
        set_write(cpu, REGION_DATA_ARRAY, sh2_write8_da, sh2_write16_da, sh2_write32_da, false);
        set_store(cpu, REGION_DATA_ARRAY, sh->data_array, 0xFFF, no_handler_bits, 1, false);

        set_read_handlers(cpu, REGION_PERI, sh2_peripheral_read8, sh2_peripheral_read16, sh2_peripheral_read32, false);
        set_write(cpu, REGION_PERI, sh2_peripheral_write8, sh2_peripheral_write16, sh2_peripheral_write32, false);

        sh->read8_map = read_maps[cpu][0];
        sh->read16_map = read_maps[cpu][1];
        sh->read32_map = read_maps[cpu][2];
        sh->write8_map = write_maps[cpu][0];
        sh->write16_map = write_maps[cpu][1];
        sh->write32_map = write_maps[cpu][2];
        sh->store8_map = store_maps[cpu][0];
        sh->store16_map = store_maps[cpu][1];
        sh->store32_map = store_maps[cpu][2];
        sh->boot_rom_ptr = reinterpret_cast<uint8_t *>(cpu ? Lumo32xMem->sh2_rom_s : Lumo32xMem->sh2_rom_m);
        sh->data_array_ptr = sh->data_array;
        sh->sdram_ptr = reinterpret_cast<uint8_t *>(Lumo32xMem->sdram);
        sh->rom_ptr = reinterpret_cast<uint8_t *>(Lumo.rom);
    }
    sh2_map_generation++;
}

// Bulk copy for the DMA -----------------------------------------------------------------------------------
namespace {
struct HostRange {
    const uint8_t *base;  // host address of offset 0
    uint32_t offset;      // where the range starts
    uint32_t room;        // bytes from offset to the end of the region's storage
};
}  // namespace

// Finds the host memory behind an SH-2 address and how many bytes follow it without wrapping.
// Returns false for anything that only a handler can serve.
static bool host_range(Sh2Context *sh, uint32_t a, HostRange *out)
{
    const Sh2MapEntry &e = sh->read8_map[a >> 25];
    if (!lumo_map_is_handler(e.base)) {
        out->base = reinterpret_cast<const uint8_t *>(lumo_map_base(e.base));
        out->offset = a & e.mask;
        out->room = e.mask + 1 - out->offset;
        if ((a >> 25 & 0xF) == REGION_ROM) {
            const uint32_t lim = rom_limit();
            out->room = out->offset < lim ? (lim - out->offset < out->room ? lim - out->offset : out->room) : 0;
        }
        return true;
    }
    const uint32_t region = a >> 25 & 0xF;
    // The boot ROM is reached through the cs0 handler but is plain memory. The test on the full
    // address keeps out the cache-through alias, which reads 0.
    if ((a >> 25) <= (REGION_CS0 | REGION_THROUGH) && region == REGION_CS0 && a <= 0x7FF) {
        const uint32_t size = sh->cpu_index ? 0x400 : 0x800;
        if (a >= size) return false;
        out->base = sh->boot_rom_ptr;
        out->offset = a;
        out->room = size - a;
        return true;
    }
    if (region == REGION_ROM && (a >> 25) < 0x20 && Lumo.rom) {
        const uint32_t off = rom_offset(a);
        const uint32_t lim = rom_limit();
        if (off >= lim) return false;
        out->base = reinterpret_cast<const uint8_t *>(Lumo.rom);
        out->offset = off;
        // The next 512 KB slot may show a different bank, so the range ends with this one: at
        // 0x0207FFF0 only 16 bytes remain.
        const uint32_t in_bank = 0x80000 - (a & 0x7FFFF);
        out->room = lim - off < in_bank ? lim - off : in_bank;
        return true;
    }
    return false;
}

uint32_t q32x_sh2_memcpy(uint32_t dst, uint32_t src, uint32_t count, uint32_t size, Sh2Context *sh)
{
    HostRange s, d;
    if (!host_range(sh, src, &s) || !host_range(sh, dst, &d)) return 0;
    // In 64 bits, because 0x40000000 units of 4 bytes would wrap to 0 in 32 and pass the room
    // test.
    const uint64_t bytes = (uint64_t)count * size;
    if (bytes > s.room || bytes > d.room) return 0;
    // Bytes are joined into words below, yet a zero byte must still leave the frame buffer alone.
    // The overwrite image keeps that rule: bytes 00 12 go out as 0x0012 and only the 12 lands.
    if ((dst >> 25 & 0xF) == REGION_DRAM && size == 1) dst |= 0x20000;
    uint32_t si = 0;
    auto sb = [&](uint32_t i) { return (uint32_t)s.base[(s.offset + i) ^ 1]; };
    auto sw = [&](uint32_t i) { return sb(i) << 8 | sb(i + 1); };
    uint32_t n = (uint32_t)bytes;
    // A leading byte brings dst to an even address, as the word handlers drop address bit 0.
    if (n && (dst & 1)) {
        sh->write8_map[dst >> 25](dst, sb(si), sh);
        dst++, si++, n--;
    }
    // With the source left at an odd address, the copy goes by words only.
    if ((src + si) & 1) {
        for (; n >= 2; n -= 2, dst += 2, si += 2) sh->write16_map[dst >> 25](dst, sw(si), sh);
    } else {
        // A word first brings dst to a multiple of 4. Eight bytes to 0x06000002 go out as a word
        // at 2, a long at 4 and a word at 8.
        if (n >= 2 && (dst & 2)) {
            sh->write16_map[dst >> 25](dst, sw(si), sh);
            dst += 2, si += 2, n -= 2;
        }
        for (; n >= 4; n -= 4, dst += 4, si += 4) sh->write32_map[dst >> 25](dst, sw(si) << 16 | sw(si + 2), sh);
        if (n >= 2) {
            sh->write16_map[dst >> 25](dst, sw(si), sh);
            dst += 2, si += 2, n -= 2;
        }
    }
    // At most one byte is left here, when the length after alignment was odd.
    if (n) sh->write8_map[dst >> 25](dst, sb(si), sh);
    return count;
}
