// The Mega CD's life cycle and its clocking: the sub 68000 run lazily behind the main one,
// the four-slot event queue, busy-wait detection on both sides, the sub CPU's interrupt
// lines, the timer, the 75 Hz drive tick and the stopwatch.
#include "mcd.h"

#include <cstring>

#include "cpu_glue.h"
#include "frame_loop.h"
#include "fm68k.h"
#include "lumo.h"
#include "lumo_host.h"
#include "mcd_cd.h"

// Runs the sub 68000 and the CD hardware in step with the main CPU. lmcd_run_cpus advances the
// main CPU towards its target, while sync_s68k converts main time to sub time and brings the sub
// CPU up to it in slices that end at the next event, where lmcd_run_events calls the handlers. The
// conversion needs the multipliers from LumoMCDPrepare and the bases lmcd_prepare_frame takes
// before each frame. The poll checks leave flags in the shared block that let the run loop skip
// waiting. Lumo_mcd is null until LumoCreateMCD makes the block.
McdState *Lumo_mcd;
// 16.16 factors: main cycles to sub cycles, and sub cycles back to main cycles.
uint32_t mcd_m68k_cycle_mult, mcd_s68k_cycle_mult;
// The two clocks' readings at one common instant, the start of the frame.
uint32_t mcd_m68k_cycle_base, mcd_s68k_cycle_base;
// Sub-CPU times; 0 marks an unused slot.
uint32_t lmcd_event_times[MCD_EV_COUNT];
// The earliest time in the table, or 0 for none. It may be too early after a cancellation, but
// must not be too late, or sync_s68k would run past an event.
uint32_t lmcd_event_time_next;
uint32_t lmcd_base_address;

enum : uint32_t {
    // In 1/16384 of a cycle for each cycle run: 1,000 cycles lose about 16.
    LOST_PER_CYCLE = 264,
    MAIN_POLL_READS = 16,
    SUB_POLL_READS = 16,
    POLL_SLICE = 8,
    SUB_POLL_SLICE = 240,
};

// An empty, formatted backup-RAM directory.
static const uint8_t formatted_bram[64] = {
    0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x00, 0x00, 0x00, 0x00, 0x40,
    0x00, 0x7D, 0x00, 0x7D, 0x00, 0x7D, 0x00, 0x7D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    'S',  'E',  'G',  'A',  '_',  'C',  'D',  '_',  'R',  'O',  'M',  0x00, 0x01, 0x00, 0x00, 0x00,
    'R',  'A',  'M',  '_',  'C',  'A',  'R',  'T',  'R',  'I',  'D',  'G',  'E',  '_',  '_',  '_',
};

// The signed difference keeps the order across a counter wrap, for times less than 2^31 apart: 5
// is later than 0xFFFFFFF0, by 21.
static inline bool later(uint32_t a, uint32_t b) { return (int32_t)(a - b) > 0; }

// Life cycle ------------------------------------------------------------------------------------
int LumoCreateMCD(const uint16_t *bios, uint32_t size)
{
    if (!Lumo_mcd) {
        Lumo_mcd = static_cast<McdState *>(plat_mmap(0x5000000, sizeof(McdState), 0, 0));
        if (!Lumo_mcd) {
            log_event("OOM\n");
            return -1;
        }
    }
    // An existing block is reused, so it is cleared on each call, which also drops an earlier
    // BIOS.
    std::memset(Lumo_mcd, 0, sizeof(McdState));
    // A longer image is cut to MCD_BIOS_SIZE; a shorter one leaves zeros behind it.
    if (bios) std::memcpy(Lumo_mcd->bios_image, bios, size < MCD_BIOS_SIZE ? size : MCD_BIOS_SIZE);
    return 0;
}

void LumoInitMCD(void)
{
    std::memset(&LumoCpuFS68k, 0, sizeof LumoCpuFS68k);
    fm68k_init();
    // Has to follow the memset, which would wipe the callback.
    LumoCpuFS68k.irq_ack_cb = SekIntAckFS68k;
    LumoCpuFS68k.stored_sr = 0x2704;
}

