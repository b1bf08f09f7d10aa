// The Mega Drive's 68000 layout: cartridge ROM and save RAM, the Z80 area, the control
// area at 0xA1xxxx, the VDP and PSG ports and work RAM.
#include <cstring>

#include "eeprom.h"
#include "fm68k.h"
#include "io_chip.h"
#include "lumo.h"
#include "lumo_host.h"
#include "lumo_systems.h"
#include "memmap.h"
#include "sound.h"
#include "vdp.h"

// Lays out the main 68000's address space for the Mega Drive and answers the pages that are not
// plain memory. LumoMemSetup builds the map in layers, each replacing what lies under it, and then
// installs the CPU's access callbacks. At run time the handlers decode the low address bits and
// pass the access to the save RAM, the Z80's memory, the sound chips, the I/O chip or the VDP. The
// pages are linked through Lumo.m: writes to the control area set the bus and reset state that
// later decides whether an access to the Z80 area gets through.
static inline uint32_t m68k_pc(void) { return fm68k_get_pc(&LumoCpuFM68k); }

// Save RAM ----------------------------------------------------------------------------------
static inline bool sram_hit(uint32_t a)
{
    // Both ends are inclusive. The mapped bit is tested on each access, so switching save RAM off
    // shows the ROM in the same pages without rebuilding the tables.
    return a >= Lumo.sram.start && a <= Lumo.sram.end && (Lumo.m.sram_control & SRAM_CTL_MAPPED) &&
           Lumo.sram.data != nullptr;
}

static inline uint8_t rom_byte(uint32_t a) { return reinterpret_cast<const uint8_t *>(Lumo.rom)[a ^ 1]; }

uint32_t LumoRead8_sram(uint32_t a)
{
    if (sram_hit(a)) {
        if (Lumo.sram.flags & SRAM_EEPROM) {
            uint32_t w = EEPROM_read();
            // The EEPROM answers with a word: an even address takes its high byte, an odd one the
            // low byte.
            return (a & 1) ? w & 0xFF : (w >> 8) & 0xFF;
        }
        return Lumo.sram.data[a - Lumo.sram.start];
    }
    if (a < Lumo.rom_size) return rom_byte(a);
    if (a < 0x400000) return 0;
    return m68k_unmapped_read8(a);
}

uint32_t LumoRead16_sram(uint32_t a)
{
    if (sram_hit(a)) {
        if (Lumo.sram.flags & SRAM_EEPROM) return EEPROM_read() & 0xFFFF;
        // Save RAM is kept as plain bytes in 68000 order, unlike the ROM's host-order words, so
        // the word is put together from two bytes, high one first.
        const uint8_t *p = Lumo.sram.data + (a - Lumo.sram.start);
        // A range that ends on an even byte has nothing behind its last byte.
        return (uint32_t)p[0] << 8 | (a + 1 <= Lumo.sram.end ? p[1] : 0);
    }
    if (a < Lumo.rom_size) return Lumo.rom[a >> 1];
    if (a < 0x400000) return 0;
    return m68k_unmapped_read16(a);
}

static inline void sram_store(uint32_t a, uint8_t d)
{
    uint8_t *p = Lumo.sram.data + (a - Lumo.sram.start);
    // Storing the value already there does not set the changed mark. The caller must have passed
    // sram_hit, as the offset is not checked here.
    if (*p != d) {
        *p = d;
        Lumo.sram.changed = 1;
    }
}

void LumoWrite8_sram(uint32_t a, uint32_t d)
{
    if (!sram_hit(a)) return;
    if (Lumo.sram.flags & SRAM_EEPROM) {
        // The EEPROM takes whole words, so the last byte written to each half is remembered. After
        // 0x80 to the even address, 0x01 to the odd one sends 0x8001.
        Lumo.m.eeprom_latch[a & 1] = (uint8_t)d;
        EEPROM_write16((uint32_t)Lumo.m.eeprom_latch[0] << 8 | Lumo.m.eeprom_latch[1]);
        return;
    }
    sram_store(a, (uint8_t)d);
}

void LumoWrite16_sram(uint32_t a, uint32_t d)
{
    if (!sram_hit(a)) return;
    if (Lumo.sram.flags & SRAM_EEPROM) {
        EEPROM_write16(d & 0xFFFF);
        return;
    }
    sram_store(a, (uint8_t)(d >> 8));
    // The second byte is dropped when the range ends at a, matching the word read.
    if (a + 1 <= Lumo.sram.end) sram_store(a + 1, (uint8_t)d);
}

// The Z80 area, page 0xA0 -----------------------------------------------------------------------
static inline bool z80_quirk_unlocked(void) { return (LumoIn.quirks & QUIRK_NO_Z80_BUS_LOCK) != 0; }

