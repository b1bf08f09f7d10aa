// The YM2612's ports as both CPUs reach them: the register shadow, the sound log, the busy
// flag, the two timers and the status model, the DAC, and the catch-up of the sound
// before a write changes it.
#include "ym2612_port.h"

#include "cz80.h"
#include "cpu_glue.h"
#include "lumo.h"
#include "lumo_bytes.h"
#include "sound.h"
#include "ym2612.h"

// Puts every port access on one clock, Z80 cycles times 256, and works out timers and busy flag
// from it when they are needed instead of running them. Writes of both CPUs meet in write_at,
// which updates the host's shadow and log, then the chip, after catching up the sound where the
// write would change it. Reads refresh the status from the next overflow times kept in Lumo. A
// change of timer value or mode first goes through ym2612_sync_timers, or overflows up to that
// moment would be judged by the new settings. The pack and unpack pair turns these times into a
// portable block and back.
enum : int32_t {
    TIMER_STOPPED = 0x70000000,
    TIMER_A_TICK = 0x4333,    // 67.2 Z80 cycles, x 256
    TIMER_B_TICK = 0x43338,   // 1,075.2 Z80 cycles, x 256
    BUSY_TIME = 0x599A,       // 89.6 Z80 cycles, x 256
    STATUS_HOLD = 0xAEC8500,  // 715,909 Z80 cycles, x 256
};

// Flags 1 and 2 are only ever set here; a write to register 0x27 clears them. A stopped timer
// needs no test, since TIMER_STOPPED lies far above the times of a frame.
static void status_update(int32_t T)
{
    if (T < Lumo.ym2612_busy) ym2612.status |= 0x80;
    else ym2612.status &= 0x7F;
    if (T >= Lumo.timer_a_next && (ym2612.mode & YM_MODE_A_FLAG)) ym2612.status |= 1;
    if (T >= Lumo.timer_b_next && (ym2612.mode & YM_MODE_B_FLAG)) ym2612.status |= 2;
}

void ym2612_sync_timers(int32_t t, int old_mode, int new_mode)
{
    const int32_t T = (int32_t)((uint32_t)t << 8);
    // Must run before the loops below, which move the next overflow past T and so hide that it
    // happened.
    status_update(T);
    // 249664 / 2^32 is one over TIMER_A_TICK, so f is the number of the next timer A tick: at t =
    // 100, T is 25,600, 1 tick has passed and f is 2.
    const int32_t f = (int32_t)(((int64_t)T * 249664) >> 32) + 1;
    // Whole steps are added, so the timer keeps its phase. The step must be above zero or the loop
    // would not end; the largest timer value, 1023, still gives one tick.
    if (old_mode & YM_MODE_A_RUN) {
        while (T >= Lumo.timer_a_next) Lumo.timer_a_next += Lumo.timer_a_step;
        if (!(new_mode & YM_MODE_A_RUN)) Lumo.timer_a_next = TIMER_STOPPED;
    } else if (new_mode & YM_MODE_A_RUN) {
        Lumo.timer_a_next = f * TIMER_A_TICK + Lumo.timer_a_step;
    }
    if (old_mode & YM_MODE_B_RUN) {
        while (T >= Lumo.timer_b_next) Lumo.timer_b_next += Lumo.timer_b_step;
        if (!(new_mode & YM_MODE_B_RUN)) Lumo.timer_b_next = TIMER_STOPPED;
    } else if (new_mode & YM_MODE_B_RUN) {
        // Timer B moves once in 16 timer A ticks, so its start is rounded down to such a group: f
        // = 35 counts from tick 32.
        Lumo.timer_b_next = (f - (f & 15)) * TIMER_A_TICK + Lumo.timer_b_step;
    }
}

// The target of the current run less the cycles the core has yet to spend.
static int32_t z80_now(void) { return (int32_t)(Lumo.z80_target - (uint32_t)(CZ80.icount - CZ80.extra_cycles)); }

