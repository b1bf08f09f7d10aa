// The 32X's spine: start-up and shutdown, power-on and reset, the SH-2 reset with the
// built-in boot's preparation, the event queue, the scheduler, poll detection and wake-up,
// and the interrupt lines into both SH-2s.
#include "lumo32x.h"

#include <cstring>
#include <initializer_list>

#include "carthw.h"
#include "draw.h"
#include "draw32x.h"
#include "fm68k.h"
#include "lumo.h"
#include "lumo32x_map.h"
#include "lumo_host.h"
#include "mcd.h"
#include "memmap.h"
#include "pwm.h"
#include "sh2_peri.h"

// Keeps both SH-2s level with the 68000 by running them in short alternating slices, on one clock
// counted in 68000 cycles. q32x_sync_sh2s drives it: due events first, then the slave, then the
// master, up to the next event or the target. A CPU found polling goes idle until
// q32x_sh2_poll_event wakes it. Interrupt sources gather in irq_pending, and q32x_update_irls
// turns them into one level per CPU. Code running inside a slice shortens it when something must
// happen sooner. LumoPower32x belongs before Lumo32xStartup, as it wipes the register record, ADEN
// included.
Lumo32xState Lumo32x;
Lumo32xMemory *Lumo32xMem;
uint32_t q32x_event_times[P32X_EVENT_COUNT];
uint32_t event_time_next;
Q32xM68kPoll m68k_poll;
uint32_t timer_last_cycle[2];
uint32_t timer_tick_shift[2];

enum : uint32_t {
    RATIO_M68K_TO_SH2 = 2457,  // x 1024
    RATIO_SH2_TO_M68K = 426,
    SLICE_MAX = 164,  // 68000 cycles
    SLICE_MIN = 20,
    HINT_LINE_16THS = 7816,  // 488.5 cycles in sixteenths
    MEM_WANTED_ADDRESS = 0x06000000,
};

// The idle set (0x1E) holds one bit more than the polling set (0x1C): a CPU with only bit 0x02 is
// idle but not polling, so an interrupt, which clears the polling bits, does not start it.
static inline bool idle(const Sh2Context *sh) { return (sh->state_flags & SH2_IDLE_STATES) != 0; }
static inline bool polling(const Sh2Context *sh) { return (sh->state_flags & SH2_POLL_STATES) != 0; }
static inline bool running_slice(const Sh2Context *sh) { return (sh->state_flags & SH2_STATE_RUN) != 0; }

// Rounds down: 164 cycles give 164 * 2457 >> 10 = 393. The product is taken in 64 bits because it
// would pass 32 signed bits from about 874,000 cycles.
static inline uint32_t to_sh2(const Sh2Context *sh, int32_t m68k)
{
    return (uint32_t)(((int64_t)m68k * sh->m68k_to_sh2_ratio) >> 10);
}

uint32_t sh2_cycles_to_m68k_now(const Sh2Context *sh)
{
    // The idle test comes first: an idle CPU's m68k_time lags behind, so the 68000's present
    // stands in for it.
    if (idle(sh)) return lumo_m68k_now();
    if (!running_slice(sh)) return sh->m68k_time;
    // The 3 added cycles make up for rounding down twice: 393 SH-2 cycles convert back to 163, but
    // 396 give the 164 they came from. run_sh2 adds the same 3, so both agree on the position.
    const int64_t done = (int64_t)(int32_t)sh->slice_cycles - sh->cycles_left + 3;
    return sh->m68k_time + (uint32_t)((done * sh->sh2_to_m68k_ratio) >> 10);
}

void sh2_end_slice(Sh2Context *sh)
{
    if (sh->cycles_left > 0) {
        // The unspent cycles leave both counters, so slice_cycles - cycles_left, the work done,
        // stays the same: 393 with 100 left becomes 293 with 0 left.
        sh->slice_cycles -= (uint32_t)sh->cycles_left;
        sh->cycles_left = 0;
    }
}

