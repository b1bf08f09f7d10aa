// The SH-2 on-chip modules 32X software relies on: the DMA controller, the watchdog as an
// interval timer, the serial link between master and slave, the division unit, and the
// interrupt priority and vector registers they consult.
#include "sh2_peri.h"

#include <cstring>

#include "lumo.h"
#include "lumo32x.h"
#include "lumo32x_map.h"
#include "lumo_host.h"

// Register offsets within the 512-byte block.
enum : uint32_t {
    // The access functions compare these with the address masked to 0x1FF for bytes, 0x1FE for
    // words and 0x1FC for longs, so a register handled in a wider access must be named by its
    // aligned offset.
    PERI_BRR = 0x01,
    PERI_SCR = 0x02,
    PERI_TDR = 0x03,
    PERI_SSR = 0x04,
    PERI_RDR = 0x05,
    PERI_TIER = 0x10,
    PERI_TOCR = 0x17,
    PERI_IPRB_HI = 0x60,
    PERI_VCRA_LO = 0x63,
    PERI_VCRB_HI = 0x64,
    PERI_WTCSR = 0x80,
    PERI_WTCNT = 0x81,
    PERI_IPRA_HI = 0xE2,
    PERI_IPRA_LO = 0xE3,
    PERI_VCRWDT_HI = 0xE4,
    PERI_DVSR = 0x100,
    PERI_DVDNT = 0x104,
    PERI_DVDNTH = 0x110,
    PERI_DVDNTL = 0x114,
    PERI_DVDNTH_COPY = 0x118,
    PERI_DVDNTL_COPY = 0x11C,
    // Reads inside this window count towards poll detection and writes inside it wake a poller;
    // other offsets do neither.
    PERI_POLL_FIRST = 0x140,
    PERI_POLL_LAST = 0x17F,
    PERI_DMA0 = 0x180,  // SAR, DAR, TCR, CHCR; channel 1 at + 0x10
    PERI_CHCR0 = 0x18C,
    PERI_CHCR1 = 0x19C,
    PERI_VCRDMA0 = 0x1A0,  // channel 1 at + 8
    PERI_DMAOR = 0x1B0,
};

enum : uint8_t {
    SCR_TIE = 0x80,
    SCR_RIE = 0x40,
    SCR_TE = 0x20,
    SCR_RE = 0x10,
    SSR_TDRE = 0x80,
    SSR_RDRF = 0x40,
    SSR_KEPT = 0x06,  // TEND and MPB are read-only
    SSR_MPBT = 0x01,
    TIER_WRITABLE = 0x8E,
    TOCR_ONES = 0xE0,
    WTCSR_OVF = 0x80,
    WTCSR_TME = 0x20,
    WTCSR_CKS = 0x07,
};

enum : uint32_t {
    CHCR_DM_INC = 0x4000,
    CHCR_DM_DEC = 0x8000,
    CHCR_SM_INC = 0x1000,
    CHCR_SM_DEC = 0x2000,
    CHCR_AR = 0x0200,
    CHCR_IE = 0x0004,
    CHCR_TE = 0x0002,
    CHCR_DE = 0x0001,
    DMAOR_DME = 0x1,
    DREQ_FIFO_SAR = 0x00004012,  // the 32X DREQ FIFO register (bit 29 ignored)
    PWM_REGS_DAR = 0x00004030,   // the PWM registers (bits 27-29 and 0-3 ignored)
};

// The high byte of a word written to the watchdog says which of its two registers takes the low
// byte.
enum : uint32_t { WDT_WRITE_CSR = 0xA5, WDT_WRITE_CNT = 0x5A };

// Indexed by CKS; 1 << shift SH-2 cycles make one count, so CKS 1 counts every 64 cycles.
static const uint8_t wdt_shift_of_cks[8] = {1, 6, 7, 8, 9, 10, 12, 13};

static uint32_t miss_count;  // consecutive DREQ1 requests no processor took

// An auto-request transfer moves at most this many units unit by unit in one go (one
// access, or one scheduler slice while its processor waits): no guest program may keep a
// frame from ending. The rest goes on in the next slices, the processor held meanwhile.
enum : uint32_t { DMA_UNITS_PER_SLICE = 1024 };
static uint8_t dma_moving[2][2];  // per processor and channel: its transfer is running

