// Start-up, power-on, reset and shut-down of the console, the choice of its region, the
// frame loop's preparation and the per-frame dispatch.
#include "lumo.h"

#include <cstdlib>
#include <cstring>

#include "cart.h"
#include "cpu_glue.h"
#include "draw.h"
#include "frame_loop.h"
#include "io_chip.h"
#include "lumo_systems.h"
#include "sound.h"
#include "state.h"
#include "vdp.h"
#include "vdp_fifo.h"
#include "vgm.h"

// Holds the machine's global records and takes them through their life: LumoInit binds the system
// hooks before it calls one, LumoPower wipes the memories and goes on through LumoReset, and
// LumoLoopPrepare comes before the first LumoFrame. Add-on systems are reached through
// LumoSystems, mostly by the bits in LumoIn.hardware. LumoIn holds the host's settings, so only
// its pads are cleared here.
LumoInRecord LumoIn;
LumoRecord Lumo;
LumoMemRecord LumoMem;
uint32_t vtrl_seed;
LumoSystemHooks LumoSystems;

enum : int32_t {
    YM_TIMER_STOPPED = 0x70000000,
    YM_TIMER_A_STEP = 0x10CCC00,
    YM_TIMER_B_STEP = 0x4333800,
};

uint32_t lumo_m68k_now(void) { return Lumo.m68k_cycles - (uint32_t)LumoCpuFM68k.cycles_left; }

// 3823 / 8192 is close to 7/15, the ratio of the two CPU clocks, so 488 cycles give 227. The
// signed difference keeps a time before the frame start negative until the final cast, and the
// 64-bit product holds where 32 bits would overflow past about 561,000 cycles.
uint32_t lumo_z80_time_of(uint32_t m68k_cycles)
{
    return (uint32_t)(((int64_t)(int32_t)(m68k_cycles - Lumo.m68k_frame_start) * 3823) >> 13);
}

void lumo_ym2612_timers_reset(void)
{
    Lumo.timer_a_next = YM_TIMER_STOPPED;
    Lumo.timer_b_next = YM_TIMER_STOPPED;
    Lumo.timer_a_step = YM_TIMER_A_STEP;
    Lumo.timer_b_step = YM_TIMER_B_STEP;
    Lumo.ym2612_busy = 0;
    Lumo.ym2612_status_hold = 0;
    ym2612.status &= (uint8_t)~3u;
    ym2612.last_status = 0;
}

// The memset also wipes the acknowledge callback, so it is installed afterwards. As a 68000 status
// word, 0x2704 means supervisor mode, interrupt mask 7 and the zero flag.
static void clear_cpu(Fm68kContext *c, int32_t (*ack)(int32_t))
{
    std::memset(c, 0, sizeof *c);
    fm68k_init();
    c->irq_ack_cb = ack;
    c->stored_sr = 0x2704;
}

void LumoInit(void)
{
    LumoBindSystems();
    std::memset(&Lumo, 0, sizeof Lumo);
    std::memset(&LumoMem, 0, sizeof LumoMem);
    std::memset(LumoIn.pads, 0, sizeof LumoIn.pads);
    std::memset(LumoIn.latched_pads, 0, sizeof LumoIn.latched_pads);

    Lumo.est.lumo = &Lumo;
    Lumo.est.vram = LumoMem.vram;
    Lumo.est.cram = LumoMem.cram;
    Lumo.est.in = &LumoIn;

    clear_cpu(&LumoCpuFM68k, SekIntAckF68K);
    z80_init();
    LumoSystems.mcd.init();

    LsndInit();
    LumoVideoInit();
    Lumo.est.out_stride = 328;
    LumoDrawInit();
}

void LumoExit(void)
{
    LumoCartUnload();
    if (LumoIn.hardware & HW_MCD) LumoSystems.mcd.exit();
    if (LumoIn.hardware & HW_VGM) vgm_finish();
    LsndExit();
    LumoSystems.ms.close_tape();
    state_free_buffers();
    std::free(Lumo.sram.data);
    // A null pointer keeps a second free harmless and lets LumoReset allocate again.
    Lumo.sram.data = nullptr;
    Lumo.sram.start = Lumo.sram.end = 0;
}