static uint32_t z80_area_read(uint32_t a)
{
    // Reads are also refused while the Z80 has run ahead of the 68000, since z80_bus_busy covers
    // that; writes test only the run and reset flags.
    if (!z80_quirk_unlocked() && z80_bus_busy()) {
        log_access("68k z80 read with no bus! [%06x] @ %06x\n", a, m68k_pc());
        return LumoRead16_floating(a) & 0xFF;
    }
    // The access costs the 68000 one cycle, and the time given to the YM2612 already includes it.
    uint32_t t = lumo_z80_time_of(lumo_m68k_now() + 1);
    LumoCpuFM68k.cycles_left -= 1;
    // The 8 KB of Z80 RAM repeat, so 0xA02000 reads the same byte as 0xA00000.
    if (!(a & 0x4000)) return LumoMem.zram[a & 0x1FFF];
    if ((a & 0x6000) == 0x4000) return ym2612_read_local_68k(a, t) & 0xFF;
    log_access("68k bad read [%06x] @%06x\n", a, m68k_pc());
    return lumo_open_bus() & 0xFF;
}

static uint32_t z80_area_read8(uint32_t a) { return z80_area_read(a); }

static uint32_t z80_area_read16(uint32_t a)
{
    // One byte access fills both halves, so 0x5A reads as 0x5A5A; reading twice would charge two
    // cycles and could disturb the sound chip.
    uint32_t v = z80_area_read(a);
    return v << 8 | v;
}

static void z80_area_write(uint32_t a, uint32_t d)
{
    if (!z80_quirk_unlocked() && (Lumo.m.z80_run || Lumo.m.z80_reset_held)) {
        log_access("68k z80 write with no bus or reset! [%06x] %02x @ %06x\n", a, d & 0xFF, m68k_pc());
        return;
    }
    LumoCpuFM68k.cycles_left -= 1;
    d &= 0xFF;
    // Decoded in order: Z80 RAM, YM2612, PSG at 0x7F11, 0x7F13, 0x7F15 and 0x7F17, then the bank
    // register. That one is nine bits long and shifts bit 0 of each write in at the top, so nine
    // writes replace it and the first ends up lowest: 0x1FF becomes 0x0FF after a 0.
    if (!(a & 0x4000)) LumoMem.zram[a & 0x1FFF] = (uint8_t)d;
    else if ((a & 0x6000) == 0x4000) ym2612_write_local(a & 3, d, 0);
    else if ((a & 0x7FF9) == 0x7F11) psg_write_68k(d);
    else if ((a & 0x7F00) == 0x6000) Lumo.m.z80_bank = (uint16_t)(((Lumo.m.z80_bank >> 1) | (d << 8)) & 0x1FF);
    else log_access("68k bad write [%06x] %02x @ %06x\n", a, d, m68k_pc());
}

static void z80_area_write8(uint32_t a, uint32_t d) { z80_area_write(a, d); }

// Only the high byte of a word arrives: 0x1234 stores 0x12.
static void z80_area_write16(uint32_t a, uint32_t d) { z80_area_write(a, d >> 8); }

// The control area, page 0xA1 ---------------------------------------------------------------------
static inline bool mars_present(void) { return (LumoIn.option_word & OPT_32X) != 0; }

static inline bool is_32x_reg(uint32_t o) { return o >= 0x5100 && o < 0x5140; }

uint32_t LumoRead8_io(uint32_t a)
{
    uint32_t o = a & 0xFFFF;
    if (o < 0x20) return io_ports_read(a) & 0xFF;
    if (o >= 0x1000 && o < 0x1400) {
        uint32_t v = lumo_open_bus() & 0xFF;
        // Only bit 0 of an even address carries the busy state; the other bits stay open-bus
        // noise, so a caller has to test that bit alone.
        if ((o & 0xFF01) == 0x1100) v = (v & ~1u) | (uint32_t)z80_bus_busy();
        return v;
    }
    if (mars_present()) {
        // The four letters by which software recognises a 32X; the word read gives the same bytes
        // as 0x4D41 and 0x5253.
        if (o >= 0x30EC && o <= 0x30EF) return (uint8_t) "MARS"[o - 0x30EC];
        if (is_32x_reg(o)) {
            // 0x5102 and 0x5103 both select register 1, the even address its high byte.
            uint32_t r = LumoSystems.p32x.regs[(o >> 1) & 0x1F];
            return (o & 1) ? r & 0xFF : r >> 8;
        }
    }
    return 0;
}