static void sound_log(uint32_t a, uint32_t d, int32_t t)
{
    if (!vtrl_snd_log) return;
    // Places the write in the frame as a 16-bit fraction: t = 29,868 of the 59,736 NTSC cycles
    // logs 32,768. Times outside the frame are held to its ends.
    int64_t when = t < 0 ? 0 : (int64_t)t * 65536 / (Lumo.m.pal ? 71364 : 59736);
    vtrl_snd_log(1, (int)(a & 3), (int)d, (int)(when > 0xFFFF ? 0xFFFF : when));
}

static void timer_a_set(int32_t t, int a)
{
    if (a == ym2612.ta) return;
    // Overflows up to t are counted with the old step. The pending overflow time stays, so the new
    // value shapes the period after it.
    ym2612_sync_timers(t, ym2612.mode, ym2612.mode);
    ym2612.ta = a;
    Lumo.timer_a_step = (1024 - a) * TIMER_A_TICK;
}

static void write_at(uint32_t a, uint32_t d, int32_t t)
{
    a &= 3;
    d &= 0xFF;
    const int p = (int)(a >> 1);
    // The shadow keeps a latch for each part, unlike the chip's single address below.
    if (!(a & 1)) {
        vtrl_ym_latch[p] = (uint8_t)d;
    } else if (p == 0 && vtrl_ym_latch[0] == 0x28) {
        // Key writes are kept by channel code, not as a register: 0xF5 stores 0x0F at 5. Codes
        // with both low bits set name no channel.
        if ((d & 3) != 3) vtrl_ym_keyon[d & 7] = (uint8_t)(d >> 4);
    } else {
        vtrl_ym_reg[p << 8 | vtrl_ym_latch[p]] = (uint8_t)d;
        vtrl_ym_set[p << 8 | vtrl_ym_latch[p]] = 1;
    }
    sound_log(a, d, t);
    if (!(a & 1)) {
        ym2612.address = (uint8_t)d;
        ym2612.addr_a1 = p;
        return;
    }
    // The part comes from the last address write, not from the port of this data write.
    const int r = ym2612.addr_a1 << 8 | ym2612.address;
    ym2612.regs[r] = (uint8_t)d;
    Lumo.ym2612_busy = (int32_t)((uint32_t)t << 8) + BUSY_TIME;
    switch (r) {
    case 0x24: timer_a_set(t, (int)(d << 2) | (ym2612.ta & 3)); break;
    case 0x25: timer_a_set(t, (ym2612.ta & 0x3FC) | (int)(d & 3)); break;
    case 0x26:
        if (d == ym2612.tb) break;
        ym2612_sync_timers(t, ym2612.mode, ym2612.mode);
        ym2612.tb = (uint8_t)d;
        Lumo.timer_b_step = (256 - (int32_t)d) * TIMER_B_TICK;
        break;
    case 0x27:
        // Runs while ym2612.mode still holds the old value, which status_update reads.
        ym2612_sync_timers(t, ym2612.mode, (int)d);
        // A change of the channel 3 mode is audible, so the sound is brought up to t first; other
        // bits need no catch-up.
        if ((d ^ ym2612.mode) & YM_MODE_CH3) {
            LsndDoFM((uint32_t)t);
            YM2612Write_(a, d);
        } else {
            // Cleared after the sync, so an overflow just before the write is reset too.
            if (d & YM_MODE_A_RESET) ym2612.status &= (uint8_t)~1u;
            if (d & YM_MODE_B_RESET) ym2612.status &= (uint8_t)~2u;
            ym2612.mode = (uint8_t)d;
        }
        break;
    case 0x2A:
        // Samples before t must still be made with the old DAC value.
        if (ym2612.dacen) LsndDoDAC((uint32_t)t);
        // Centres the byte: 0x80 gives 0, 0xFF gives 8,128 and 0 gives -8,192.
        ym2612.dacout = ((int)d - 0x80) * 64;
        break;
    case 0x2B: ym2612.dacen = (int32_t)(d & 0x80); break;
    default:
        LsndDoFM((uint32_t)t);
        YM2612Write_(a, d);
        break;
    }
}

void ym2612_write_local(uint32_t a, uint32_t d, int is_from_z80)
{
    const int32_t t = is_from_z80 ? z80_now() : (int32_t)lumo_z80_time_of(lumo_m68k_now());
    write_at(a, d, t);
}

