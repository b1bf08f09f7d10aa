// The 32X's PWM sound: the registers and 3-entry FIFOs, consumed lazily in step with the
// 68000's time (3 PWM clocks per 68000 cycle), the interrupt and DREQ1 every TM periods,
// the frame's ring of samples and its mix with the declick filters.
#include "pwm.h"

#include <cstring>
#include <initializer_list>

#include "lumo.h"
#include "lumo32x.h"
#include "lumo_host.h"
#include "sound.h"
#include "sh2_peri.h"

// Plays the PWM on demand: catch_up measures the time since pwm_cycle_pos, and consume_fifo_do
// takes one sample per channel for each whole period, puts the pair in the ring and counts down to
// the interrupt. Register accesses, scheduling and mixing catch up first, so they see the FIFOs as
// they stand at their time. q32x_pwm_update then stretches the ring over the output samples. This
// record holds timing derived from the registers, so q32x_pwm_ctl_changed must follow a change of
// either; the FIFO levels and clock position live in Lumo32x.
Q32xPwmState pwm;

// The declick record of one filter: a jump larger than threshold after hold_limit quiet
// samples is taken into the offset, which then decays.
struct PwmDeclick {
    int32_t threshold, hold_limit;
    int32_t previous[2];
    int32_t quiet[2];
    int32_t offset[2];  // 8 fraction bits
};
// The quiet counts start at 48, so a jump on the very first sample already passes the hold test.
static PwmDeclick declick_pwm = {12000, 48, {0, 0}, {48, 48}, {0, 0}};
static PwmDeclick declick_all = {20000, 0, {0, 0}, {48, 48}, {0, 0}};
static int32_t declick_left;  // output samples for which new jumps are still absorbed

enum : int32_t {
    QUIET_MAX = 48,
    QUIET_DELTA = 64,
    DECLICK_SECONDS = 10,
    DECLICK_DEFAULT = 441000,
    FRAME_CYCLES_NTSC = 127856,
    FRAME_CYCLES_PAL = 152744,
};

// The channel FIFOs in the block: 4 slots each (left, right), then the read indices.
enum : uint32_t { FIFO_SLOTS = 4, FIFO_INDEX_AT = 16 };
static_assert(sizeof(((Lumo32xMemory *)nullptr)->pwm_tail) == 24, "two FIFOs and their indices");

static uint32_t fifo_index(int ch)
{
    uint32_t v;
    std::memcpy(&v, Lumo32xMem->pwm_tail + FIFO_INDEX_AT + ch * 4, 4);
    return v & (FIFO_SLOTS - 1);
}
static void set_fifo_index(int ch, uint32_t v)
{
    v &= FIFO_SLOTS - 1;
    std::memcpy(Lumo32xMem->pwm_tail + FIFO_INDEX_AT + ch * 4, &v, 4);
}
static uint16_t fifo_slot(int ch, uint32_t i)
{
    uint16_t v;
    std::memcpy(&v, Lumo32xMem->pwm_tail + ch * 8 + (i & 3) * 2, 2);
    return v;
}
static void set_fifo_slot(int ch, uint32_t i, uint16_t v)
{
    std::memcpy(Lumo32xMem->pwm_tail + ch * 8 + (i & 3) * 2, &v, 2);
}

static uint16_t &ctl_reg(void) { return Lumo32x.regs[24]; }
static uint16_t &cycle_reg(void) { return Lumo32x.regs[25]; }

static bool irq_enabled(void) { return ((Lumo32x.irq_mask[0] | Lumo32x.irq_mask[1]) & P32X_INT_PWM) != 0; }

