// The graphics ASIC: an image buffer in 2M word RAM drawn line by line along trace
// vectors through a map of rotated and flipped stamps, and the two 1M image views.
// Pixels are 4-bit, two per byte, the even position in the high nibble; word RAM holds
// host-order words, so pixel position p lies in byte (p >> 1) ^ 1.
#include "gfx_asic.h"

#include <algorithm>
#include <cstring>

#include "base/state_io.h"
#include "megacd_hw.h"
#include "megacd_regs.h"
#include "megacd_sched.h"

namespace {

// The cell table has one entry for each long word of a 128 KB bank. Priority is indexed by mode,
// old byte and new byte; the last two by position and the three rotation and flip bits, with
// stamp_cell adding 8 for large stamps.
struct GfxTables {
    uint16_t cell[0x8000];
    uint8_t priority[4][256][256];
    uint8_t offset[512];
    uint8_t stamp_cell[256];
};

GfxTables tables;

constexpr int32_t kMinLineCost = 48;
// The cost formula of gfx_start at its limits: width 0 gives 48, and width 511 with pixel offset 3
// gives 1,548 + 12,264 + 48 = 13,860. A loaded state is held between the two.
constexpr int32_t kMaxLineCost = 12 * ((0x1FF + 3 + 3) >> 2) + 24 * 0x1FF + 48;

// The pixel (x, y) of a square of side n under rotation and flip r (RV x 4 + ROT).
void transform(uint32_t r, uint32_t n, uint32_t x, uint32_t y, uint32_t *tx, uint32_t *ty)
{
    // Maps a position as drawn to the position in the stored stamp. For n = 8 and r = 1, (2, 0)
    // comes from (7, 2). Inputs below n give results below n.
    const uint32_t m = n - 1;
    switch (r & 7) {
    case 0:
        *tx = x;
        *ty = y;
        break;
    case 1:
        *tx = m - y;
        *ty = x;
        break;
    case 2:
        *tx = m - x;
        *ty = m - y;
        break;
    case 3:
        *tx = y;
        *ty = m - x;
        break;
    case 4:
        *tx = m - x;
        *ty = y;
        break;
    case 5:
        *tx = m - y;
        *ty = m - x;
        break;
    case 6:
        *tx = x;
        *ty = m - y;
        break;
    default:
        *tx = y;
        *ty = x;
        break;
    }
}

// Mode 0 replaces, mode 1 fills only pixels that are 0, mode 2 skips new pixels that are 0, and
// mode 3 changes nothing. Old 5 and new 0 give 0, 5, 5 and 5.
uint32_t nibble_merge(uint32_t mode, uint32_t old_n, uint32_t new_n)
{
    switch (mode) {
    case 0: return new_n;
    case 1: return old_n ? old_n : new_n;
    case 2: return new_n ? new_n : old_n;
    default: return old_n;
    }
}

uint32_t cell_table_entry(uint32_t i)
{
    const uint32_t r = (i & 7) << 8;
    if (i < 0x4000) return ((i >> 8) << 2) + (((i >> 3) & 0x1F) << 11) + r;
    if (i < 0x6000) return (((i >> 7) & 0x3F) << 2) + (((i >> 3) & 0xF) << 11) + r;
    if (i < 0x7000) return 0x8000 + (((i >> 6) & 0x3F) << 2) + (((i >> 3) & 7) << 11) + r;
    if (i < 0x7800) return 0xC000 + (((i >> 5) & 0x3F) << 2) + (((i >> 3) & 3) << 11) + r;
    return 0xE000 + (((i >> 5) & 0x3F) << 2) + (((i >> 3) & 3) << 11) + r;
}

uint32_t priority_mode(void) { return (mcd_reg_low(MCD_REG_MEMORY) >> 3) & 3; }

uint8_t &pixel_byte(uint32_t p) { return megacd_hw.word_ram_2m[((p & (GFX_PIXELS - 1)) >> 1) ^ 1]; }

uint32_t read_pixel(uint32_t p)
{
    const uint8_t b = pixel_byte(p);
    return (p & 1) ? b & 0xF : b >> 4;
}

void write_pixel(uint32_t p, uint32_t v, uint32_t mode)
{
    uint8_t &b = pixel_byte(p);
    // The neighbouring pixel is merged with itself, which leaves it unchanged in all four modes. v
    // must fit in 4 bits.
    const uint32_t merged = (p & 1) ? (b & 0xF0u) | v : (b & 0x0Fu) | (v << 4);
    b = tables.priority[mode][b][merged];
}

uint16_t word_ram_word(uint32_t offset)
{
    return reinterpret_cast<const uint16_t *>(megacd_hw.word_ram_2m)[(offset & (MEGACD_WORD_RAM_SIZE - 1)) >> 1];
}

void draw_lines(uint32_t n)
{
    GraphicsAsicState &g = megacd_hw.gfx;
    const uint32_t ctl = mcd_reg_low(MCD_REG_GFX);
    const uint32_t sms = (ctl & MCD_GFX_SMS) ? 1 : 0;
    // Coordinates carry 11 fraction bits. With repeat they wrap at the map's edge; otherwise they
    // wrap at 24 bits, and positions outside the map yield pixel 0.
    const uint32_t wrap = (ctl & MCD_GFX_RPT) ? g.dot_mask : 0xFFFFFFu;
    // A large stamp takes the space of four small ones, so the two low bits of its number are
    // ignored.
    const uint32_t stamp_mask = sms ? 0x7FC : 0x7FF;
    const uint32_t width = megacd_hw.regs[MCD_REG_GFX_WIDTH] & 0x1FF;
    const uint32_t mode = priority_mode();
    for (uint32_t line = 0; line < n; line++) {
        // A start position has 3 fraction bits and the shift brings it to 11: 0x0008, one pixel,
        // becomes 0x800. The steps already have 11 and are signed, so a trace can run backwards.
        uint32_t x = (uint32_t)word_ram_word(g.trace_pos) << 8;
        uint32_t y = (uint32_t)word_ram_word(g.trace_pos + 2) << 8;
        const int32_t dx = (int16_t)word_ram_word(g.trace_pos + 4);
        const int32_t dy = (int16_t)word_ram_word(g.trace_pos + 6);
        g.trace_pos = (g.trace_pos + 8) & (MEGACD_WORD_RAM_SIZE - 8);
        uint32_t p = g.line_start;
        for (uint32_t i = 0; i < width; i++) {
            x &= wrap;
            y &= wrap;
            uint32_t v = 0;
            if (!(x & ~g.dot_mask) && !(y & ~g.dot_mask)) {
                const uint32_t index = ((y >> g.stamp_shift) << g.map_shift) | (x >> g.stamp_shift);
                const uint32_t e = word_ram_word(g.map + index * 2);
                const uint32_t s = (e & stamp_mask) << 8;
                // Stamp 0 is blank: its data is never read and the pixel stays 0, though it still
                // goes through the priority mode.
                if (s) {
                    const uint32_t r = e >> 13;
                    const uint32_t cell = tables.stamp_cell[((y >> 14) & 3) * 64 + ((x >> 14) & 3) * 16 + sms * 8 + r];
                    v = read_pixel(s + cell * 64 + tables.offset[((y >> 11) & 7) * 64 + ((x >> 11) & 7) * 8 + r]);
                }
            }
            write_pixel(p, v, mode);
            // Cells are stored down each column, so after the eighth pixel the position jumps to
            // the same line of the next column. In a buffer 4 cells high the step is 3 x 64 + 57 =
            // 249, which takes pixel 7 to 256.
            p = (p & 7) == 7 ? p + g.column_step : p + 1;
            p &= GFX_PIXELS - 1;
            x += (uint32_t)dx;
            y += (uint32_t)dy;
        }
        g.line_start = (g.line_start + 8) & (GFX_PIXELS - 1);
    }
}

// The map's alignment for a map shift: the map covers 2^(2 x shift) entries of 2 bytes.
uint32_t map_alignment_mask(uint32_t map_shift) { return ~((1u << (2 * map_shift + 1)) - 1); }

// The 1M bank each CPU sees: RET 1 gives the main CPU bank 1 and the sub CPU bank 0.
uint8_t *main_bank(void) { return megacd_hw.word_ram_1m[(mcd_reg_low(MCD_REG_MEMORY) & MCD_RET) ? 1 : 0]; }
uint8_t *sub_bank(void) { return megacd_hw.word_ram_1m[(mcd_reg_low(MCD_REG_MEMORY) & MCD_RET) ? 0 : 1]; }

// Each address shows one pixel, so two addresses share a byte and the 256 KB view covers the sub
// CPU's 128 KB bank.
uint8_t &dot_byte(uint32_t address) { return sub_bank()[((address >> 1) & 0x1FFFF) ^ 1]; }

// Table entries leave bits 0, 1 and 16 clear, so those address bits can simply be ORed in.
uint32_t cell_word_offset(uint32_t address) { return tables.cell[(address >> 2) & 0x7FFF] | (address & 0x10002); }
uint32_t cell_byte_offset(uint32_t address) { return (tables.cell[(address >> 2) & 0x7FFF] | (address & 0x10003)) ^ 1; }

// The tables never change: built by the first machine, kept for every later one.
void build_tables(void)
{
    static bool built;
    if (built) return;
    built = true;
    for (uint32_t i = 0; i < 0x8000; i++) tables.cell[i] = (uint16_t)cell_table_entry(i);
    for (uint32_t mode = 0; mode < 4; mode++)
        for (uint32_t o = 0; o < 256; o++)
            for (uint32_t n = 0; n < 256; n++)
                tables.priority[mode][o][n] =
                    (uint8_t)(nibble_merge(mode, o >> 4, n >> 4) << 4 | nibble_merge(mode, o & 0xF, n & 0xF));
    for (uint32_t r = 0; r < 8; r++) {
        for (uint32_t y = 0; y < 8; y++)
            for (uint32_t x = 0; x < 8; x++) {
                uint32_t tx, ty;
                transform(r, 8, x, y, &tx, &ty);
                tables.offset[y * 64 + x * 8 + r] = (uint8_t)(ty * 8 + tx);
            }
        for (uint32_t cy = 0; cy < 4; cy++)
            for (uint32_t cx = 0; cx < 4; cx++) {
                uint32_t tx, ty;
                transform(r, 2, cx & 1, cy & 1, &tx, &ty);
                // Cells within a stamp are also numbered down the columns: in a small stamp, cell
                // 1 lies below cell 0 and cell 2 to its right. Small stamps use only the low bit
                // of cx and cy, so both halves of the table index give the same cell.
                tables.stamp_cell[cy * 64 + cx * 16 + r] = (uint8_t)(tx * 2 + ty);
                transform(r, 4, cx, cy, &tx, &ty);
                tables.stamp_cell[cy * 64 + cx * 16 + 8 + r] = (uint8_t)(tx * 4 + ty);
            }
    }
}

}  // namespace