static inline uint32_t now_of(const Sh2Context *sh) { return sh2_cycles_to_m68k_now(sh); }

// An on-chip interrupt request; a processor idling in a poll is woken to take it.
static void raise_onchip(Sh2Context *sh, int32_t level, int32_t vector, uint32_t now)
{
    // The request is recorded before the wake-up, so it is already there when the processor goes
    // on. The event uses the processor's own poll address, whatever it was waiting for.
    sh2_internal_irq(sh, level, vector);
    q32x_sh2_poll_event(sh->poll_address, sh, SH2_POLL_STATES, now);
}

// Channel 1 with DMA_CHCR gives 0x180 + 0x10 + 12 = 0x19C, which is PERI_CHCR1.
static inline uint32_t chan_reg(int chan, uint32_t reg) { return PERI_DMA0 + (uint32_t)chan * 0x10 + reg; }
enum : uint32_t { DMA_SAR = 0, DMA_DAR = 4, DMA_TCR = 8, DMA_CHCR = 12 };

// Watchdog ---------------------------------------------------------------------------------------
static inline bool wdt_running(Sh2Context *sh) { return (sh2_peri_byte(sh, PERI_WTCSR) & WTCSR_TME) != 0; }
static inline int wdt_slot(const Sh2Context *sh) { return sh->cpu_index ? P32X_EVENT_S_WDT : P32X_EVENT_M_WDT; }

// WTCNT is not ticked as time passes. It is brought up to date here, before something reads it or
// depends on it. The overflow itself belongs to the scheduled event, which calls q32x_timer_irq.
void q32x_timer_do(Sh2Context *sh, uint32_t now)
{
    if (!wdt_running(sh)) return;
    const int i = sh->cpu_index & 1;
    if ((int32_t)(now - timer_last_cycle[i]) < 0) return;  // a time behind the last count moves nothing
    const uint32_t shift = timer_tick_shift[i] & 31;
    // Times are in 68000 cycles, three SH-2 cycles each, and the part of a tick left over last
    // time is added. With shift 6, 50 cycles and remainder 10: 160 gives 2 counts and leaves 32.
    const uint32_t elapsed = (now - timer_last_cycle[i]) * 3 + Lumo32x.wdt_remainder[i];
    uint8_t &cnt = sh2_peri_byte(sh, PERI_WTCNT);
    cnt = (uint8_t)(cnt + (elapsed >> shift));
    Lumo32x.wdt_remainder[i] = (uint16_t)(elapsed & ((1u << shift) - 1));
    timer_last_cycle[i] = now;
}

// Derives the tick length from WTCSR and plans the overflow event. Call it after a change to the
// count, the clock select or the priority.
void q32x_timer_recalc(Sh2Context *sh)
{
    if (!wdt_running(sh)) return;
    const int i = sh->cpu_index & 1;
    const uint32_t shift = wdt_shift_of_cks[sh2_peri_byte(sh, PERI_WTCSR) & WTCSR_CKS];
    // Stored before the priority test, because q32x_timer_do needs the shift even when no
    // interrupt is wanted.
    timer_tick_shift[i] = shift;
    if (!(sh2_peri_byte(sh, PERI_IPRA_LO) >> 4)) return;
    const uint32_t tick = 1u << shift;
    const uint32_t rem = Lumo32x.wdt_remainder[i];
    // Cycles until the count passes 255: the full ticks before the last one, plus what is left of
    // the current tick. WTCNT 0xFE, shift 6, remainder 10 gives 64 + 54 = 118. A remainder from a
    // slower clock may exceed the new tick, and then adds nothing instead of wrapping.
    const uint32_t cycles = ((255u - sh2_peri_byte(sh, PERI_WTCNT)) << shift) + (rem < tick ? tick - rem : 0);
    q32x_event_schedule_sh2(sh, wdt_slot(sh), cycles / 3);
}