// The position of a 68000 time in the frame, 0-0xFFFF.
static int frame_position(uint32_t t)
{
    const int32_t since = (int32_t)(t - Lumo.m68k_frame_start);
    if (since <= 0) return 0;
    // Done in 64 bits because the shift overflows 32 bits from 32768 cycles on. Half an NTSC
    // frame, 63928 cycles, gives 0x8000.
    const int64_t pos = ((int64_t)since << 16) / (Lumo.m.pal ? FRAME_CYCLES_PAL : FRAME_CYCLES_NTSC);
    return pos > 0xFFFF ? 0xFFFF : (int)pos;
}

static void sound_log(int reg, int value, uint32_t t)
{
    if (vtrl_snd_log) vtrl_snd_log(3, reg, value, frame_position(t));
}

// Both fields are counted less 1, so 0 stands for the longest setting: cycle register 0 gives 4095
// clocks and TM 0 gives 16 periods. Cycle register 1 gives 0, which stops consumption. A register
// of 1047 gives cycles 1046 and mult 16024.
void q32x_pwm_ctl_changed(void)
{
    pwm.cycles = (int32_t)((cycle_reg() - 1u) & 0xFFF);
    pwm.mult = (ctl_reg() & PWM_CTL_MODES) ? (1 << 24) / (pwm.cycles + 1) : 0;
    pwm.irq_reload_base = (int32_t)((((ctl_reg() & PWM_CTL_TM) >> 8) - 1u) & 15) + 1;
    pwm.irq_reload = pwm.irq_reload_base;
}

// One period of one channel: the next FIFO entry, or the last value again when empty.
static int16_t take_sample(int ch, int16_t current, uint32_t p)
{
    uint16_t &level = Lumo32x.pwm_fifo_level[ch];
    if (!level || !Lumo32xMem) return current;
    level--;
    const uint32_t read = (fifo_index(ch) + 1) & 3;
    set_fifo_index(ch, read);
    const uint32_t v = fifo_slot(ch, read);
    // Values above the period are held to it, which keeps the scaled result within 16 bits. With
    // cycles 1046 and mult 16024, an entry of 523 becomes 32736 - 32768 = -32.
    const uint32_t clipped = v < (uint32_t)pwm.cycles ? v : (uint32_t)pwm.cycles;
    const int16_t s = (int16_t)((int32_t)((clipped * (uint32_t)pwm.mult) >> 8) - 0x8000);
    // Entries are stored as the written value less 1, so the log adds it back; p is in PWM clocks,
    // three to a 68000 cycle.
    sound_log(2 + ch, (int)((v + 1) & 0xFFF), p / 3);
    return s;
}

void consume_fifo_do(uint32_t t, int32_t elapsed)
{
    // The busy flag keeps the loop from being entered again while it raises interrupts and DMA
    // requests.
    if (pwm.cycles <= 0 || pwm.busy) return;
    pwm.busy = 1;
    const uint32_t now = t * 3;
    if (pwm.cycles > elapsed || !Lumo32xMem) {
        Lumo32x.pwm_cycle_pos = now - (uint32_t)elapsed;
        pwm.busy = 0;
        return;
    }
    uint32_t p = now - (uint32_t)elapsed;
    bool sound = false;
    // With cycles 1046 and elapsed 2500, two periods are taken and 408 clocks remain;
    // pwm_cycle_pos is then put 408 clocks before now, so the remainder counts towards the next
    // period.
    while (elapsed >= pwm.cycles) {
        elapsed -= pwm.cycles;
        p += (uint32_t)pwm.cycles;
        pwm.current_left = take_sample(0, pwm.current_left, p);
        pwm.current_right = take_sample(1, pwm.current_right, p);
        sound = sound || pwm.current_left || pwm.current_right;
        int16_t *ring = Lumo32xMem->pwm_fifo + (pwm.ring_pos & 1023) * 2;
        ring[0] = pwm.current_left;
        ring[1] = pwm.current_right;
        pwm.ring_pos = (pwm.ring_pos + 1) & 1023;

        // A count of 1 or 0 raises the interrupt in this period; a larger one only goes down.
        if (Lumo32x.pwm_irq_count > 1) {
            Lumo32x.pwm_irq_count--;
            continue;
        }
        Lumo32x.pwm_irq_count = (uint8_t)pwm.irq_reload;
        q32x_trigger_irq(nullptr, t, P32X_PEND_PWM);
        if (ctl_reg() & PWM_CTL_DREQ1) {
            q32x_event_schedule(P32X_EVENT_PWM, t, (uint32_t)pwm.cycles / 3 + 1);
            q32x_dreq1_trigger();
        }
    }
    Lumo32x.pwm_cycle_pos = now - (uint32_t)elapsed;
    pwm.busy = 0;
    if (sound) pwm.silent = 0;
}

