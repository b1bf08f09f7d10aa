// Video chip DMA (68000 bus, fill, copy), the write FIFO and the CPU stalls.
#include <cstring>

#include "cartridge/svp.h"
#include "cd_hw/megacd.h"
#include "cpu_68000/cpu68k.h"
#include "cpu_z80/z80.h"
#include "io_chip.h"
#include "machine.h"
#include "vdp.h"

// Access slots of an active line, continued into the next line.
const uint16_t vdp_slots_h32[28] = {230,  510,  810,  970,  1130, 1450, 1610, 1770, 2090, 2250, 2410, 2730, 2890, 3050,
                                    3350, 3370, 3650, 3930, 4230, 4390, 4550, 4870, 5030, 5190, 5510, 5670, 5830, 6150};
// The first 18 entries lie within one line; the 19th, 3772, is 352 plus a line of 3420 clocks. The
// order must stay ascending, because vdp_fifo_wait stops at the first entry later than its time.
const uint16_t vdp_slots_h40[30] = {352,  820,  948,  1076, 1332, 1460, 1588, 1844, 1972, 2100,
                                    2356, 2484, 2612, 2868, 2996, 3124, 3364, 3380, 3772, 4240,
                                    4368, 4496, 4752, 4880, 5008, 5264, 5392, 5520, 5776, 5904};

// Units per line by blanking and width.
static const uint32_t dma_rates[2][2] = {{16, 18}, {166, 204}};

// The transfer being carried out: its start, its rate and the units written so far, so
// that a write can tell the time of its slot. Units are spread evenly over the line.
static struct {
    uint32_t start, rate, unit;
    bool running;
} dma_clock;

// Each call during a transfer uses up one unit, so it must be made once per write. Multiplying
// before dividing keeps the rounding error from adding up over the units.
uint32_t vdp_write_cycle(void)
{
    if (!dma_clock.running) return cpu68k_main_state.cycles;
    return dma_clock.start + dma_clock.unit++ * VDP_LINE_CLOCKS / dma_clock.rate;
}

// A length of zero stands for the full 65536 units.
static uint32_t dma_length(void)
{
    uint32_t n = vdp_dma_length();
    return n ? n : 0x10000;
}

static uint16_t work_ram_word(uint32_t address)
{
    uint16_t w;
    memcpy(&w, work_ram + (address & 0xFFFE), 2);
    return w;
}

typedef uint32_t (*DmaRead)(uint32_t address);

// A bank's read handler takes precedence over its memory pointer. A bank with neither reads as 0.
static uint32_t read_68k_bus(uint32_t s)
{
    const Cpu68kMapEntry &bank = cpu68k_main_state.memory_map[(s >> 16) & 0xFF];
    if (bank.read16) return bank.read16(s) & 0xFFFF;
    if (!bank.base) return 0;
    return bank.base[(s & 0xFFFF) >> 1];
}

static uint32_t read_work_ram(uint32_t s) { return work_ram_word(s); }

// In the register range, address bits 4-1 pick the register and its byte fills both halves of the
// word: 0xA10002 reads register 1, and a value of 0x40 gives 0x4040.
static uint32_t read_io_area(uint32_t s)
{
    if (s >= 0xA10000 && s <= 0xA1001F) {
        uint32_t b = io_read((s >> 1) & 0x0F) & 0xFF;
        return (b << 8) | b;
    }
    if (s < 0xA10000 && z80_bus_state == Z80_BUS_GRANTED) return 0xFFFF;
    return work_ram_word(s);
}

// Only the low 17 bits of the source advance, so a transfer wraps inside its 128 KB block: offset
// 0x1FFFE is followed by 0. The position is stored back as a word address, which lets a transfer
// split over several updates carry on.
static void dma_from_bus(uint32_t n, DmaRead read)
{
    uint32_t high = (uint32_t)(vdp.regs[23] & VDP_R23_SOURCE_HIGH) << 17;
    uint32_t s = high | ((uint32_t)vdp.dma_source << 1);
    while (n--) {
        vdp_write_data_m5(read(s));
        s = ((s + 2) & 0x1FFFF) | high;
    }
    vdp.dma_source = (uint16_t)(s >> 1);
}

void vdp_dma_from_68k_bus(uint32_t n) { dma_from_bus(n, read_68k_bus); }
void vdp_dma_from_work_ram(uint32_t n) { dma_from_bus(n, read_work_ram); }
void vdp_dma_from_io_area(uint32_t n) { dma_from_bus(n, read_io_area); }

static void vram_byte_write(uint32_t a, uint8_t byte)
{
    a &= 0xFFFF;
    // The sprite cache is written even when the byte is unchanged, whereas the pattern is marked
    // dirty only on a real change, which spares decoding it again.
    if ((a & vdp.sprite_table_mask) == vdp.sprite_table_base) vdp.sprite_cache[a & vdp.sprite_cache_mask] = byte;
    if (vdp.vram[a] != byte) {
        vdp.vram[a] = byte;
        vdp_mark_dirty(a);
    }
}