// The overflow event: sets OVF, requests the interrupt if it has a priority, and restarts the
// count from zero at time t.
void q32x_timer_irq(Sh2Context *sh, uint32_t t)
{
    if (!wdt_running(sh)) return;
    sh2_peri_byte(sh, PERI_WTCSR) |= WTCSR_OVF;
    const int32_t level = sh2_peri_byte(sh, PERI_IPRA_LO) >> 4;
    if (level) {
        raise_onchip(sh, level, sh2_peri_byte(sh, PERI_VCRWDT_HI) & 0x7F, t);
        // The count restarts at 0, so the next overflow is a full 256 ticks away: with shift 6,
        // 16384 / 3 = 5461.
        q32x_event_schedule_sh2(sh, wdt_slot(sh), (256u << (timer_tick_shift[sh->cpu_index & 1] & 31)) / 3);
    }
    sh2_peri_byte(sh, PERI_WTCNT) = 0;
    Lumo32x.wdt_remainder[sh->cpu_index & 1] = 0;
    // The base moves to the event's time together with the zeroed count; otherwise q32x_timer_do
    // would add the elapsed period a second time.
    timer_last_cycle[sh->cpu_index & 1] = t;
}

static void wdt_write16(Sh2Context *sh, uint32_t d)
{
    const uint32_t now = now_of(sh);
    // 0xA53D puts 0x3D into WTCSR, 0x5A00 clears WTCNT.
    if ((d >> 8 & 0xFF) == WDT_WRITE_CSR) sh2_peri_byte(sh, PERI_WTCSR) = (uint8_t)d;
    else if ((d >> 8 & 0xFF) == WDT_WRITE_CNT) sh2_peri_byte(sh, PERI_WTCNT) = (uint8_t)d;
    // A new tick starts at the write. Remainder and base must be set before the recalculation,
    // which measures the overflow from them.
    Lumo32x.wdt_remainder[sh->cpu_index & 1] = 0;
    timer_last_cycle[sh->cpu_index & 1] = now;
    q32x_timer_recalc(sh);
}

static void wdt_priority_changed(Sh2Context *sh)
{
    // The count is caught up first, because the recalculation takes the distance to overflow from
    // WTCNT and a stale count would put the event too late.
    q32x_timer_do(sh, now_of(sh));
    q32x_timer_recalc(sh);
}

// Rebuilds what follows from the registers, the tick shift and the overflow event, and restarts
// the time base at m68k_target. The register blocks and wdt_remainder must already hold their
// loaded values.
void sh2_peripheral_state_loaded(void)
{
    for (Sh2Context &sh : sh2s) {
        timer_last_cycle[sh.cpu_index & 1] = Lumo.m68k_target;
        q32x_timer_recalc(&sh);
    }
}

// Serial link ------------------------------------------------------------------------------------
static void sci_trigger(Sh2Context *sh)
{
    Sh2Context *other = sh->other;
    // With no receiver enabled nothing changes: TDRE stays clear, so the byte is still pending for
    // a later sci_check.
    if (!other || !(sh2_peri_byte(other, PERI_SCR) & SCR_RE)) return;
    sh2_peri_byte(other, PERI_RDR) = sh2_peri_byte(sh, PERI_TDR);
    // The byte crosses at once, without modelling the bit rate. Setting TDRE marks it as sent and
    // keeps sci_check from sending it again.
    sh2_peri_byte(sh, PERI_SSR) |= SSR_TDRE;
    sh2_peri_byte(other, PERI_SSR) |= SSR_RDRF;
    const uint32_t now = now_of(sh);
    const int32_t level = sh2_peri_byte(sh, PERI_IPRB_HI) >> 4;
    if ((sh2_peri_byte(sh, PERI_SCR) & SCR_TIE) && level)
        raise_onchip(sh, level, sh2_peri_byte(sh, PERI_VCRB_HI) & 0x7F, now);
    const int32_t olevel = sh2_peri_byte(other, PERI_IPRB_HI) >> 4;
    // The receiver's interrupt uses its own enable bit, priority and vector, but the sender's
    // time, since the transfer happens at that moment.
    if ((sh2_peri_byte(other, PERI_SCR) & SCR_RIE) && olevel)
        raise_onchip(other, olevel, sh2_peri_byte(other, PERI_VCRA_LO) & 0x7F, now);
}

// Sends when the transmitter is on and TDRE is clear, which means software has handed over a byte.
static void sci_check(Sh2Context *sh)
{
    if ((sh2_peri_byte(sh, PERI_SCR) & SCR_TE) && !(sh2_peri_byte(sh, PERI_SSR) & SSR_TDRE)) sci_trigger(sh);
}