uint8_t gfx_priority(uint32_t mode, uint32_t old_byte, uint32_t new_byte)
{
    return tables.priority[mode & 3][old_byte & 0xFF][new_byte & 0xFF];
}

uint32_t gfx_cell_offset(uint32_t k) { return tables.cell[k & 0x7FFF]; }

void gfx_init(void)
{
    // Cleared, in the shape an operation of cleared registers would set up.
    GraphicsAsicState &g = megacd_hw.gfx;
    std::memset(&g, 0, sizeof g);
    g.line_cost = kMinLineCost;
    g.dot_mask = 0x7FFFF;
    g.stamp_shift = 15;
    g.map_shift = 4;
    g.column_step = 57;
    build_tables();
}

// Only the clock is cleared; the geometry set by the last gfx_start stays.
void gfx_reset(void) { megacd_hw.gfx.cycles = 0; }

void gfx_start(uint32_t value, int32_t time)
{
    MegaCdHardware &hw = megacd_hw;
    GraphicsAsicState &g = hw.gfx;
    g.trace_pos = (value * 4) & 0x3FFF8;
    const uint32_t ctl = mcd_reg_low(MCD_REG_GFX);
    uint32_t map_mask;
    // Bit 1 selects large stamps and bit 2 the large map. Each mask aligns the map to its own
    // size: 16 x 16 entries of 2 bytes take 0x200 bytes, hence 0x3FE00, and 256 x 256 take
    // 0x20000.
    switch ((ctl >> 1) & 3) {
    case 0:
        map_mask = 0x3FE00;
        g.map_shift = 4;
        g.stamp_shift = 15;
        g.dot_mask = 0x7FFFF;
        break;
    case 1:
        map_mask = 0x3FF80;
        g.map_shift = 3;
        g.stamp_shift = 16;
        g.dot_mask = 0x7FFFF;
        break;
    case 2:
        map_mask = 0x20000;
        g.map_shift = 8;
        g.stamp_shift = 15;
        g.dot_mask = 0x7FFFFF;
        break;
    default:
        map_mask = 0x38000;
        g.map_shift = 7;
        g.stamp_shift = 16;
        g.dot_mask = 0x7FFFFF;
        break;
    }
    g.map = (hw.regs[MCD_REG_GFX_MAP] * 4u) & map_mask;
    g.column_step = (uint16_t)((hw.regs[MCD_REG_GFX_CELLS] & 0x1F) * 64 + 57);
    const uint32_t offset = mcd_reg_low(MCD_REG_GFX_OFFSET);
    // Positions here count pixels, not bytes. The buffer address is aligned to a cell of 64
    // pixels, and the offset picks the line and dot inside that cell.
    g.line_start = ((hw.regs[MCD_REG_GFX_BUFFER] * 8u) & 0x7FFC0) + (offset & 0x3F);
    g.cycles = time;
    mcd_set_reg_high(MCD_REG_GFX, 0x80);
    const uint32_t w = hw.regs[MCD_REG_GFX_WIDTH] & 0x1FF;
    // The buffer is charged by groups of four pixels, so an unaligned start can touch one more.
    // Width 256 at offset 0 costs 768 + 6,144 + 48 = 6,960 units a line.
    g.line_cost = (int32_t)(12 * ((w + (offset & 3) + 3) >> 2) + 24 * w + 48);
}