void sh2_cut_slice(Sh2Context *sh, uint32_t now)
{
    if (!running_slice(sh) || !event_time_next) return;
    int32_t span = (int32_t)(event_time_next - now);
    // An event already due leaves 0 cycles, which ends the slice. One 10 cycles ahead leaves 23;
    // with 100 left, 77 are taken off. A slice is never lengthened here.
    int32_t d = span > 0 ? (int32_t)to_sh2(sh, span) : 0;
    if (sh->cycles_left > d) {
        sh->slice_cycles -= (uint32_t)(sh->cycles_left - d);
        sh->cycles_left = d;
    }
}

static void default_ratios(void)
{
    for (Sh2Context &sh : sh2s) {
        // If either ratio is missing both are replaced, so they remain a matching pair. Ratios
        // already set are kept, but run_fn is set every time.
        if (!sh.m68k_to_sh2_ratio || !sh.sh2_to_m68k_ratio) {
            sh.m68k_to_sh2_ratio = RATIO_M68K_TO_SH2;
            sh.sh2_to_m68k_ratio = RATIO_SH2_TO_M68K;
        }
        sh.run_fn = sh2_execute_interpreter;
    }
}

// Start-up and shutdown ----------------------------------------------------------------------
int lumo32x_mem_reserve(void)
{
    // A block already held is kept with its contents, so repeated calls do no harm.
    if (Lumo32xMem) return 1;
    void *p = plat_mmap(MEM_WANTED_ADDRESS, sizeof(Lumo32xMemory), 0, 0);
    if (!p) {
        // Without its block the 32X stays off and the game runs as a Mega Drive game.
        log_event("OOM\n");
        return 0;
    }
    Lumo32xMem = static_cast<Lumo32xMemory *>(p);
    return 1;
}

void Lumo32xStartup(void)
{
    log_event("32X startup\n");
    // Leaves before HW_32X and ADEN are set, so a failed reservation changes no machine state.
    if (!lumo32x_mem_reserve()) return;
    LumoIn.hardware |= HW_32X;
    std::memset(Lumo32xMem, 0, sizeof *Lumo32xMem);
    sh2_init(&sh2s[0], 0, &sh2s[1]);
    sh2_init(&sh2s[1], 1, &sh2s[0]);
    sh2s[0].irq_ack = sh2_irq_cb;
    sh2s[1].irq_ack = sh2_irq_cb;

    Lumo32xMemSetup();
    q32x_pwm_ctl_changed();
    if (!Lumo32x.pwm_irq_count) Lumo32x.pwm_irq_count = (uint8_t)pwm.irq_reload;

    // LumoPower32x leaves RES set and ADEN clear; with RES still set, adding ADEN is what makes
    // q32x_running() true.
    Lumo32x.regs[0] |= P32X_ADEN;
    Lumo32x.sh2_regs[0] = Lumo.m.no_cartridge ? (P32X_SH2_ADEN | P32X_SH2_NO_CART) : P32X_SH2_ADEN;
    if (Lumo.m.pal) Lumo32x.vdp_regs[0] &= (uint16_t)~P32X_VDP_NOT_PAL;
    else Lumo32x.vdp_regs[0] |= P32X_VDP_NOT_PAL;
    Lumo.est.rendstatus_old = -1;
    default_ratios();
    emu_32x_startup();
}

// Clears ADEN, which stops the scheduler, but keeps the memory block for another start-up;
// LumoUnload32x gives it back.
void Lumo32xShutdown(void)
{
    log_event("32X shutdown\n");
    Lumo32x.regs[0] &= (uint16_t)~P32X_ADEN;
    Lumo32x.sh2_regs[0] &= (uint16_t)~P32X_SH2_ADEN;
    q32x_dreq_release();
    Lumo.est.rendstatus_old = -1;
    LumoIn.hardware &= (uint16_t)~HW_32X;
    // A Mega CD + 32X disc goes back to the Mega CD's map, with the gate array and the
    // sub CPU's side.
    if (LumoIn.hardware & HW_MCD) LumoMemSetupCD();
    else LumoMemSetup();
    if (LumoCartMemSetup) LumoCartMemSetup();
    emu_32x_startup();
}