// Division unit ----------------------------------------------------------------------------------
// The unit never traps: a quotient that does not fit saturates, INT_MIN / -1 gives
// 0x7FFFFFFF with remainder 0.
static void div_results(Sh2Context *sh, uint32_t quot, uint32_t rem)
{
    // Quotient and remainder each go to the register and to its copy, so both addresses read the
    // same result.
    sh2_peri_long(sh, PERI_DVDNTL) = quot;
    sh2_peri_long(sh, PERI_DVDNTL_COPY) = quot;
    sh2_peri_long(sh, PERI_DVDNTH) = rem;
    sh2_peri_long(sh, PERI_DVDNTH_COPY) = rem;
}

static void div32(Sh2Context *sh)
{
    const int32_t divisor = (int32_t)sh2_peri_long(sh, PERI_DVSR);
    const int32_t dividend = (int32_t)sh2_peri_long(sh, PERI_DVDNT);
    // Zero must be caught before the C++ division, where it would be undefined. The results become
    // 0 and DVDNT keeps the dividend.
    if (!divisor) {
        div_results(sh, 0, 0);
        return;
    }
    int32_t q, r;
    // The one signed quotient that does not fit in 32 bits, also undefined in C++.
    if (dividend == INT32_MIN && divisor == -1) q = INT32_MAX, r = 0;
    else q = dividend / divisor, r = dividend % divisor;
    sh2_peri_long(sh, PERI_DVDNT) = (uint32_t)q;
    div_results(sh, (uint32_t)q, (uint32_t)r);
}

static void div64(Sh2Context *sh)
{
    // The cast to int32_t comes first so that the widening extends the sign: 0xFFFFFFFF divides as
    // -1.
    const int64_t divisor = (int32_t)sh2_peri_long(sh, PERI_DVSR);
    if (!divisor) {
        div_results(sh, 0, 0);
        return;
    }
    // The high half is whatever DVDNTH holds when DVDNTL is written, so software has to write
    // DVDNTH first.
    const uint64_t raw = (uint64_t)sh2_peri_long(sh, PERI_DVDNTH) << 32 | sh2_peri_long(sh, PERI_DVDNTL);
    const int64_t dividend = (int64_t)raw;
    int64_t q, r;
    if (dividend == INT64_MIN && divisor == -1) q = INT64_MAX, r = 0;
    else q = dividend / divisor, r = dividend % divisor;
    uint32_t quot = (uint32_t)q;
    // Dividing 0x100000000 by 1 exceeds INT32_MAX and yields 0x7FFFFFFF. The remainder needs no
    // such limit, being smaller in magnitude than the 32-bit divisor.
    if (q > INT32_MAX) quot = 0x7FFFFFFF;
    else if (q < INT32_MIN) quot = 0x80000000;
    div_results(sh, quot, (uint32_t)r);
}

// DMA controller ---------------------------------------------------------------------------------
static inline bool dma_enabled(Sh2Context *sh) { return (sh2_peri_long(sh, PERI_DMAOR) & DMAOR_DME) != 0; }

// Enabled and not yet finished. A channel whose TE is set stays idle until TE is cleared, even
// with DE still on.
static inline bool chan_ready(Sh2Context *sh, int chan)
{
    return (sh2_peri_long(sh, chan_reg(chan, DMA_CHCR)) & (CHCR_DE | CHCR_TE)) == CHCR_DE;
}

// Finishes a channel: marks it done, releases its processor, then requests the interrupt if IE and
// a priority are set.
static void dma_end(Sh2Context *sh, int chan)
{
    uint32_t &chcr = sh2_peri_long(sh, chan_reg(chan, DMA_CHCR));
    chcr |= CHCR_TE;
    const uint32_t now = now_of(sh);
    q32x_sh2_poll_event(sh->poll_address, sh, SH2_STATE_SLEEP | SH2_STATE_CPOLL, now);
    sh->state_flags &= ~SH2_STATE_SLEEP;
    // Both channels share this priority; only their vector registers differ, 8 bytes apart.
    const int32_t level = sh2_peri_byte(sh, PERI_IPRA_HI) & 0xF;
    if ((chcr & CHCR_IE) && level)
        raise_onchip(sh, level, sh2_peri_long(sh, PERI_VCRDMA0 + (uint32_t)chan * 8) & 0x7F, now);
}