void gfx_update(int32_t time)
{
    MegaCdHardware &hw = megacd_hw;
    GraphicsAsicState &g = hw.gfx;
    // While the main CPU holds 2M word RAM the operation stands still: the clock moves on, so this
    // time is not made up for later.
    if ((mcd_reg_low(MCD_REG_MEMORY) & (MCD_RET | MCD_MODE_1M)) == MCD_RET) {
        g.cycles = time;
        return;
    }
    if (time - g.cycles <= 0) return;
    // A line that has begun counts as drawn, so the count rounds up and the clock may run ahead.
    // At 6,960 a line, 7,000 units give 2 lines, and the next 6,920 units draw nothing. The busy
    // flag is not tested here, so callers must only come while an operation runs.
    uint32_t n = ((uint32_t)(time - g.cycles) + (uint32_t)g.line_cost - 1) / (uint32_t)g.line_cost;
    const uint32_t left = mcd_reg_low(MCD_REG_GFX_LINES);
    if (n < left) {
        mcd_set_reg_low(MCD_REG_GFX_LINES, left - n);
        g.cycles += (int32_t)n * g.line_cost;
    } else {
        n = left;
        mcd_set_reg_low(MCD_REG_GFX_LINES, 0);
        mcd_set_reg_high(MCD_REG_GFX, 0);
        g.cycles += (int32_t)n * g.line_cost;
        // The sub CPU is woken at the time the last line ended, which can differ from the time
        // passed in.
        mcd_wake_sub_at(MCD_POLL_GFX, g.cycles);
        if (mcd_reg_low(MCD_REG_IRQ_MASK) & 2) {
            hw.irq_pending |= 2;
            mcd_update_irq();
        }
    }
    // Width, stamp size, repeat and priority mode are read from the registers at this point, so
    // lines due must be drawn before any of these changes.
    draw_lines(n);
}