void SekResetS68k(void)
{
    // A 68000 reset fetches its stack pointer and program counter from memory, so it waits for the
    // read handlers to be in place.
    if (LumoCpuFS68k.read32) fm68k_reset(&LumoCpuFS68k);
}

static void cdc_event(uint32_t scheduled);
static void int3_timer_event(uint32_t scheduled);
static void dma_event(uint32_t) { cdc_dma_update(); }

// Indexed by slot number, so the order must match the MCD_EV_ constants.
static const McdEventHandler lmcd_event_cbs[MCD_EV_COUNT] = {cdc_event, int3_timer_event, gfx_update, dma_event};

void LumoPowerMCD(void)
{
    McdState *mcd = Lumo_mcd;
    if (!mcd) return;
    SekResetS68k();
    // The clock and event table are cleared before anything below is scheduled, since new event
    // times are counted from this clock.
    SekCycleAimS68k = SekCycleCntS68k = 0;
    std::memset(lmcd_event_times, 0, sizeof lmcd_event_times);
    lmcd_event_time_next = 0;

    std::memset(mcd->prg_ram, 0, sizeof mcd->prg_ram);
    std::memset(mcd->word_ram2M, 0, sizeof mcd->word_ram2M);
    std::memset(mcd->pcm_ram, 0, sizeof mcd->pcm_ram);
    std::memset(mcd->s68k_regs, 0, sizeof mcd->s68k_regs);
    std::memset(mcd->bram, 0, sizeof mcd->bram);
    std::memset(&mcd->m, 0, sizeof mcd->m);
    std::memset(&mcd->pcm, 0, sizeof mcd->pcm);
    std::memset(&mcd->pcm_mix, 0, sizeof mcd->pcm_mix);
    // The directory fills the last 64 bytes of backup RAM.
    std::memcpy(mcd->bram + MCD_BRAM_SIZE - sizeof formatted_bram, formatted_bram, sizeof formatted_bram);

    lmcd_cdc_init();
    lmcd_gfx_init();

    // sync_s68k runs the sub CPU only while this is 1, so after power-on it stands still although
    // its clock and events go on.
    mcd->m.sub_reset_busreq = 2;
    mcd->m.run_flags = MCD_RUN_RESET_HELD;
    mcd->s68k_regs[3] = MCD_MODE_RET;
    // Kept in step with $FF8003, so that a main-CPU write of the program-RAM bank alone
    // leaves word RAM with the main CPU.
    mcd->m.wram_2m_bits = MCD_MODE_RET;
    if (Lumo.rom_size == 0) std::memset(reinterpret_cast<uint8_t *>(mcd->bios_image) + 0x70, 0xFF, 4);

    // The first drive tick; cdc_event schedules each following one itself.
    lmcd_event_schedule_s68k(MCD_EV_TICK, MCD_TICK_CYCLES);
    lmcd_cdc_reset();
    cdd_reset();
}

void LumoExitMCD(void)
{
    // Unloads the disc while the block still exists.
    cdd_unload();
    if (Lumo_mcd) plat_munmap(Lumo_mcd, sizeof(McdState));
    Lumo_mcd = nullptr;
}

void LumoMCDPrepare(void)
{
    // Depends on the PAL flag, so it must run again when that changes. The NTSC factors are about
    // 1.63 and 0.61.
    mcd_m68k_cycle_mult = Lumo.m.pal ? 0x1A507 : 0x1A12F;
    mcd_s68k_cycle_mult = Lumo.m.pal ? 0x9BA8 : 0x9D17;
}

void lmcd_prepare_frame(void)
{
    mcd_m68k_cycle_base = Lumo.m68k_target;
    mcd_s68k_cycle_base = SekCycleAimS68k;
}

// Time ----------------------------------------------------------------------------------------
uint32_t lmcd_s68k_now(void) { return SekCycleCntS68k - (uint32_t)LumoCpuFS68k.cycles_left; }

