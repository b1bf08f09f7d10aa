// The Mega Drive frame loop: the 68000 line by line, the Z80 kept in step, the line and
// frame interrupts, the access FIFO's line steps, the drawing decision and the frame's
// sound and time rebase.
#include "frame_loop.h"

#include "cpu_glue.h"
#include "cz80.h"
#include "draw.h"
#include "fm68k.h"
#include "io_chip.h"
#include "lumo.h"
#include "lumo_systems.h"
#include "sound.h"
#include "vdp.h"
#include "vdp_fifo.h"

// Advances one frame by moving an aim, m68k_target, forward 488 cycles a line and letting the
// 68000 run until m68k_cycles catches up; the Z80 is synced to the same aim, not to the 68000's
// own count. frame_hints sets the order: 224 or 240 active lines, a blanking line split at the
// frame interrupt, the other blanking lines, then the last line. Within a line the order is fixed
// too: scanline and counters first, then m68k_line_start, from which do_timing_hacks_start
// measures its position, then the run and the line end.
void (*LumoLineHook)(void);

enum : uint32_t {
    LOST_PER_CYCLE = 264,  // sixteen-thousandths of a cycle lost per granted cycle
    VINT_LEVEL = 6,
};

// The 68000 up to the aim in slices; what Z80 bus accesses took is paid off from each, at
// most half of it.
void lumo_run_to_aim(void)
{
    while ((int32_t)(Lumo.m68k_target - Lumo.m68k_cycles) > 0) {
        const int32_t remaining = (int32_t)(Lumo.m68k_target - Lumo.m68k_cycles);
        // m68k_stall counts sixteenths of a cycle, so an odd line may pay all of it and an even
        // line half. With 1600 owed and 488 to go, an odd line charges 100 cycles and executes
        // 388; an even line charges 50 and executes 438.
        const int32_t stolen = (Lumo.m.scanline & 1) ? Lumo.m68k_stall >> 4 : Lumo.m68k_stall >> 5;
        int32_t s = stolen < (remaining >> 1) ? stolen : (remaining >> 1);
        if (s < 0) s = 0;
        SekExecM68k(remaining - s);
        Lumo.m68k_cycles += (uint32_t)s;
        Lumo.m68k_stall -= s * 16;
    }
}

void lumo_run_m68k(int n)
{
    // Lost cycles advance m68k_cycles but not the aim, so less code runs. For n = 488 the product
    // is 128832: 7 whole cycles are lost and 14144 is carried, which makes the next such line lose
    // 8.
    Lumo.lost_cycle_fraction += (uint32_t)n * LOST_PER_CYCLE;
    Lumo.m68k_cycles += Lumo.lost_cycle_fraction >> 14;
    Lumo.lost_cycle_fraction &= 0x3FFF;
    Lumo.m68k_target += (uint32_t)n;
    lumo_run_to_aim();
}

static void run_segment(bool mcd, int n)
{
    if (mcd) LumoSystems.mcd.run_cpus(n);
    else lumo_run_m68k(n);
}

void lumo_frame_z80_catch_up(bool mcd)
{
    // A stopped or reset Z80 is not synced here; lumo_frame_end then clears its cycle count.
    if (Lumo.m.z80_run && !Lumo.m.z80_reset_held && (LumoIn.option_word & OPT_Z80)) LumoSyncZ80(Lumo.m68k_target);
    if (mcd && (LumoIn.hardware & HW_MCD)) LumoSystems.mcd.sync_sub(Lumo.m68k_target);
}

void lumo_frame_z80_only(void)
{
    if (Lumo.m.z80_run && !Lumo.m.z80_reset_held && (LumoIn.option_word & OPT_Z80)) LumoSyncZ80(Lumo.m68k_target);
}

static void lumo_frame_vcounter(int y, bool wrap)
{
    if (wrap && y >= Lumo.vcount_wrap) y -= Lumo.vcount_adjust;
    int v = y;
    if (vdp_interlace2(Lumo.video)) v = (2 * y) | (y >> 8);
    Lumo.video.v_counter = (uint16_t)(v & 0xFF);
}

static void lumo_frame_light_gun(int y)
{
    if (port_lightgun && LumoIn.latched_y + LumoIn.gun_offset_y == y) LumoPortTrigger();
}

// Reloading on 0 gives a period of reg[10] + 1 lines: with 3 in the register, every fourth step
// fires. The pending bit is set even while the interrupt is disabled, and a higher level already
// pending is not lowered.
static void lumo_frame_hint_step(uint8_t &cnt)
{
    LumoVideo &v = Lumo.video;
    if (cnt == 0) {
        v.pending_ints |= VDP_PEND_HINT;
        cnt = v.reg[10];
        if ((v.reg[0] & VDP_R0_HINT_ON) && LumoCpuFM68k.pending_irq < v.hint_irq) LumoCpuFM68k.pending_irq = v.hint_irq;
    } else {
        cnt--;
    }
}