static uint32_t unit_size(uint32_t chcr)
{
    static const uint8_t sizes[4] = {1, 2, 4, 16};
    return sizes[chcr >> 10 & 3];
}

// The address step of a DM or SM field (inc bit, dec bit): both or neither move by zero.
static int32_t step_of(uint32_t chcr, uint32_t inc, uint32_t dec, uint32_t size)
{
    // A downward step is negative and is added after a cast to uint32_t: -2 becomes 0xFFFFFFFE,
    // and the wraparound subtracts 2.
    const bool up = (chcr & inc) != 0, down = (chcr & dec) != 0;
    return up == down ? 0 : up ? (int32_t)size : -(int32_t)size;
}

static uint32_t map_read(Sh2Context *sh, uint32_t a, uint32_t size)
{
    switch (size) {
    case 1: return sh2_map_read8(sh, a);
    case 2: return sh2_map_read16(sh, a);
    default: return sh2_map_read32(sh, a);
    }
}

static void map_write(Sh2Context *sh, uint32_t a, uint32_t v, uint32_t size)
{
    // Goes through the write handlers, not the store maps, so a transfer into registers has the
    // same effects as a CPU write.
    const Sh2WriteHandler *map = size == 1 ? sh->write8_map : size == 2 ? sh->write16_map : sh->write32_map;
    map[a >> 25](a, v, sh);
}

// One unit of a channel (16 bytes, counting 4, for TS 3); returns the units counted.
static uint32_t dma_move_unit(Sh2Context *sh, int chan)
{
    uint32_t &sar = sh2_peri_long(sh, chan_reg(chan, DMA_SAR));
    uint32_t &dar = sh2_peri_long(sh, chan_reg(chan, DMA_DAR));
    const uint32_t chcr = sh2_peri_long(sh, chan_reg(chan, DMA_CHCR));
    const uint32_t size = unit_size(chcr);
    if (size == 16) {
        // Four longs in ascending order, even when the destination counts down; only the step to
        // the next block goes backwards. The source moves up by 16 whatever its SM field says.
        for (uint32_t i = 0; i < 16; i += 4) map_write(sh, dar + i, map_read(sh, sar + i, 4), 4);
        sar += 16;
        dar += (uint32_t)step_of(chcr, CHCR_DM_INC, CHCR_DM_DEC, 16);
        return 4;
    }
    map_write(sh, dar, map_read(sh, sar, size), size);
    dar += (uint32_t)step_of(chcr, CHCR_DM_INC, CHCR_DM_DEC, size);
    sar += (uint32_t)step_of(chcr, CHCR_SM_INC, CHCR_SM_DEC, size);
    return 1;
}

// Counts units off TCR; a count that would go below 0 stops at 0.
static void tcr_take(uint32_t &tcr, uint32_t units) { tcr = tcr > units ? tcr - units : 0; }

// Runs an auto-request transfer: a block copy where both addresses count up, then single units up
// to the slice limit. If TCR reaches 0 the channel ends here; otherwise SLEEP stays set and
// sh2_dma_continue picks it up again.
static void dma_auto(Sh2Context *sh, int chan)
{
    uint8_t &moving = dma_moving[sh->cpu_index & 1][chan];
    if (moving) return;  // a transfer that writes its own registers does not start itself again
    moving = 1;
    sh->state_flags |= SH2_STATE_SLEEP;
    // References into the register block: progress shows in the registers as it happens, and a
    // later call resumes from them.
    uint32_t &sar = sh2_peri_long(sh, chan_reg(chan, DMA_SAR));
    uint32_t &dar = sh2_peri_long(sh, chan_reg(chan, DMA_DAR));
    uint32_t &tcr = sh2_peri_long(sh, chan_reg(chan, DMA_TCR));
    tcr &= 0x00FFFFFF;  // the count is 24 bits, also when a write changed it meanwhile
    const uint32_t chcr = sh2_peri_long(sh, chan_reg(chan, DMA_CHCR));
    const uint32_t modes = chcr & (CHCR_DM_INC | CHCR_DM_DEC | CHCR_SM_INC | CHCR_SM_DEC);
    if (modes == (CHCR_DM_INC | CHCR_SM_INC) && tcr >= 4) {
        // For 16-byte units TCR counts longs, so the copy treats them as longs: TCR 8 means 32
        // bytes. Units the copy did not take are left to the loop below.
        const uint32_t size = unit_size(chcr) == 16 ? 4 : unit_size(chcr);
        const uint32_t done = q32x_sh2_memcpy(dar, sar, tcr, size, sh);
        tcr -= done;
        sar += done * size;
        dar += done * size;
    }
    // A 16-byte unit takes 4 off TCR, so TCR 6 needs two units: 6, 2, 0.
    for (uint32_t units = 0; tcr && units < DMA_UNITS_PER_SLICE; units++) tcr_take(tcr, dma_move_unit(sh, chan));
    // Must be cleared before leaving, or an unfinished transfer could never be resumed.
    moving = 0;
    if (!tcr) {
        dma_end(sh, chan);
        return;
    }
    // Held until the transfer ends; a running slice stops here.
    if (sh->state_flags & SH2_STATE_RUN) sh2_end_slice(sh);
}