void gfx_register_write(uint32_t word, uint32_t data)
{
    MegaCdHardware &hw = megacd_hw;
    if (word == MCD_REG_GFX) {
        // GRON is the ASIC's own.
        hw.regs[word] = (uint16_t)((hw.regs[word] & MCD_GFX_BUSY) | (data & 0xFF));
        return;
    }
    hw.regs[word & 0xFF] = (uint16_t)data;
    // Writing the trace register starts the operation, so the other registers must be set
    // beforehand; gfx_start copies the map, buffer and cell settings.
    if (word == MCD_REG_GFX_TRACE) gfx_start(data & 0xFFFF, mcd_sub_time());
}

// Saving and loading share this list, so its order and field widths are the state format.
static void gfx_state_fields(StateIO &io, GraphicsAsicState &g)
{
    state_le32(io, g.cycles);
    state_le32(io, g.line_cost);
    state_le32(io, g.dot_mask);
    state_u8(io, g.stamp_shift);
    state_u8(io, g.map_shift);
    state_le16(io, g.column_step);
    state_le32(io, g.line_start);
    state_le32(io, g.trace_pos);
    state_le32(io, g.map);
}

uint32_t gfx_save_state(uint8_t *b)
{
    StateIO io = state_writer(b);
    gfx_state_fields(io, megacd_hw.gfx);
    return io.pos;
}

