// Sound chip glue and FM core selection.
#include "soundchips.h"

#include <cstddef>
#include <cstring>

#include "base/byte_order.h"
#include "base/config.h"
#include "base/host.h"
#include "base/machine_globals.h"
#include "base/state_io.h"
#include "opn2.h"
#include "sn76489.h"
#include "ym2413.h"
#include "ym2612.h"

FmGlueState fm_glue;
void (*fm_write)(uint32_t time, uint32_t address, uint32_t data);
uint32_t (*fm_read)(uint32_t time, uint32_t address);
void (*fm_reset)(uint32_t time);
Opn2Chip opn2_chip;
Opn2CycleAdapter opn2_adapter;
OpllChip opll_chip;
OpllCycleAdapter opll_adapter;
const SoundWriteObserver *sound_observer;

namespace {

FmGlueState &g = fm_glue;

// Which FM core runs; the block's FM core byte and its size follow from it.
enum FmCoreKind { FM_TABLE_YM2413, FM_TABLE_YM2612, FM_CYCLE_OPN2, FM_CYCLE_OPLL };

FmCoreKind fm_kind;
int fm_type;  // table-driven YM2612 output type

const int kYm2612Step = 1008;
const int kYm2413Step = 1080;
const int kOpn2Step = 42;
const int kOpllStep = 60;
// The cycle-exact cores' parts: the chip record, then the adapter's ring and sums.
const uint32_t kOpn2Part = OPN2_CHIP_SIZE + 24 * 2 * 2 + 3 * 4;
const uint32_t kOpllPart = OPLL_CHIP_SIZE + 18 * 2 * 4 + 3 * 4;
static_assert(kOpn2Part == 1360 && kOpllPart == 548, "cycle-exact FM parts");

BandLimitedBuffer *main_buffer(void) { return core_audio_state.buffers[0]; }

void psg_to_main(uint32_t time, int32_t left, int32_t right)
{
    BandLimitedBuffer *b = main_buffer();
    if (!b) return;
    if (core_config.hq_psg) runahead_add_delta(b, time, left, right);
    else runahead_add_delta_linear(b, time, left, right);
}

// The cycle-exact OPN2 runs when the frame ends, at a reset, when its list of accesses is
// full or when a read cannot be answered ahead: until then its accesses wait with the
// cycles before them, and a copy that runs only the bus, the timers and the status hold
// answers the reads. Runs that long take the chip through whole samples.
struct Opn2Waiting {
    Opn2Access accesses[1024];
    uint32_t count;    // accesses waiting
    uint32_t cycles;   // cycles not yet run
    bool ahead_valid;  // ahead holds the chip as the waiting cycles began, moved on
    Opn2Chip ahead;    // moved on to ahead_at of the waiting cycles
    uint32_t ahead_at;
    uint32_t ahead_taken;  // waiting accesses ahead has made
};

Opn2Waiting opn2_waiting;

void fm_run_to(uint32_t time)
{
    int32_t t = (int32_t)time;
    if (t <= g.cycles || !g.update) return;
    int32_t n = (int32_t)(((int64_t)t - g.cycles + g.step_clocks - 1) / g.step_clocks);
    const bool wait = fm_kind == FM_CYCLE_OPN2;
    int32_t room = FM_GLUE_BUFFER_ENTRIES - g.write_pos - (wait ? (int32_t)opn2_waiting.cycles : 0);
    // A frame longer than the buffer keeps its timing but drops the samples past it.
    int32_t produce = n < room ? n : room;
    if (produce > 0) {
        if (wait) opn2_waiting.cycles += (uint32_t)produce;
        else g.update(&g.buffer[g.write_pos][0], produce);
    }
    g.cycles += n * g.step_clocks;
    if (!wait && produce > 0) g.write_pos += produce;
}

void ym2612_fm_write(uint32_t time, uint32_t address, uint32_t data)
{
    if (!(address & 1)) {
        ym2612_write(address & 3, (uint8_t)data);
        return;
    }
    fm_run_to(time);
    // After a data write the chip is busy for 32 of its cycles of 42 master clocks.
    if (fm_type == 0 || fm_type == 1) g.busy_until = ((time + 41) / 42) * 42 + 1344;
    ym2612_write(address & 3, (uint8_t)data);
}

uint32_t ym2612_fm_read(uint32_t time, uint32_t address)
{
    if (address != 0 && fm_type == 0) return 0;
    fm_run_to(time);
    uint32_t status = ym2612_status();
    if (time < g.busy_until) status |= 0x80;
    return status;
}

void ym2612_fm_reset(uint32_t time)
{
    fm_run_to(time);
    ym2612_reset();
    g.busy_until = 0;
}

// Four 32-bit lanes.
typedef int32_t Lanes __attribute__((vector_size(16)));
typedef uint32_t UnsignedLanes __attribute__((vector_size(16)));

// The cycle-exact OPN2: one step is one chip cycle; the output of a sample is the sum
// of its 24 cycles, held for the next 24 steps. Feeds n cycle outputs through the ring,
// one entry each, and returns where the entries end.
int32_t *opn2_ring_feed(const int16_t (*cycles)[2], int n, int32_t *out)
{
    Opn2CycleAdapter &a = opn2_adapter;
    for (int i = 0; i < n;) {
        if (a.index == 0 && n - i >= 24) {
            // A whole sample: its cycles fill the ring, the last sum is held for 23
            // entries and the new one follows. Four cycles at a time, each side's
            // outputs sign-extended in the lanes of their words.
            Lanes left = {}, right = {};
            for (int j = 0; j < 24; j += 4) {
                Lanes words;
                memcpy(&words, &cycles[i + j], sizeof words);
                memcpy(&a.ring[j], &words, sizeof words);
                left += (Lanes)((UnsignedLanes)words << 16) >> 16;
                right += words >> 16;
            }
            const int32_t sl = left[0] + left[1] + left[2] + left[3];
            const int32_t sr = right[0] + right[1] + right[2] + right[3];
            i += 24;
            uint64_t held, next;
            {
                const int32_t pair[4] = {11 * a.sum_left, 11 * a.sum_right, 11 * sl, 11 * sr};
                memcpy(&held, pair, 8);
                memcpy(&next, pair + 2, 8);
            }
            uint64_t entries[24];
            for (int j = 0; j < 23; j++) entries[j] = held;
            entries[23] = next;
            memcpy(out, entries, sizeof entries);
            out += 48;
            a.sum_left = sl;
            a.sum_right = sr;
            continue;
        }
        // The cycles up to the ring's completion, or all that are left.
        int k = 24 - a.index < n - i ? 24 - a.index : n - i;
        for (int j = 0; j < k; j++) {
            a.ring[a.index + j][0] = cycles[i + j][0];
            a.ring[a.index + j][1] = cycles[i + j][1];
        }
        a.index += k;
        i += k;
        int held = k;
        if (a.index == 24) {
            held = k - 1;
            a.index = 0;
        }
        // The held sum goes out as one 64-bit word an entry.
        uint64_t word;
        {
            const int32_t pair[2] = {11 * a.sum_left, 11 * a.sum_right};
            memcpy(&word, pair, 8);
        }
        for (int j = 0; j < held; j++) memcpy(out + 2 * j, &word, 8);
        out += 2 * held;
        if (held < k) {
            int32_t sl = 0, sr = 0;
            for (int j = 0; j < 24; j++) {
                sl += a.ring[j][0];
                sr += a.ring[j][1];
            }
            a.sum_left = sl;
            a.sum_right = sr;
            out[0] = 11 * sl;
            out[1] = 11 * sr;
            out += 2;
        }
    }
    return out;
}

// n entries of one pair: the first written, then copies that double up to a block of
// 128 entries, which then repeats.
void fill_entries(int32_t *out, uint32_t n, int32_t left, int32_t right)
{
    if (!n) return;
    out[0] = left;
    out[1] = right;
    for (uint32_t done = 1; done < n;) {
        uint32_t k = done < 128 ? done : 128;
        k = k < n - done ? k : n - done;
        memcpy(out + 2 * done, out, (size_t)k * 2 * sizeof *out);
        done += k;
    }
}

// The chip runs in long runs, with the n accesses made during them (by rising cycle,
// none past count); their cycles then fill the ring.
void opn2_cycle_run(int32_t *out, uint32_t count, const Opn2Access *accesses, uint32_t n)
{
    static int16_t cycles[1024][2];
    static Opn2Access chunk[sizeof opn2_waiting.accesses / sizeof opn2_waiting.accesses[0]];
    uint32_t done = 0;
    for (;;) {
        // A silent chip gives one pattern every sample: once two samples have passed
        // through the ring, it holds them whatever its index, and every entry holds
        // their sum.
        const uint32_t before = n ? accesses->at - done : count;
        uint32_t silent = before >= 24 ? opn2_run_silent(&opn2_chip, cycles, before / 24) : 0;
        if (silent) {
            count -= 24 * silent;
            done += 24 * silent;
            uint32_t fed = silent < 2 ? silent : 2;
            for (uint32_t k = 0; k < fed; k++) out = opn2_ring_feed(cycles, 24, out);
            const uint32_t entries = 24 * (silent - fed);
            fill_entries(out, entries, 11 * opn2_adapter.sum_left, 11 * opn2_adapter.sum_right);
            out += 2 * entries;
            continue;
        }
        // A long request runs in chunks that end at a sample's end, so that the chip's
        // next run starts with a whole sample. A chunk makes the accesses at its end.
        uint32_t len = 1024 - (opn2_chip.cycles + 1024) % 24;
        len = count < len ? count : len;
        uint32_t m = 0;
        for (; n && accesses->at <= done + len; n--, accesses++)
            chunk[m++] = {accesses->at - done, accesses->port, accesses->data};
        opn2_run_accesses(&opn2_chip, cycles, len, chunk, m);
        count -= len;
        done += len;
        out = opn2_ring_feed(cycles, (int)len, out);
        if (!count && !n) return;
    }
}

void opn2_cycle_update(int32_t *out, int count) { opn2_cycle_run(out, (uint32_t)count, nullptr, 0); }

// Runs the waiting cycles with their accesses.
void opn2_run_waiting(void)
{
    Opn2Waiting &w = opn2_waiting;
    if (w.cycles || w.count) opn2_cycle_run(&g.buffer[g.write_pos][0], w.cycles, w.accesses, w.count);
    g.write_pos += (int32_t)w.cycles;
    w.cycles = 0;
    w.count = 0;
    w.ahead_valid = false;
}

void opn2_wait_access(uint32_t port, uint8_t data)
{
    Opn2Waiting &w = opn2_waiting;
    if (w.count == sizeof w.accesses / sizeof w.accesses[0]) opn2_run_waiting();
    w.accesses[w.count++] = {w.cycles, (uint8_t)port, data};
}

// The status a read of port gives after the waiting cycles, from the copy moved on to
// them; false when the chip shows its test word, which only a real run gives.
bool opn2_read_ahead(uint32_t port, uint32_t *status)
{
    Opn2Waiting &w = opn2_waiting;
    if (!w.ahead_valid) {
        w.ahead = opn2_chip;
        w.ahead_at = 0;
        w.ahead_taken = 0;
        w.ahead_valid = true;
    }
    for (; w.ahead_taken < w.count; w.ahead_taken++) {
        const Opn2Access &a = w.accesses[w.ahead_taken];
        opn2_run_control(&w.ahead, a.at - w.ahead_at);
        w.ahead_at = a.at;
        if (!(a.port & OPN2_ACCESS_READ)) opn2_write(&w.ahead, a.port, a.data);
    }
    opn2_run_control(&w.ahead, w.cycles - w.ahead_at);
    w.ahead_at = w.cycles;
    if (w.ahead.mode_test_21[6]) return false;
    *status = opn2_read(&w.ahead, port) & 0xFF;
    // A read that leaves the chip as it was needs no place in the run; one that sets
    // the status makes the one before it, with no write between, count for nothing.
    if ((port & 3) != 0 && !(opn2_chip_type & OPN2_TYPE_YM3438)) return true;
    if (w.count && (w.accesses[w.count - 1].port & OPN2_ACCESS_READ)) w.count--;
    opn2_wait_access(OPN2_ACCESS_READ | port, (uint8_t)*status);
    w.ahead_taken = w.count;
    return true;
}

void opn2_cycle_fm_write(uint32_t time, uint32_t address, uint32_t data)
{
    fm_run_to(time);
    opn2_wait_access(address & 3, (uint8_t)data);
}

uint32_t opn2_cycle_fm_read(uint32_t time, uint32_t address)
{
    fm_run_to(time);
    uint32_t status;
    if (opn2_read_ahead(address & 3, &status)) return status;
    opn2_run_waiting();
    return opn2_read(&opn2_chip, address) & 0xFF;
}

void opn2_cycle_fm_reset(uint32_t time)
{
    fm_run_to(time);
    opn2_run_waiting();
    opn2_reset(&opn2_chip);
}

// The cycle-exact OPLL: one step is one slot; the output of a sample is the sum of its
// 18 steps' music and rhythm levels, held for the next 18 steps.
void opll_ring_step(int32_t *out, const int32_t *step)
{
    OpllCycleAdapter &a = opll_adapter;
    a.ring[a.index][0] = step[0];
    a.ring[a.index][1] = step[1];
    if (++a.index == 18) {
        a.index = 0;
        int32_t sum = 0;
        for (int k = 0; k < 18; k++) sum += a.ring[k][0] + a.ring[k][1];
        a.sum = sum;
    }
    int32_t v = a.sum * a.output_enable * 16;
    out[0] = v;
    out[1] = v;
}

void opll_cycle_update(int32_t *out, int count)
{
    static int32_t steps[1024][2];
    int i = 0;
    while (i < count) {
        int silent = 0;
        if (opll_chip.cycles == 0 && count - i >= 36)
            silent = 18 * (int)opll_run_silent(&opll_chip, (uint32_t)(count - i) / 18);
        // A silent chip's steps all give (1, 1): the ring fills with them.
        const int32_t quiet[2] = {1, 1};
        for (int k = 0; k < silent; k++, i++) opll_ring_step(out + 2 * i, quiet);
        // Chunks of a long request end at a sample's end, as the OPN2's do.
        int n = 1024 - (int)((opll_chip.cycles + 1024) % 18);
        n = count - i < n ? count - i : n;
        if (n > 0) {
            opll_run(&opll_chip, steps, (uint32_t)n);
            for (int k = 0; k < n; k++, i++) opll_ring_step(out + 2 * i, steps[k]);
        }
    }
}

void opll_cycle_fm_write(uint32_t time, uint32_t address, uint32_t data)
{
    if (address & 2) {
        opll_adapter.output_enable = (int32_t)(data & 1);
        return;
    }
    fm_run_to(time);
    opll_write(&opll_chip, address, (uint8_t)data);
}

uint32_t opll_cycle_fm_read(uint32_t, uint32_t) { return 0xF8u | (uint32_t)opll_adapter.output_enable; }

void opll_cycle_fm_reset(uint32_t time)
{
    fm_run_to(time);
    opll_reset(&opll_chip, OPLL_TYPE_YM2413);
}

void ym2413_fm_write(uint32_t time, uint32_t address, uint32_t data)
{
    if (address & 1) fm_run_to(time);
    ym2413_write(address, (uint8_t)data);
}

uint32_t ym2413_fm_read(uint32_t, uint32_t) { return ym2413_status(); }

void ym2413_fm_reset(uint32_t time)
{
    fm_run_to(time);
    ym2413_reset();
}

uint32_t fm_part_size(void)
{
    if (fm_kind == FM_CYCLE_OPN2) return kOpn2Part;
    if (fm_kind == FM_CYCLE_OPLL) return kOpllPart;
    return fm_kind == FM_TABLE_YM2612 ? (uint32_t)YM2612_STATE_SIZE : (uint32_t)YM2413_CONTEXT_SIZE;
}

// The cycle-exact OPN2's part in stored order: the chip, then its adapter's ring, sums
// and index.
void opn2_part_fields(StateIO &io)
{
    opn2_state_fields(io, opn2_chip);
    for (int16_t(&pair)[2] : opn2_adapter.ring)
        for (int16_t &side : pair) state_le16(io, side);
    state_le32(io, opn2_adapter.sum_left);
    state_le32(io, opn2_adapter.sum_right);
    state_le32(io, opn2_adapter.index);
}

uint32_t save_opn2_part(uint8_t *out)
{
    StateIO io = state_writer(out);
    opn2_part_fields(io);
    return io.pos;
}

int32_t clamp_range(int32_t v, int32_t limit) { return v < -limit ? -limit : v > limit ? limit : v; }

uint32_t load_opn2_part(const uint8_t *in)
{
    StateIO io = state_reader(in);
    opn2_part_fields(io);
    opn2_fix_after_load(&opn2_chip);
    // A sum of 24 cycle outputs stays within 24 x 16 bits.
    opn2_adapter.sum_left = clamp_range(opn2_adapter.sum_left, 24 * 32768);
    opn2_adapter.sum_right = clamp_range(opn2_adapter.sum_right, 24 * 32768);
    opn2_adapter.index = (int32_t)((uint32_t)opn2_adapter.index % 24);
    return io.pos;
}

// The cycle-exact OPLL's part in stored order: the chip (its link to the instrument ROM
// rebuilt on loading), then its adapter's ring, sum, index and enable bit.
void opll_part_fields(StateIO &io)
{
    opll_state_fields(io, opll_chip);
    for (int32_t(&pair)[2] : opll_adapter.ring)
        for (int32_t &value : pair) state_le32(io, value);
    state_le32(io, opll_adapter.sum);
    state_le32(io, opll_adapter.index);
    state_le32(io, opll_adapter.output_enable);
}

uint32_t save_opll_part(uint8_t *out)
{
    StateIO io = state_writer(out);
    opll_part_fields(io);
    return io.pos;
}

uint32_t load_opll_part(const uint8_t *in)
{
    StateIO io = state_reader(in);
    opll_part_fields(io);
    opll_fix_after_load(&opll_chip);
    // Each step's output is a 9-bit level with its sign, one off zero; the sum is of 36.
    const int32_t step_limit = 257;
    for (int32_t(&pair)[2] : opll_adapter.ring)
        for (int32_t &value : pair) value = clamp_range(value, step_limit);
    opll_adapter.sum = clamp_range(opll_adapter.sum, 36 * step_limit);
    opll_adapter.index = (int32_t)((uint32_t)opll_adapter.index % 18);
    opll_adapter.output_enable &= 1;
    return io.pos;
}

// The YM2612's DAC sample register, the address last written to the first FM port and
// the DAC level (percent).
const uint8_t kDacData = 0x2A;
uint8_t fm_port0_address;
int dac_percent = 100;

uint8_t dac_scaled(uint32_t v)
{
    int out = ((int)v - 128) * dac_percent / 100 + 128;
    return (uint8_t)(out < 0 ? 0 : out > 255 ? 255 : out);
}

}  // namespace