// The product needs 64 bits, as it passes 32 bits after some 40,000 cycles. On NTSC 1,000 main
// cycles give 1,629.
uint32_t lmcd_cycles_m68k_to_s68k(uint32_t c) { return (uint32_t)(((uint64_t)c * mcd_m68k_cycle_mult) >> 16); }

static uint32_t m68k_to_s68k_time(uint32_t m68k_time)
{
    return lmcd_cycles_m68k_to_s68k(m68k_time - mcd_m68k_cycle_base) + mcd_s68k_cycle_base;
}

void lmcd_cut_s68k(int32_t n)
{
    Fm68kContext *c = &LumoCpuFS68k;
    if (c->cycles_left > n) {
        // Takes the same amount off the count and the remainder, so lmcd_s68k_now does not move.
        // Count 1,000 with 300 left, cut to 8, becomes 708 with 8 left: 700 both times.
        SekCycleCntS68k -= (uint32_t)(c->cycles_left - n);
        c->cycles_left = n;
    }
}

void lmcd_cut_m68k(int32_t n)
{
    Fm68kContext *c = &LumoCpuFM68k;
    if (c->cycles_left > n) {
        Lumo.m68k_cycles -= (uint32_t)(c->cycles_left - n);
        c->cycles_left = n;
    }
}

// Events ----------------------------------------------------------------------------------------
void lmcd_event_schedule(uint32_t now, int slot, uint32_t after)
{
    // Setting bit 0 keeps a real time from being 0, the unused mark, at a cost of at most one
    // cycle. Two zero arguments clear the slot.
    uint32_t t = (now == 0 && after == 0) ? 0 : (now + after) | 1;
    lmcd_event_times[slot] = t;
    if (t && (lmcd_event_time_next == 0 || later(lmcd_event_time_next, t))) lmcd_event_time_next = t;
}

void lmcd_event_schedule_s68k(int slot, uint32_t after)
{
    lmcd_event_schedule(lmcd_s68k_now(), slot, after);
    // The sub CPU may be in the middle of a slice; shortening it keeps the slice from running past
    // the new event.
    if (after < 0x7FFFFFFF) lmcd_cut_s68k((int32_t)after);
}

void lmcd_run_events(uint32_t until)
{
    for (;;) {
        int first = -1;
        for (int i = 0; i < MCD_EV_COUNT; i++) {
            uint32_t t = lmcd_event_times[i];
            // The comparison is strict, so of two equal times the lower slot goes first.
            if (t && (first < 0 || later(lmcd_event_times[first], t))) first = i;
        }
        if (first < 0) {
            lmcd_event_time_next = 0;
            return;
        }
        uint32_t t = lmcd_event_times[first];
        if (later(t, until)) {
            lmcd_event_time_next = t;
            return;
        }
        // Cleared before the call, because a handler may schedule its own slot again. The table is
        // then searched afresh, so a new time that is already due runs in this loop too.
        lmcd_event_times[first] = 0;
        lmcd_event_cbs[first](t);
    }
}

// Running ---------------------------------------------------------------------------------------
static int32_t sync_s68k(uint32_t m68k_target, bool stop_on_wake)
{
    McdMisc &m = Lumo_mcd->m;
    uint32_t target = m68k_to_s68k_time(m68k_target);
    if (m.sub_reset_busreq != 1) {
        // A sub CPU that is stopped still has its clock moved on, so timer, drive and DMA events
        // keep happening.
        SekCycleAimS68k = SekCycleCntS68k = target;
        lmcd_run_events(target);
        return 0;
    }
    while (later(target, SekCycleCntS68k)) {
        // Due events go first, since their interrupts can change what the sub CPU does in the next
        // slice.
        if (lmcd_event_time_next && !later(lmcd_event_time_next, SekCycleCntS68k)) lmcd_run_events(SekCycleCntS68k);
        uint32_t end = target;
        if (lmcd_event_time_next && later(target, lmcd_event_time_next)) end = lmcd_event_time_next;
        SekCycleAimS68k = end;
        if (m.run_flags & MCD_RUN_SUB_IDLE) {
            // An idle CPU has nothing to execute, so its time is skipped up to the next event or
            // the target.
            SekCycleCntS68k = end;
        } else {
            int32_t n = (int32_t)(end - SekCycleCntS68k);
            if (n >= 1) {
                // The count stands at the slice's end during the run, and lmcd_s68k_now subtracts
                // the cycles left from it to get the time within the slice.
                SekCycleCntS68k = end;
                int32_t done = fm68k_emulate(&LumoCpuFS68k, n);
                // Corrects for the cycles really run: 104 done of 100 asked leaves the count 4
                // past the end.
                SekCycleCntS68k += (uint32_t)(done - n);
                LumoCpuFS68k.cycles_left = 0;
            }
        }
        // The main CPU's wait has ended; the sub cycles not yet used are returned so that it can
        // resume at this point.
        if (stop_on_wake && m.main_poll_count == 0) return (int32_t)(target - SekCycleCntS68k);
    }
    return (int32_t)(target - SekCycleCntS68k);
}

