// The Mega Drive's Z80 map: its RAM, the YM2612, the bank register and the PSG, the VDP
// reads, the bank window onto the 68000's bus with its cost to both CPUs; and the 68000's
// bus request and reset of the Z80.
#include <initializer_list>

#include "cpu_glue.h"
#include "cz80.h"
#include "fm68k.h"
#include "lumo.h"
#include "memmap.h"
#include "sound.h"
#include "vdp.h"

// Keeps the Z80's view of the machine and its clock in step with the 68000. Once z80_mem_setup has
// filled the maps, an access goes straight to RAM or through a handler here, and the handlers that
// reach the 68000's bus charge both processors. Time is shared through Lumo: z80_target is where
// the current run should end, z80_cycles how far the Z80 has got and z80_bus_delay the cost still
// owed. The present time is the target less the cycles left.
uint32_t z80_cycles_now(void) { return Lumo.z80_target - (uint32_t)(CZ80.icount - CZ80.extra_cycles); }

// A stopped Z80 still holds the bus until the 68000's time reaches Lumo.z80_cycles, which
// ctl_write_z80busreq sets 6 cycles after the stop. The signed difference stays right when the
// counters wrap.
int z80_bus_busy(void)
{
    if (Lumo.m.z80_run || Lumo.m.z80_reset_held) return 1;
    return (int32_t)(lumo_z80_time_of(lumo_m68k_now()) - Lumo.z80_cycles) < 0 ? 1 : 0;
}

// Each access to the 68000's bus stalls the 68000 and costs the Z80 base cycles and a
// fraction of a cycle (x 256) carried in z80_bus_delay.
static inline void bus_cost(uint32_t fraction, int32_t base)
{
    Lumo.m68k_stall += 128;
    // With 0xC0 carried and a VDP read's 0x80 and 2, the sum 0x140 charges 1 + 2 cycles and
    // carries 0x40.
    uint32_t t = Lumo.z80_bus_delay + fraction;
    Lumo.z80_bus_delay = t & 0xFF;
    CZ80.icount -= (int32_t)(t >> 8) + base;
}

// The V counter from the Z80's own time.
static uint32_t z80_vcounter(void)
{
    int32_t left = CZ80.icount - CZ80.extra_cycles;
    // Time in 1/256 cycle, where a line lasts 58361, about 227.97 cycles. A run that has overshot
    // its end counts as being at the target.
    uint32_t t = (left < 0 ? Lumo.z80_target : z80_cycles_now()) * 256;
    int32_t f = Lumo.z80_scanline;
    // Four or more lines behind: jump most of the way at once. 71 / 2^22 is a little under 1 /
    // 58361, so the estimate cannot overshoot; ten lines give 9 and the loop adds the last.
    if ((int32_t)(t - (uint32_t)f * 58361) > 233443)
        f += (int32_t)(((uint64_t)(uint32_t)(t - (uint32_t)f * 58361) * 71) >> 22);
    while ((int32_t)(t - (uint32_t)f * 58361) > 58360) f++;
    Lumo.z80_scanline = f;
    int32_t v = f;
    if (f >= Lumo.vcount_wrap) v -= Lumo.vcount_adjust;
    // Interlace mode 2 rotates the count left, bit 8 coming in at bit 0: 0x100 reads as 0x01.
    if (vdp_interlace2(Lumo.video)) return (uint32_t)((v << 1) | (v >> 8)) & 0xFF;
    return (uint32_t)v & 0xFF;
}

static uint8_t z80_md_vdp_read(uint16_t a)
{
    if ((a & 0xFF00) != 0x7F00) {
        log_access("z80 invalid r8 [%06x] %02x\n", a, 0xFF);
        return 0xFF;
    }
    // Charged before the read, so that the V counter includes the access's own cost.
    bus_cost(0x80, 2);
    switch (a & 0xD) {
    case 0x0: return (uint8_t)LumoVideoRead8DataH(0);
    case 0x1: return (uint8_t)LumoVideoRead8DataL(0);
    case 0x4: return (uint8_t)LumoVideoRead8CtlH();
    case 0x5: return (uint8_t)LumoVideoRead8CtlL();
    case 0x8:
    case 0xC: return (uint8_t)z80_vcounter();
    default: return Lumo.m.noise++;  // 0x9, 0xD: the H counter is not modelled
    }
}

static void z80_md_vdp_br_write(uint16_t a, uint8_t d)
{
    // The mask drops address bits 1 and 2, so 0x7F11, 0x7F13, 0x7F15 and 0x7F17 all reach the PSG.
    if ((a & 0xFFF9) == 0x7F11) {
        lumo_psg_write(z80_cycles_now(), d);
        return;
    }
    if ((a >> 8) == 0x60) {
        // A 9-bit shift register: bit 0 of d enters at bit 8 and the rest moves down, so nine
        // writes set a bank, lowest bit first.
        Lumo.m.z80_bank = (uint16_t)(((uint32_t)d << 8 | Lumo.m.z80_bank >> 1) & 0x1FF);
        return;
    }
    log_access("z80 invalid w8 [%06x] %02x\n", a, d);
}