void LumoUnload32x(void)
{
    // The shutdown rebuilds the memory maps, so it has to run while the block is still mapped.
    if (LumoIn.hardware & HW_32X) Lumo32xShutdown();
    if (Lumo32xMem) {
        plat_munmap(Lumo32xMem, sizeof(Lumo32xMemory));
        Lumo32xMem = nullptr;
    }
}

void Lumo32xPrepare(void) { default_ratios(); }

void LumoPower32x(void)
{
    q32x_pwm_declick_reset();
    std::memset(&Lumo32x, 0, sizeof Lumo32x);
    Lumo32x.vdp_regs[5] = P32X_FB_VBLK | P32X_FB_PEN;
    Lumo32x.regs[8] = 0xFFFF;
    Lumo32x.regs[0] = P32X_REN | P32X_RES;
    // The slots and event_time_next, their cached minimum, are emptied together.
    std::memset(q32x_event_times, 0, sizeof q32x_event_times);
    event_time_next = 0;
}

void LumoReset32x(void)
{
    const uint32_t aim = Lumo.m68k_target;
    // Set directly, since no mask applies to V-reset. If the SH-2s are not running the bit waits
    // in irq_pending until the lines are next updated.
    Lumo32x.irq_pending[0] |= P32X_PEND_VRES;
    Lumo32x.irq_pending[1] |= P32X_PEND_VRES;
    if (q32x_running()) q32x_update_irls(nullptr, aim);
    q32x_m68k_poll_event(0, ~0u);
    q32x_dreq_release();
    // Passing each CPU its own poll_address makes the address test succeed, and SH2_IDLE_STATES
    // also frees a CPU that is held rather than polling.
    for (Sh2Context &sh : sh2s) q32x_sh2_poll_event(sh.poll_address, &sh, SH2_IDLE_STATES, aim);
}

// The SH-2 reset and what the built-in boot programs expect -----------------------------------
static uint32_t rom_long(uint32_t offset)
{
    if (!Lumo.rom || offset + 4 > Lumo.rom_size) return 0;
    return (uint32_t)Lumo.rom[offset >> 1] << 16 | Lumo.rom[(offset >> 1) + 1];
}

enum : uint32_t {
    HEADER_COPY_MAX_LONGS = 0x10000,
    COMM_HANDSHAKE = 0x10,  // regs index of comm 0: M_OK there, S_OK in comm 2
};

void q32x_reset_sh2s(void)
{
    for (Sh2Context &sh : sh2s) {
        sh.pc = sh2_map_read32(&sh, 0);
        sh.r[15] = sh2_map_read32(&sh, 4);
        // Interrupt mask 15: the CPU accepts no maskable level until its program lowers the mask.
        sh.sr = 0xF0;
        sh.vbr = 0;
        sh.int_irq_level = 0;
        sh.delay_slot_pc = 0;
        sh2_peripheral_reset(&sh);
        sh.state_flags = 0;
        sh.gbr = 0x20004000;
    }
    Sh2Context *m = &sh2s[0];
    if (!Lumo.m.no_cartridge) {
        const uint32_t src = rom_long(0x3D4) & 0x0FFFFFFF;
        const uint32_t dst = rom_long(0x3D8) & 0x0FFFFFFF;
        uint32_t longs = rom_long(0x3DC) / 4;
        // Later long words of a longer copy only overwrite the SDRAM again: the last
        // 64 K long words give the same result, and a corrupt length cannot stall.
        uint32_t skip = longs > HEADER_COPY_MAX_LONGS ? longs - HEADER_COPY_MAX_LONGS : 0;
        for (uint32_t i = skip; i < longs; i++) {
            uint32_t v = sh2_map_read32(m, 0x02000000 + src + i * 4);
            const uint32_t to = 0x06000000 + dst + i * 4;
            // The write table has one entry per 32 MB, so the SDRAM at 0x06000000 is entry 3.
            m->write32_map[to >> 25](to, v, m);
        }
        m->vbr = rom_long(0x3E8);
        // The handshake of an earlier boot is withdrawn: the slave and the 68000 wait for
        // this boot's M_OK and S_OK (comm 0-3). Without a cartridge comm 0 may already hold
        // the 68000's "_CD_" for the master.
        std::memset(Lumo32x.regs + COMM_HANDSHAKE, 0, 4 * sizeof Lumo32x.regs[0]);
        // This is the word just after the four cleared above, and it receives the cartridge
        // header's checksum.
        Lumo32x.regs[20] = Lumo.rom && Lumo.rom_size > 0x18F ? Lumo.rom[0x18E >> 1] : 0;
        sh2s[1].vbr = rom_long(0x3EC);
    }
    // Both CPUs start at the 68000's present; with an older m68k_time the scheduler would make
    // them run through time from before the reset.
    const uint32_t now = lumo_m68k_now();
    sh2s[0].m68k_time = now;
    sh2s[1].m68k_time = now;
}