uint32_t LumoRead16_io(uint32_t a)
{
    uint32_t o = a & 0xFFFF;
    if (o < 0x20) {
        uint32_t r = io_ports_read(a) & 0xFF;
        return r << 8 | r;
    }
    if (o >= 0x1000 && o < 0x1400) {
        uint32_t v = lumo_open_bus();
        // Bit 8 of the word is bit 0 of its even byte, so word and byte reads report the busy
        // state alike.
        if ((o & 0xFF00) == 0x1100) v = (v & ~0x100u) | (uint32_t)z80_bus_busy() << 8;
        return v;
    }
    if (mars_present()) {
        if (o == 0x30EC) return 0x4D41;
        if (o == 0x30EE) return 0x5253;
        if (is_32x_reg(o)) return LumoSystems.p32x.regs[(o >> 1) & 0x1F];
    }
    return 0;
}

static inline void set_sram_control(uint32_t d)
{
    // Only the two low bits come from the write; the rest of sram_control holds other state and is
    // kept.
    Lumo.m.sram_control = (uint8_t)((Lumo.m.sram_control & ~3u) | (d & 3));
}

void LumoWrite8_io(uint32_t a, uint32_t d)
{
    uint32_t o = a & 0xFFFF;
    d &= 0xFF;
    if (o < 0x20) {
        // Just the odd addresses reach the I/O chip; a byte written to an even one is dropped.
        if ((o & 0xFFE1) == 1) io_ports_write(a, d);
    } else if ((o & 0xFF01) == 0x1100) {
        ctl_write_z80busreq(d);
    } else if ((o & 0xFF01) == 0x1200) {
        ctl_write_z80reset(d);
    } else if (o == 0x30F1) {
        set_sram_control(d);
    } else if (mars_present() && is_32x_reg(o)) {
        LumoSystems.p32x.window_write8(o & 0x3F, d);
    }
}

void LumoWrite16_io(uint32_t a, uint32_t d)
{
    uint32_t o = a & 0xFFFF;
    d &= 0xFFFF;
    // A word reaches each register through the half its byte address uses: the low byte for I/O
    // and save-RAM control, the high byte for bus request and reset. So 0x0100 written to 0xA11100
    // passes on 0x01.
    if (o < 0x20) io_ports_write(a, d & 0xFF);
    else if ((o >> 8) == 0x11) ctl_write_z80busreq(d >> 8);
    else if ((o >> 8) == 0x12) ctl_write_z80reset(d >> 8);
    else if (o == 0x30F0) set_sram_control(d);
    else if (mars_present() && is_32x_reg(o)) LumoSystems.p32x.window_write16(o & 0x3F, d);
}

// The VDP pages -----------------------------------------------------------------------------------
uint32_t LumoRead8_vdp(uint32_t a)
{
    uint32_t o = a & 0xFF;
    if (o < 0x10) {
        // Masking out bit 1 makes each port answer at two word addresses, so 0x2 reads as 0x0 and
        // 0x6 as 0x4.
        switch (o & 0xD) {
        case 0x0: return LumoVideoRead8DataH(0) & 0xFF;
        case 0x1: return LumoVideoRead8DataL(0) & 0xFF;
        case 0x4: return LumoVideoRead8CtlH() & 0xFF;
        case 0x5: return LumoVideoRead8CtlL() & 0xFF;
        case 0x8:
        case 0xC: return LumoVideoRead8HV_H() & 0xFF;
        default: return LumoVideoRead8HV_L() & 0xFF;  // 0x9, 0xD
        }
    }
    log_access("68k bad read [%06x] @%06x\n", a, m68k_pc());
    return lumo_open_bus() & 0xFF;
}

uint32_t LumoRead16_vdp(uint32_t a)
{
    if ((a & 0xFF) < 0x20) return LumoVideoRead(a) & 0xFFFF;
    log_access("68k bad read [%06x] @%06x\n", a, m68k_pc());
    return 0;
}

void LumoWrite8_vdp(uint32_t a, uint32_t d)
{
    uint32_t o = a & 0xFF;
    d &= 0xFF;
    // 0x11, 0x13, 0x15 and 0x17 are the PSG. Other bytes below 0x20 go to the VDP as a word with
    // the byte in both halves, 0x12 as 0x1212.
    if ((o & 0xF9) == 0x11) psg_write_68k(d);
    else if (o < 0x20) LumoVideoWrite(a, (uint16_t)(d << 8 | d));
    else log_access("68k bad write [%06x] %02x @%06x\n", a, d, m68k_pc());
}

