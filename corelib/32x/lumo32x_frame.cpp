// The frame with the 32X on: the Mega Drive frame loop with the 32X's steps. The SH-2s
// are brought up lazily (register accesses, VBLANK, the last line, the video sync), and
// every line while the 68000 is halted on a comm poll.
#include "cpu_glue.h"
#include "cz80.h"
#include "draw.h"
#include "draw32x.h"
#include "fm68k.h"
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
    if (mcd_present()) lmcd_run_cpus(n);
    else lumo_run_m68k(n);
}

static void catch_up_all(void)
{
    lumo_frame_z80_catch_up(mcd_present());
    q32x_sync_sh2s(Lumo.m68k_target);
}

// After each run of the 68000: the Z80 when it wrote the 32X page, the SH-2s while the
// 68000 is halted on a poll or held on the full DREQ FIFO.
static void after_run(void)
{
    if ((Lumo32x.emu_flags & P32X_EMU_Z80_WROTE) && Lumo.m.z80_run && !Lumo.m.z80_reset_held &&
        (LumoIn.option_word & OPT_Z80))
        LumoSyncZ80(lumo_m68k_now());
    if ((Lumo32x.emu_flags & (P32X_EMU_68K_POLL | P32X_EMU_68K_VPOLL)) || (LumoCpuFM68k.run_state & RUN_BUS_WAIT))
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
    for (Sh2Context &sh : sh2s) q32x_sh2_poll_event(sh.poll_address, &sh, SH2_STATE_VPOLL, t);
}

void LumoFrame32x(void)
{
    if (mcd_present()) lmcd_prepare_frame();
    LumoFrameStart();
    Lumo32x.rendered_lines = 0;
    Lumo32xDrawFrameStart();

    bool drawn = lumo_frame_begin();
    uint8_t hint = Lumo.video.hint_cnt;
    const int lines = Lumo.m.pal ? 313 : 262;

    // Active lines.
    int y = 0;
    do {
        lumo_frame_active_start(y, hint, drawn);
        run_line(488);
        y++;
    } while (!lumo_frame_active_done(y));
    const int vblank_line = y;

    // The first blanking line: the 32X's VBLANK, the swap asked for, VINT.
    catch_up_all();
    // The Mega Drive lines still due first, then the 32X layer over or merged with them
    // (also after the full-frame renderer; nothing in a skipped frame).
    lumo_frame_picture_end(vblank_line, drawn);
    if (Lumo32xDrawMode) Lumo32xRenderSync(vblank_line - 1);
    Lumo32x.rendered_lines = (uint32_t)vblank_line;
    lumo_frame_vblank_start(vblank_line, hint);

    const uint32_t aim = Lumo.m68k_target;
    uint16_t &fbcr = Lumo32x.vdp_regs[5];
    fbcr |= P32X_FB_VBLK | P32X_FB_PEN;
    if (Lumo32x.fb_swap_pending != (fbcr & P32X_FB_FS)) {
        fbcr ^= P32X_FB_FS;
        Lumo32xSwapDRAM(Lumo32x.fb_swap_pending ^ 1);
    }
    q32x_trigger_irq(nullptr, aim, P32X_PEND_V);
    wake_vdp_pollers(aim);

    Lumo.m68k_line_start = Lumo.m68k_target;
    lumo_frame_fifo_mode();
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
        lumo_frame_blank_start(y, hint);
        run_line(488);
    }

    lumo_frame_overclock(lines);

    // The last line: the 32X's VBLANK ends and HINT is armed for the next frame.
    catch_up_all();
    lumo_frame_last_start(lines - 1, hint);
    fbcr &= (uint16_t)~P32X_FB_VBLK;
    if (Lumo32x.vdp_regs[0] & P32X_VDP_MODE) fbcr &= (uint16_t)~P32X_FB_PEN;
    if (!(Lumo32x.sh2_regs[0] & P32X_SH2_HEN)) {
        Lumo32x.hint_fraction = HINT_FRACTION_AT_FRAME_START;
        q32x_schedule_hint(nullptr, Lumo.m68k_target);
    }
    wake_vdp_pollers(Lumo.m68k_target);
    lumo_frame_fifo_mode();
    run_line(488);
    catch_up_all();

    lumo_frame_end(hint);
    q32x_count_watchdogs(Lumo.m68k_target);
}