// The event queue -----------------------------------------------------------------------------
static void hint_event(uint32_t t);
static void fillend_event(uint32_t t);
static void mtimer_event(uint32_t t);
static void stimer_event(uint32_t t);

// Indexed by slot, so the order must match the P32X_EVENT_ values.
static void (*const event_handlers[P32X_EVENT_COUNT])(uint32_t) = {
    q32x_pwm_irq_event, fillend_event, hint_event, mtimer_event, stimer_event,
};

void q32x_event_schedule(int slot, uint32_t now, uint32_t after)
{
    // Forcing the time odd keeps it from being 0, which means an empty slot: 1000 + 488 is stored
    // as 1489.
    const uint32_t t = (now + after) | 1;
    q32x_event_times[slot] = t;
    // Moving a slot to a later time can leave event_time_next too early. That is harmless:
    // q32x_run_events then finds nothing due and works out the minimum again.
    if (!event_time_next || (int32_t)(event_time_next - t) > 0) event_time_next = t;
}

void q32x_event_schedule_sh2(Sh2Context *sh2, int slot, uint32_t after)
{
    const uint32_t now = sh2_cycles_to_m68k_now(sh2);
    q32x_event_schedule(slot, now, after);
    // Must follow the scheduling, because the cut is measured to event_time_next.
    sh2_cut_slice(sh2, now);
}

void q32x_run_events(uint32_t now)
{
    for (;;) {
        int best = -1;
        int32_t best_diff = 0;
        for (int i = 0; i < P32X_EVENT_COUNT; i++) {
            if (!q32x_event_times[i]) continue;
            const int32_t diff = (int32_t)(q32x_event_times[i] - now);
            // The strict comparison lets the lower slot win a tie. Signed differences keep the
            // order right when the counter wraps.
            if (best < 0 || diff < best_diff) best = i, best_diff = diff;
        }
        if (best < 0) {
            event_time_next = 0;
            return;
        }
        if (best_diff > 0) {
            event_time_next = q32x_event_times[best];
            return;
        }
        const uint32_t t = q32x_event_times[best];
        // The slot is emptied before its handler runs, so that a handler such as hint_event can
        // arm it again. It gets the due time, not the present, so a late call does not delay the
        // next period. The loop then looks again and also runs a re-armed event that is already
        // due.
        q32x_event_times[best] = 0;
        event_handlers[best](t);
    }
}

// The scheduler -------------------------------------------------------------------------------
static void run_sh2(Sh2Context *sh, int32_t m68k_cycles)
{
    // While this flag is set, m68k_time stays at the start of the slice and the position is worked
    // out from the cycles done.
    sh->state_flags |= SH2_STATE_RUN;
    const int32_t budget = (int32_t)to_sh2(sh, m68k_cycles);
    sh->slice_cycles = (uint32_t)budget;
    const int32_t left = sh->run_fn(sh, budget);
    sh->state_flags &= ~SH2_STATE_RUN;
    // slice_cycles is read again instead of using budget, because the slice may have been
    // shortened while it ran.
    const int64_t used = (int64_t)(int32_t)sh->slice_cycles + 3 - left;
    sh->m68k_time += (uint32_t)((used * sh->sh2_to_m68k_ratio) >> 10);
}