int32_t lmcd_sync_s68k(uint32_t m68k_target)
{
    if (!Lumo_mcd) return 0;
    return sync_s68k(m68k_target, false);
}

void lmcd_run_cpus(int cycles)
{
    if (!Lumo_mcd) {
        lumo_run_m68k(cycles);
        return;
    }
    McdMisc &m = Lumo_mcd->m;
    // The part below a whole cycle is carried to the next call, so short calls lose no accuracy.
    Lumo.lost_cycle_fraction += (uint32_t)cycles * LOST_PER_CYCLE;
    Lumo.m68k_cycles += Lumo.lost_cycle_fraction >> 14;
    Lumo.lost_cycle_fraction &= 0x3FFF;
    Lumo.m68k_target += (uint32_t)cycles;

    int32_t left;
    while ((left = (int32_t)(Lumo.m68k_target - Lumo.m68k_cycles)) > 0) {
        bool run_main = true;
        // A pending interrupt ends the main CPU's wait, whatever the sub CPU does.
        if (fm68k_would_interrupt(&LumoCpuFM68k)) {
            m.run_flags &= ~MCD_RUN_MAIN_POLL;
            m.main_poll_count = 0;
        } else if (m.run_flags & MCD_RUN_MAIN_POLL) {
            // The main CPU busy-waits: let the sub CPU run until it wakes it.
            if (m.run_flags & MCD_RUN_SUB_IDLE) {
                // With both CPUs waiting the sub CPU is set running again, so that it has a chance
                // to wake the main one.
                m.run_flags &= ~MCD_RUN_SUB_IDLE;
                m.sub_poll_count = 0;
            }
            int32_t r = sync_s68k(Lumo.m68k_target, true);
            // The wait used up the whole span, unless the sub CPU stopped early. Then the rest is
            // converted back: 1,000 sub cycles on NTSC leave the main CPU 613 short of the target.
            Lumo.m68k_cycles = Lumo.m68k_target;
            if (r > 0)
                Lumo.m68k_cycles = Lumo.m68k_target - (uint32_t)(((uint64_t)(uint32_t)r * mcd_s68k_cycle_mult) >> 16);
            // The sub CPU went idle during the wait, so the main CPU is let go rather than left
            // waiting on it.
            if (m.run_flags & MCD_RUN_SUB_IDLE) {
                m.run_flags &= ~MCD_RUN_MAIN_POLL;
                m.main_poll_count = 0;
            }
            run_main = false;
        }
        if (run_main) {
            // The stall is kept in sixteenths of a cycle and paid off in full on odd lines, by
            // half on even ones: 320 costs 20 or 10 cycles.
            int32_t debt = (Lumo.m.scanline & 1) ? Lumo.m68k_stall >> 4 : Lumo.m68k_stall >> 5;
            // At most half of what is left, so that the main CPU still gets to run.
            if (debt > left / 2) debt = left / 2;
            if (debt < 0) debt = 0;
            SekExecM68k(left - debt);
            Lumo.m68k_cycles += (uint32_t)debt;
            Lumo.m68k_stall -= debt * 16;
            if (!(m.run_flags & MCD_RUN_SUB_IDLE)) {
                // Both sides count from the frame's bases. The sub CPU is run here only when it
                // trails the target by more than MCD_MAX_LAG, which saves switching for short
                // spans.
                uint32_t sub_aim = SekCycleAimS68k + MCD_MAX_LAG - mcd_s68k_cycle_base;
                if (sub_aim < lmcd_cycles_m68k_to_s68k(Lumo.m68k_target - mcd_m68k_cycle_base))
                    sync_s68k(Lumo.m68k_cycles, false);
            }
        }
        if (m.run_flags & MCD_RUN_SYNC) {
            m.run_flags &= ~MCD_RUN_SYNC;
            sync_s68k(Lumo.m68k_cycles, false);
        }
    }
}