static void catch_up(uint32_t t)
{
    // Read as signed, so a time before the clock position gives a negative value and consumes
    // nothing.
    const int32_t elapsed = (int32_t)(t * 3 - Lumo32x.pwm_cycle_pos);
    if (pwm.cycles > 0 && elapsed >= pwm.cycles) consume_fifo_do(t, elapsed);
}

// A 3-entry FIFO: a write to a full one drops the oldest entry.
static void fifo_push(int ch, uint16_t v)
{
    // The read index names the entry taken last, so waiting entries lie at index + 1 to index +
    // level in the four slots. When full, moving the index on drops the oldest and the new value
    // goes to index + 3.
    uint16_t &level = Lumo32x.pwm_fifo_level[ch];
    if (level > 3) level = 3;
    if (level < 3) level++;
    else set_fifo_index(ch, fifo_index(ch) + 1);
    set_fifo_slot(ch, fifo_index(ch) + level, v);
}

void q32x_pwm_write16(uint32_t a, uint32_t d, Sh2Context *sh2, uint32_t t)
{
    (void)sh2;
    catch_up(t);
    const uint32_t r = (a & 0xE) >> 1;
    d &= 0xFFFF;
    switch (r) {
    case 0:
        sound_log(0, (int)(d & 0xFFF), t);
        // This tests the old mode bits, so it has to come before the control register is replaced.
        if (!(ctl_reg() & PWM_CTL_MODES) && Lumo32xMem) {
            set_fifo_slot(0, 0, 0);
            set_fifo_slot(1, 0, 0);
        }
        ctl_reg() = (uint16_t)d;
        q32x_pwm_ctl_changed();
        // A control write starts the interrupt count afresh, while a cycle write keeps a running
        // count and only fills one that is 0.
        Lumo32x.pwm_irq_count = (uint8_t)pwm.irq_reload;
        break;
    case 1:
        sound_log(1, (int)(d & 0xFFF), t);
        cycle_reg() = (uint16_t)(d & 0xFFF);
        q32x_pwm_ctl_changed();
        if (!Lumo32x.pwm_irq_count) Lumo32x.pwm_irq_count = (uint8_t)pwm.irq_reload;
        break;
    case 2:
    case 3:
    case 4:
        if (!Lumo32xMem) break;
        // Register 2 feeds the left channel, 3 the right and 4 both. A written 0 is stored as
        // 0xFFF.
        if (r != 2) fifo_push(1, (uint16_t)((d - 1) & 0xFFF));
        if (r != 3) fifo_push(0, (uint16_t)((d - 1) & 0xFFF));
        break;
    default: break;
    }
}

// Bit 15 means full and bit 14 empty; with 1 or 2 entries neither is set.
static uint32_t level_bits(uint16_t level) { return level >= 3 ? 0x8000 : level == 0 ? 0x4000 : 0; }

uint32_t q32x_pwm_read16(uint32_t a, Sh2Context *sh2, uint32_t t)
{
    (void)sh2;
    catch_up(t);
    switch ((a & 0xE) >> 1) {
    case 0: return ctl_reg();
    case 1: return cycle_reg();
    case 2: return level_bits(Lumo32x.pwm_fifo_level[0]);
    case 3:
    case 4: return level_bits(Lumo32x.pwm_fifo_level[1]);
    default: return 0;
    }
}