int LumoPower(void)
{
    vtrl_seed = 1;
    std::memset(&LumoMem, 0, sizeof LumoMem);
    LumoMem.ioports[1] = LumoMem.ioports[2] = LumoMem.ioports[3] = 0xFF;

    std::memset(&Lumo.video, 0, sizeof Lumo.video);
    std::memset(&Lumo.m, 0, sizeof Lumo.m);
    // The range follows declaration order from m68k_cycles through vcount_adjust, so a field added
    // between them is cleared too, while sram, est and rom survive.
    std::memset(&Lumo.m68k_cycles, 0,
                offsetof(LumoRecord, vcount_adjust) + sizeof Lumo.vcount_adjust - offsetof(LumoRecord, m68k_cycles));
    Lumo.video.hint_irq = (LumoIn.hardware & HW_PICO) ? 5 : 4;

    if (LumoIn.hardware & HW_MCD) LumoSystems.mcd.power();
    if (LumoIn.option_word & OPT_32X) LumoSystems.p32x.power();

    LumoReset();

    Lumo.video.reg[0] = 0x04;
    Lumo.video.reg[1] = 0x04;
    Lumo.video.reg[12] = 0x81;
    Lumo.video.reg[15] = 0x02;
    SATaddr = 0;
    // Register 12 has just selected the 40-cell mode, where the sprite table sits on a 0x400-byte
    // boundary, hence the ten low bits cleared.
    SATmask = ~0x3FFu;
    return 0;
}

int LumoReset(void)
{
    if (LumoResetHook) LumoResetHook();
    z80_reset();
    std::memset(LumoIn.latched_pads, 0, sizeof LumoIn.latched_pads);
    if (LumoIn.hardware & HW_SMS) {
        LumoSystems.ms.reset();
        return 0;
    }

    fm68k_reset(&LumoCpuFM68k);
    Lumo.m.z80_bank = 0;
    Lumo.m.z80_reset_held = 1;

    LumoDetectRegion();
    LumoVideoReset();
    LsndRerate(0);

    Lumo.m68k_line_start = Lumo.m68k_target;
    lumo_ym2612_timers_reset();

    // A different FIFO phase after every reset: the first VDP accesses meet a different state.
    vtrl_seed = vtrl_seed * 0x41C64E6D + 0x3039;
    // From the power-on seed of 1 the first step gives 0x41C67EA6, whose upper half masked to 13
    // bits is 0x1C6, or 454. The sequence therefore repeats after each power-on.
    LumoVideoFIFOWrite((int)((vtrl_seed >> 16) & 0x1FFF), 0, 0, VDP_ST_READ_WAITS);

    if (idle_patch_count >= 0) SekFinishIdleDet();
    if ((LumoIn.option_word & OPT_32X) && (LumoIn.hardware & HW_32X)) LumoSystems.p32x.reset();
    if (LumoIn.hardware & HW_VGM) vgm_reset();

    LumoSystems.mcd.reset();
    if (LumoIn.hardware & HW_MCD) {
        if (Lumo.rom_size > 0) return 0;
        // The RAM cartridge.
        if (LumoIn.option_word & OPT_RAM_CART) {
            // An existing block is kept, so its contents outlast a reset.
            if (!Lumo.sram.data) Lumo.sram.data = static_cast<uint8_t *>(std::calloc(1, 0x12000));
        } else {
            std::free(Lumo.sram.data);
            Lumo.sram.data = nullptr;
        }
        Lumo.sram.start = Lumo.sram.end = 0;
        return 0;
    }

    if (!(LumoIn.option_word & OPT_NO_IDLE_PATCH)) SekInitIdleDet();

    // Save RAM outside the ROM is always mapped; inside it waits for the game's switch.
    Lumo.m.sram_control = 0;
    // Without an EEPROM, save RAM at 0x200000 is mapped at once beside a 0x100000-byte ROM, but
    // starts unmapped with a 0x300000-byte one.
    if ((Lumo.sram.flags & SRAM_EEPROM) || Lumo.sram.start >= Lumo.rom_size) Lumo.m.sram_control = SRAM_CTL_MAPPED;
    if (Lumo.sram.flags & SRAM_ENABLED)
        log_event("sram: %06x - %06x; eeprom: %i\n", Lumo.sram.start, Lumo.sram.end,
                  (Lumo.sram.flags & SRAM_EEPROM) ? 1 : 0);
    return 0;
}