uint32_t gfx_load_state(const uint8_t *b, uint32_t length)
{
    // A missing or short buffer returns 0 before any field is touched.
    if (!b || length < GFX_STATE_SIZE) return 0;
    GraphicsAsicState &g = megacd_hw.gfx;
    StateIO io = state_reader(b);
    gfx_state_fields(io, g);
    // gfx_update divides by the line cost, so it must not be 0.
    g.line_cost = std::clamp(g.line_cost, kMinLineCost, kMaxLineCost);
    // Only the values gfx_start sets: the two map sizes, the two stamp sizes and their
    // map row lengths.
    g.dot_mask = g.dot_mask == 0x7FFFFF ? 0x7FFFFFu : 0x7FFFFu;
    g.stamp_shift = g.stamp_shift == 16 ? 16 : 15;
    const bool big = g.dot_mask == 0x7FFFFF;
    g.map_shift = (uint8_t)(big ? (g.stamp_shift == 16 ? 7 : 8) : (g.stamp_shift == 16 ? 3 : 4));
    // The division recovers the cell count, since 249 / 64 is 3, and the step is rebuilt from it;
    // a value of another form cannot survive.
    g.column_step = (uint16_t)(((g.column_step / 64) & 0x1F) * 64 + 57);
    g.line_start &= GFX_PIXELS - 1;
    g.trace_pos &= 0x3FFF8;
    g.map &= 0x3FFFF & map_alignment_mask(g.map_shift);
    return io.pos;
}


uint32_t gfx_dot_image_read8(uint32_t address)
{
    const uint8_t b = dot_byte(address);
    return (address & 1) ? b & 0xF : b >> 4;
}

uint32_t gfx_dot_image_read16(uint32_t address)
{
    const uint8_t b = dot_byte(address);
    // The two pixels are spread over the low nibbles of the two bytes: 0xAB reads as 0x0A0B. The
    // 16-bit write packs them again.
    return (uint32_t)(b >> 4) << 8 | (b & 0xF);
}

void gfx_dot_image_write8(uint32_t address, uint32_t data)
{
    uint8_t &b = dot_byte(address);
    const uint32_t merged = (address & 1) ? (b & 0xF0u) | (data & 0xF) : (b & 0x0Fu) | ((data & 0xF) << 4);
    b = tables.priority[priority_mode()][b][merged];
}

void gfx_dot_image_write16(uint32_t address, uint32_t data)
{
    uint8_t &b = dot_byte(address);
    b = tables.priority[priority_mode()][b][((data >> 8) & 0xF) * 16 + (data & 0xF)];
}

uint32_t gfx_cell_image_read8(uint32_t address) { return main_bank()[cell_byte_offset(address)]; }

uint32_t gfx_cell_image_read16(uint32_t address)
{
    return reinterpret_cast<const uint16_t *>(main_bank())[cell_word_offset(address) >> 1];
}

// Writes through the cell view go to the main CPU's bank and ignore the priority mode, unlike
// those of the dot view.
void gfx_cell_image_write8(uint32_t address, uint32_t data) { main_bank()[cell_byte_offset(address)] = (uint8_t)data; }

void gfx_cell_image_write16(uint32_t address, uint32_t data)
{
    reinterpret_cast<uint16_t *>(main_bank())[cell_word_offset(address) >> 1] = (uint16_t)data;
}

uint32_t gfx_cell_image_zbank_read(uint32_t address) { return gfx_cell_image_read8(address); }
void gfx_cell_image_zbank_write(uint32_t address, uint32_t data) { gfx_cell_image_write8(address, data); }