// Interrupts ------------------------------------------------------------------------------------
static int highest_level(uint32_t bits)
{
    // Stays 0 when no level is set; bit 0 is ignored, as level 0 means no interrupt. Bits 0x14
    // give 4.
    int level = 0;
    for (int i = 1; i < 8; i++)
        if (bits & (1u << i)) level = i;
    return level;
}

// Does not consult the enable register at 0x33; the timer and drive events test irq_enabled before
// they raise a level.
void SekInterruptS68k(int level)
{
    McdMisc &m = Lumo_mcd->m;
    m.sub_irq_pending = (uint8_t)(m.sub_irq_pending | (1u << (level & 7)));
    LumoCpuFS68k.pending_irq = (uint8_t)highest_level(m.sub_irq_pending);
}

void SekInterruptClearS68k(int level)
{
    McdMisc &m = Lumo_mcd->m;
    m.sub_irq_pending = (uint8_t)(m.sub_irq_pending & ~(1u << (level & 7)));
    if (level == 2) m.run_flags &= ~MCD_RUN_IFL2;
    // Offers the next enabled level still pending: with 3 and 4 pending and enabled, clearing 4
    // leaves 3.
    LumoCpuFS68k.pending_irq = (uint8_t)highest_level(m.sub_irq_pending & Lumo_mcd->s68k_regs[0x33]);
}

void lmcd_irq_s68k(int level, int on)
{
    if (!on) {
        SekInterruptClearS68k(level);
        return;
    }
    SekInterruptS68k(level);
    Lumo_mcd->m.run_flags &= ~MCD_RUN_SUB_POLL;
    // An interrupt breaks a busy wait, so the count of like reads starts again.
    Lumo_mcd->m.sub_poll_count = 0;
}

int32_t SekIntAckFS68k(int32_t level)
{
    if (Lumo_mcd) SekInterruptClearS68k(level);
    else LumoCpuFS68k.pending_irq = 0;
    return 0;
}

static inline bool irq_enabled(int level) { return (Lumo_mcd->s68k_regs[0x33] >> level) & 1; }

// Timer, drive tick, stopwatch, peripheral reset ---------------------------------------------------
static uint32_t timer_period(uint32_t t) { return (t + 1) * MCD_TIMER_UNIT; }

void lmcd_timer_write(uint32_t period)
{
    Lumo_mcd->s68k_regs[0x31] = (uint8_t)period;
    if (period & 0xFF) {
        // Writing a period restarts the count from now; a value of 1 lasts two timer units.
        lmcd_event_schedule_s68k(MCD_EV_TIMER, timer_period(period & 0xFF));
    } else {
        // lmcd_event_time_next may keep the cancelled time; the next lmcd_run_events finds nothing
        // there and works it out again.
        lmcd_event_times[MCD_EV_TIMER] = 0;
    }
}

static void int3_timer_event(uint32_t scheduled)
{
    if (irq_enabled(3)) lmcd_irq_s68k(3, 1);
    uint32_t t = Lumo_mcd->s68k_regs[0x31];
    // Counts from the scheduled time, not the current one, so the period does not drift. The timer
    // goes on even while its interrupt is disabled.
    if (t) lmcd_event_schedule(scheduled, MCD_EV_TIMER, timer_period(t));
}

