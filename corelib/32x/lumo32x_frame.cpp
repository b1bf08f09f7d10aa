// The frame with the 32X on: the Mega Drive frame loop with the 32X's steps. The SH-2s
// are brought up lazily (register accesses, VBLANK, the last line, the video sync), and
// every line while the 68000 is halted on a comm poll.
#include "cpu_glue.h"
#include "cz80.h"
#include "draw.h"
#include "draw32x.h"
#include "frame_loop.h"
#include "io_chip.h"
#include "lumo.h"
#include "lumo32x.h"
#include "lumo32x_map.h"
#include "mcd.h"
#include "sound.h"
#include "vdp.h"
#include "vdp_fifo.h"

enum : uint32_t { HINT_FRACTION_AT_FRAME_START = 464 };

static inline bool mcd_present(void) { return (LumoIn.hardware & HW_MCD) != 0; }

static void run_cpus(int n)
{
    if (mcd_present())
        lmcd_run_cpus(n);
    else
        lumo_run_m68k(n);
}

static void catch_up_all(void)
{
    lumo_frame_z80_catch_up(mcd_present());
    q32x_sync_sh2s(Lumo.m68k_target);
}

// After each run of the 68000: the Z80 when it wrote the 32X page, the SH-2s while the
// 68000 is halted on a poll.
static void after_run(void)
{
    if ((Lumo32x.emu_flags & P32X_EMU_Z80_WROTE) && Lumo.m.z80_run && !Lumo.m.z80_reset_held &&
        (LumoIn.option_word & OPT_Z80))
        LumoSyncZ80(lumo_m68k_now());
    if (Lumo32x.emu_flags & (P32X_EMU_68K_POLL | P32X_EMU_68K_VPOLL))
        q32x_sync_sh2s(lumo_m68k_now());
}

static void run_line(int cycles)
{
    Lumo.m68k_line_start = Lumo.m68k_target;
    do_timing_hacks_start();
    run_cpus(cycles);
    after_run();
    lumo_frame_line_end();
}

static void wake_vdp_pollers(uint32_t t)
{
    for (Sh2Context& sh : sh2s)
        q32x_sh2_poll_event(sh.poll_address, &sh, SH2_STATE_VPOLL, t);
}

void LumoFrame32x(void)
{
    LumoVideo& v = Lumo.video;
    const bool mcd = mcd_present();
    if (mcd)
        lmcd_prepare_frame();
    LumoFrameStart();
    Lumo32x.rendered_lines = 0;
    Lumo32xDrawFrameStart();

    bool drawn = LumoIn.skip_frame != 0;
    LsndStartFrame();
    Lumo.m68k_frame_start = Lumo.m68k_target;
    LumoPortUpdate();
    v.status |= VDP_ST_IN_DISPLAY;
    uint8_t hint = v.hint_cnt;
    const int lines = Lumo.m.pal ? 313 : 262;

    // Active lines.
    int y = 0;
    for (;;) {
        Lumo.m.scanline = (uint16_t)y;
        lumo_frame_vcounter(y, false);
        lumo_frame_light_gun(y);
        lumo_frame_hint_step(hint);
        if ((LumoIn.option_word & OPT_FULL_FRAME) && !drawn && (vdp_display_on(v) || y > 100)) {
            if (Lumo.est.rendstatus & RENDER_FRAME_AGAIN)
                LumoFrameFull();
            Lumo.est.rendstatus &= ~RENDER_FRAME_AGAIN;
            drawn = true;
        }
        run_line(488);
        y++;
        if (y == 240 || (y == 224 && !(v.reg[1] & VDP_R1_V30)))
            break;
    }
    const int vblank_line = y;

    // The first blanking line.
    catch_up_all();
    if (!drawn) {
        if (draw_next_line < vblank_line)
            LumoVideoSync(-1);
        Lumo.est.rendstatus &= ~RENDER_FRAME_AGAIN;
        if (Lumo32xDrawMode)
            Lumo32xRenderSync(vblank_line - 1);
    }
    Lumo32x.rendered_lines = (uint32_t)vblank_line;
    if ((vblank_line == 240) == ((v.reg[1] & VDP_R1_V30) != 0))
        v.status &= ~VDP_ST_IN_DISPLAY;

    Lumo.m.scanline = (uint16_t)vblank_line;
    lumo_frame_vcounter(vblank_line, false);
    for (int i = 0; i < 4; i++)
        LumoIn.latched_pads[i] = LumoIn.pads[i];
    lumo_frame_light_gun(vblank_line);
    lumo_frame_hint_step(hint);
    v.status |= VDP_ST_VBLANK | VDP_ST_BEAM_VBLANK;

    const uint32_t aim = Lumo.m68k_target;
    uint16_t& fbcr = Lumo32x.vdp_regs[5];
    fbcr |= P32X_FB_VBLK | P32X_FB_PEN;
    if (Lumo32x.fb_swap_pending != (fbcr & P32X_FB_FS)) {
        fbcr ^= P32X_FB_FS;
        Lumo32xSwapDRAM(Lumo32x.fb_swap_pending ^ 1);
    }
    for (int i = 0; i < 2; i++) {
        if (Lumo32x.irq_mask[i] & P32X_INT_V)
            Lumo32x.irq_pending[i] |= P32X_PEND_V;
    }
    if (q32x_running())
        q32x_update_irls(nullptr, aim);
    wake_vdp_pollers(aim);

    Lumo.m68k_line_start = Lumo.m68k_target;
    LumoVideoFIFOMode(v.reg[1] & VDP_R1_DISPLAY, v.reg[12] & VDP_R12_H40);
    do_timing_hacks_start();
    run_cpus(112);
    after_run();
    catch_up_all();

    lumo_frame_vint();
    run_cpus(376);
    after_run();
    lumo_frame_line_end();
    lumo_frame_z80_only();
    Cz80_Set_IRQ(&CZ80, 0, 0);

    // The rest of the blanking.
    for (y = vblank_line + 1; y < lines - 1; y++) {
        Lumo.m.scanline = (uint16_t)y;
        lumo_frame_vcounter(y, true);
        lumo_frame_light_gun(y);
        if (v.status & VDP_ST_IN_DISPLAY)
            lumo_frame_hint_step(hint);
        run_line(488);
    }

    lumo_frame_overclock(lines);

    // The last line.
    catch_up_all();
    y = lines - 1;
    Lumo.m.scanline = (uint16_t)y;
    v.status &= ~(VDP_ST_VBLANK | VDP_ST_BEAM_VBLANK);
    if (!vdp_display_on(v))
        v.status |= VDP_ST_VBLANK;
    fbcr &= (uint16_t)~P32X_FB_VBLK;
    if (Lumo32x.vdp_regs[0] & P32X_VDP_MODE)
        fbcr &= (uint16_t)~P32X_FB_PEN;
    if (!(Lumo32x.sh2_regs[0] & P32X_SH2_HEN)) {
        Lumo32x.hint_fraction = HINT_FRACTION_AT_FRAME_START;
        q32x_schedule_hint(nullptr, Lumo.m68k_target);
    }
    wake_vdp_pollers(Lumo.m68k_target);

    v.v_counter = 0xFF;
    lumo_frame_light_gun(y);
    if (v.status & VDP_ST_IN_DISPLAY)
        lumo_frame_hint_step(hint);
    else
        hint = v.reg[10];
    LumoVideoFIFOMode(v.reg[1] & VDP_R1_DISPLAY, v.reg[12] & VDP_R12_H40);
    run_line(488);
    catch_up_all();

    lumo_frame_end(hint);
    q32x_count_watchdogs(Lumo.m68k_target);
}