// Resumes auto-request transfers that hit the slice limit. Channels that wait for a request line
// are skipped; their own triggers move them.
void sh2_dma_continue(Sh2Context *sh)
{
    if (!dma_enabled(sh)) return;
    for (int chan = 0; chan < 2; chan++) {
        if (chan_ready(sh, chan) && (sh2_peri_long(sh, chan_reg(chan, DMA_CHCR)) & CHCR_AR)) dma_auto(sh, chan);
    }
}

// Starts a ready channel. Auto requests run now; a FIFO source runs if the FIFO has data ready; a
// PWM destination does nothing here, because q32x_dreq1_trigger moves its units.
void dmac_trigger(Sh2Context *sh, int chan)
{
    uint32_t &tcr = sh2_peri_long(sh, chan_reg(chan, DMA_TCR));
    tcr &= 0x00FFFFFF;
    const uint32_t chcr = sh2_peri_long(sh, chan_reg(chan, DMA_CHCR));
    if (chcr & CHCR_AR) {
        dma_auto(sh, chan);
        return;
    }
    const uint32_t sar = sh2_peri_long(sh, chan_reg(chan, DMA_SAR));
    const uint32_t dar = sh2_peri_long(sh, chan_reg(chan, DMA_DAR));
    // Dropping bit 29 makes 0x20004012 and 0x00004012 the same register.
    if ((sar & 0xDFFFFFFF) == DREQ_FIFO_SAR) {
        if (q32x_dreq_ready()) q32x_dreq0_trigger();
    } else if ((dar & 0xC7FFFFF0) != PWM_REGS_DAR) {
        log_access("unhandled DMA: %08x->%08x, cnt %d, chcr %04x @%06x\n", sar, dar, (int)tcr, chcr, sh->pc);
    }
}

static void dma_start_check(Sh2Context *sh)
{
    for (int chan = 0; chan < 2; chan++) {
        // Both conditions are tested again for each channel, since channel 0's transfer may itself
        // have written these registers.
        if (dma_enabled(sh) && chan_ready(sh, chan)) dmac_trigger(sh, chan);
    }
}

// Serves channel 0 from the 32X FIFO until TCR is 0 or no whole block is left. The checks at the
// top only log; the transfer goes ahead regardless.
static void dreq0_do(Sh2Context *sh)
{
    uint32_t &dar = sh2_peri_long(sh, chan_reg(0, DMA_DAR));
    uint32_t &tcr = sh2_peri_long(sh, chan_reg(0, DMA_TCR));
    const uint32_t chcr = sh2_peri_long(sh, chan_reg(0, DMA_CHCR));
    const uint32_t sar = sh2_peri_long(sh, chan_reg(0, DMA_SAR));
    // TCR counts the words still to come: the length left and the words the FIFO holds.
    const uint32_t len = Lumo32x.regs[8];
    if (tcr < len || tcr > len + Lumo32x.dreq_fifo_count)
        log_access("dreq0: tcr0/len inconsistent: %d/%d\n", (int)tcr, (int)len);
    if ((chcr & 0x3F08) != 0x0400) log_access("dreq0: bad control: %04x\n", chcr);
    if ((sar & 0xDFFFFFFF) != DREQ_FIFO_SAR) log_access("dreq0: bad sar?: %08x\n", sar);

    sh->state_flags |= SH2_STATE_SLEEP;
    // Whole blocks, as many as TCR allows; a write held on the full FIFO enters as soon as
    // words are taken and may complete another block.
    uint16_t words[P32X_DREQ_FIFO_WORDS];
    uint32_t n;
    // The request is capped at both TCR and the size of words, so neither the count nor the buffer
    // is overrun.
    while (tcr && (n = q32x_dreq_take(words, tcr < P32X_DREQ_FIFO_WORDS ? tcr : P32X_DREQ_FIFO_WORDS, 1)) != 0) {
        for (uint32_t i = 0; i < n; i++) {
            // The handler is looked up for each word because dar moves and may enter another
            // region.
            sh->write16_map[dar >> 25](dar, words[i], sh);
            dar += 2;
        }
        tcr -= n;
    }

    // Still waiting for data: SLEEP stays set and a running slice is cut to 16 cycles. The same
    // amount comes off slice_cycles, so the cycles not run are not counted: 100 left takes 84 off
    // both.
    if (tcr) {
        if ((sh->state_flags & SH2_STATE_RUN) && sh->cycles_left > 16) {
            sh->slice_cycles -= (uint32_t)(sh->cycles_left - 16);
            sh->cycles_left = 16;
        }
        return;
    }
    dma_end(sh, 0);
}