void LumoWrite16_vdp(uint32_t a, uint32_t d)
{
    uint32_t o = a & 0xFF;
    d &= 0xFFFF;
    // Word writes reach the PSG at 0x10, 0x12, 0x14 and 0x16 and deliver their low byte.
    if ((o & 0xF9) == 0x10) psg_write_68k(d & 0xFF);
    else if (o < 0x20) LumoVideoWrite(a, (uint16_t)d);
    else log_access("68k bad write [%06x] %04x @%06x\n", a, d, m68k_pc());
}

// The PSG -----------------------------------------------------------------------------------
void lumo_psg_write(uint32_t z80_time, uint32_t d)
{
    if (vtrl_snd_log) {
        // The log gets the time as a 16-bit fraction: with pal clear, 29868 becomes 32768. The
        // product is made in 64 bits to avoid overflow, the signed cast lets a time before zero
        // count as negative, and the result is clamped to 0-0xFFFF.
        int64_t when = (int64_t)(int32_t)z80_time * 65536 / (Lumo.m.pal ? 71364 : 59736);
        vtrl_snd_log(2, 0, (int)(d & 0xFF), (int)(when < 0 ? 0 : when > 0xFFFF ? 0xFFFF : when));
    }
    // Sound is brought up to this time before the chip changes, otherwise the new value would also
    // colour the samples before the write.
    LsndDoPSG(z80_time);
    SN76496Write(d & 0xFF);
}

void psg_write_68k(uint32_t d) { lumo_psg_write(lumo_z80_time_of(lumo_m68k_now()), d); }

// The layout ----------------------------------------------------------------------------------
void LumoMemSetup(void)
{
    // The base layer: pages that nothing below claims keep the unmapped handlers, and so do the
    // write tables under the ROM.
    m68k_map_unmap(0x000000, 0xFFFFFF);

    // The builder takes whole pages, so a size of 0x80001 maps up to 0x8FFFF. The last page is
    // read directly, past rom_size too, so the ROM buffer must reach that page's end. A size of 0
    // is skipped because s - 1 would wrap.
    uint32_t s = (Lumo.rom_size + 0xFFFF) & ~0xFFFFu;
    if (s > 0xA00000) s = 0xA00000;
    if (s > 0) cpu68k_map_read_mem(0, s - 1, Lumo.rom, 0);

    if ((Lumo.sram.flags & SRAM_ENABLED) && Lumo.sram.data && Lumo.sram.end >= Lumo.sram.start) {
        uint32_t s0 = Lumo.sram.start & ~0xFFFFu;
        // A range of 0x200001-0x203FFF takes the page 0x200000-0x20FFFF. These handlers replace
        // any ROM entries there, which is why they fall back to the ROM themselves.
        uint32_t e0 = s0 + ((Lumo.sram.end - s0 + 0xFFFF) & ~0xFFFFu);
        uint32_t last = e0 >= 0x1000000 ? 0xFFFFFF : e0 - 1;
        if (e0 > s0 && s0 < 0x1000000)
            cpu68k_map_all_funcs(s0, last, LumoRead8_sram, LumoRead16_sram, LumoWrite8_sram, LumoWrite16_sram, 0);
    }

    // Mapped after ROM and save RAM, so the hardware pages win if a save range reaches this far.
    cpu68k_map_all_funcs(0xA00000, 0xA0FFFF, z80_area_read8, z80_area_read16, z80_area_write8, z80_area_write16, 0);
    cpu68k_map_all_funcs(0xA10000, 0xA1FFFF, LumoRead8_io, LumoRead16_io, LumoWrite8_io, LumoWrite16_io, 0);
    for (uint32_t p = 0xC0; p <= 0xDF; p++) {
        // Selects pages 0xC0, 0xC8, 0xD0 and 0xD8; the others in this range stay unmapped.
        if ((p & 0xE7) == 0xC0)
            cpu68k_map_all_funcs(p << 16, p << 16 | 0xFFFF, LumoRead8_vdp, LumoRead16_vdp, LumoWrite8_vdp,
                                 LumoWrite16_vdp, 0);
    }
    // One call per page, each with the same pointer, repeats the 64 KB of RAM 32 times. A single
    // call over the range would run on past its end.
    for (uint32_t p = 0xE0; p <= 0xFF; p++) cpu68k_map_all_ram(p << 16, p << 16 | 0xFFFF, LumoMem.ram, 0);

    // These callbacks look the tables up on each access, so later changes to the map need no new
    // callbacks.
    LumoCpuFM68k.read8 = m68k_read8;
    LumoCpuFM68k.read16 = m68k_read16;
    LumoCpuFM68k.read32 = m68k_read32;
    LumoCpuFM68k.write8 = m68k_write8;
    LumoCpuFM68k.write16 = m68k_write16;
    LumoCpuFM68k.write32 = m68k_write32;

    z80_mem_setup();
}