// The header byte at a file offset (the image is kept in host word order).
static uint8_t header_byte(uint32_t offset)
{
    if (!Lumo.rom || offset >= Lumo.rom_size) return 0;
    return reinterpret_cast<const uint8_t *>(Lumo.rom)[offset ^ 1];
}

// Whole words are tried first, because the letter scan would read "EUROPE" as E plus U, 8 + 4 =
// 12. The scan runs from the fourth character back to the first: "JUE" gives 8 + 4 + 1 = 13, a
// digit or other hex letter adds its value, and a lower-case j, u or e ends it at once.
static int header_support(void)
{
    char text[8];
    for (uint32_t i = 0; i < 7; i++) text[i] = (char)header_byte(0x1F0 + i);
    text[7] = 0;
    if (std::strcmp(text, "EUROPE") == 0 || std::strcmp(text, "Europe") == 0) return 8;
    int support = 0;
    for (int i = 3; i >= 0; i--) {
        int c = header_byte(0x1F0 + (uint32_t)i);
        if (c <= ' ') continue;
        switch (c) {
        case 'J': support += 1; continue;
        case 'U': support += 4; continue;
        case 'E': support += 8; continue;
        case 'j': return support + 1;
        case 'u': return support + 4;
        case 'e': return support + 8;
        default: break;
        }
        if (c >= '0' && c <= '9') support += c - '0';
        else if (c >= 'A' && c <= 'F') support += c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') support += c - 'a' + 10;
    }
    return support;
}

// An order of 0x184 tries 4, then 8, then 1, so an image supporting only 8 takes 8; without a
// match the support bits go on as they are. Of several bits the highest wins, and none at all
// gives the USA values. A USA machine without Mega CD ends as 0xA0.
int LumoDetectRegion(void)
{
    int support = LumoIn.region_override ? LumoIn.region_override : header_support();
    int choice = support;
    if (LumoIn.region_order) {
        for (int i = 0; i < 3; i++) {
            int nibble = (LumoIn.region_order >> (4 * i)) & 0xF;
            if (nibble & support) {
                choice = nibble;
                break;
            }
        }
    }
    int version, pal;
    if (choice & 8) {
        version = 0xC0, pal = 1;
    } else if (choice & 4) {
        version = 0x80, pal = 0;
    } else if (choice & 2) {
        version = 0x40, pal = 1;
    } else if (choice & 1) {
        version = 0x00, pal = 0;
    } else {
        version = 0x80, pal = 0;
    }
    if (!(LumoIn.hardware & HW_MCD)) version |= 0x20;
    Lumo.m.pal = (uint8_t)pal;
    Lumo.m.version = (uint8_t)version;
    return version;
}

void LumoLoopPrepare(void)
{
    if (LumoIn.region_override) Lumo.m.pal = (LumoIn.region_override == 2 || LumoIn.region_override == 8) ? 1 : 0;
    Lumo.vcount_adjust = Lumo.m.pal ? 57 : 6;
    Lumo.vcount_wrap = Lumo.m.pal ? 259 : 235;
    Lumo.m68k_line_start = Lumo.m68k_target;

    LumoVideoFIFOMode(vdp_display_on(Lumo.video), vdp_is_h40(Lumo.video));
    Lumo.m.palette_dirty = 1;
    Lumo.est.rendstatus_old = -1;

    if (LumoIn.hardware & HW_MCD) LumoSystems.mcd.prepare();
    if (LumoIn.hardware & HW_32X) LumoSystems.p32x.prepare();
    if (LumoIn.hardware & HW_SMS) LumoSystems.ms.prepare();
}

// The order of the tests decides when several hardware bits are set: 32X comes before Mega CD, so
// both together run the 32X's frame.
void LumoFrame(void)
{
    Lumo.m.frame_count++;
    if (LumoIn.hardware & HW_VGM) {
        vgm_frame();
    } else if (LumoIn.hardware & HW_SMS) {
        LumoSystems.ms.frame();
    } else if (LumoIn.hardware & HW_32X) {
        LumoSystems.p32x.frame();
    } else {
        LumoFrameStart();
        if (LumoIn.hardware & HW_MCD) LumoSystems.mcd.frame();
        else LumoFrameHints();
    }
}