// Interrupt scheduling ---------------------------------------------------------------------------
static bool schedule_at(uint32_t t)
{
    if (pwm.cycles <= 0) return false;
    catch_up(t);
    if (!irq_enabled()) return false;
    // The PWM clocks from t to the end of the period in which the count runs out. Count 2, cycles
    // 1046 and 100 clocks already gone leave 1992, so the event is put 665 cycles of the 68000
    // ahead.
    const int64_t due = (int64_t)Lumo32x.pwm_irq_count * pwm.cycles - (int32_t)(t * 3 - Lumo32x.pwm_cycle_pos);
    const int64_t after = due / 3 + 1;
    if (after <= 0) return false;
    q32x_event_schedule(P32X_EVENT_PWM, t, (uint32_t)after);
    return true;
}

void q32x_pwm_schedule(uint32_t t) { schedule_at(t); }

void q32x_pwm_schedule_sh2(Sh2Context *sh2)
{
    const uint32_t t = sh2_cycles_to_m68k_now(sh2);
    if (schedule_at(t)) sh2_cut_slice(sh2, t);
}

void q32x_pwm_irq_event(uint32_t t) { schedule_at(t); }

void q32x_pwm_state_loaded(void)
{
    q32x_pwm_ctl_changed();
    const uint32_t t = lumo_m68k_now();
    const int32_t d = (int32_t)(t * 3 - Lumo32x.pwm_cycle_pos);
    // A clock position ahead of the 68000, or a period or more behind it, is given up and the
    // count starts again from now; one in range is kept.
    if (d < 0 || d >= pwm.cycles) {
        Lumo32x.pwm_irq_count = (uint8_t)pwm.irq_reload;
        Lumo32x.pwm_cycle_pos = t * 3;
        if (pwm.cycles > 0 && irq_enabled())
            q32x_event_schedule(P32X_EVENT_PWM, t, (uint32_t)(pwm.cycles * pwm.irq_reload / 3 + 1));
    }
}

// Declick ----------------------------------------------------------------------------------------
static int32_t clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }

static int32_t declick(PwmDeclick &f, int ch, int32_t s)
{
    int64_t delta;
    // While declick_left lasts, large jumps are absorbed. After that a filter with no offset
    // passes samples through, and one with an offset only lets it decay.
    if (declick_left > 0) {
        delta = (int64_t)s - f.previous[ch];
        f.previous[ch] = s;
        const int64_t size = delta < 0 ? -delta : delta;
        // A jump from 0 to 15000 after 48 quiet samples makes the PWM filter's offset 3840000;
        // after one decay step the output is 1 instead of 15000, and it nears the true level as
        // the offset shrinks.
        if (size > f.threshold && f.quiet[ch] >= f.hold_limit)
            f.offset[ch] = clamp32((int64_t)f.offset[ch] + delta * 256);
    } else {
        if (!f.offset[ch]) return s;
        delta = (int64_t)s - f.previous[ch];
        f.previous[ch] = s;
    }
    const int64_t size = delta < 0 ? -delta : delta;
    f.quiet[ch] = size >= QUIET_DELTA ? 0 : (f.quiet[ch] < QUIET_MAX ? f.quiet[ch] + 1 : QUIET_MAX);
    f.offset[ch] -= f.offset[ch] >> 16;
    return clamp32((int64_t)s - (f.offset[ch] >> 8));
}

// The offsets are left alone, so a decay under way goes on; only q32x_pwm_declick_reset clears
// them.
static void declick_restart(PwmDeclick &f)
{
    f.previous[0] = f.previous[1] = 0;
    f.quiet[0] = f.quiet[1] = QUIET_MAX;
}

void q32x_pwm_declick_reset(void)
{
    declick_left = LumoIn.sound_rate > 0 ? LumoIn.sound_rate * DECLICK_SECONDS : DECLICK_DEFAULT;
    for (PwmDeclick *f : {&declick_pwm, &declick_all}) {
        declick_restart(*f);
        f->offset[0] = f->offset[1] = 0;
    }
}