void vdp_dma_fill(uint32_t n)
{
    uint32_t step = vdp.regs[15];
    switch (vdp.code & 0x0F) {
    case 1: {
        // The entry before fifo_next is the last one written; a VRAM fill repeats its high byte.
        // The CRAM and VSRAM fills below take the whole word at fifo_next instead.
        uint8_t byte = (uint8_t)(vdp.fifo[(vdp.fifo_next + 3) & 3] >> 8);
        while (n--) {
            vram_byte_write(vdp.addr, byte);
            vdp.addr = (uint16_t)(vdp.addr + step);
        }
        return;
    }
    case 3: {
        uint32_t w = vdp.fifo[vdp.fifo_next & 3];
        // Squeezes the three colour fields together into 9 bits: 0x0EEE becomes 0x1FF and 0x0E00
        // becomes 0x1C0.
        uint16_t colour = (uint16_t)(((w >> 3) & 0x1C0) | ((w >> 2) & 0x38) | ((w >> 1) & 7));
        while (n--) {
            uint32_t e = (vdp.addr & 0x7E) >> 1;
            if (vdp.cram[e] != colour) {
                vdp.cram[e] = colour;
                // Colour 0 of a palette is transparent, so its entry matters only as the backdrop,
                // which is kept at output entry 0.
                if (e & 0x0F) render_update_color_m5((int)e, colour);
                if (e == vdp.border) render_update_color_m5(0, colour);
            }
            vdp.addr = (uint16_t)(vdp.addr + step);
        }
        return;
    }
    case 5: {
        uint16_t w = vdp.fifo[vdp.fifo_next & 3];
        uint32_t low = vdp.addr & 0xFF;
        // The address moves on in one step, so the loop works from the low byte saved before it.
        vdp.addr = (uint16_t)(vdp.addr + n * step);
        while (n--) {
            vdp.vsram[(low & 0x7E) >> 1] = w;
            low = (low + step) & 0xFF;
        }
        return;
    }
    default: vdp.addr = (uint16_t)(vdp.addr + n * step); return;
    }
}

// Copies byte by byte upwards, so an overlapping copy reads back bytes it has just written. The
// source counts bytes here, not words as in a bus transfer.
void vdp_dma_copy(uint32_t n)
{
    if (!(vdp.code & 0x10)) return;
    uint32_t step = vdp.regs[15];
    for (uint32_t k = 0; k < n; k++) {
        vram_byte_write(vdp.addr, vdp.vram[(vdp.dma_source + k) & 0xFFFF]);
        vdp.addr = (uint16_t)(vdp.addr + step);
    }
    vdp.dma_source = (uint16_t)(vdp.dma_source + n);
}

static void dma_transfer(uint32_t units)
{
    switch (vdp.regs[23] >> 4) {
    case 0:
    case 1:
    case 2:
    case 3: vdp_dma_from_68k_bus(units); break;
    case 5: vdp_dma_from_io_area(units); break;
    case 4:
    case 6:
    case 7: vdp_dma_from_work_ram(units); break;
    case 8:
    case 9:
    case 10:
    case 11: vdp_dma_fill(units); break;
    default: vdp_dma_copy(units); break;
    }
}

// Carries out as much of the transfer as fits before the line or the blanking ends and leaves the
// rest in dma_remaining for a later call.
void vdp_dma_update(uint32_t cycles)
{
    uint32_t blanking = ((vdp.status & VDP_STATUS_VBLANK) || !vdp_display_enabled()) ? 1 : 0;
    uint32_t h40 = vdp.regs[12] & VDP_R12_H40;
    // Kinds 1 and 3 have an odd number and run at half rate: 204 units a line become 102.
    uint32_t rate = dma_rates[blanking][h40] >> (vdp.dma_kind & 1);
    if (vdp.dma_kind == 0 && blanking) rate = h40 ? 198 : 161;

    // A fill still marked pending starts two units late.
    if (vdp.dma_kind == 2 && vdp.dma_fill_pending) cycles += 2 * (VDP_LINE_CLOCKS / rate);

    int64_t available;
    if (vdp.status & VDP_STATUS_VBLANK)
        available = (int64_t)(vdp.frame_lines - frame_bitmap.viewport.h - 1) * VDP_LINE_CLOCKS - (int64_t)cycles;
    else available = (int64_t)line_start_cycle + VDP_LINE_CLOCKS - (int64_t)cycles;
    // A CPU that overshot the line has no time left, not negative time.
    if (available < 0) available = 0;

    uint64_t units = (uint64_t)rate * (uint64_t)available / VDP_LINE_CLOCKS;
    // The transfer ends within the time left, so the end is taken from the units still due: 51
    // units at 102 a line need half a line.
    if (vdp.dma_remaining < units) {
        available = (int64_t)((uint64_t)vdp.dma_remaining * VDP_LINE_CLOCKS / rate);
        units = vdp.dma_remaining;
    }

    uint32_t end = cycles + (uint32_t)available;
    vdp.dma_end_cycle = end;
    // Bus transfers stop the 68000 by moving its clock to the end, and the Z80 too if it is
    // waiting. Fill and copy let the processors run and show the busy flag instead.
    if (vdp.dma_kind <= 1) {
        cpu68k_main_state.cycles = end;
        if (z80_bus_state & Z80_DMA_WAIT) z80_state.cycles = end;
    } else {
        vdp.status |= VDP_STATUS_DMA;
    }

    if (units == 0) return;
    vdp.dma_remaining -= (uint32_t)units;
    dma_clock = {cycles, rate, 0, true};
    dma_transfer((uint32_t)units);
    dma_clock.running = false;
    if (vdp.dma_remaining == 0) {
        // The registers end up as if they had counted along: the source is advanced by the length
        // and the length is zero. A length of 0 leaves the source as it was, just as 65536 would
        // in 16 bits.
        uint32_t source = (vdp_dma_source() + vdp_dma_length()) & 0xFFFF;
        vdp.regs[21] = (uint8_t)source;
        vdp.regs[22] = (uint8_t)(source >> 8);
        vdp.regs[19] = 0;
        vdp.regs[20] = 0;
        if (vdp.deferred_control >= 0) {
            uint32_t word = (uint32_t)vdp.deferred_control & 0xFFFF;
            // Cleared before the word is sent, so that it cannot go out twice if the write leads
            // back here.
            vdp.deferred_control = -1;
            vdp_write_control_68k(word);
        }
        z80_bus_state &= ~Z80_DMA_WAIT;
    }
}