// Moves one unit per request. SLEEP is set only around that unit, so the processor runs on between
// requests, unlike with channel 0.
static void dreq1_do(Sh2Context *sh)
{
    const uint32_t chcr = sh2_peri_long(sh, chan_reg(1, DMA_CHCR));
    const uint32_t dar = sh2_peri_long(sh, chan_reg(1, DMA_DAR));
    if (chcr & 0xC308) log_access("dreq1: bad control: %04x\n", chcr);
    if ((dar & 0xFFFFFFF0) != 0x20004030) log_access("dreq1: bad dar?: %08x\n\n", dar);
    uint32_t &tcr = sh2_peri_long(sh, chan_reg(1, DMA_TCR));
    if (!tcr) {
        dma_end(sh, 1);
        return;
    }
    sh->state_flags |= SH2_STATE_SLEEP;
    tcr_take(tcr, dma_move_unit(sh, 1));
    sh->state_flags &= ~SH2_STATE_SLEEP;
    if (!tcr) dma_end(sh, 1);
}

void q32x_dreq0_trigger(void)
{
    // Both processors are tried, because each has its own channel 0 that may be waiting for the
    // FIFO.
    for (Sh2Context &sh : sh2s) {
        if (dma_enabled(&sh) && chan_ready(&sh, 0)) dreq0_do(&sh);
    }
}

void q32x_dreq1_trigger(void)
{
    bool any = false;
    for (Sh2Context &sh : sh2s) {
        if (dma_enabled(&sh) && chan_ready(&sh, 1)) {
            dreq1_do(&sh);
            any = true;
        }
    }
    if (any) {
        // A single taker resets the count. Testing for exactly 4 logs a run of misses once: the
        // fifth and later ones are silent.
        miss_count = 0;
    } else if (++miss_count == 4) {
        log_access("dreq1: nobody cared\n");
    }
}

// Register access --------------------------------------------------------------------------------
static inline bool in_poll_window(uint32_t o) { return o >= PERI_POLL_FIRST && o <= PERI_POLL_LAST; }

// The caller has already read v, so poll detection can't change the value returned by this read.
static uint32_t after_read(uint32_t a, Sh2Context *sh, uint32_t v)
{
    if (in_poll_window(a & 0x1FF)) q32x_sh2_poll_detect(a, sh, SH2_STATE_CPOLL, 3);
    return v;
}

static void after_write(uint32_t a, Sh2Context *sh)
{
    if (in_poll_window(a & 0x1FF)) q32x_sh2_poll_event(a, sh, SH2_STATE_CPOLL, now_of(sh));
}

uint32_t sh2_peripheral_read8(uint32_t a, Sh2Context *sh)
{
    // The count must be caught up before the byte is fetched, or a loop waiting on WTCNT would see
    // it stand still.
    if ((a & 0x1FF) == PERI_WTCNT) q32x_timer_do(sh, now_of(sh));
    return after_read(a, sh, sh2_peri_byte(sh, a));
}