static void cdc_event(uint32_t scheduled)
{
    McdState *mcd = Lumo_mcd;
    uint8_t *regs = mcd->s68k_regs;
    // Read before cdd_update, which may clear the bit; the change from 1 to 0 marks the start of
    // playback.
    bool was_paused = regs[0x36] & 1;
    cdd_update();

    // Where in the video frame the tick falls, in 44,100 Hz samples (16.16).
    uint32_t m68k = (uint32_t)(((uint64_t)(scheduled - mcd_s68k_cycle_base) * mcd_s68k_cycle_mult) >> 16);
    // 3823/8192 is close to 7/15, the ratio of the Z80 clock to the main CPU's.
    uint32_t z80 = (uint32_t)(((uint64_t)m68k * 3823) >> 13);
    uint32_t out = (uint32_t)(((uint64_t)z80 * Lumo.snd.z80_to_sample) >> 20);
    uint32_t p = out * (uint32_t)Lumo.snd.cdda_step;
    // Sets the phase so that a sector ends at the tick: 100 samples into the frame gives 488. From
    // 588 samples on, the phase is left alone.
    if (p <= 0x24BFFFF) mcd->m.audio_sector_phase = 588 - (p >> 16);
    if (was_paused && !(regs[0x36] & 1)) {
        mcd->m.audio_sector_phase = 0;
        // Tells cdda_update how many 44.1 kHz frames to pass over before the first sound.
        mcd->cdda.skip = (int32_t)(p >> 16);
    }
    if (regs[0x4B] <= 15) regs[0x4B] = 0xF0;
    if (irq_enabled(4) && (regs[0x37] & 4)) lmcd_irq_s68k(4, 1);
    msd_update();
    lmcd_event_schedule(scheduled, MCD_EV_TICK, MCD_TICK_CYCLES);
}

uint32_t lmcd_stopwatch_read(int from_sub)
{
    uint32_t now = from_sub ? lmcd_s68k_now() : lmcd_cycles_m68k_to_s68k(lumo_m68k_now());
    // Both CPUs read in sub-CPU time from one origin, so they see the same 12-bit counter, which
    // wraps after 4,095 units.
    return ((now - Lumo_mcd->m.stopwatch_origin) / MCD_TIMER_UNIT) & 0xFFF;
}

void lmcd_soft_reset(void)
{
    uint8_t *regs = Lumo_mcd->s68k_regs;
    lmcd_cdc_reset();
    Lumo_mcd->m.sub_irq_pending = 0;
    regs[0x05] = 0;
    cdd_reset();
    regs[0x36] = 1;
    std::memset(regs + 0x38, 0, 8);
    regs[0x40] = 0;
    regs[0x41] = 0x0F;
    // Replaces the pending tick, so the drive starts a full period from now.
    lmcd_event_schedule_s68k(MCD_EV_TICK, MCD_TICK_CYCLES);
}

// Busy-wait detection -------------------------------------------------------------------------------
void m68k_comm_check(uint32_t reg)
{
    McdMisc &m = Lumo_mcd->m;
    Fm68kContext *c = &LumoCpuFM68k;
    uint32_t now = lumo_m68k_now();
    // The sub CPU catches up first, so that the main CPU sees what it has written by this moment.
    sync_s68k(now, false);
    if (reg == 0x0E && !(m.run_flags & MCD_RUN_SYNC) && (Lumo_mcd->s68k_regs[3] & MCD_MODE_1M)) {
        // Ends the main CPU's slice soon, so that lmcd_run_cpus can act on MCD_RUN_SYNC.
        lmcd_cut_m68k(64);
        m.run_flags |= MCD_RUN_SYNC;
    }
    uint32_t since = now - m.main_poll_time;
    // A wait is the same register read 17 to 52 cycles after the last read, with dbcc_seen clear;
    // anything else starts the count over.
    if (c->dbcc_seen || reg != m.main_poll_reg || since < 17 || since > 52) {
        // A read that breaks the pattern also ends a wait, so that the main CPU is not
        // skipped once it has gone on.
        m.main_poll_reg = (uint16_t)reg;
        m.main_poll_count = 0;
        m.run_flags &= ~MCD_RUN_MAIN_POLL;
        c->dbcc_seen = 0;
    } else if (++m.main_poll_count >= MAIN_POLL_READS) {
        m.run_flags |= MCD_RUN_MAIN_POLL;
        // Leaves the main CPU a few cycles, after which the run loop sees the flag and lets the
        // sub CPU run instead.
        lmcd_cut_m68k(POLL_SLICE);
    } else {
        m.run_flags &= ~MCD_RUN_MAIN_POLL;
    }
    m.main_poll_time = now;
}