static uint8_t z80_md_bank_read(uint16_t a)
{
    bus_cost(0x40, 3);
    // Bank 0x1F and address 0x8123 give 0xF8000 | 0x0123 = 0xF8123.
    uint32_t addr = ((uint32_t)Lumo.m.z80_bank << 15 | (a & 0x7FFF)) & 0xFFFFFF;
    // Reads from 0xE00000 up give 0xFF without touching the map; z80_md_bank_write has no such
    // limit.
    if (addr > 0xDFFFFF) return 0xFF;
    LumoMapEntry e = m68k_read8_map[addr >> 16];
    if (lumo_map_is_handler(e)) return (uint8_t) reinterpret_cast<LumoRead8Handler>(lumo_map_base(e))(addr);
    // The base is added to the full address, and the ^ 1 picks the right byte of a 16-bit word
    // kept in the host's little-endian order.
    return *reinterpret_cast<const uint8_t *>(lumo_map_base(e) + (addr ^ 1));
}

static void z80_md_bank_write(uint16_t a, uint8_t d)
{
    bus_cost(0x40, 3);
    uint32_t addr = ((uint32_t)Lumo.m.z80_bank << 15 | (a & 0x7FFF)) & 0xFFFFFF;
    LumoMapEntry e = m68k_write8_map[addr >> 16];
    if (lumo_map_is_handler(e)) reinterpret_cast<LumoWrite8Handler>(lumo_map_base(e))(addr, d);
    else *reinterpret_cast<uint8_t *>(lumo_map_base(e) + (addr ^ 1)) = d;
}

static uint8_t z80_md_in(uint16_t port)
{
    log_access("Z80 port %04x read\n", port);
    return 0xFF;
}

static void z80_md_out(uint16_t port, uint8_t d) { log_access("Z80 port %04x write %02x\n", port, d); }

void z80_mem_setup(void)
{
    for (LumoMapEntry *map : {z80_read_map, z80_write_map}) {
        z80_map_set(map, 0x0000, 0x1FFF, (uintptr_t)LumoMem.zram, 0);
        // The 8 KiB of RAM appears a second time.
        z80_map_set(map, 0x2000, 0x3FFF, (uintptr_t)LumoMem.zram, 0);
    }
    z80_map_set(z80_read_map, 0x4000, 0x5FFF, (uintptr_t)ym2612_read_local_z80, 1);
    z80_map_set(z80_write_map, 0x4000, 0x5FFF, (uintptr_t)z80_md_ym2612_write, 1);
    z80_map_set(z80_read_map, 0x6000, 0x7FFF, (uintptr_t)z80_md_vdp_read, 1);
    z80_map_set(z80_write_map, 0x6000, 0x7FFF, (uintptr_t)z80_md_vdp_br_write, 1);
    z80_map_set(z80_read_map, 0x8000, 0xFFFF, (uintptr_t)z80_md_bank_read, 1);
    z80_map_set(z80_write_map, 0x8000, 0xFFFF, (uintptr_t)z80_md_bank_write, 1);
    Cz80_Set_INPort(&CZ80, z80_md_in);
    Cz80_Set_OUTPort(&CZ80, z80_md_out);
}

// The 68000's control registers ---------------------------------------------------------------
static inline uint32_t z80_time_from_68k(void) { return lumo_z80_time_of(lumo_m68k_now()); }

void ctl_write_z80busreq(uint32_t d)
{
    uint8_t run = (uint8_t)((d & 1) ^ 1);
    if (run == Lumo.m.z80_run) return;
    if (run) {
        // The Z80 resumes 2 cycles from now, moved by the whole cycles left from the stop. An owed
        // value of -704 moves it by -3 and leaves the fraction 0x40.
        Lumo.z80_target = z80_time_from_68k() + 2;
        Lumo.z80_cycles = Lumo.z80_target + (uint32_t)((int32_t)Lumo.z80_bus_delay >> 8);
        Lumo.z80_bus_delay &= 0xFF;
    } else if ((LumoIn.option_word & OPT_Z80) && !Lumo.m.z80_reset_held) {
        // The Z80 first runs up to the 68000's present time, so that what it should have done
        // before the stop is not lost.
        Lumo.z80_target = z80_time_from_68k();
        if ((int32_t)(Lumo.z80_target - Lumo.z80_cycles) > 0)
            Lumo.z80_cycles += (uint32_t)Cz80_Exec(&CZ80, (int32_t)(Lumo.z80_target - Lumo.z80_cycles));
        uint32_t stop = Lumo.z80_target + 6;
        // The distance between where the Z80 really ended and the stop time is kept in 1/256 cycle
        // for the restart.
        Lumo.z80_bus_delay += (Lumo.z80_cycles - stop) << 8;
        Lumo.z80_cycles = stop;
    }
    Lumo.m.z80_run = run;
}

void ctl_write_z80reset(uint32_t d)
{
    uint8_t held = (uint8_t)((d & 1) ^ 1);
    if (held == Lumo.m.z80_reset_held) return;
    if (held) {
        // Instructions due before the reset still run, while the Z80 is not yet marked as held.
        if ((LumoIn.option_word & OPT_Z80) && Lumo.m.z80_run) LumoSyncZ80(lumo_m68k_now());
        Lumo.z80_bus_delay &= 0xFF;
        YM2612ResetChip_();
        Lumo.m.z80_reset_held = 1;
        lumo_ym2612_timers_reset();
    } else {
        Lumo.m.z80_reset_held = 0;
        // Both times jump to the release, so the held time is not run afterwards.
        Lumo.z80_cycles = Lumo.z80_target = z80_time_from_68k() + 2;
        z80_reset();
    }
}