// Mixing -----------------------------------------------------------------------------------------
void q32x_pwm_update(int32_t *buf, int length, int stereo)
{
    if (!Lumo32xMem || !buf) return;
    catch_up(lumo_m68k_now());
    const uint32_t m = ctl_reg() & PWM_CTL_MODES;
    if (m == 0 || m == 6 || m == 9 || m == 15) return;
    if (pwm.silent) {
        declick_restart(declick_pwm);
        return;
    }
    if (length <= 0) return;  // a frame without output samples mixes nothing
    const int16_t *ring = Lumo32xMem->pwm_fifo;
    // A 16.16 step through the ring: 400 pairs over 800 output samples give 0x8000, so each pair
    // is used twice.
    const uint32_t step = ((uint32_t)pwm.ring_pos << 16) / (uint32_t)length;
    uint32_t pos = 0;
    if (!stereo) {
        for (int i = 0; i < length; i++, pos += step) buf[i] += ring[((pos >> 16) & 1023) * 2];
    } else {
        for (int i = 0; i < length; i++, pos += step) {
            const int16_t *pair = ring + ((pos >> 16) & 1023) * 2;
            int32_t *out = buf + i * 2;
            // Mode 5 keeps the channels on their own sides and 10 swaps them; mode 8 sends the
            // left channel to the right output. The filter state goes by source channel, not by
            // output side.
            if (m == 5) {
                out[0] += declick(declick_pwm, 0, pair[0]);
                out[1] += declick(declick_pwm, 1, pair[1]);
            } else if (m == 10) {
                out[0] += declick(declick_pwm, 1, pair[1]);
                out[1] += declick(declick_pwm, 0, pair[0]);
            } else {
                const int src = (m & 0x6) ? 1 : 0;
                const int dst = (m & 0xC) ? 1 : 0;
                out[dst] += declick(declick_pwm, src, pair[src]);
            }
        }
    }
    pwm.ring_pos = 0;
    pwm.silent = !pwm.current_left && !pwm.current_right;
}

void q32x_pwm_declick_mix(int32_t *buf, int length, int stereo)
{
    if (!buf || length <= 0) return;
    if (declick_left <= 0 && !declick_all.offset[0] && !declick_all.offset[1]) return;
    if (stereo) {
        for (int i = 0; i < length; i++) {
            buf[i * 2] = declick(declick_all, 0, buf[i * 2]);
            buf[i * 2 + 1] = declick(declick_all, 1, buf[i * 2 + 1]);
        }
    } else {
        for (int i = 0; i < length; i++) buf[i] = declick(declick_all, 0, buf[i]);
    }
    if (declick_left > 0) declick_left -= length;
}

void q32x_pwm_render(int32_t *buffer, int length, int stereo)
{
    if (LumoIn.option_word & OPT_PWM) {
        // The stereo flag is used as a shift, so it must be 0 or 1.
        const int words = length << stereo;
        // The PWM is mixed apart only when its level has to be scaled, so the rest of the mix is
        // untouched. A length too long for pwm_tmp is mixed at full level.
        if (vtrl_pwm_pct != 100 && words >= 1 && words <= PWM_TMP_WORDS) {
            std::memset(pwm_tmp, 0, sizeof(int32_t) * (size_t)words);
            q32x_pwm_update(pwm_tmp, length, stereo);
            for (int i = 0; i < words; i++) buffer[i] += (int32_t)((int64_t)pwm_tmp[i] * vtrl_pwm_pct / 100);
        } else {
            q32x_pwm_update(buffer, length, stereo);
        }
    }
    // Runs with OPT_PWM off too, since it filters the whole mix already in the buffer.
    q32x_pwm_declick_mix(buffer, length, stereo);
}