static void run_in_slice(Sh2Context *sh, uint32_t slice_end)
{
    // Comes before the idle test, so a DMA is carried on even for a CPU that is idle.
    sh2_dma_continue(sh);
    if (idle(sh)) return;
    int32_t span = (int32_t)(slice_end - sh->m68k_time);
    if (span <= 0) return;
    // A span below 20 is raised to 20, so a CPU can pass slice_end. Its next span is then smaller,
    // or not positive and skipped, which evens it out.
    run_sh2(sh, span > (int32_t)SLICE_MIN ? span : (int32_t)SLICE_MIN);
}

void q32x_sync_sh2s(uint32_t target)
{
    Sh2Context *ms = &sh2s[0];
    Sh2Context *ss = &sh2s[1];
    if (!q32x_running()) {
        // Stopped CPUs are carried along, so they owe no cycles when they start running.
        ms->m68k_time = target;
        ss->m68k_time = target;
        return;
    }
    uint32_t now = (int32_t)(ms->m68k_time - ss->m68k_time) < 0 ? ms->m68k_time : ss->m68k_time;
    while ((int32_t)(target - now) > 0) {
        if (event_time_next && (int32_t)(now - event_time_next) >= 0) q32x_run_events(now);
        uint32_t stop = (event_time_next && (int32_t)(target - event_time_next) > 0) ? event_time_next : target;
        while ((int32_t)(stop - now) > 0) {
            uint32_t slice_end = (int32_t)(stop - now) > (int32_t)SLICE_MAX ? now + SLICE_MAX : stop;
            run_in_slice(ss, slice_end);
            // The slave may just have scheduled an event earlier than stop; the master's slice is
            // shortened so that it does not run past it.
            if (event_time_next && (int32_t)(stop - event_time_next) > 0) stop = event_time_next;
            if ((int32_t)(slice_end - stop) > 0) slice_end = stop;
            run_in_slice(ms, slice_end);
            // A slice that ended early holds the clock back to that CPU's position, so its
            // remaining time is run next. Idle CPUs are left out, as their standing m68k_time
            // would stop the loop from advancing.
            if (!idle(ms) && (int32_t)(slice_end - ms->m68k_time) > 0) slice_end = ms->m68k_time;
            if (!idle(ss) && (int32_t)(slice_end - ss->m68k_time) > 0) slice_end = ss->m68k_time;
            now = slice_end;
        }
    }
    for (Sh2Context *sh : {ms, ss}) {
        // Only an idle CPU that is behind is moved; one already past the target keeps its time.
        if (idle(sh) && (int32_t)(sh->m68k_time - target) < 0) sh->m68k_time = target;
    }
}

void q32x_sync_other_sh2(Sh2Context *sh2, uint32_t t)
{
    Sh2Context *other = sh2->other;
    if (running_slice(other)) {
        // Nested inside the other's slice: this one stops instead.
        sh2_end_slice(sh2);
        return;
    }
    const int32_t lag = (int32_t)(t - other->m68k_time);
    // A lag of up to 45 cycles, about 107 SH-2 cycles, is tolerated rather than paid for with a
    // tiny slice.
    if (lag <= 45) return;
    if (idle(other)) {
        other->m68k_time = t;
        return;
    }
    run_sh2(other, lag);
    // The other CPU's run may have scheduled an earlier event, so the caller's slice is measured
    // again.
    sh2_cut_slice(sh2, t);
}

void sh2s_sync_on_read(Sh2Context *sh2, uint32_t t)
{
    const Sh2Context *other = sh2->other;
    // Brings the other CPU up only on a read that is not yet counted as a poll, and when it is
    // more than 250 cycles behind: at t = 1000 a CPU at 749 is run, one at 750 is not.
    if (sh2->poll_count == 0 && (int32_t)(t - 250 - other->m68k_time) > 0 && !polling(other))
        q32x_sync_other_sh2(sh2, t);
}