uint32_t sh2_peripheral_read16(uint32_t a, Sh2Context *sh)
{
    if ((a & 0x1FE) == PERI_WTCSR) q32x_timer_do(sh, now_of(sh));
    // Built from two bytes, high one at the even address, so an odd address reads the same word.
    return after_read(a, sh, (uint32_t)sh2_peri_byte(sh, a & ~1u) << 8 | sh2_peri_byte(sh, a | 1));
}

uint32_t sh2_peripheral_read32(uint32_t a, Sh2Context *sh)
{
    const uint32_t o = a & 0x1FC;
    // Reading CHCR0 clears the poll count, so reads counted earlier don't add up with later ones
    // across a check of the channel.
    if (o == PERI_CHCR0) sh->poll_count = 0;
    if (o == PERI_WTCSR) q32x_timer_do(sh, now_of(sh));
    return after_read(a, sh, sh2_peri_long(sh, a));
}

void sh2_peripheral_write8(uint32_t a, uint32_t d, Sh2Context *sh)
{
    const uint32_t o = a & 0x1FF;
    uint8_t &r = sh2_peri_byte(sh, a);
    const uint8_t old = r;
    const uint8_t v = (uint8_t)d;
    // The raw value goes in first, because sci_check and the watchdog code read the registers
    // themselves; cases with fixed bits then correct it through r.
    r = v;
    switch (o) {
    case PERI_SCR:
        // Only switching TE on starts a send; writing it again while set does not.
        if (!(old & SCR_TE) && (v & SCR_TE)) sci_check(sh);
        break;
    case PERI_SSR:
        // Flags can be cleared by writing 0 but not set: from 0x84, writing 0 leaves 0x04. TDRE is
        // now clear, so sci_check may send the byte in TDR.
        r = (uint8_t)((old & (v | SSR_KEPT)) | (v & SSR_MPBT));
        sci_check(sh);
        break;
    case PERI_TIER:
        r = (uint8_t)((v & TIER_WRITABLE) | 0x01);
        if (v & TIER_WRITABLE) log_access("TIER: %02x\n", v);
        break;
    case PERI_TOCR: r = (uint8_t)(v | TOCR_ONES); break;
    case PERI_IPRA_LO: wdt_priority_changed(sh); break;
    default: break;
    }
    after_write(a, sh);
}

void sh2_peripheral_write16(uint32_t a, uint32_t d, Sh2Context *sh)
{
    const uint32_t o = a & 0x1FE;
    // Watchdog words carry a key in the high byte and must not be stored as plain data.
    if (o == PERI_WTCSR) {
        wdt_write16(sh, d);
        return;
    }
    sh2_peri_byte(sh, o) = (uint8_t)(d >> 8);
    sh2_peri_byte(sh, o | 1) = (uint8_t)d;
    // The word covers both priority bytes, including the watchdog's, so its event is planned anew.
    if (o == PERI_IPRA_HI) wdt_priority_changed(sh);
    after_write(a, sh);
}

void sh2_peripheral_write32(uint32_t a, uint32_t d, Sh2Context *sh)
{
    const uint32_t o = a & 0x1FC;
    uint32_t &r = sh2_peri_long(sh, a);
    const uint32_t old = r;
    // Stored before the switch, since the division and DMA code take their operands from the
    // register block.
    r = d;
    switch (o) {
    // Writing the dividend starts the division, so DVSR must be set beforehand.
    case PERI_DVDNT: div32(sh); break;
    case PERI_DVDNTL: div64(sh); break;
    case PERI_CHCR0:
    case PERI_CHCR1: dma_start_check(sh); break;
    case PERI_DMAOR:
        // Only turning DME on starts waiting channels; rewriting it while set does not.
        if (!(old & DMAOR_DME) && (d & DMAOR_DME)) dma_start_check(sh);
        break;
    default: break;
    }
    after_write(a, sh);
}

void sh2_peripheral_reset(Sh2Context *sh)
{
    std::memset(sh->peri_regs, 0, sizeof sh->peri_regs);
    sh2_peri_byte(sh, PERI_BRR) = 0xFF;
    sh2_peri_byte(sh, PERI_TDR) = 0xFF;
    // TDRE starts set, so turning the transmitter on sends nothing until software clears the flag.
    sh2_peri_byte(sh, PERI_SSR) = 0x84;
    sh2_peri_byte(sh, PERI_TIER) = 0x01;
    sh2_peri_byte(sh, PERI_TOCR) = TOCR_ONES;
}