void vdp_dma_start(uint32_t cycles, int from_68k)
{
    switch (vdp_dma_kind()) {
    case 2:
        vdp.status |= VDP_STATUS_DMA;
        vdp.dma_kind = 2;
        vdp.dma_fill_pending = 1;
        // The end is unknown until vdp_start_fill sets the length and runs the update, so it is
        // put as far off as possible.
        vdp.dma_end_cycle = 0xFFFFFFFFu;
        return;
    case 3:
        vdp.dma_kind = 3;
        vdp.dma_remaining = dma_length();
        vdp.dma_source = (uint16_t)vdp_dma_source();
        vdp_dma_update(cycles);
        return;
    default:
        if (!from_68k) return;
        // Code 1 (VRAM) gives kind 1, at half rate; codes 3 and 5 give kind 0.
        vdp.dma_kind = (vdp.code & 6) == 0 ? 1 : 0;
        vdp.dma_remaining = dma_length();
        vdp.dma_source = (uint16_t)vdp_dma_source();
        {
            uint32_t source = (uint32_t)(vdp.regs[23] & VDP_R23_SOURCE_HIGH) << 17;
            bool word_ram = console_model == MODEL_MEGA_CD &&
                            (source & 0xE00000) == (uint32_t)((megacd_boot_cartridge() >> 1) + 0x10) << 17;
            bool svp = svp_record != nullptr && source < 0x400000;
            if (word_ram || svp) {
                // The source word arrives one access late.
                vdp.dma_remaining--;
                // The first destination is skipped but the source is not: four words from address
                // 0 with step 2 put source words 0, 1 and 2 at 2, 4 and 6.
                vdp.addr = (uint16_t)(vdp.addr + vdp.regs[15]);
            }
        }
        vdp_dma_update(cpu68k_main_state.cycles);
        return;
    }
}

void vdp_start_fill(uint32_t cycles, int from_68k)
{
    vdp.dma_remaining = dma_length();
    // Clearing the mark before the update drops the two-unit delay, which thus applies only to
    // fills started by the 68000.
    if (!from_68k) vdp.dma_fill_pending = 0;
    vdp_dma_update(cycles);
    vdp.dma_fill_pending = 0;
}

// Finds when the entry about to be written will leave the four-entry ring, first stalling the
// 68000 if the ring is full. The entry at fifo_next is the oldest.
void vdp_fifo_wait(void)
{
    uint32_t t = cpu68k_main_state.cycles;
    uint32_t i = vdp.fifo_next & 3;
    uint32_t newest = vdp.fifo_slot_time[(i + 3) & 3];
    if (t < newest) {
        if (t < vdp.fifo_slot_time[i]) {
            // All four entries are queued: wait until the oldest leaves.
            uint32_t c = vdp.fifo_slot_time[i];
            // Rounds up to a whole 68000 cycle of 7 clocks: 100 becomes 105.
            cpu68k_main_state.cycles = (c + 6) / 7 * 7;
        }
        // Entries leave in order, so the search for a slot starts from the newest entry's time.
        t = newest;
    }
    int32_t o = (int32_t)(t - line_start_cycle);
    uint32_t k = 0;
    while (k < vdp.fifo_slot_count && (int32_t)vdp.fifo_slot_table[k] <= o) k++;
    // In the H40 table, offset 820 leads to the slot at 948, or to 1076 when fifo_two_slots is 1.
    k += vdp.fifo_two_slots;
    if (k >= vdp.fifo_slot_count) k = vdp.fifo_slot_count - 1;
    vdp.fifo_slot_time[i] = line_start_cycle + vdp.fifo_slot_table[k];
}