void do_timing_hacks_start(void)
{
    VdpFIFO.fifo_slot = 0;
    if (draw_next_line == (int)Lumo.m.scanline && !(Lumo.video.status & VDP_ST_VBLANK)) LumoDrawRefreshSprites();
    int wait = 0;
    const int pos = (int)(Lumo.m68k_cycles - Lumo.m68k_line_start - (uint32_t)LumoCpuFM68k.cycles_left);
    if (Lumo.video.status & VDP_ST_WRITES_QUEUED) wait = LumoVideoFIFODrain(4, pos, 0);
    else if (Lumo.video.status & VDP_ST_READ_WAITS) wait = LumoVideoFIFORead();
    Lumo.m68k_cycles += (uint32_t)wait;
    // Cycles spent waiting also count against m68k_stall, so the two delays overlap instead of
    // adding up; the floor at 0 keeps surplus waiting from becoming a credit.
    Lumo.m68k_stall -= wait * 16;
    if (Lumo.m68k_stall < 0) Lumo.m68k_stall = 0;
    // Two lines together last 977 cycles, which averages 488.5 a line.
    Lumo.m68k_target += Lumo.m.scanline & 1;
}

void do_timing_hacks_end(void)
{
    LumoVideoFIFOSync(VDP_LINE_CYCLES);
    if (Lumo.m.scanline & 1) lumo_frame_z80_only();
}

void lumo_frame_line_end(void)
{
    do_timing_hacks_end();
    if (LumoLineHook) LumoLineHook();
}

static void start_line(int y) { Lumo.m.scanline = (uint16_t)y; }

void lumo_frame_vint(void)
{
    LumoVideo &v = Lumo.video;
    v.pending_ints |= VDP_PEND_VINT;
    v.status |= VDP_ST_VINT_HAPPENED;
    if (v.reg[1] & VDP_R1_VINT_ON) {
        // The status flag is already set but the interrupt is not yet raised, so this short slice
        // lets the 68000 see the flag first. The subtraction is unsigned: a 68000 still short of
        // the aim gives a huge value and gets no slice.
        if (Lumo.m68k_cycles - Lumo.m68k_target < 40) SekExecM68k(4);
        LumoCpuFM68k.pending_irq = VINT_LEVEL;
    }
    if (v.reg[12] & VDP_R12_INTERLACE) v.status ^= VDP_ST_ODD_FIELD;
    else v.status &= ~VDP_ST_ODD_FIELD;
    if (!Lumo.m.z80_reset_held && (LumoIn.option_word & OPT_Z80)) Cz80_Set_IRQ(&CZ80, 0, 1);
}

// Overclocking: extra lines of the 68000 alone, on the last line run.
void lumo_frame_overclock(int lines)
{
    if (!LumoIn.overclock_percent) return;
    const int n = lines * LumoIn.overclock_percent / 100;
    for (int i = 0; i < n; i++) {
        // Setting the count back while the aim stays put gives the 68000 another 488 cycles
        // without lengthening the frame for the Z80. It also brings the position measured from the
        // unchanged m68k_line_start back to the start of the line.
        Lumo.m68k_cycles -= 488;
        do_timing_hacks_start();
        lumo_run_to_aim();
        do_timing_hacks_end();
    }
}

void lumo_frame_end(uint8_t hint)
{
    LumoVideo &v = Lumo.video;
    LsndGetSamples();

    // The YM2612's and the Z80's times start again with the next frame.
    const uint32_t z = ((Lumo.m68k_target - Lumo.m68k_frame_start) * 3823u) >> 13;
    // z is the frame's length in Z80 cycles, 3823/8192 being close to 7/15: an NTSC frame of
    // 127987 cycles of the 68000 gives 59728. The YM2612 times carry 8 fraction bits, hence the
    // shift.
    const int32_t zt = (int32_t)(z << 8);
    if (Lumo.ym2612_busy > 0) Lumo.ym2612_busy -= zt;
    if (Lumo.ym2612_status_hold > 0) Lumo.ym2612_status_hold -= zt;
    // Times from 0x70000000 up are left alone, so they do not creep down into range frame by
    // frame.
    if (Lumo.timer_a_next < 0x70000000) Lumo.timer_a_next -= zt;
    if (Lumo.timer_b_next < 0x70000000) Lumo.timer_b_next -= zt;
    ym2612_sync_timers(0, ym2612.mode, ym2612.mode);

    // What the Z80 ran beyond its target is kept as a head start in the next frame.
    Lumo.z80_cycles -= Lumo.z80_target;
    Lumo.z80_target = 0;
    if (!Lumo.m.z80_run || Lumo.m.z80_reset_held) Lumo.z80_cycles = 0;
    Lumo.z80_scanline = 0;
    v.hint_cnt = hint;
}

bool lumo_frame_begin(void)
{
    LsndStartFrame();
    Lumo.m68k_frame_start = Lumo.m68k_target;
    LumoPortUpdate();
    Lumo.video.status |= VDP_ST_IN_DISPLAY;
    return LumoIn.skip_frame != 0;
}