void core_set_sound_observer(const SoundWriteObserver *observer) { sound_observer = observer; }

void core_set_dac_level(int percent) { dac_percent = percent < 0 ? 0 : percent > 150 ? 150 : percent; }

void soundchips_forget_fm_address(void) { fm_port0_address = 0; }

void soundchips_psg_write(uint32_t time, uint8_t data)
{
    if (sound_observer) sound_observer->psg_write(time, data);
    sn76489_write(time, data);
}

void soundchips_fm_write(uint32_t time, uint32_t address, uint32_t data)
{
    if (!fm_write) return;
    if (sound_observer) sound_observer->fm_write(time, address, data);
    if ((address & 3) == 0) fm_port0_address = (uint8_t)data;
    else if (dac_percent != 100 && (address & 3) == 1 && fm_port0_address == kDacData &&
             model_is_md_family(console_model))
        data = dac_scaled(data);
    fm_write(time, address, data);
}

int soundchips_init(void)
{
    // What waits runs on the chip it was made for.
    if (fm_kind == FM_CYCLE_OPN2) opn2_run_waiting();
    if (model_is_md_family(console_model) && core_config.ym3438) {
        fm_kind = FM_CYCLE_OPN2;
        memset(&opn2_chip, 0, sizeof opn2_chip);
        // A new machine starts its ring with the chip's cycle counter, so the same game
        // opened twice sounds, and saves, the same.
        memset(opn2_adapter.ring, 0, sizeof opn2_adapter.ring);
        opn2_adapter.sum_left = opn2_adapter.sum_right = 0;
        opn2_adapter.index = 0;
        g.step_clocks = kOpn2Step;
        g.update = opn2_cycle_update;
        fm_write = opn2_cycle_fm_write;
        fm_read = opn2_cycle_fm_read;
        fm_reset = opn2_cycle_fm_reset;
    } else if (model_is_md_family(console_model)) {
        fm_kind = FM_TABLE_YM2612;
        fm_type = core_config.ym2612_core <= 2 ? core_config.ym2612_core : 0;
        ym2612_init();
        ym2612_set_type(fm_type);
        g.step_clocks = kYm2612Step;
        g.update = ym2612_update;
        fm_write = ym2612_fm_write;
        fm_read = ym2612_fm_read;
        fm_reset = ym2612_fm_reset;
    } else if (core_config.opll_nuked) {
        fm_kind = FM_CYCLE_OPLL;
        // A reset chip rather than a blank one, so it is never run without its ROM.
        opll_reset(&opll_chip, OPLL_TYPE_YM2413);
        // A new machine starts its ring with the chip's step counter.
        memset(opll_adapter.ring, 0, sizeof opll_adapter.ring);
        opll_adapter.sum = 0;
        opll_adapter.index = 0;
        opll_adapter.output_enable = 0;
        g.step_clocks = kOpllStep;
        g.update = (core_config.ym2413_mode & 1) ? opll_cycle_update : nullptr;
        fm_write = opll_cycle_fm_write;
        fm_read = opll_cycle_fm_read;
        fm_reset = opll_cycle_fm_reset;
    } else {
        fm_kind = FM_TABLE_YM2413;
        ym2413_init();
        g.step_clocks = kYm2413Step;
        g.update = (core_config.ym2413_mode & 1) ? ym2413_update : nullptr;
        fm_write = ym2413_fm_write;
        fm_read = ym2413_fm_read;
        fm_reset = ym2413_fm_reset;
    }
    soundchips_psg_init();
    sn76489_step_out = psg_to_main;
    return 0;
}