// Polls ---------------------------------------------------------------------------------------
void q32x_sh2_poll_detect(uint32_t a, Sh2Context *sh2, uint32_t flags, uint32_t threshold)
{
    // The CPU's position in SH-2 cycles: the slice's start converted, plus the cycles done in it.
    const uint32_t done = (uint32_t)(((uint64_t)sh2->m68k_time * sh2->m68k_to_sh2_ratio) >> 10) +
                          (sh2->slice_cycles - (uint32_t)sh2->cycles_left);
    const uint32_t since = done - sh2->poll_time;
    // Bit 29 is dropped so that cached and uncached reads of an address match. The unsigned
    // difference accepts four bytes from poll_address; a lower address wraps to a huge value and
    // fails.
    if ((a & ~0x20000000u) - sh2->poll_address <= 3 && since <= 20) {
        // A repeat within 2 cycles, or one with poll_suppress set, leaves the count as it was but
        // still renews poll_time.
        if (!sh2->poll_suppress && since > 2) {
            sh2->poll_count++;
            if (sh2->poll_count >= threshold) {
                sh2->state_flags |= flags;
                sh2_end_slice(sh2);
            }
        }
    } else if (!polling(sh2)) {
        sh2->poll_count = 0;
        sh2->poll_address = a & ~0x20000001u;
    }
    sh2->poll_time = done;
    sh2->poll_suppress = 0;
}

void q32x_sh2_poll_event(uint32_t a, Sh2Context *sh2, uint32_t flags, uint32_t t)
{
    if ((sh2->state_flags & flags) && (a & ~0x20000000u) - sh2->poll_address <= 3) {
        // The time slept is skipped, not executed. In a running slice m68k_time is the base the
        // position is counted from, so it must not move; nor is it ever set back.
        if ((int32_t)(t - sh2->m68k_time) > 0 && !running_slice(sh2)) sh2->m68k_time = t;
        sh2->state_flags &= ~flags;
    }
    if (!polling(sh2)) {
        sh2->poll_count = 0;
        sh2->poll_address = 0;
        sh2->poll_time = 0;
    }
}

static void m68k_release(void)
{
    Lumo32x.emu_flags &= ~(uint32_t)(P32X_EMU_68K_POLL | P32X_EMU_68K_VPOLL);
    LumoCpuFM68k.run_state &= (uint16_t)~RUN_STOPPED;
}

void q32x_m68k_poll_detect(uint32_t r)
{
    const uint32_t now = lumo_m68k_now();
    Q32xM68kPoll &p = m68k_poll;
    // Two registers are remembered so that a loop reading A, B, A, B still counts as a poll: B
    // moves A to addr2, where the next read of A finds it.
    if (r - p.addr1 <= 3 || r - p.addr2 <= 3) {
        // A gap of 64 cycles or more, or a DBcc seen in between, means this is not a tight wait,
        // and the count starts again.
        if ((int32_t)(p.last_time + 64 - now) <= 0 || LumoCpuFM68k.dbcc_seen) {
            m68k_release();
            p.count = 0;
            LumoCpuFM68k.dbcc_seen = 0;
        } else if (now == p.last_time) {
            return;
        } else if (++p.count > 10) {
            Lumo32x.emu_flags |= P32X_EMU_68K_POLL;
            LumoCpuFM68k.run_state |= RUN_STOPPED;
            // Taking the unspent cycles from both counters leaves their difference, and so the
            // present time, unchanged.
            Lumo.m68k_cycles -= (uint32_t)LumoCpuFM68k.cycles_left;
            LumoCpuFM68k.cycles_left = 0;
        }
    } else {
        m68k_release();
        p.addr2 = p.addr1;
        p.addr1 = r;
        p.count = 0;
        LumoCpuFM68k.dbcc_seen = 0;
    }
    p.last_time = now;
}

void q32x_m68k_poll_event(uint32_t a, uint32_t flags)
{
    Q32xM68kPoll &p = m68k_poll;
    if ((a - p.addr1 <= 3 || a - p.addr2 <= 3) && (Lumo32x.emu_flags & flags)) {
        Lumo32x.emu_flags &= ~flags;
        LumoCpuFM68k.run_state &= (uint16_t)~RUN_STOPPED;
    }
    // The watched addresses are forgotten only when neither poll flag is left; a wake for one kind
    // keeps them for the other.
    if (!(Lumo32x.emu_flags & (P32X_EMU_68K_POLL | P32X_EMU_68K_VPOLL))) {
        p.addr1 = p.addr2 = 0;
        p.count = 0;
    }
}