void lumo_frame_active_start(int y, uint8_t &hint, bool &drawn)
{
    const LumoVideo &v = Lumo.video;
    start_line(y);
    lumo_frame_vcounter(y, false);
    lumo_frame_light_gun(y);
    lumo_frame_hint_step(hint);
    if ((LumoIn.option_word & OPT_FULL_FRAME) && !drawn && (vdp_display_on(v) || y > 100)) {
        if (Lumo.est.rendstatus & RENDER_FRAME_AGAIN) LumoFrameFull();
        Lumo.est.rendstatus &= ~RENDER_FRAME_AGAIN;
        drawn = true;
    }
}

bool lumo_frame_active_done(int y) { return y == 240 || (y == 224 && !(Lumo.video.reg[1] & VDP_R1_V30)); }

void lumo_frame_picture_end(int vblank_line, bool drawn)
{
    LumoVideo &v = Lumo.video;
    if (!drawn) {
        if (draw_next_line < vblank_line) LumoVideoSync(-1);
        Lumo.est.rendstatus &= ~RENDER_FRAME_AGAIN;
    }
    // If the V30 bit no longer matches the height just shown, the flag stays set and the line
    // interrupt counter keeps stepping through the blanking.
    if ((vblank_line == 240) == ((v.reg[1] & VDP_R1_V30) != 0)) v.status &= ~VDP_ST_IN_DISPLAY;
}

void lumo_frame_vblank_start(int y, uint8_t &hint)
{
    LumoVideo &v = Lumo.video;
    start_line(y);
    lumo_frame_vcounter(y, false);
    for (int i = 0; i < 4; i++) LumoIn.latched_pads[i] = LumoIn.pads[i];
    lumo_frame_light_gun(y);
    lumo_frame_hint_step(hint);
    v.status |= VDP_ST_VBLANK | VDP_ST_BEAM_VBLANK;
}

void lumo_frame_blank_start(int y, uint8_t &hint)
{
    start_line(y);
    lumo_frame_vcounter(y, true);
    lumo_frame_light_gun(y);
    if (Lumo.video.status & VDP_ST_IN_DISPLAY) lumo_frame_hint_step(hint);
}

void lumo_frame_last_start(int y, uint8_t &hint)
{
    LumoVideo &v = Lumo.video;
    start_line(y);
    v.status &= ~(VDP_ST_VBLANK | VDP_ST_BEAM_VBLANK);
    if (!vdp_display_on(v)) v.status |= VDP_ST_VBLANK;
    v.v_counter = 0xFF;
    lumo_frame_light_gun(y);
    if (v.status & VDP_ST_IN_DISPLAY) lumo_frame_hint_step(hint);
    else hint = v.reg[10];
}

void lumo_frame_fifo_mode(void)
{
    const LumoVideo &v = Lumo.video;
    LumoVideoFIFOMode(v.reg[1] & VDP_R1_DISPLAY, v.reg[12] & VDP_R12_H40);
}

static void frame_hints(bool mcd)
{
    bool drawn = lumo_frame_begin();
    uint8_t hint = Lumo.video.hint_cnt;
    const int lines = Lumo.m.pal ? 313 : 262;

    // Active lines.
    int y = 0;
    do {
        lumo_frame_active_start(y, hint, drawn);
        Lumo.m68k_line_start = Lumo.m68k_target;
        do_timing_hacks_start();
        run_segment(mcd, 488);
        lumo_frame_line_end();
        y++;
    } while (!lumo_frame_active_done(y));
    const int vblank_line = y;

    lumo_frame_z80_catch_up(mcd);
    lumo_frame_picture_end(vblank_line, drawn);

    // The first blanking line, with the frame interrupt 112 cycles in.
    lumo_frame_vblank_start(vblank_line, hint);
    Lumo.m68k_line_start = Lumo.m68k_target;
    lumo_frame_fifo_mode();
    do_timing_hacks_start();
    run_segment(mcd, 112);
    // The Z80 must reach this point of the line before its interrupt is raised, or it would take
    // it too early.
    lumo_frame_z80_catch_up(mcd);

    lumo_frame_vint();

    run_segment(mcd, 376);
    lumo_frame_line_end();
    // The Z80 runs to the end of the line with its interrupt still asserted; dropping it before
    // this sync could hide it from the Z80 altogether.
    lumo_frame_z80_only();
    Cz80_Set_IRQ(&CZ80, 0, 0);

    // The rest of the blanking.
    for (y = vblank_line + 1; y < lines - 1; y++) {
        lumo_frame_blank_start(y, hint);
        Lumo.m68k_line_start = Lumo.m68k_target;
        do_timing_hacks_start();
        run_segment(mcd, 488);
        lumo_frame_line_end();
    }

    lumo_frame_overclock(lines);
    lumo_frame_z80_catch_up(mcd);

    // The last line: the next frame's first line kind.
    lumo_frame_last_start(lines - 1, hint);
    Lumo.m68k_line_start = Lumo.m68k_target;
    lumo_frame_fifo_mode();
    do_timing_hacks_start();
    run_segment(mcd, 488);
    lumo_frame_line_end();
    lumo_frame_z80_catch_up(mcd);

    lumo_frame_end(hint);
}

void LumoFrameHints(void) { frame_hints(false); }
void LumoFrameHintsMCD(void) { frame_hints(true); }