void soundchips_psg_init(void) { sn76489_init(console_model == MODEL_SG1000 ? 0 : 1); }

void soundchips_set_ym2612_die(int discrete)
{
    opn2_cycle_set_chip_type(discrete ? OPN2_TYPE_YM2612 : OPN2_TYPE_YM3438);
}

void soundchips_reset(void)
{
    if (fm_reset) fm_reset(0);
    sn76489_reset();
    sn76489_configure(0, core_config.psg_preamp, 0xFF);
    g.last_left = g.last_right = 0;
    g.write_pos = 0;
    g.cycles = g.frame_start = 0;
}

int32_t soundchips_run_frame(uint32_t end)
{
    runahead_psg_end_frame(end);
    if (g.update) {
        fm_run_to(end);
        if (fm_kind == FM_CYCLE_OPN2) opn2_run_waiting();
        BandLimitedBuffer *b = main_buffer();
        int32_t t = g.frame_start;
        const int preamp = core_config.fm_preamp;
        const bool hq = core_config.hq_fm;
        const int32_t step = g.step_clocks;
        const int32_t count = g.write_pos;
        const int32_t(*entries)[2] = g.buffer;
        // The first entry, then those before the frame's end. The chips' output changes
        // once a sample at most: an entry equal to the one before it would add a step of zero.
        auto step_to = [&](int32_t raw_left, int32_t raw_right) {
            int32_t l = (int32_t)((int64_t)raw_left * preamp / 100);
            int32_t r = (int32_t)((int64_t)raw_right * preamp / 100);
            if (b) {
                if (hq) runahead_add_delta(b, (uint32_t)t, l - g.last_left, r - g.last_right);
                else runahead_add_delta_linear(b, (uint32_t)t, l - g.last_left, r - g.last_right);
            }
            g.last_left = l;
            g.last_right = r;
        };
        if (count > 0) {
            int32_t raw_left = entries[0][0], raw_right = entries[0][1];
            step_to(raw_left, raw_right);
            t += step;
            int32_t i = 1;
            if (fm_kind == FM_CYCLE_OPN2 && i < count && (uint32_t)t < end) {
                // An entry differs from the one before it only where it completes the ring:
                // every 24th, counted from the ring's index.
                const int32_t t0 = g.frame_start;
                int64_t room = ((int64_t)end - (int64_t)(uint32_t)t + step - 1) / step;
                const int32_t last = room < count - i ? i + (int32_t)room : count;
                int32_t k = (23 - opn2_adapter.index + count % 24 + 24) % 24;
                for (k = k ? k : 24; k < last; k += 24) {
                    if (entries[k][0] != raw_left || entries[k][1] != raw_right) {
                        raw_left = entries[k][0];
                        raw_right = entries[k][1];
                        t = t0 + k * step;
                        step_to(raw_left, raw_right);
                    }
                }
                t = t0 + last * step;
                i = last;
            }
            while (i < count && (uint32_t)t < end) {
                // The entries that start before the frame's end; runs equal to the last
                // entry are skipped.
                int32_t last = count;
                if (step > 0) {
                    int64_t room = ((int64_t)end - (int64_t)(uint32_t)t + step - 1) / step;
                    if (room < count - i) last = i + (int32_t)room;
                }
                int32_t j = i;
                // Runs are skipped in blocks, each compared with itself one entry back: it
                // is all alike when every entry equals the one before it. A block that
                // passes doubles, one that does not halves, down to sixteen; then four.
                for (int32_t block = 16;;) {
                    if (j + block <= last && memcmp(entries[j], entries[j - 1], (size_t)block * sizeof *entries) == 0) {
                        j += block;
                        block *= 2;
                    } else if (block > 16) {
                        block /= 2;
                    } else {
                        break;
                    }
                }
                while (j + 4 <= last) {
                    const int32_t *e = &entries[0][0] + 2 * (size_t)j;
                    int32_t d = (e[0] ^ raw_left) | (e[1] ^ raw_right) | (e[2] ^ raw_left) | (e[3] ^ raw_right) |
                                (e[4] ^ raw_left) | (e[5] ^ raw_right) | (e[6] ^ raw_left) | (e[7] ^ raw_right);
                    if (d) break;
                    j += 4;
                }
                while (j < last && entries[j][0] == raw_left && entries[j][1] == raw_right) j++;
                t += (j - i) * step;
                i = j;
                if (i < last) {
                    raw_left = entries[i][0];
                    raw_right = entries[i][1];
                    step_to(raw_left, raw_right);
                    t += step;
                    i++;
                }
            }
        }
        g.write_pos = 0;
        g.cycles = g.frame_start = (int32_t)(t - (int32_t)end);
        g.busy_until = end < g.busy_until ? g.busy_until - end : 0;
    }
    BandLimitedBuffer *b = main_buffer();
    if (!b) return 0;
    bandbuf_advance(b, end);
    return bandbuf_samples_avail(b);
}