void z80_md_ym2612_write(uint16_t a, uint8_t value) { ym2612_write_local(a, value, 1); }

uint32_t ym2612_read_local_68k(uint32_t a, uint32_t z80_time)
{
    const int32_t T = (int32_t)(z80_time << 8);
    status_update(T);
    // With the model on, ports 1 to 3 repeat the last status read until the hold runs out, then
    // give 0. Reads that pass this line renew the hold, about 0.2 s.
    if ((LumoIn.option_word & OPT_YM2612_MODEL) && (a & 3)) return T < Lumo.ym2612_status_hold ? ym2612.last_status : 0;
    ym2612.last_status = ym2612.status;
    Lumo.ym2612_status_hold = T + STATUS_HOLD;
    return ym2612.status;
}

uint8_t ym2612_read_local_z80(uint16_t a) { return (uint8_t)ym2612_read_local_68k(a, (uint32_t)z80_now()); }

// The timer block of a save state ------------------------------------------------------------
static uint32_t time_out(int32_t v) { return v > 0 ? (uint32_t)(((int64_t)v * 8777) >> 12) & 0xFFFFFF : 0; }

int ym2612_pack_timers(uint8_t *buf)
{
    put16(buf, (uint32_t)ym2612.ta);
    buf[2] = ym2612.tb;
    buf[3] = 0;
    // Positions are stored in ticks times 65,536, counted back from time 0: a step of 10 ticks
    // with the overflow due at tick 4 gives 6 ticks, 0x60000. A stopped timer stores 0.
    int32_t pa = 0, pb = 0;
    if (Lumo.timer_a_next != TIMER_STOPPED)
        pa = (int32_t)(((int64_t)(Lumo.timer_a_step - Lumo.timer_a_next) * 249664) >> 16);
    if (Lumo.timer_b_next != TIMER_STOPPED)
        pb = (int32_t)(((int64_t)(Lumo.timer_b_step - Lumo.timer_b_next) * 15604) >> 16);
    put32(buf + 4, (uint32_t)pa);
    put32(buf + 8, (uint32_t)pb);
    put32(buf + 12, time_out(Lumo.ym2612_busy));
    put32(buf + 16, time_out(Lumo.ym2612_status_hold));
    buf[20] = ym2612.last_status;
    return YM_TIMER_BLOCK;
}

// ym2612.mode must be loaded beforehand, as its run bits decide whether each timer gets a time or
// TIMER_STOPPED.
void ym2612_unpack_timers(const uint8_t *buf, int len)
{
    if (len < 16) return;
    ym2612.ta = (int32_t)(get16(buf) & 0x3FF);
    ym2612.tb = buf[2];
    // Read as signed, because a position is negative when the overflow lies more than one step
    // ahead.
    const int64_t pa = (int32_t)get32(buf + 4), pb = (int32_t)get32(buf + 8);
    // Undoes time_out's scale of 15/7: a busy time of 22,938 is stored as 49,152 and comes back as
    // 22,938.
    Lumo.ym2612_busy = (int32_t)(((int64_t)get32(buf + 12) * 3823) >> 13);
    Lumo.timer_a_step = (1024 - ym2612.ta) * TIMER_A_TICK;
    Lumo.timer_b_step = (256 - ym2612.tb) * TIMER_B_TICK;
    Lumo.timer_a_next = (ym2612.mode & YM_MODE_A_RUN)
                            ? (int32_t)(((0x4000000 - ((int64_t)ym2612.ta << 16) - pa) * TIMER_A_TICK) >> 16)
                            : TIMER_STOPPED;
    Lumo.timer_b_next = (ym2612.mode & YM_MODE_B_RUN)
                            ? (int32_t)(((((int64_t)(256 - ym2612.tb) << 16) - pb) * TIMER_B_TICK) >> 16)
                            : TIMER_STOPPED;
    if (len > 20) {
        Lumo.ym2612_status_hold = (int32_t)(((int64_t)get32(buf + 16) * 3823) >> 13);
        ym2612.last_status = buf[20];
    }
}