// Returns the value untouched and only counts like reads at most 52 cycles apart. From the third
// the sub CPU's slice is cut to 240 cycles; past the sixteenth the wait is flagged and the slice
// cut to 8.
uint32_t s68k_poll_detect(uint32_t reg, uint32_t value)
{
    McdMisc &m = Lumo_mcd->m;
    Fm68kContext *c = &LumoCpuFS68k;
    if (m.run_flags & MCD_RUN_SUB_IDLE) return value;
    uint32_t now = lmcd_s68k_now();
    uint32_t count = m.sub_poll_count;
    if (c->dbcc_seen || reg != m.sub_poll_reg || now - m.sub_poll_time > 52) {
        count = 0;
    } else {
        m.run_flags &= ~MCD_RUN_SUB_POLL;
        count++;
        if (count > SUB_POLL_READS) {
            m.run_flags |= MCD_RUN_SUB_POLL;
            lmcd_cut_s68k(POLL_SLICE);
        } else if (count >= 3) {
            lmcd_cut_s68k(SUB_POLL_SLICE);
        }
    }
    m.sub_poll_reg = (uint16_t)reg;
    m.sub_poll_time = now;
    m.sub_poll_count = (uint16_t)count;
    c->dbcc_seen = 0;
    return value;
}

// The machine's hooks ------------------------------------------------------------------------
// At every reset the PCM window's bank, whenever the block exists.
static void reset_pcm_window(void)
{
    if (Lumo_mcd) Lumo_mcd->pcm.bank = 0;
}

static void frame(void)
{
    // The bases have to be taken before the frame's CPU time starts to run.
    lmcd_prepare_frame();
    LumoFrameHintsMCD();
}

static bool made(void) { return Lumo_mcd != nullptr; }

static void sound(int32_t *buffer, int length, int stereo)
{
    lmcd_pcm_update(buffer, length, stereo);
    // CD audio sounds while a track is open and the drive is in audio mode ($FF8036 bit 0
    // clear).
    if ((LumoIn.option_word & OPT_CD_AUDIO) && Lumo_mcd && Lumo_mcd->cdda.stream)
        lmcd_cdda_update(buffer, length, stereo);  // it plays while the drive or the MegaSD says so
}

// Only fills in the hook table; the block itself comes from the create hook, and made reports
// whether it exists.
void LumoBindMCD(void)
{
    LumoMCDHooks &h = LumoSystems.mcd;
    h.init = LumoInitMCD;
    h.exit = LumoExitMCD;
    h.power = LumoPowerMCD;
    h.reset = reset_pcm_window;
    h.prepare = LumoMCDPrepare;
    h.frame = frame;
    h.mem_setup = LumoMemSetupCD;
    h.create = LumoCreateMCD;
    h.made = made;
    h.run_cpus = lmcd_run_cpus;
    h.sync_sub = lmcd_sync_s68k;
    h.dma_window = lmcd_dma_window;
    h.sound = sound;
    h.first_track = cd_sheet_first_track;
    h.disc_open = load_cd_image;
    h.disc_load = cdd_load;
    h.disc_unload = cdd_unload;
    h.pcm_ram = lmcd_pcm_ram;
    h.pcm_bank = lmcd_pcm_bank;
    h.pcm_write = lmcd_pcm_write;
    h.state_save = lmcd_state_save;
    h.chunk_check = lmcd_chunk_check;
    h.chunk_load = lmcd_chunk_load;
    h.load_begin = lmcd_state_load_begin;
    h.loaded = lmcd_state_loaded;
}