uint32_t soundchips_block_size(uint8_t fm_core)
{
    const bool cycle_exact = fm_core != 0;
    uint32_t part;
    if (model_is_md_family(console_model)) part = cycle_exact ? kOpn2Part : (uint32_t)YM2612_STATE_SIZE;
    else part = cycle_exact ? kOpllPart : (uint32_t)YM2413_CONTEXT_SIZE;
    return 1 + part + SN76489_STATE_SIZE + 4;
}

uint32_t soundchips_state_size(void) { return 1 + fm_part_size() + SN76489_STATE_SIZE + 4; }

uint32_t soundchips_save_state(uint8_t *out)
{
    // Inside a frame the chip is saved as far as its last access.
    if (fm_kind == FM_CYCLE_OPN2) opn2_run_waiting();
    // The byte names the core whose context follows: the one that really runs.
    out[0] = (fm_kind == FM_CYCLE_OPN2 || fm_kind == FM_CYCLE_OPLL) ? 1 : 0;
    uint8_t *p = out + 1;
    if (fm_kind == FM_CYCLE_OPN2) p += save_opn2_part(p);
    else if (fm_kind == FM_CYCLE_OPLL) p += save_opll_part(p);
    else if (fm_kind == FM_TABLE_YM2612) p += ym2612_save_state(p);
    else p += ym2413_save_state(p);
    p += sn76489_save_state(p);
    put_le32(p, (uint32_t)g.frame_start);
    return (uint32_t)(p + 4 - out);
}

uint32_t soundchips_load_state(const uint8_t *in, uint32_t length)
{
    if (!in || length < 1) return 0;
    const uint32_t size = soundchips_block_size(in[0]);
    if (length < size) return 0;
    const bool cycle_exact = in[0] != 0;
    const bool md = model_is_md_family(console_model);
    const uint32_t part = size - 1 - SN76489_STATE_SIZE - 4;
    // A context of a core that does not run here is passed over; the active core stays.
    if (fm_kind == FM_CYCLE_OPN2) opn2_run_waiting();
    if (md && cycle_exact) load_opn2_part(in + 1);
    else if (md) ym2612_load_state(in + 1, part);
    else if (cycle_exact) load_opll_part(in + 1);
    else ym2413_load_state(in + 1, part);
    sn76489_load_state(in + 1 + part, SN76489_STATE_SIZE);
    int32_t start = (int32_t)get_le32(in + 1 + part + SN76489_STATE_SIZE);
    // Between frames the next FM sample lies less than one step into the frame.
    int32_t step = g.step_clocks > 0 ? g.step_clocks : kYm2612Step;
    if (start < 0 || start >= step) start = 0;
    g.cycles = g.frame_start = start;
    g.write_pos = 0;
    return size;
}