// Interrupt lines ------------------------------------------------------------------------------
static int32_t pending_level(uint8_t pending)
{
    for (int b = 7; b >= 1; b--) {
        if (pending & (1u << b)) return 2 * b;
    }
    return 0;
}

void q32x_update_irls(Sh2Context *sh2, uint32_t t)
{
    if (!q32x_running()) return;
    // With a CPU given, its own position replaces t, which is why callers may pass 0.
    if (sh2) t = sh2_cycles_to_m68k_now(sh2);
    for (int i = 0; i < 2; i++) {
        Sh2Context *sh = &sh2s[i];
        const bool in_slice = running_slice(sh);
        if (sh2_irl_irq(sh, pending_level(Lumo32x.irq_pending[i]), in_slice)) {
            q32x_sh2_poll_event(sh->poll_address, sh, SH2_POLL_STATES, t);
            if (in_slice) sh2_end_slice(sh);
        }
    }
}

// The sources a CPU latches while it masks them, and those its mask lets onto its line.
// PWM is left out: its timer runs here from power-on, outputs off or not, so a period from
// before a program's PWM set-up would be taken when the program first unmasks it.
static const uint8_t MASKED_SOURCES = P32X_PEND_H | P32X_PEND_V;
// Mask bits become pending bits by a shift of 3: PWM and H enabled (0x5) give 0x28, and with
// V-reset 0xA8.
static uint8_t unmasked(int i) { return (uint8_t)((Lumo32x.irq_mask[i] << 3) | P32X_PEND_VRES); }

void q32x_trigger_irq(Sh2Context *sh2, uint32_t t, uint32_t bits)
{
    for (int i = 0; i < 2; i++) {
        const uint8_t open = unmasked(i);
        // With H masked, 0x20 goes to irq_held and the line stays as it was; with H enabled it
        // goes to irq_pending.
        Lumo32x.irq_pending[i] |= (uint8_t)(bits & open);
        Lumo32x.irq_held[i] |= (uint8_t)(bits & MASKED_SOURCES & ~open);
    }
    if (q32x_running()) q32x_update_irls(sh2, t);
}

void q32x_update_irq_mask(Sh2Context *sh2)
{
    const int i = sh2->cpu_index;
    const uint8_t open = unmasked(i);
    // H and V are pooled from both places and dealt out again by the new mask: a held H (0x20)
    // becomes pending once the mask has 0x4, and returns to held if masked again before it is
    // cleared. Other pending bits pass through untouched.
    const uint8_t latched = (uint8_t)((Lumo32x.irq_pending[i] | Lumo32x.irq_held[i]) & MASKED_SOURCES);
    const uint8_t pending = (uint8_t)((Lumo32x.irq_pending[i] & ~MASKED_SOURCES) | (latched & open));
    Lumo32x.irq_held[i] = (uint8_t)(latched & ~open);
    if (pending == Lumo32x.irq_pending[i]) return;
    Lumo32x.irq_pending[i] = pending;
    if (q32x_running()) q32x_update_irls(sh2, 0);
}

void q32x_clear_irq(Sh2Context *sh2, uint8_t bit)
{
    // For CMD this does not touch regs[1]: while the 68000's bit and the mask stay set, the next
    // q32x_update_cmd_irq raises it again.
    Lumo32x.irq_pending[sh2->cpu_index] &= (uint8_t)~bit;
    Lumo32x.irq_held[sh2->cpu_index] &= (uint8_t)~bit;
    if (q32x_running()) q32x_update_irls(sh2, 0);
}

void q32x_update_cmd_irq(Sh2Context *sh2, uint32_t t)
{
    // CMD follows its inputs instead of being latched: each call works it out afresh, and it falls
    // when either the 68000's bit (0 master, 1 slave) or the mask is cleared.
    for (int i = 0; i < 2; i++) {
        if ((Lumo32x.irq_mask[i] & P32X_INT_CMD) && (Lumo32x.regs[1] & (1u << i)))
            Lumo32x.irq_pending[i] |= P32X_PEND_CMD;
        else Lumo32x.irq_pending[i] &= (uint8_t)~P32X_PEND_CMD;
    }
    if (q32x_running()) q32x_update_irls(sh2, t);
}

// HINT, fill end and the watchdogs --------------------------------------------------------------
static bool hint_enabled(void)
{
    // One timer serves both CPUs, so H enabled on either keeps it going; q32x_trigger_irq then
    // sorts out who receives it.
    if (!((Lumo32x.irq_mask[0] | Lumo32x.irq_mask[1]) & P32X_INT_H)) return false;
    return !(Lumo.video.status & VDP_ST_BEAM_VBLANK) || (Lumo32x.sh2_regs[0] & P32X_SH2_HEN);
}

static void hint_arm(uint32_t now)
{
    // The sixteenths are carried over so that half cycles are not lost. With an H count of 0 the
    // first period is 7816 / 16 = 488, remainder 8, and the next is 7824 / 16 = 489, remainder 0.
    const uint32_t x = ((uint32_t)Lumo32x.sh2_regs[2] + 1) * HINT_LINE_16THS + Lumo32x.hint_fraction;
    Lumo32x.hint_fraction = x & 15;
    q32x_event_schedule(P32X_EVENT_HINT, now, x >> 4);
}

void q32x_schedule_hint(Sh2Context *sh2, uint32_t now)
{
    if (!hint_enabled()) return;
    if (sh2) {
        now = sh2_cycles_to_m68k_now(sh2);
        hint_arm(now);
        sh2_cut_slice(sh2, now);
    } else {
        hint_arm(now);
    }
}

static void hint_event(uint32_t t)
{
    q32x_trigger_irq(nullptr, t, P32X_PEND_H);
    // If H is no longer enabled the chain ends here, and q32x_schedule_hint has to start it again.
    if (hint_enabled()) hint_arm(t);
}

static void fillend_event(uint32_t t)
{
    Lumo32x.vdp_regs[5] &= (uint16_t)~P32X_FB_FEN;
    // Each CPU's own poll_address is passed, so whichever waits in the VPOLL state wakes, whatever
    // register it reads.
    for (Sh2Context &sh : sh2s) q32x_sh2_poll_event(sh.poll_address, &sh, SH2_STATE_VPOLL, t);
}

static void mtimer_event(uint32_t t) { q32x_timer_irq(&sh2s[0], t); }
static void stimer_event(uint32_t t) { q32x_timer_irq(&sh2s[1], t); }

void q32x_count_watchdogs(uint32_t frame_end)
{
    for (Sh2Context &sh : sh2s) q32x_timer_do(&sh, frame_end);
}

// The machine's hooks ------------------------------------------------------------------------
static void state_load_begin(void) { std::memset(q32x_event_times, 0, sizeof q32x_event_times); }

static void state_loaded(void) { Lumo32xStateLoaded(0); }

void LumoBind32x(void)
{
    Lumo32xHooks &h = LumoSystems.p32x;
    h.power = LumoPower32x;
    h.reset = LumoReset32x;
    h.prepare = Lumo32xPrepare;
    h.frame = LumoFrame32x;
    h.unload = LumoUnload32x;
    h.sync_sh2s = q32x_sync_sh2s;
    // The hook points at the live registers. LumoPower32x clears the record in place, so the
    // pointer stays valid.
    h.regs = Lumo32x.regs;
    h.window_write8 = q32x_window_write8;
    h.window_write16 = q32x_window_write16;
    h.set_out_format = LumoDrawSetOutFormat32X;
    h.set_out_buf = LumoDrawSetOutBuf32X;
    h.sound = q32x_pwm_render;
    h.state_save = q32x_state_save;
    h.chunk_check = q32x_chunk_check;
    h.chunk_load = q32x_chunk_load;
    h.load_begin = state_load_begin;
    h.shutdown = Lumo32xShutdown;
    h.mem_loaded = Lumo32xMemStateLoaded;
    h.loaded = state_loaded;
}
